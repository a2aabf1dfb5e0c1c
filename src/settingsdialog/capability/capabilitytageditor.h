#pragma once
// The editor of a list of file formats shown as chips. Typed text becomes chips on Enter, on a separator key or when
// the line edit loses focus: split, normalised and checked by the validator, all or nothing. Clicking a chip removes
// it. While bound to the settings draft, the text typed but not yet committed is kept in the draft's override store
// under (extension id, capability) and comes back when the editor is filled again for the same pair.

#include "settingsdialog/capability/formatlist.h"

#include "plugins/extensiontypes.h"

#include <QStringList>
#include <QWidget>

class CapabilityOverrideDraft;
class FlowLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class TagLabel;

class CapabilityTagEditor : public QWidget {
    Q_OBJECT
public:
    explicit CapabilityTagEditor(QWidget* parent = nullptr);
    ~CapabilityTagEditor() override;

    // Replaces the values as given and puts back the draft's pending text for the bound pair; emits nothing.
    void setValues(const QStringList& values);
    QStringList values() const { return m_values; }
    // A null store, an empty id and Preview unbind. Does not touch the line edit.
    void bindDraft(CapabilityOverrideDraft* store, const QString& extensionId, ExtensionCapability capability);
    void setValidator(FormatValidator validator);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setEmptyWarningEnabled(bool enabled);
    void setPlaceholderText(const QString& text);
    void setFilterText(const QString& text);
    QString filterText() const { return m_filter; }
    void updateDPR(double ratio);
    void updateTheme(int theme);

    // True when nothing is left to do; false while an input method still composes or when the text is refused.
    bool commitInput();
    QString errorText() const { return m_error; }
    bool hasPendingInput() const;
    void setErrorText(const QString& text);
    void clearError();
    // Empties the line edit (the bound draft forgets the pending text) and clears the error.
    void clearInput();
    void removeValueAt(int index);

    // Static forms of the format grammar.
    static bool parseFormatList(const QString& text, const FormatValidator& validator, QStringList* out, QString* error)
    {
        return ::parseFormatList(text, validator, out, error);
    }
    static QStringList normalizeFormatList(const QStringList& list) { return ::normalizeFormatList(list); }
    static QString normalizeFormatEntry(QString entry) { return ::normalizeFormatEntry(std::move(entry)); }

    QLineEdit* inputLine() const { return m_input; }
    QLabel* messageLabel() const { return m_message; }
    QWidget* chipContainer() const { return m_chipBox; }
    // The chips in the flow layout now, in order.
    QList<TagLabel*> chips() const;
    bool isComposing() const { return m_composing; }
    CapabilityOverrideDraft* draftStore() const { return m_store; }

signals:
    void sigValuesEdited(const QStringList& values);
    void sigValidationError(const QString& error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildChips();
    void updateErrorLabel();

    QStringList m_values;
    QString m_filter;
    FormatValidator m_validator;
    CapabilityOverrideDraft* m_store = nullptr;
    QString m_extensionId;
    int m_capability = 0;
    QVBoxLayout* m_box;
    QWidget* m_chipBox;
    FlowLayout* m_flow;
    QLineEdit* m_input;
    QLabel* m_message;
    QString m_error;
    bool m_emptyWarning = false;
    bool m_editable = true;
    bool m_committing = false;
    bool m_composing = false;
    double m_dpr = 1.0;
    int m_theme = 0;
};
