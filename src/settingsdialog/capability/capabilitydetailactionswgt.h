#pragma once
// The footer under a capability detail: an Enabled box on the left, a Delete button on the right. The page drives
// both for the selected item; the footer knows nothing of it.

#include <QWidget>

class QCheckBox;
class QPushButton;

class CapabilityDetailActionsWgt : public QWidget {
    Q_OBJECT
public:
    explicit CapabilityDetailActionsWgt(QWidget* parent = nullptr);
    ~CapabilityDetailActionsWgt() override;

    // Sets the box without sigEnabledToggled.
    void setEnabledChecked(bool checked);
    bool isEnabledChecked() const;
    void setCheckEnabled(bool enabled);
    void setRemoveVisible(bool visible);
    void setRemoveEnabled(bool enabled);
    void setRemoveToolTip(const QString& text);
    void updateDPR(double ratio);

    QCheckBox* enabledCheckBox() const { return m_check; }
    QPushButton* removeButton() const { return m_remove; }

signals:
    void sigEnabledToggled(bool checked);
    void sigRemoveClicked();

private:
    QCheckBox* m_check;
    QPushButton* m_remove;
};
