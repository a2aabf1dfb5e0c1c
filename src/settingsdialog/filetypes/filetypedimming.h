#pragma once
// The dimming of the Types page's switched-off types: their rows, options and chrome policy editor disabled and
// blurred (faded while the page is on screen, at once while not), and their chips muted.

class ChromePolicyBindings;
class FileTypeChips;
class QString;
class QWidget;
class SettingsWndFileType;
class Ui_SettingsWndFileType;

class FileTypeDimming {
public:
    FileTypeDimming(SettingsWndFileType& page, Ui_SettingsWndFileType* ui, FileTypeChips& chips,
                    const ChromePolicyBindings& chrome);

    // Follows the types' switches.
    void apply();

private:
    void setBlurredEnabled(QWidget* widget, bool enabled);
    void setChromePolicyEnabled(const QString& key, bool enabled);

    SettingsWndFileType& m_page;
    Ui_SettingsWndFileType* ui;
    FileTypeChips& m_chips;
    const ChromePolicyBindings& m_chrome;
};
