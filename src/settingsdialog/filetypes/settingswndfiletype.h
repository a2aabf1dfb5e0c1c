#pragma once
// The Types page: switches each built-in viewer type on or off, holds each type's options, the window chrome
// policy of each group, the Markdown and text themes with their swatches and the list of extensions shown with the
// property view only, and searches all known extensions. Loads its keys once when built and writes them all when
// the dialog saves.

#include "settingsdialog/filetypes/markdownthemecolors.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <ctime>
#include <functional>

class CapabilityTagEditor;
class FileTabChip;
class FlowLayout;
class MarkdownPreviewWgt;
class PreviewChromePolicyWgt;
class QAbstractButton;
class QButtonGroup;
class QFrame;
class QTimer;
class Ui_SettingsWndFileType;

// Ties a group's chrome policy editor to its two settings keys.
struct ChromePolicyBinding {
    QFrame* separator = nullptr;
    QWidget* container = nullptr;
    PreviewChromePolicyWgt* editor = nullptr;
    QString visibilityKey;
    QString windowSizeKey;
};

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
    const QMap<QString, ChromePolicyBinding>& chromeBindings() const { return m_bindings; }
    CapabilityTagEditor* disabledTypesEditor() const { return m_disabledEditor; }
    MarkdownPreviewWgt* markdownSwatch() const { return m_markdownSwatch; }
    MarkdownPreviewWgt* textSwatch() const { return m_textSwatch; }
    QTimer* markdownPreviewTimer() const { return m_markdownTimer; }
    FileTabChip* chip(Chip which) const { return m_chips[which]; }
    FlowLayout* chipLayout() const { return m_chipLayout; }
    QStringList extensionsOf(QWidget* area) const { return m_extensions.value(area); }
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
    void buildChips();
    void buildThemeCombos();
    void buildChromeBindings();
    void setOptionsVisible(bool visible);
    void setBlurredEnabled(QWidget* widget, bool enabled);
    void setChromePolicyEnabled(const QString& key, bool enabled);
    void refreshMarkdownPreview();
    void updateMarkdownPreview();
    void updateTextPreview();
    void alignThemeLabel(class QLabel* label, const QString& bindingKey);
    void showMarkdownColors(const ThemePreviewColors& colors);
    void showStylesheetResult(const QString& path, const CustomCssPreview& result);
    FileTabChip* chipOfArea(QWidget* area) const;
    QList<QWidget*> extensionAreas() const;

    QHash<QWidget*, QStringList> m_extensions;
    QButtonGroup* m_chipGroup = nullptr;
    MarkdownPreviewWgt* m_markdownSwatch = nullptr;
    MarkdownPreviewWgt* m_textSwatch = nullptr;
    QTimer* m_markdownTimer = nullptr;
    // Counts the swatch's requests: a stylesheet result that arrives after a newer request is dropped.
    quint64 m_markdownRequest = 0;
    CapabilityTagEditor* m_disabledEditor = nullptr;
    QString m_chipLabels[9];
    FileTabChip* m_chips[9] = {};
    FlowLayout* m_chipLayout = nullptr;
    QMap<QString, ChromePolicyBinding> m_bindings;
    double m_dpr = 1.0;
    int m_theme = 0;
    Ui_SettingsWndFileType* ui;
};
