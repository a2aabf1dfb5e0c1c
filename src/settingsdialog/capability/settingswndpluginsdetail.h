#pragma once
// The capability detail panel that the Viewers, Controls and Properties pages share: header, description, formats
// with their editor, command or program path, arguments editor, property-result hint, info rows, behaviour boxes,
// a README section and, with nothing shown, the list's empty states. It writes nothing: edits are reported by
// signals and the pages stage them. Links in texts from plug-ins and the catalogue open only http and https
// addresses, and only through the panel.

#include "settingsdialog/capability/capabilitydetaildata.h"
#include "settingsdialog/capability/formatlist.h"
#include "settingsdialog/capability/readmecontent.h"
#include "settingsdialog/settingsvalidationissue.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class CapabilityArgumentsEditor;
class CapabilityTagEditor;
class ElidedLabel;
class FlowLayout;
class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// One title/value row of the info rows; the widgets belong to their Qt parents.
struct DetailInfoRow {
    QWidget* container = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* detailLabel = nullptr;
    QPushButton* openPathButton = nullptr;
};

// The README of the shown detail.
struct ReadmeState {
    bool loaded = false;
    bool expanded = false;
    bool rendered = false;
    QByteArray bytes; // at most 1 MiB
    QUrl baseUrl;
};

// Rendered or source view for the next README, shared by every panel of the process; source at start.
bool readmeRenderedPreference();
void setReadmeRenderedPreference(bool rendered);
// The legacy formats line: split at the format grammar's separators (ASCII blanks, commas and semicolons, also
// full-width), lower-cased, one leading dot dropped; empty entries, entries still starting with a dot and repeats
// dropped. No other validation.
QStringList parseFormatsText(const QString& text);
// The same formats, ignoring order (but not repeats).
bool sameFormats(const QStringList& a, const QStringList& b);

class SettingsWndPluginsDetail : public QWidget {
    Q_OBJECT
public:
    using ExecutableChooser = std::function<QString(QWidget* parent, const QString& title, const QString& current)>;
    using PathRevealer = std::function<void(const QString& path)>;

    explicit SettingsWndPluginsDetail(QWidget* parent = nullptr);
    ~SettingsWndPluginsDetail() override;

    void updateDPR(double ratio);
    void updateTheme(int theme);
    void setFooterWidget(QWidget* widget);
    QWidget* footerWidget() const { return m_footer; }

    // Filling.
    void setDetail(const CapabilityDetailData& data);
    const CapabilityDetailData& detail() const { return m_data; }
    // 0 "Select a capability to view its details", 1 "No capabilities", 2 "No results".
    void showListState(int state, const QString& actionText = QString());
    void showEmptyDetail();
    void setStatusEnabled(bool enabled);
    void setTrailingWidget(QWidget* widget);
    void setExtraSection(QWidget* widget);
    void setCloseAfterSuccessText(bool launch);
    void setCloseAfterSuccessVisible(bool visible);
    void setCloseAfterSuccessEnabled(bool enabled);
    void setCloseAfterSuccessChecked(bool checked);
    bool isCloseAfterSuccessChecked() const;
    void setNoCacheChecked(bool checked);
    bool isNoCacheChecked() const;
    void setNoCacheVisible(bool visible);
    void setNoCacheEnabled(bool enabled);

    // Editing.
    void setFormatValidator(const FormatValidator& validator);
    void setArgumentVariables(const QStringList& variables);
    void setExecutableChooser(ExecutableChooser chooser);
    // Replaces the reveal of paths ("Display in the file manager"), which by default runs off the interface thread.
    void setPathRevealer(PathRevealer revealer);
    QStringList formats() const;
    QStringList arguments() const;
    static QString argumentsToText(const QStringList& arguments);
    static QStringList textToArguments(const QString& text);
    void attachEditors(QWidget* customEditor, CapabilityTagEditor* formatsEditor,
                       CapabilityArgumentsEditor* argumentsEditor);
    QWidget* attachedCustomEditor() const { return m_attachedCustom; }
    CapabilityTagEditor* attachedFormatsEditor() const;
    CapabilityArgumentsEditor* attachedArgumentsEditor() const;
    void setArgumentsText(const QString& text);
    void refreshArgumentsProgramName();
    bool validate(const SettingsValidationIssue& context, SettingsValidationIssue* issue);
    void focusIssue(const SettingsValidationIssue& issue);

