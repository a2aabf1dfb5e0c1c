/*
 * Declares a front over several parts. The constructor builds the widgets, hands the editable ones
 * to a DetailEditHandler and joins the signals; most editing calls go straight through to that
 * handler, and its signals come back out as the panel's own. The data shown is kept in m_data, the
 * ratio in m_dpr and the theme in m_theme, so a part can be refreshed without the caller supplying
 * them again. Widths follow the scroll area's viewport: a resize leads to refreshContentWidth(),
 * which fixes the labels so that their text wraps.
 */
#pragma once
// The capability detail panel that the Viewers, Controls and Properties pages share: header, description, formats
// with their editor, command or program path, arguments editor, property-result hint, info rows, behaviour boxes,
// a README section and, with nothing shown, the list's empty states. It writes nothing: edits are reported by
// signals and the pages stage them. Links in texts from plug-ins and the catalogue open only http and https
// addresses, and only through the panel.

#include "settingsdialog/capability/capabilitydetaildata.h"
#include "settingsdialog/capability/detailedithandler.h"
#include "settingsdialog/capability/detailinforows.h"
#include "settingsdialog/capability/detailreadmesection.h"
#include "settingsdialog/capability/formatlist.h"
#include "settingsdialog/capability/readmecontent.h"
#include "settingsdialog/settingsvalidationissue.h"

#include <QList>
#include <QWidget>

#include <functional>

// Only pointers to these are used below, so their headers are left to the source file. The headers
// included above supply types that are needed in full, such as
// DetailEditHandler::ExecutableChooser.
class CapabilityArgumentsEditor;
class CapabilityTagEditor;
class DetailCommandChips;
class DetailHeader;
class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The fixed widgets are made in the constructor and stay for the panel's lifetime; what is on view
// is chosen by filling, hiding and showing them.
class SettingsWndPluginsDetail : public QWidget {
    Q_OBJECT
public:
    using ExecutableChooser = DetailEditHandler::ExecutableChooser;
    using PathRevealer = std::function<void(const QString& path)>;

    explicit SettingsWndPluginsDetail(QWidget* parent = nullptr);
    ~SettingsWndPluginsDetail() override;

    // Scales sizes written for ratio 1: text of 12 pixels becomes 18 at 1.5. It also has the
    // README rendered again, so it costs more than a plain resize.
    void updateDPR(double ratio);
    void updateTheme(int theme);
    // The panel is the footer's parent only while it is set; a replaced footer goes back to the
    // caller, hidden and not deleted. Null removes it.
    void setFooterWidget(QWidget* widget);
    QWidget* footerWidget() const { return m_footer; }

    // Filling.
    void setDetail(const CapabilityDetailData& data);
    // Refers to the panel's own m_data, so a caller that needs the values as they are now has to
    // copy them.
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
    // These three return what the edit handler holds as attached; formatsEditor() and
    // argumentsEditor() below return the built-in ones instead.
    QWidget* attachedCustomEditor() const;
    CapabilityTagEditor* attachedFormatsEditor() const;
    CapabilityArgumentsEditor* attachedArgumentsEditor() const;
    void setArgumentsText(const QString& text);
    void refreshArgumentsProgramName();
    bool validate(const SettingsValidationIssue& context, SettingsValidationIssue* issue);
    void focusIssue(const SettingsValidationIssue& issue);

    CapabilityTagEditor* formatsEditor() const { return m_formatEditor; }
    CapabilityArgumentsEditor* argumentsEditor() const { return m_argsEditor; }
    const ReadmeState& readmeState() const;
    const QList<DetailInfoRow>& infoRows() const;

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
    void connectParts();
    // Has to be followed by refreshContentWidth(), because it releases the fixed width of the
    // detail labels.
    void applyMetrics(bool rerenderReadme);
    void refreshContentWidth();
    void refreshHeader();
    void rebuildCommandChips();
    void placeInSlot(QWidget* slot, QWidget* widget);
    void revealPath(const QString& path);
    void openLink(const QString& link) const;
    void updateInfoRows();

    // Passed to the edit handler when the parts are connected and read again for the info rows on
    // a change of ratio.
    CapabilityDetailData m_data;
    double m_dpr = 1.0;
    int m_theme = 0;
    QWidget* m_footer = nullptr;
    QStringList m_argumentVariables;
    // Empty by default; revealPath() then uses revealInExplorerLater().
    PathRevealer m_revealer;
    QMetaObject::Connection m_openCommandConnection;
    // The parts, owned as Qt children.
    DetailEditHandler* m_edits = nullptr;
    DetailInfoRows* m_infoRows = nullptr;
    DetailReadmeSection* m_readme = nullptr;

    // Holds the scroll area and, below it, the footer if there is one.
    QVBoxLayout* m_root = nullptr;
    QScrollArea* m_scroll = nullptr;
    // The scrolled widget, kept exactly as wide as the viewport.
    QWidget* m_content = nullptr;
    QGridLayout* m_grid = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QPushButton* m_emptyAction = nullptr;
    // Placed in the grid through its widget().
    DetailHeader* m_header = nullptr;
    QFrame* m_separator = nullptr;
    // applyMetrics() searches below this widget by object name, so a label or spacer placed
    // elsewhere is not scaled by that search.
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
    DetailCommandChips* m_commandChips = nullptr;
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
    // Slot that starts empty and hidden, between the info rows and the behaviour boxes.
    QWidget* m_trailing = nullptr;
    QWidget* m_behavior = nullptr;
    QLabel* m_behaviorTitle = nullptr;
    // A second slot that starts empty and hidden, inside the behaviour section between its title
    // and the boxes.
    QWidget* m_behaviorExtras = nullptr;
    QCheckBox* m_closeAfterSuccess = nullptr;
    QCheckBox* m_useBackslash = nullptr;
    QCheckBox* m_noCache = nullptr;
};
