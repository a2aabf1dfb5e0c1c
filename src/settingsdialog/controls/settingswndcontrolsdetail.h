#pragma once
// The editor of one custom control action: the program, the formats it applies to, its arguments with placeholders
// and a note. It holds the values, keeps its sub-editors in step and reports every change with sigDataChanged; it
// writes nothing itself.

#include "settingsdialog/capability/formatlist.h"

#include <QStringList>
#include <QWidget>

class CapabilityArgumentsEditor;
class CapabilityTagEditor;
class QCompleter;
class QLabel;

namespace Ui {
class SettingsWndControlsDetail;
}

// What the user is told when a chosen program is a batch file or a PowerShell script, which nothing here runs.
QString windowsScriptNotice(const QString& path);

class SettingsWndControlsDetail : public QWidget {
    Q_OBJECT
public:
    // (parent, title, filter) -> the chosen program; replaces the file dialog of every editor.
    using ChooseFunction = std::function<QString(QWidget*, const QString&, const QString&)>;

    SettingsWndControlsDetail(QCompleter* argumentsCompleter, QWidget* parent = nullptr);
    ~SettingsWndControlsDetail() override;

    void updateDPR(double ratio);
    void updateTheme(int theme);
    void setData(const QString& executable, const QStringList& extensions, const QStringList& arguments,
                 const QString& note);
    void setNote(const QString& note);
    void setHeroHidden(bool hidden);
    void setFormatValidator(FormatValidator validator);
    void setVariables(const QStringList& variables);
    void setRemoveButtonVisible(bool visible);
    bool isRemoveButtonVisible() const;

    const QString& executable() const { return m_executable; }
    const QStringList& extensions() const { return m_extensions; }
    const QStringList& arguments() const { return m_arguments; }
    const QString& note() const { return m_note; }
    CapabilityTagEditor* formatsEditor() const { return m_formatsEditor; }
    CapabilityArgumentsEditor* argumentsEditor() const { return m_argumentsEditor; }
    QLabel* pathLabel() const { return m_pathLabel; }

    static void setChooseFunction(ChooseFunction function);

signals:
    void sigEditClicked(SettingsWndControlsDetail* editor);
    void sigDataChanged();
    void sigRemoveContainer(SettingsWndControlsDetail* editor);

public slots:
    void onIntroAddBtnClicked();
    void onAddIconBtnClicked();
    void onExtLineEditTextChanged();
    void onEditBtnClicked(bool checked);
    void onRmBtnClicked();
    void onArgsLineEditTextChanged();
    void onNoteLineEditTextChanged();
    void updatePreview();

private:
    void init();
    QString chooseProgramPath();
    void applyChosenProgram(const QString& path);
    void setExecutable(const QString& path);
    void showProgramIcon(const QIcon& icon);
    void updatePathLabel();

    QString m_executable;
    QStringList m_extensions;
    QStringList m_arguments{QStringLiteral("${input_file}")};
    QString m_note;
    double m_dpr = 1.0;
    int m_theme = 0;
    QLabel* m_pathLabel = nullptr;
    CapabilityTagEditor* m_formatsEditor = nullptr;
    CapabilityArgumentsEditor* m_argumentsEditor = nullptr;
    Ui::SettingsWndControlsDetail* ui;
};
