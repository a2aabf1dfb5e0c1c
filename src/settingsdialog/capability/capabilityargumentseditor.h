#pragma once
// The editor of a capability's command-line arguments: one line of text, an insert menu of placeholder variables, a
// preview of the expanded command line as tool tip and a reset button. "${use_backslash}", "${no_cache}" and
// "*GLIM_NO_CACHE*" are switches, not arguments: they are taken out of the line, the backslash switch is kept here
// and both are reported by signals.

#include <QStringList>
#include <QWidget>

class QCompleter;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TooltipMenu;

class CapabilityArgumentsEditor : public QWidget {
    Q_OBJECT
public:
    explicit CapabilityArgumentsEditor(QWidget* parent = nullptr);
    ~CapabilityArgumentsEditor() override;

    // Loads a stored list: switches taken out, the rest shown (unless the user is typing); no sigArgumentsEdited.
    void setArguments(const QStringList& arguments);
    // The line's list without switches, "${use_backslash}" last while that switch is on.
    QStringList arguments() const;
    // Ignored while the line has the focus.
    void setText(const QString& text);
    QString text() const;
    void setUseBackslash(bool enabled);
    bool useBackslash() const { return m_useBackslash; }
    void setVariables(const QStringList& variables);
    QStringList variables() const { return m_variables; }
    void setProgramName(const QString& name);
    QString programName() const { return m_programName; }
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setTitle(const QString& title);
    void setTitleVisible(bool visible);
    void setResetVisible(bool visible);
    void setResetEnabled(bool enabled);
    void setPlaceholderText(const QString& text);
    QString placeholderText() const;
    void setCompleter(QCompleter* completer);
    void setLineEditObjectName(const QString& name);
    void setPreviewObjectName(const QString& name);
    void clear();
    void updateDPR(double ratio);
    void updateTheme(int theme);
    void setVisible(bool visible) override;

    // The line syntax: blanks separate, double quotes group, three in a row are one literal quote.
    static QStringList splitArguments(const QString& text);
    static QString joinArguments(const QStringList& arguments);

    QLineEdit* lineEdit() const { return m_line; }
    QLabel* previewLabel() const { return m_preview; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* insertButton() const { return m_insert; }
    TooltipMenu* variableMenu() const { return m_menu; }
    QString previewText() const;

signals:
    void sigBackslashChanged(bool enabled);
    void sigNoCacheDetected();
    void sigArgumentsEdited(const QStringList& arguments);
    void sigTextEdited(const QString& text);
    void sigResetClicked();

private slots:
    void onLineEditTextEdited(const QString& text);

private:
    void refreshPreview();
    void rebuildMenu();
    void updateInsertVisibility();

    QStringList m_lastArguments;
    QStringList m_variables;
    QString m_programName;
    bool m_useBackslash = false;
    bool m_editable = true;
    bool m_titleVisible = true;
    bool m_resetVisible = false;
    double m_dpr = 1.0;
    int m_theme = 0;
    QVBoxLayout* m_box;
    QWidget* m_header;
    QHBoxLayout* m_headerRow;
    QLabel* m_title;
    QLabel* m_preview;
    QPushButton* m_reset;
    QWidget* m_inputBox;
    QHBoxLayout* m_inputRow;
    QLineEdit* m_line;
    QPushButton* m_insert;
    TooltipMenu* m_menu;
};
