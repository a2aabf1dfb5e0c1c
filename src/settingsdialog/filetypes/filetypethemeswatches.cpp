// The Types page's theme boxes and their swatches.
#include "settingsdialog/filetypes/filetypethemeswatches.h"
#include "settingsdialog/filetypes/markdownpreviewwgt.h"
#include "settingsdialog/filetypes/settingswndfiletype.h"
#include "settingsdialog/filetypes/settingswndfiletypeui.h"
#include "settingsdialog/filetypes/textthemetable.h"
#include "settingsdialog/settingsstyle.h"

#include "settings/settingshelper.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Holds the one reader that every swatch object in the process shares, created empty on first use.
// setStylesheetReader replaces it, and updateMarkdownPreview falls back to customCssPreview while
// it is empty.
FileTypeThemeSwatches::StylesheetReader& stylesheetReader()
{
    static FileTypeThemeSwatches::StylesheetReader reader;
    return reader;
}

} // namespace

// Only stores the references. The swatches and the timer stay null until build(), which is why the
// refresh methods test for a swatch first.
FileTypeThemeSwatches::FileTypeThemeSwatches(SettingsWndFileType& page, Ui_SettingsWndFileType* ui)
    : m_page(page), ui(ui)
{
}

// Call once, since a second call would append every entry again. Each box is filled before its
// signal is connected: adding the first item to an empty combo box already changes the current
// index, and the page's slot would otherwise run on a half-built row.
void FileTypeThemeSwatches::build()
{
    QComboBox* md = ui->comboBox_markdown_theme;
    md->addItem(trSettings("Default"), QStringLiteral("default"));
    md->addItem(trSettings("GitHub Light"), QStringLiteral("github_light"));
    md->addItem(trSettings("GitHub Dark"), QStringLiteral("github_dark"));
    // A separator takes an index of its own, so positions are not theme numbers: Default is 0,
    // this separator 3, Obsidian 4 and Nordic 11. The code here identifies a theme by its item
    // data instead.
    md->insertSeparator(md->count());
    const char* const palettes[][2] = {{"Obsidian", "obsidian"}, {"Studio", "studio"},       {"Papyrus", "papyrus"},
                                       {"Amethyst", "amethyst"}, {"Prism", "prism"},         {"Evergreen", "evergreen"},
                                       {"Sahara", "sahara"},     {"Nordic", "nordic"}};
    for (const auto& p : palettes)
        md->addItem(trSettings(p[0]), QString::fromLatin1(p[1]));
    md->insertSeparator(md->count());
    const SettingsHelper* settings = SettingsHelper::instance();
    const QString language = settings->getLanguage();
    // This optional entry shifts what follows: "custom" sits at index 14 when the language starts
    // with "zh" and at 13 otherwise.
    if (language.startsWith(QLatin1String("zh"), Qt::CaseInsensitive))
        md->addItem(QStringLiteral("HeTi"), QStringLiteral("heti"));
    md->addItem(trSettings("Custom CSS"), QStringLiteral("custom"));
    QObject::connect(md, &QComboBox::currentIndexChanged, &m_page, &SettingsWndFileType::onMarkdownThemeChanged);

    m_markdownSwatch = new MarkdownPreviewWgt(ui->page_content);
    ui->horizontalLayout_markdown_theme->insertWidget(2, m_markdownSwatch);
    m_markdownTimer = new QTimer(&m_page);
    m_markdownTimer->setSingleShot(true);
    // Each start() begins the wait again, so edits at 0, 100 and 200 ms lead to a single update at
    // about 450 ms.
    m_markdownTimer->setInterval(250);
    QObject::connect(m_markdownTimer, &QTimer::timeout, &m_page, [this] { updateMarkdownPreview(); });

    QComboBox* text = ui->comboBox_text_theme;
    text->addItem(trSettings("Default"), QString());
    text->insertSeparator(text->count());
    for (const TextThemeInfo& row : textThemes()) {
        const QString name = QString::fromUtf8(row.name);
        // The untranslated name is both label and data, because updateTextPreview looks the
        // colours up by that data.
        text->addItem(name, name);
    }
    QObject::connect(text, &QComboBox::currentIndexChanged, &m_page, &SettingsWndFileType::onTextThemeChanged);
    m_textSwatch = new MarkdownPreviewWgt(ui->page_content);
    ui->horizontalLayout_text_theme->insertWidget(2, m_textSwatch);
}

