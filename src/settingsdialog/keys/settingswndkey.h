#pragma once
// The Keyboard page: the modifiers that join Space in the normal and the full-screen trigger, shown as key caps, and
// the tabbed table of shortcut editors, one per "Keyboard/<name>" setting. Everything is read once in init() and
// written only in save(), when the dialog is confirmed.

#include "settingsdialog/settingspage.h"

#include <QHash>
#include <QString>

#include <initializer_list>
#include <utility>

class QCheckBox;
class QKeySequence;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class SettingsWndKeyForm;

class SettingsWndKey : public SettingsPage {
    Q_OBJECT
public:
    explicit SettingsWndKey(QWidget* parent = nullptr);
    ~SettingsWndKey() override;

    void init(double dpr) override;
    void updateTheme(int theme) override;
    void updateDPR(double dpr) override;
    void saveSettings() override { save(); }
    void save();

    // "Keyboard/<name>" to its editor: the shortcuts save() writes.
    const QHash<QString, QKeySequenceEdit*>& editorTable() const { return m_editors; }

private:
    bool dark() const { return m_theme == 1; }
    static QString triggerText(const QCheckBox* c, const QCheckBox* s, const QCheckBox* a);
    static QString storedTriggerText();
    QString capText(const QLabel* label) const;

    void initTriggerKeys();
    // Connects the boxes of one trigger row, then clicks those whose key the stored set holds.
    void restoreTriggerRow(QWidget* row, std::initializer_list<std::pair<QCheckBox*, const char*>> boxes,
                           void (SettingsWndKey::*onClicked)());
    void setFullscreenKeyText(const QString& text);
    void updateKeyCapTheme();
    void updateKeyCapSize();
    void onNormalTriggerClicked();
    void onFullscreenTriggerClicked();

    // The shortcut editors (settingswndkeyshortcuts.cpp).
    void initSC();
    void onShortcutEdited(QKeySequenceEdit* editor, QLineEdit* lineEdit);
    void setEditorSequence(QKeySequenceEdit* editor, const QKeySequence& seq);
    void saveShortcuts();

    SettingsWndKeyForm* ui = nullptr;
    QHash<QString, QKeySequenceEdit*> m_editors;
    bool m_applyingRule = false;
    // The full-screen trigger is off: its set equals the normal one (shown as "Invalid").
    bool m_fullOff = true;
};
