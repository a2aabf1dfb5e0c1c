#pragma once
// The page shown while a run works: a status line, a thin bar and five named steps.

#include <QList>
#include <QStringList>
#include <QWidget>

class CustomProgressBar;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class ProgressPage : public QWidget {
    Q_OBJECT
public:
    explicit ProgressPage(QWidget* parent = nullptr);
    ~ProgressPage() override;

    void setStep(int index);
    void setStatusText(const QString& text);
    void setUninstallMode(bool on);
    void applyStyle();

    QString statusText() const;
    QStringList stepTexts() const;
    int barValue() const;

    static QString waitingForm(const QString& name);
    static QString currentForm(const QString& name);
    static QString doneForm(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitStatusText();

    QString m_statusText;
    QLabel* m_statusLabel = nullptr;
    CustomProgressBar* m_progressBar = nullptr;
    QList<QLabel*> m_stepLabels;
    QHBoxLayout* m_barRow = nullptr;
    QVBoxLayout* m_stepsLayout = nullptr;
    QStringList m_steps;
};