    CapabilityTagEditor* formatsEditor() const { return m_formatEditor; }
    CapabilityArgumentsEditor* argumentsEditor() const { return m_argsEditor; }
    const ReadmeState& readmeState() const { return m_readme; }
    const QList<DetailInfoRow>& infoRows() const { return m_infoRows; }

signals:
    void sigCloseAfterSuccessToggled(bool checked);
    void sigNoCacheToggled(bool checked);
    void sigFormatsEdited(const QStringList& extensions);
    void sigArgumentsEdited(const QStringList& arguments);
    void sigFormatsReset();
    void sigArgumentsReset();
    void sigLegacyExecutableEdited(const QString& executable);
    void sigEmptyStatePrimaryActionRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTree();
    void buildReadmeSection(QVBoxLayout* info);
    void connectEditing();
    void applyMetrics(bool rerenderReadme);
    void refreshContentWidth();
    void refreshCommandChipWidths();
    void refreshHeader();
    void rebuildCommandChips();
    void clearCommandChips();
    void bindBehaviourEditor(CapabilityArgumentsEditor* editor);
    void updateBehaviourVisibility();
    void placeInSlot(QWidget* slot, QWidget* widget);
    void onExecutableEdited(const QString& text);
    void revealPath(const QString& path);
    void openLink(const QString& link) const;
    // Info rows.
    DetailInfoRow createInfoRow(QWidget* parent);
    void updateInfoRows();
    // README.
    void resetReadme();
    void loadReadme();
    void renderReadme();
    void onReadmeActivated();
    void onReadmeRenderToggled(bool rendered);

    CapabilityDetailData m_data;
    ReadmeState m_readme;
    quint64 m_readmeGeneration = 0; // per detail: answers for an earlier one are dropped
    quint64 m_readmeRenderToken = 0;
    QString m_readmeSource; // the README decoded, by the worker that read it
    QString m_readmeHtml;   // rendered, for m_readmeHtmlKey (link colour and font size)
    QString m_readmeHtmlKey;
    QList<DetailInfoRow> m_infoRows;
    double m_dpr = 1.0;
    QPointer<CapabilityTagEditor> m_attachedFormats;
    QPointer<CapabilityArgumentsEditor> m_attachedArguments;
    QPointer<QWidget> m_attachedCustom;
    int m_theme = 0;
    QPointer<CapabilityArgumentsEditor> m_boundArguments;
    QMetaObject::Connection m_boundBackslash;
    QMetaObject::Connection m_boundNoCache;
    bool m_hasExtras = false;
    QWidget* m_footer = nullptr;
    QStringList m_argumentVariables;
    ExecutableChooser m_chooser;
    PathRevealer m_revealer;
    QMetaObject::Connection m_openCommandConnection;
    quint64 m_executableCheck = 0;

    QVBoxLayout* m_root = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QPushButton* m_emptyAction = nullptr;
    QWidget* m_header = nullptr;
    QGridLayout* m_headerGrid = nullptr;
    ElidedLabel* m_heroTitle = nullptr;
    QLabel* m_heroSubtitle = nullptr;
    QLabel* m_heroStatus = nullptr;
    QFrame* m_separator = nullptr;
    QWidget* m_info = nullptr;
    QVBoxLayout* m_infoLayout = nullptr;
    QLabel* m_descriptionTitle = nullptr;
    QLabel* m_description = nullptr;
    QWidget* m_descriptionSpacer = nullptr;
    QWidget* m_formatsHeader = nullptr;
    QLabel* m_formatsTitle = nullptr;
    QPushButton* m_resetFormats = nullptr;
    CapabilityTagEditor* m_formatEditor = nullptr;
    QLineEdit* m_formatsLine = nullptr;
    QWidget* m_formatsSpacer = nullptr;
    QWidget* m_commandHeader = nullptr;
    QLabel* m_commandTitle = nullptr;
    QPushButton* m_openCommand = nullptr;
    QLabel* m_commandPath = nullptr;
    QWidget* m_commandChips = nullptr;
    FlowLayout* m_commandFlow = nullptr;
    QWidget* m_commandSpacer = nullptr;
    QWidget* m_executableHeader = nullptr;
    QLabel* m_executableTitle = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_executableLine = nullptr;
    QWidget* m_executableSpacer = nullptr;
    CapabilityArgumentsEditor* m_argsEditor = nullptr;
    QWidget* m_argumentsSpacer = nullptr;
    QLabel* m_propertyTitle = nullptr;
    QLabel* m_propertyResult = nullptr;
    QWidget* m_propertySpacer = nullptr;
    QWidget* m_infoRowsBox = nullptr;
    QVBoxLayout* m_infoRowsLayout = nullptr;
    QWidget* m_trailing = nullptr;
    QWidget* m_behavior = nullptr;
    QLabel* m_behaviorTitle = nullptr;
    QWidget* m_behaviorExtras = nullptr;
    QCheckBox* m_closeAfterSuccess = nullptr;
    QCheckBox* m_useBackslash = nullptr;
    QCheckBox* m_noCache = nullptr;
    QWidget* m_readmeSection = nullptr;
    QWidget* m_readmeHeader = nullptr;
    QLabel* m_readmeButton = nullptr; // the disclosure label
    QToolButton* m_readmeRender = nullptr;
    QLabel* m_readmeLabel = nullptr;
};