void FileTypeThemeSwatches::showCssPath()
{
    const QString path = ui->lineEdit_markdown_css->text().trimmed();
    const bool custom = ui->comboBox_markdown_theme->currentData().toString() == QLatin1String("custom");
    ui->widget_markdown_css_path->setVisible(custom);
    // With a path typed, the label keeps its previous verdict until the worker answers.
    ui->label_md_css_info->setVisible(custom && !path.isEmpty());
    // Whether the path names a file is the stylesheet worker's answer (showStylesheetResult).
    if (path.isEmpty())
        ui->label_md_css_info->setText(QString());
    refreshMarkdownPreview();
}

void FileTypeThemeSwatches::refreshMarkdownPreview()
{
    if (!m_markdownSwatch)
        return;
    if (ui->comboBox_markdown_theme->currentData().toString() == QLatin1String("custom")) {
        m_markdownTimer->start();
        return;
    }
    // A wait left over from the custom theme would otherwise repeat the update made here.
    m_markdownTimer->stop();
    updateMarkdownPreview();
}

void FileTypeThemeSwatches::setStylesheetReader(StylesheetReader reader)
{
    stylesheetReader() = std::move(reader);
}

void FileTypeThemeSwatches::updateMarkdownPreview()
{
    if (!m_markdownSwatch)
        return;
    // Counted before the branch, so a bundled theme also outdates a file still being read. If
    // request 5 is reading a stylesheet when Nordic is picked, Nordic is drawn as request 6, and
    // the late answer fails the test 5 == 6.
    const quint64 request = ++m_markdownRequest;
    const QString key = ui->comboBox_markdown_theme->currentData().toString();
    const QString path = ui->lineEdit_markdown_css->text().trimmed();
    const bool dark = m_page.theme() != 0;
    // A custom theme without a path also goes this way: no file is opened, and customCssPreview
    // answers with the default theme's colours.
    if (key != QLatin1String("custom") || path.isEmpty()) {
        // The bundled stylesheets are resources in memory.
        showMarkdownColors(markdownThemePreviewColors(key, dark, {}));
        return;
    }
    // The user's file may be large, slow or on a stalled mount: read and parsed off this thread. The watcher is the
    // page's child, so a result for a page that is gone goes nowhere.
    StylesheetReader reader = stylesheetReader() ? stylesheetReader() : StylesheetReader(&customCssPreview);
    auto* watcher = new QFutureWatcher<CustomCssPreview>(&m_page);
    // Connected before setFuture so that a read which ends at once cannot finish unheard. The
    // watcher is released for outdated answers too; deleteLater leaves it valid for the result()
    // call below.
    QObject::connect(watcher, &QFutureWatcher<CustomCssPreview>::finished, &m_page, [this, watcher, request, path] {
        watcher->deleteLater();
        if (request == m_markdownRequest)
            showStylesheetResult(path, watcher->result());
    });
    // The worker gets copies of the reader, path and mode. It must not touch the widgets, and a
    // reader set later doesn't affect a run under way.
    watcher->setFuture(QtConcurrent::run([reader, path, dark] { return reader(path, dark); }));
}

// Runs on the page's thread with the worker's answer. "Invalid" depends on isFile, not on whether
// colours were found: an existing 2 MiB stylesheet is over the size limit, so the label is empty
// and the swatch shows the default theme's colours.
void FileTypeThemeSwatches::showStylesheetResult(const QString& path, const CustomCssPreview& result)
{
    QFont font = ui->label_md_css_info->font();
    font.setItalic(!result.isFile);
    font.setBold(!result.isFile);
    ui->label_md_css_info->setFont(font);
    ui->label_md_css_info->setText(result.isFile || path.isEmpty() ? QString() : trSettings("Invalid"));
    showMarkdownColors(result.colors);
}

void FileTypeThemeSwatches::showMarkdownColors(const ThemePreviewColors& colors)
{
    m_markdownSwatch->setColors(colors.background, colors.text);
    m_markdownSwatch->setToolTip(trSettings("Markdown theme preview\nBackground: %1\nText: %2")
                                     .arg(colors.background.name(), colors.text.name()));
}

// Needs no timer or worker, as the colours come from a lookup by theme name. Any page theme other
// than 0 counts as dark.
void FileTypeThemeSwatches::updateTextPreview()
{
    if (!m_textSwatch)
        return;
    const ThemePreviewColors colors =
        textThemePreviewColors(ui->comboBox_text_theme->currentData().toString(), m_page.theme() != 0);
    m_textSwatch->setColors(colors.background, colors.text);
    m_textSwatch->setToolTip(
        trSettings("Text theme preview\nBackground: %1\nText: %2").arg(colors.background.name(), colors.text.name()));
}
