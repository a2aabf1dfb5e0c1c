#pragma once
// What the detail panel does with the user's edits in its editors and behaviour boxes, what it reports, and its
// checks before saving. It writes nothing: the pages stage what the signals report.

#include "settingsdialog/capability/capabilitydetaildata.h"
#include "settingsdialog/capability/formatlist.h"
#include "settingsdialog/settingsvalidationissue.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class CapabilityArgumentsEditor;
class CapabilityTagEditor;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

// The legacy formats line: split at the format grammar's separators (ASCII blanks, commas and semicolons, also
// full-width), lower-cased, one leading dot dropped; empty entries, entries still starting with a dot and repeats
// dropped. No other validation.
QStringList parseFormatsText(const QString& text);
// The same formats, ignoring order (but not repeats).
bool sameFormats(const QStringList& a, const QStringList& b);

// The panel's widgets the edits come from; they belong to the panel.
struct DetailEditWidgets {
    CapabilityTagEditor* formatEditor = nullptr;
    QLineEdit* formatsLine = nullptr;
    QPushButton* resetFormats = nullptr;
    CapabilityArgumentsEditor* argsEditor = nullptr;
    QLineEdit* executableLine = nullptr;
    QPushButton* browse = nullptr;
    QWidget* behavior = nullptr;
    QCheckBox* closeAfterSuccess = nullptr;
    QCheckBox* useBackslash = nullptr;
    QCheckBox* noCache = nullptr;
};

class DetailEditHandler : public QObject {
    Q_OBJECT
public:
    using ExecutableChooser = std::function<QString(QWidget* parent, const QString& title, const QString& current)>;

    // data is the panel's shown record: edits of arguments and of the cache box update it. panel parents the file
    // dialog and owns the handler.
    DetailEditHandler(const DetailEditWidgets& widgets, CapabilityDetailData& data, QWidget* panel);
    ~DetailEditHandler() override;

    void setFormatValidator(const FormatValidator& validator);
    void setExecutableChooser(ExecutableChooser chooser);
    QStringList formats() const;
    QStringList arguments() const;
    void setArgumentsText(const QString& text);
    void refreshArgumentsProgramName();
    bool validate(const SettingsValidationIssue& context, SettingsValidationIssue* issue);
    void focusIssue(const SettingsValidationIssue& issue);

    // A page's own editors, shown in the trailing slot, stand in for the panel's in the checks and the boxes.
    void attachEditors(QWidget* customEditor, CapabilityTagEditor* formatsEditor,
                       CapabilityArgumentsEditor* argumentsEditor);
    void detachEditors();
    QWidget* attachedCustomEditor() const;
    CapabilityTagEditor* attachedFormatsEditor() const;
    CapabilityArgumentsEditor* attachedArgumentsEditor() const;

    // The behaviour boxes follow editor (none: hidden).
    void bindBehaviourEditor(CapabilityArgumentsEditor* editor);
    void setHasExtras(bool hasExtras);
    void updateBehaviourVisibility();

signals:
    void sigCloseAfterSuccessToggled(bool checked);
    void sigNoCacheToggled(bool checked);
    void sigFormatsEdited(const QStringList& extensions);
    void sigArgumentsEdited(const QStringList& arguments);
    void sigFormatsReset();
    void sigArgumentsReset();
    void sigLegacyExecutableEdited(const QString& executable);

private:
    void connectEditing();
    void onExecutableEdited(const QString& text);

    DetailEditWidgets m_w;
    CapabilityDetailData& m_data;
    QWidget* m_panel = nullptr;
    QPointer<CapabilityTagEditor> m_attachedFormats;
    QPointer<CapabilityArgumentsEditor> m_attachedArguments;
    QPointer<QWidget> m_attachedCustom;
    QPointer<CapabilityArgumentsEditor> m_boundArguments;
    QMetaObject::Connection m_boundBackslash;
    QMetaObject::Connection m_boundNoCache;
    bool m_hasExtras = false;
    ExecutableChooser m_chooser;
    quint64 m_executableCheck = 0;
};
