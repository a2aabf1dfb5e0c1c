#pragma once
// Checks for pictures taken under X: where they are saved, whether they show anything, and the faults a person
// would see in them: a text cut off by its widget, a widget sticking out of its parent.

#include "support/testsupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace glimtest {

inline QString screenshotDir()
{
    const QString dir = buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

inline bool saveShot(const QImage& image, const QString& name)
{
    return !image.isNull() && image.save(screenshotDir() + QLatin1Char('/') + name);
}

// More than one colour in a coarse sample.
inline bool hasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

inline bool isDarkPixel(QRgb rgb)
{
    return qGray(rgb) < 128;
}

// A widget a person can see: shown, with every ancestor up to the window shown.
inline bool isShownOnScreen(const QWidget* w)
{
    return w->isVisible() && !w->visibleRegion().isEmpty();
}

namespace shotdetail {
inline QString describe(const QWidget* w, const QString& text, int needed, int has)
{
    return QStringLiteral("%1 (%2) \"%3\": needs %4 px, has %5")
        .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()), text.left(40))
        .arg(needed)
        .arg(has);
}

inline bool isPlain(const QLabel* label)
{
    return label->textFormat() == Qt::PlainText ||
           (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}
} // namespace shotdetail

// Texts their widget cuts off: a one-line label or button narrower than its text, a wrapped label lower than the
// lines it needs. Only widgets a person sees count; elided and icon-only texts are the caller's to leave out.
inline QStringList clippedTexts(const QWidget* root)
{
    QStringList faults;
    QList<const QWidget*> all{root};
    for (const QWidget* w : root->findChildren<QWidget*>())
        all << w;
    for (const QWidget* w : all) {
        if (!isShownOnScreen(w))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const QString text = label->text();
            if (text.trimmed().isEmpty() || !label->pixmap().isNull())
                continue;
            const QRect box = label->contentsRect();
            if (!shotdetail::isPlain(label) && !label->wordWrap()) {
                // Rich and Markdown texts: the label's own measure of its laid-out document.
                const QSize needed = label->sizeHint();
                if (needed.width() > label->width() + 1 || needed.height() > label->height() + 1)
                    faults << shotdetail::describe(w, text, needed.width(), label->width()) +
                                  QStringLiteral(" (%1 high, has %2)").arg(needed.height()).arg(label->height());
            } else if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height() + 1)
                    faults << shotdetail::describe(w, text, needed, label->height()) + QStringLiteral(" (height)");
            } else {
                const QFontMetrics fm(label->font());
                int widest = 0;
                for (const QString& line : text.split(QLatin1Char('\n')))
                    widest = std::max(widest, fm.horizontalAdvance(line));
                const int needed = widest + 2 * label->margin() + 2 * label->indent() * (label->indent() > 0);
                if (needed > box.width() + 1)
                    faults << shotdetail::describe(w, text, needed, box.width());
                const int lines = int(text.count(QLatin1Char('\n'))) + 1;
                if (fm.height() * lines > box.height() + 2)
                    faults << shotdetail::describe(w, text, fm.height() * lines, box.height()) +
                                  QStringLiteral(" (height)");
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            const QString text = button->text().remove(QLatin1Char('&'));
            if (text.trimmed().isEmpty())
                continue;
            const QFontMetrics fm(button->font());
            int needed = fm.horizontalAdvance(text);
            int has = button->width();
            if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
                QStyleOptionButton opt;
                opt.initFrom(button);
                opt.text = text;
                const bool check = qobject_cast<const QCheckBox*>(w) != nullptr;
                const QRect contents = button->style()->subElementRect(
                    check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, button);
                has = std::min(contents.right(), button->width() - 1) - contents.left() + 1;
            } else if (!button->icon().isNull()) {
                needed += button->iconSize().width();
            }
            if (needed > has + 1)
                faults << shotdetail::describe(w, text, needed, has);
        }
    }
    return faults;
}

// Widgets a person sees whose rectangle leaves their parent's: they are cut at its edge. The contents of scroll
// areas are left out: they are meant to be larger than the viewport.
inline QStringList outsideParents(const QWidget* root)
{
    QStringList faults;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isWindow() || !isShownOnScreen(w))
            continue;
        const QWidget* parent = w->parentWidget();
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent ? parent->parentWidget() : nullptr))
            if (area->viewport() == parent)
                continue;
        if (!parent->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 (%2) at %3,%4 %5x%6 leaves %7 (%8x%9)")
                          .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                          .arg(w->x())
                          .arg(w->y())
                          .arg(w->width())
                          .arg(w->height())
                          .arg(parent->objectName())
                          .arg(parent->width())
                          .arg(parent->height());
    }
    return faults;
}

} // namespace glimtest
