#pragma once
// The Types page: switches each built-in viewer type on or off, holds each type's options, the window chrome
// policy of each group, the Markdown and text themes with their swatches and the list of extensions shown with the
// property view only, and searches all known extensions. Loads its keys once when built and writes them all when
// the dialog saves. Each of these jobs is a class of its own that the page owns; the page builds the form and
// forwards its slots.

#include "settingsdialog/filetypes/chromepolicybindings.h"
#include "settingsdialog/filetypes/markdownthemecolors.h"

#include <QMap>
#include <QStringList>
#include <QWidget>
#include <ctime>
#include <functional>
#include <memory>

class CapabilityTagEditor;
class FileTabChip;
class FileTypeChips;
class FileTypeDimming;
class FileTypeExtensions;
class FileTypeKeys;
class FileTypeMetrics;
class FileTypeThemeSwatches;
class FlowLayout;
class MarkdownPreviewWgt;
class QAbstractButton;
class QTimer;
class Ui_SettingsWndFileType;

class SettingsWndFileType : public QWidget {
    Q_OBJECT
public:
    enum Chip { ChipPdf, ChipMedia, ChipImage, ChipFolder, ChipHtml, ChipText, ChipSystem, ChipUnknown, ChipDisabled };

    explicit SettingsWndFileType(QWidget* parent = nullptr);
    ~SettingsWndFileType() override;

    void init(double dpr);
    void load();
    void save();
    // The dialog's save signal lands here.
    void saveSettings() { save(); }
    void updateDPR(double dpr);
    void updateTheme(int theme);

    QList<QAbstractButton*> tabChips() const;
    void initChipGroup();
    void showExtensions(QWidget* area, const QStringList& extensions);

    // For tests and the dialog.
    Ui_SettingsWndFileType* form() const { return ui; }
    const QMap<QString, ChromePolicyBinding>& chromeBindings() const { return m_chrome->bindings(); }
    CapabilityTagEditor* disabledTypesEditor() const { return m_disabledEditor; }
    MarkdownPreviewWgt* markdownSwatch() const;
    MarkdownPreviewWgt* textSwatch() const;
    QTimer* markdownPreviewTimer() const;
    FileTabChip* chip(Chip which) const;
    FlowLayout* chipLayout() const;
    QStringList extensionsOf(QWidget* area) const;
    // The user's stylesheet is read and parsed on a worker; this replaces the reader (tests hold it back with it).
    using StylesheetReader = std::function<CustomCssPreview(const QString& path, bool dark)>;
    static void setStylesheetReader(StylesheetReader reader);
    double ratio() const { return m_dpr; }
    int theme() const { return m_theme; }

signals:
    void sigShowInfoText(const QString& text, time_t durationMs);

public slots:
    void onSearchTextChanged(const QString& text);
    void onMarkdownCssPathChanged();
    void onMarkdownThemeChanged(int index);
    void onTextThemeChanged(int index);
    void onTypeEnableChecked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CapabilityTagEditor* m_disabledEditor = nullptr;
    double m_dpr = 1.0;
    int m_theme = 0;
    Ui_SettingsWndFileType* ui;
    std::unique_ptr<FileTypeChips> m_chips;
    std::unique_ptr<ChromePolicyBindings> m_chrome;
    std::unique_ptr<FileTypeExtensions> m_extensions;
    std::unique_ptr<FileTypeDimming> m_dimming;
    std::unique_ptr<FileTypeThemeSwatches> m_swatches;
    std::unique_ptr<FileTypeKeys> m_keys;
    std::unique_ptr<FileTypeMetrics> m_metrics;
};
