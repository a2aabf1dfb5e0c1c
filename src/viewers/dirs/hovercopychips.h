#pragma once

// A copy chip at the right end of each value row, shown while the mouse is over that row. Clicking a chip reports
// the row's text (without the zero-width spaces that let long values wrap) and plays the chip's feedback.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CopyChip;
class QWidget;

class HoverCopyChips : public QObject {
    Q_OBJECT

public:
    struct Target {
        QWidget* container = nullptr;
        QWidget* valueWidget = nullptr;
        QString chipName;
    };

    explicit HoverCopyChips(QObject* parent = nullptr);
    ~HoverCopyChips() override;

    void attach(const QList<Target>& targets, const QString& toolTip);
    void setDpr(double ratio);
    void updateTheme();
    const QList<QPointer<CopyChip>>& chipList() const { return chips; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sigCopyValue(const QString& value);

private:
    void layoutChips();

    QList<QPointer<CopyChip>> chips;
    double dpr = 1.0;
};
