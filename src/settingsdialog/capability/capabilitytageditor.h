#pragma once
// A chip editor of a list of strings: the chips, and an input line whose text becomes chips at a separator, on
// Return or when committed. Each typed entry passes the validator first.

#include "settingsdialog/extensions/formatlist.h"

#include <QStringList>
#include <QWidget>

class FlowLayout;
class QLabel;
class QLineEdit;
class TagLabel;

class CapabilityTagEditor : public QWidget {
    Q_OBJECT
public:
    explicit CapabilityTagEditor(QWidget* parent = nullptr);

    void setValues(const QStringList& values);
    QStringList values() const { return m_values; }
    // Turns the typed text into chips; false when it was refused.
    bool commitInput();
    void setValidator(FormatValidator validator) { m_validator = std::move(validator); }
    void setPlaceholderText(const QString& text);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    void setFilterText(const QString& text);
    QString filterText() const { return m_filter; }
    QString errorText() const { return m_error; }
    QLineEdit* inputLine() const { return m_input; }
    QList<TagLabel*> chips() const { return m_chips; }
    void updateDPR(double ratio);
    void updateTheme(int theme);

signals:
    void sigValuesEdited();
    void sigValidationError(const QString& message);

private:
    void rebuildChips();
    void removeValue(const QString& value);

    QStringList m_values;
    QList<TagLabel*> m_chips;
    FormatValidator m_validator;
    QString m_filter;
    QString m_error;
    bool m_editable = true;
    double m_dpr = 1.0;
    int m_theme = 0;
    QWidget* m_chipArea;
    FlowLayout* m_chipLayout;
    QLineEdit* m_input;
    QLabel* m_errorLabel;
};
