#pragma once
// The Types page's Markdown and text theme boxes with a colour swatch beside each. A custom stylesheet's swatch waits
// for typing to pause, and the file is read and parsed on a worker; an answer older than the newest request is dropped.

#include "settingsdialog/filetypes/markdownthemecolors.h"

#include <QString>
#include <functional>

class MarkdownPreviewWgt;
class QTimer;
class SettingsWndFileType;
class Ui_SettingsWndFileType;

class FileTypeThemeSwatches {
public:
    using StylesheetReader = std::function<CustomCssPreview(const QString& path, bool dark)>;

    FileTypeThemeSwatches(SettingsWndFileType& page, Ui_SettingsWndFileType* ui);

    // Fills the theme boxes and puts the swatches beside them; the boxes report to the page's slots.
    void build();
    MarkdownPreviewWgt* markdownSwatch() const { return m_markdownSwatch; }
    MarkdownPreviewWgt* textSwatch() const { return m_textSwatch; }
    QTimer* markdownTimer() const { return m_markdownTimer; }
    static void setStylesheetReader(StylesheetReader reader);

    // The stylesheet row follows the Markdown theme and the path typed.
    void showCssPath();
    void refreshMarkdownPreview();
    void updateTextPreview();

private:
    void updateMarkdownPreview();
    void showMarkdownColors(const ThemePreviewColors& colors);
    void showStylesheetResult(const QString& path, const CustomCssPreview& result);

    SettingsWndFileType& m_page;
    Ui_SettingsWndFileType* ui;
    MarkdownPreviewWgt* m_markdownSwatch = nullptr;
    MarkdownPreviewWgt* m_textSwatch = nullptr;
    QTimer* m_markdownTimer = nullptr;
    // Counts the swatch's requests: a stylesheet result that arrives after a newer request is dropped.
    quint64 m_markdownRequest = 0;
};
