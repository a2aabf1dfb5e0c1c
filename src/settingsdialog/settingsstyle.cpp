/*
 * Turns unscaled metrics into pixels by multiplying them by the scale and mostly truncating
 * through px, then writes them to layouts, fonts and label widths. Labels get their font before
 * their width, because fitLabel measures with the font the label has at that moment. The page fade
 * is separate: it puts a temporary opacity effect on the page and removes it at the end.
 */
#include "settingsdialog/settingsstyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>

namespace {
int px(double v)
{
    return static_cast<int>(v); // truncation toward zero, never rounding
}

// The width is fixed for the present text, so a label whose text changes later must be fitted
// again. An advance of 50.4 at scale 1.5 gives 50.4 + 9 = 59.4, hence 59 pixels.
void fitLabel(QLabel* label, double scale)
{
    const QFontMetricsF fm(label->font());
    label->setFixedWidth(px(fm.horizontalAdvance(label->text()) + 6 * scale));
}
} // namespace

void applySettingsPageStyle(QWidget* page, double scale, bool styleGroupLabels, bool styleAllLabels)
{
    if (!page)
        return;
    if (QLayout* layout = page->layout()) {
        const int m = px(0 * scale);
        layout->setContentsMargins(m, m, m, m);
        layout->setSpacing(px(16 * scale));
    }
    QFont font = QApplication::font();
    // QFont rejects a pixel size of 0 or less, so a tiny scale still yields 1; at scale 1.25 the
    // size is 15.
    font.setPixelSize(qMax(1, px(12 * scale)));
    page->setFont(font);
    const QList<QLabel*> labels = page->findChildren<QLabel*>();
    if (styleAllLabels) {
        for (QLabel* label : labels) {
            label->setFont(font);
            fitLabel(label, scale);
        }
    }
    // Runs after the pass over all labels, so headings end up with the larger bold font and a
    // width measured with it; at scale 1.5 the size is 22.5, cut to 22.
    if (styleGroupLabels) {
        for (QLabel* label : labels) {
            if (!label->objectName().startsWith(QLatin1String("label_group")))
                continue;
            QFont f = label->font();
            f.setPixelSize(qMax(1, px(15 * scale)));
            f.setWeight(QFont::Bold);
            label->setFont(f);
            fitLabel(label, scale);
        }
    }
}

void applyScrolledPageStyle(QWidget* page, QWidget* contents, double scale)
{
    page->layout()->setContentsMargins(0, 0, 0, 0);
    applySettingsPageStyle(contents, scale, true, true);
    QMargins m = contents->contentsMargins();
    m.setRight(px(9 * scale));
    contents->layout()->setContentsMargins(m);
}

void applySettingsFrameMetrics(QWidget* frame, QWidget* header, double scale)
{
    if (frame && frame->layout()) {
        frame->layout()->setContentsMargins(px(16 * scale), px(14 * scale), px(16 * scale), px(14 * scale));
        frame->layout()->setSpacing(px(18 * scale));
    }
    if (header)
        header->setFixedHeight(px(30 * scale));
}

QString trSettings(const char* text)
{
    return QCoreApplication::translate("Settings", text, nullptr, -1);
}

QColor warningTextColor(int theme)
{
    return theme != 0 ? QColor(0xFF, 0xB7, 0x4D) : QColor(0xFB, 0x8C, 0x00);
}

double buttonTextWidth(const QWidget* widget, double r)
{
    if (!widget)
        return 0;
    const QFontMetricsF fm(widget->font());
    // The padding counts on both sides: for an advance of 40 at r = 2 a label needs 40 + 20 = 60
    // and a button 40 + 48 = 88.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return fm.horizontalAdvance(label->text()) + 5 * r * 2;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return fm.horizontalAdvance(button->text()) + 12 * r * 2;
    return 0;
}

void fadeInStackPage(QStackedWidget* stack, QWidget* page, int ms)
{
    // Deletes an effect left by a fade still running; QPropertyAnimation copes with its target
    // going away.
    page->setGraphicsEffect(nullptr);
    auto* effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", stack);
    fade->setDuration(ms);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutQuad);
    const QPointer<QGraphicsOpacityEffect> weak(effect);
    // With the page as context object the lambda is not called once the page has been destroyed,
    // although the animation belongs to the stack.
    QObject::connect(fade, &QPropertyAnimation::finished, page, [page, weak] {
        // An older fade never removes a newer fade's effect.
        if (weak && page->graphicsEffect() == weak)
            page->setGraphicsEffect(nullptr);
    });
    stack->setCurrentWidget(page);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
