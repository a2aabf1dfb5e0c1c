#pragma once
// The Types page's settings keys: read into the form once when the page is built, and all written back when the
// dialog saves. A chrome policy key is written only when its editor was edited.

class ChromePolicyBindings;
class FileTypeExtensions;
class SettingsWndFileType;
class Ui_SettingsWndFileType;

class FileTypeKeys {
public:
    FileTypeKeys(SettingsWndFileType& page, Ui_SettingsWndFileType* ui, FileTypeExtensions& extensions,
                 const ChromePolicyBindings& chrome);

    void load();
    void save();

private:
    SettingsWndFileType& m_page;
    Ui_SettingsWndFileType* ui;
    FileTypeExtensions& m_extensions;
    const ChromePolicyBindings& m_chrome;
};
