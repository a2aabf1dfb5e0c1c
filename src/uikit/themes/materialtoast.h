#pragma once
// A centred transient message that fades in, stays for a given time and fades out. One instance per process.

#include "uikit/themes/materialbubble.h"

#include <QPoint>
#include <QStringList>

class QPropertyAnimation;

class MaterialToast : public MaterialBubble {
    Q_OBJECT
public:
    static MaterialToast* instance();

    void showText(const QString& text, QWidget* owner, const QRect& area, int milliseconds);
    static void showToast(const QString& text, QWidget* owner, const QRect& area, int milliseconds);
    static void hideToast();

    // The parts a multi-line text is laid out in (at most 6 parts and 10 rows, "..." marking what was cut),
    // for the given font and available width.
    static QStringList layoutLines(const QString& text, const QFont& font, int availableWidth);

    QSize sizeHint() const override;
    // The text shown last.
    QString shownText() const { return text; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    explicit MaterialToast(QWidget* parent = nullptr);
    QFont textFont() const { return bubbleFont(13); }

    QPoint position;
    QPropertyAnimation* fadeIn = nullptr;
    QPropertyAnimation* fadeOut = nullptr;
};
