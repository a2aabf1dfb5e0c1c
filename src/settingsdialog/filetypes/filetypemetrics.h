#pragma once
// The Types page's sizes, fonts and colours that follow the pixel ratio and the theme. The option rows' labels are
// widened so that their boxes start where their group's chrome policy boxes do.

class ChromePolicyBindings;
class FileTypeChips;
class FileTypeExtensions;
class FileTypeThemeSwatches;
class QLabel;
class QString;
class SettingsWndFileType;
class Ui_SettingsWndFileType;

class FileTypeMetrics {
public:
    FileTypeMetrics(SettingsWndFileType& page, Ui_SettingsWndFileType* ui, FileTypeChips& chips,
                    FileTypeExtensions& extensions, ChromePolicyBindings& chrome, FileTypeThemeSwatches& swatches);

    void updateDPR(double r);
    void updateTheme(int theme);

private:
    void alignThemeLabel(QLabel* label, const QString& bindingKey);

    SettingsWndFileType& m_page;
    Ui_SettingsWndFileType* ui;
    FileTypeChips& m_chips;
    FileTypeExtensions& m_extensions;
    ChromePolicyBindings& m_chrome;
    FileTypeThemeSwatches& m_swatches;
};
