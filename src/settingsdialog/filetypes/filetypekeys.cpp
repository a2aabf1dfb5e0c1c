// The Types page's settings keys: loading them into the form and saving the form's values.
#include "settingsdialog/filetypes/filetypekeys.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/filetypes/chromepolicybindings.h"
#include "settingsdialog/filetypes/filetypeextensions.h"
#include "settingsdialog/filetypes/markdownthemecolors.h"
#include "settingsdialog/filetypes/previewchromepolicywgt.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"

#include "framework/viewermanager.h"
#include "settings/settingshelper.h"

namespace {

// Moves values between the settings store and the page's widgets, with load() and save() as mirror
// images: a key added to one usually needs its counterpart in the other, including any inversion.
// load() also fills the extension areas and hands their lists to FileTypeExtensions, which the
// search depends on. Values that match no entry of a combo box fall back to a default entry
// instead of leaving the box without a selection. The chrome policy editors are reached through
// the bindings, which name the two keys of each editor.
QVariant readKey(QAnyStringView key)
{
    return SettingsHelper::instance()->getIni(key);
}

void writeKey(const QString& key, const QVariant& value)
{
    SettingsHelper::instance()->setIni(key, value);
}

void writeKey(const char* key, const QVariant& value)
{
    writeKey(QString::fromLatin1(key), value);
}

// Drops what a text type's list holds for compound names ("CMakeLists.txt", "x-foo", "a_b").
QStringList textTypeExtensions(const QStringList& list)
{
    QStringList out;
    for (const QString& ext : list) {
        if (!ext.contains(QLatin1Char('_')) && !ext.contains(QLatin1Char('.')) && !ext.contains(QLatin1Char('-')))
            out << ext;
    }
    return out;
}

// findData() returns -1 for a value that no item carries; the first item is then selected, so that
// save() has an item to read from.
void selectByData(QComboBox* combo, int value)
{
    const int index = combo->findData(value);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

} // namespace

FileTypeKeys::FileTypeKeys(SettingsWndFileType& page, Ui_SettingsWndFileType* ui, FileTypeExtensions& extensions,
                           const ChromePolicyBindings& chrome)
    : m_page(page), ui(ui), m_extensions(extensions), m_chrome(chrome)
{
}

// Expects the combo boxes to be filled already, because stored values are looked up among their
// items.
void FileTypeKeys::load()
{
    struct TypeRow {
        const char* name;
        QWidget* area;
        QCheckBox* enable;
        const char* key;
    };
    // The name asks ViewerManager for extensions while the key addresses the settings, and the two
    // can differ: "HTML" is stored under "WebView", "Plugin_System" under "SystemViewer".
    const TypeRow types[] = {
        {"Text", ui->widget_text, ui->checkBox_enable_text, "Text/enabled"},
        {"Image", ui->widget_pic, ui->checkBox_enable_img, "Image/enabled"},
        {"Media", ui->widget_media, ui->checkBox_enable_media, "Media/enabled"},
        {"Folder", ui->widget_dir, ui->checkBox_enable_archive, "Folder/enabled"},
        {"PDF", ui->widget_pdf, ui->checkBox_enable_pdf, "PDF/enabled"},
        {"HTML", ui->widget_web, ui->checkBox_enable_web, "WebView/enabled"},
        {"Plugin_System", ui->widget_sys, ui->checkBox_enable_sys, "SystemViewer/enabled"},
    };
    for (const TypeRow& t : types) {
        QStringList list = ViewerManager::getExtensions(QString::fromLatin1(t.name));
        // Shortened before both calls below, so that the tags on screen and the list kept for the
        // search agree.
        if (qstrcmp(t.name, "Text") == 0)
            list = textTypeExtensions(list);
        m_extensions.show(t.area, list);
        // The search filters this stored list and restores the tags from it; show() alone would
        // leave the type out of both.
        m_extensions.setList(t.area, list);
        t.enable->setChecked(readKey(QLatin1String(t.key)).toBool());
    }
    ui->checkBox_sys_thumb->setChecked(readKey("SystemViewer/thumbnail_fallback").toBool());
    m_page.disabledTypesEditor()->setValues(normalizeFormatList(readKey("Others/disabled_types").toStringList()));
    ui->lineEdit_markdown_css->setText(readKey("Others/markdown_css_path").toString());

    // The stored name is normalized first, since the lookup is exact and case-sensitive. A name
    // that still isn't found selects "default".
    const QString mdKey = normalizeMarkdownTheme(readKey("WebView/markdown_theme").toString());
    int mdIndex = ui->comboBox_markdown_theme->findData(mdKey, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (mdIndex < 0)
        mdIndex = ui->comboBox_markdown_theme->findData(QStringLiteral("default"));
    ui->comboBox_markdown_theme->setCurrentIndex(mdIndex);
    // Called directly because a combo box emits no change signal when the index it is given is
    // already current. The same goes for the text theme below.
    m_page.onMarkdownThemeChanged(mdIndex);

    const QString textTheme = readKey("Text/custom_theme").toString();
    // Index 0 stands for an empty stored theme as well as for one that no item matches.
    int textIndex = 0;
    if (!textTheme.isEmpty()) {
        for (int i = 0; i < ui->comboBox_text_theme->count(); ++i) {
            const QVariant data = ui->comboBox_text_theme->itemData(i);
            // Items without data are passed over, and case is ignored, unlike in the Markdown
            // lookup above.
            if (data.isValid() && data.toString().compare(textTheme, Qt::CaseInsensitive) == 0) {
                textIndex = i;
                break;
            }
        }
    }
    ui->comboBox_text_theme->setCurrentIndex(textIndex);
    m_page.onTextThemeChanged(textIndex);

    // This box and the folder one below say "disabled" while their keys say "on": a stored true
    // leaves the box unchecked. save() inverts both again.
    ui->checkBox_disabled_detecting->setChecked(!readKey("Others/type_detecting").toBool());
    ui->checkBox_disabled_folder->setChecked(!readKey("Folder/load_dir_contens").toBool());
    ui->checkBox_git_status_folder->setChecked(readKey("Folder/show_git_status").toBool());
    ui->checkBox_media_no_GPU->setChecked(readKey("Media/disable_gpu_decoding").toBool());
    ui->checkBox_media_no_rename->setChecked(readKey("Media/no_rename").toBool());
    selectByData(ui->comboBox_image_display_mode, readKey("Image/view_style").toInt());
    selectByData(ui->comboBox_image_wheel_action, readKey("Image/wheel_action").toInt());

    for (const ChromePolicyBinding& b : std::as_const(m_chrome.bindings())) {
        if (!b.editor)
            continue;
        // Only a stored 1 means Dynamic. Any other value, such as 0, 2 or a missing one that
        // toInt() turns into 0, shows as Constant.
        b.editor->setChromeVisibility(readKey(b.visibilityKey).toInt() == 1 ? preview_window::Dynamic
                                                                            : preview_window::Constant);
        // A stored value that can't be read as a window size becomes a default-constructed one.
        b.editor->setWindowSizePolicy(
            windowSizeFromVariant(readKey(b.windowSizeKey)).value_or(WindowSize{}));
    }
}

// Writes the type keys whether or not they changed; the chrome policy keys at the end depend on
// edits.
void FileTypeKeys::save()
{
    writeKey("Text/enabled", ui->checkBox_enable_text->isChecked());
    // An item without data is saved as an empty string, which load() turns back into index 0.
    writeKey("Text/custom_theme", ui->comboBox_text_theme->currentData().toString());
    writeKey("Image/enabled", ui->checkBox_enable_img->isChecked());
    writeKey("Media/enabled", ui->checkBox_enable_media->isChecked());
    writeKey("Folder/enabled", ui->checkBox_enable_archive->isChecked());
    writeKey("PDF/enabled", ui->checkBox_enable_pdf->isChecked());
    writeKey("WebView/enabled", ui->checkBox_enable_web->isChecked());
    writeKey("SystemViewer/enabled", ui->checkBox_enable_sys->isChecked());
    writeKey("SystemViewer/thumbnail_fallback", ui->checkBox_sys_thumb->isChecked());
    const QString mdKey = ui->comboBox_markdown_theme->currentData().toString();
    writeKey("WebView/markdown_theme", mdKey);
    writeKey("Others/markdown_css_path", ui->lineEdit_markdown_css->text().trimmed());
    // Derived from the theme chosen above and not read by load(): true for "heti", false for every
    // other theme.
    writeKey("WebView/markdown_use_heti", mdKey == QLatin1String("heti"));
    CapabilityTagEditor* disabledEditor = m_page.disabledTypesEditor();
    // Has to come before values() is read, so that input still pending in the editor is part of
    // the saved list.
    disabledEditor->commitInput();
    writeKey("Others/disabled_types", disabledEditor->values());
    writeKey("Others/type_detecting", !ui->checkBox_disabled_detecting->isChecked());
    writeKey("Folder/load_dir_contens", !ui->checkBox_disabled_folder->isChecked());
    writeKey("Folder/show_git_status", ui->checkBox_git_status_folder->isChecked());
    writeKey("Media/disable_gpu_decoding", ui->checkBox_media_no_GPU->isChecked());
    writeKey("Media/no_rename", ui->checkBox_media_no_rename->isChecked());
    writeKey("Image/view_style", ui->comboBox_image_display_mode->currentData().toInt());
    writeKey("Image/wheel_action", ui->comboBox_image_wheel_action->currentData().toInt());
    for (const ChromePolicyBinding& b : std::as_const(m_chrome.bindings())) {
        if (!b.editor)
            continue;
        // Visibility and window size are checked apart, so editing one leaves the other key alone.
        // An unedited key also keeps a stored value that load() could only show as a default, for
        // example a 2 shown as Constant.
        if (b.editor->isChromeEdited())
            writeKey(b.visibilityKey, int(b.editor->chromeVisibility()));
        if (b.editor->isWindowSizeEdited())
            writeKey(b.windowSizeKey, windowSizeToVariant(b.editor->windowSizePolicy()));
    }
}
