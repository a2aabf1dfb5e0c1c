// The Keyboard page's shortcut editors: loading, the recording rules and saving.
#include "settingsdialog/keys/settingswndkey.h"
#include "settingsdialog/keys/settingswndkeyform.h"
#include "settingsdialog/settingsdlglog.h"
#include "settingsdialog/settingsstyle.h"

#include "settings/settingshelper.h"
#include "utilities/errorlog.h"

#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTabWidget>

namespace {
const QLatin1String kEditorPrefix("keySequenceEdit_");
const QLatin1String kInnerEdit("qt_keysequenceedit_lineedit");
constexpr time_t kMessageMs = 8000;

bool hasKey(const QKeySequence& seq, Qt::Key key)
{
    for (int i = 0; i < seq.count(); ++i)
        if (seq[i].key() == key)
            return true;
    return false;
}
} // namespace

void SettingsWndKey::initSC()
{
    QStringList names;
    SettingsHelper* settings = SettingsHelper::instance();
    if (QSettings* main = settings->mainStore()) {
        main->beginGroup(QStringLiteral("Keyboard"));
        names = main->allKeys();
        main->endGroup();
    }
    for (QKeySequenceEdit* editor : findChildren<QKeySequenceEdit*>()) {
        const QString name = editor->objectName().remove(kEditorPrefix);
        if (!names.contains(name)) {
            GLIM_ERROR(lcSettingsDlg) << "no stored shortcut for" << editor->objectName();
            continue;
        }
        const QString key = QStringLiteral("Keyboard/") + name;
        // Stored in portable form: read the same way, or a translation that names keys differently would empty it.
        editor->setKeySequence(QKeySequence(settings->getIni(key).toString(), QKeySequence::PortableText));
        m_editors.insert(key, editor);
        auto* lineEdit = editor->findChild<QLineEdit*>(kInnerEdit);
        if (!lineEdit) {
            GLIM_ERROR(lcSettingsDlg) << "no inner line edit in" << editor->objectName();
            continue;
        }
        connect(lineEdit, &QLineEdit::selectionChanged, lineEdit, &QLineEdit::deselect);
        connect(lineEdit, &QLineEdit::textChanged, this,
                [this, editor, lineEdit] { onShortcutEdited(editor, lineEdit); });
    }
}

void SettingsWndKey::setEditorSequence(QKeySequenceEdit* editor, const QKeySequence& seq)
{
    // The editor rewrites its line edit with the old sequence before it takes the new one; that intermediate text
    // change must not run the rules a second time.
    const QScopedValueRollback<bool> guard(m_applyingRule, true);
    editor->setKeySequence(seq);
}

void SettingsWndKey::onShortcutEdited(QKeySequenceEdit* editor, QLineEdit* lineEdit)
{
    if (m_applyingRule)
        return;
    const QKeySequence seq = editor->keySequence();
    if (seq.count() >= 2) {
        // Only the last chord stays, and it goes through the rules on its own.
        setEditorSequence(editor, QKeySequence(seq[seq.count() - 1]));
        onShortcutEdited(editor, lineEdit);
        return;
    }
    if (hasKey(seq, Qt::Key_Backspace)) {
        setEditorSequence(editor, QKeySequence());
        return;
    }
    const QString text = seq.toString(QKeySequence::PortableText);
    if (hasKey(seq, Qt::Key_Space)) {
        setEditorSequence(editor, QKeySequence());
        emit sigShowInfoText(trSettings("Can not have 'Space' key."), kMessageMs);
        return;
    }
    if (seq.isEmpty())
        return;

    // A Common shortcut works in every viewer, so it must be unique on the page; any other only in its own tab and
    // against Common.
    QList<QLineEdit*> candidates;
    QWidget* common = ui->tab_common;
    if (common->isAncestorOf(editor)) {
        candidates = ui->tabWidget->findChildren<QLineEdit*>(kInnerEdit);
    } else {
        for (int i = 0; i < ui->tabWidget->count(); ++i) {
            QWidget* page = ui->tabWidget->widget(i);
            if (page->isAncestorOf(editor)) {
                candidates = page->findChildren<QLineEdit*>(kInnerEdit);
                break;
            }
        }
        candidates += common->findChildren<QLineEdit*>(kInnerEdit);
    }
    for (QLineEdit* other : candidates) {
        if (other == lineEdit)
            continue;
        // Compared as sequences: the shown text is native and, while recording, carries an unfinished mark.
        auto* otherEditor = qobject_cast<QKeySequenceEdit*>(other->parentWidget());
        if (!otherEditor || otherEditor->keySequence() != seq)
            continue;
        qCDebug(lcSettingsDlg) << "Duplicated" << text << editor << otherEditor;
        setEditorSequence(editor, QKeySequence());
        emit sigShowInfoText(trSettings("Duplicated shortcut:") + QLatin1Char(' ') + text, kMessageMs);
        return;
    }
}

void SettingsWndKey::saveShortcuts()
{
    SettingsHelper* settings = SettingsHelper::instance();
    if (!settings->mainStore())
        return;
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it)
        settings->setIni(it.key(), it.value()->keySequence().toString(QKeySequence::PortableText));
}
