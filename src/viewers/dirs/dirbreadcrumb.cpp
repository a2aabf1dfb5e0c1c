/*
 * Shows a path as a row of buttons from a root folder down to the current one. setPath() turns the
 * two paths into segments, and relayout() measures them and rebuilds the row for the width at
 * hand, moving middle segments into a menu when they don't fit. Resizing and a new pixel ratio go
 * through relayout() too, while a theme change only recolours the widgets in place. Clicks on
 * buttons and menu entries both end in sigPathClicked.
 */
#include "viewers/dirs/dirbreadcrumb.h"

#include "uikit/themes/apptheme.h"
#include "uikit/widgets/scalebydpr.h"
#include "viewers/dirs/dirpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>

namespace {

// Both code points lie in Unicode's private use area, so they need the icon font set wherever they
// are shown.
const QChar kRootGlyph(0xF003);
const QChar kSeparatorGlyph(0xE929);

// Gives paths one spelling, so that they can be compared as text: "/a/b/../c/" becomes "/a/c".
QString cleaned(const QString& p)
{
    return p.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(p));
}

QString labelOf(const QString& p)
{
    // A path such as "/" has no file name and is its own label.
    const QString name = QFileInfo(p).fileName();
    return name.isEmpty() ? p : name;
}

} // namespace

DirBreadcrumb::DirBreadcrumb(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 0, 9, 0);
    layout->setSpacing(4);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(scaleByDpr(28, 1.0));
}

DirBreadcrumb::~DirBreadcrumb() = default;

// Root "/home/u" with leaf "/home/u/a/b" gives the labels "u", "a" and "b", each with its full
// path. An empty root gives no segments, and an empty leaf means the root itself.
QList<BreadcrumbSegment> DirBreadcrumb::buildSegments(const QString& rootIn, const QString& leafIn)
{
    const QString root = cleaned(rootIn);
    const QString leaf = leafIn.isEmpty() ? root : cleaned(leafIn);
    QList<BreadcrumbSegment> out;
    if (root.isEmpty())
        return out;
    out.append({labelOf(root), root});
    if (sameDirPath(leaf, root))
        return out;
    QString base = root;
    while (base.size() >= 2 && base.endsWith(u'/'))
        base.chop(1);
    // A common prefix is not enough: "/a/bc" starts with "/a/b" but has a "c" where the slash must
    // be. The length is tested first, so at() is not reached when the two are equally long.
    const bool below = dirPathStartsWith(leaf, base) &&
                       (leaf.size() == base.size() || base.endsWith(u'/') || leaf.at(base.size()) == u'/');
    // A leaf outside the root is shown as one segment straight after it, without the folders
    // between.
    if (!below) {
        out.append({labelOf(leaf), leaf});
        return out;
    }
    QString rest = leaf.mid(base.size());
    if (rest.startsWith(u'/'))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return out;
    // Starts from the root as given, so the slash is added only where it is missing: "/" with
    // "usr/lib" gives "/usr", then "/usr/lib".
    QString acc = root;
    for (const QString& part : rest.split(u'/', Qt::SkipEmptyParts)) {
        if (!acc.endsWith(u'/'))
            acc += u'/';
        acc += part;
        out.append({part, acc});
    }
    return out;
}

void DirBreadcrumb::setPath(const QString& root, const QString& leaf)
{
    rootPath = cleaned(root);
    leafPath = leaf.isEmpty() ? rootPath : cleaned(leaf);
    segments = buildSegments(rootPath, leafPath);
    // relayout() returns early when width and segment count are unchanged; without this reset,
    // another path of the same depth would keep the old labels.
    lastLayoutWidth = -1;
    relayout();
}

void DirBreadcrumb::updateDPR(double ratio)
{
    if (qFuzzyCompare(dpr, ratio))
        return;
    dpr = ratio;
    setFixedHeight(scaleByDpr(28, ratio));
    lastLayoutWidth = -1;
    relayout();
}

void DirBreadcrumb::updateTheme(int theme)
{
    if (theme == themeId)
        return;
    themeId = theme;
    const QColor c = app_theme::getColor(4);
    for (QLabel* l : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, c);
        l->setPalette(pal);
    }
    for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        // Just the buttons given this colour when made are touched; the current segment and the
        // overflow button don't have it.
        if (b->property("btn_text_color").isValid()) {
            b->setProperty("btn_text_color", c);
            b->update();
        }
    }
    update();
}

QSize DirBreadcrumb::minimumSizeHint() const
{
    // No minimum width, so the row never keeps its parent from shrinking; relayout() shortens the
    // content instead.
    return {0, scaleByDpr(28, dpr)};
}

void DirBreadcrumb::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DirBreadcrumb::styleButton(QPushButton* button) const
{
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(scaleByDpr(22, dpr));
}

QPushButton* DirBreadcrumb::makeSegmentButton(const QString& label, const QString& path, bool isCurrent, bool iconMode)
{
    auto* b = new QPushButton(label, this);
    styleButton(b);
    if (iconMode) {
        b->setFont(app_theme::iconFont(qRound(14 * dpr)));
        b->setProperty("btn_text_color", app_theme::getColor(4));
        b->setToolTip(segments.isEmpty() ? QString() : segments.first().label);
    } else if (isCurrent) {
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        b->setProperty("btn_no_bg", true);
    } else {
        b->setProperty("btn_text_color", app_theme::getColor(4));
    }
    // The current segment is not clickable. The path is captured by value because the segments may
    // be replaced while the button still exists.
    if (!isCurrent)
        connect(b, &QPushButton::clicked, this, [this, path] { emit sigPathClicked(path); });
    return b;
}

QLabel* DirBreadcrumb::makeSeparator()
{
    auto* l = new QLabel(QString(kSeparatorGlyph), this);
    l->setFont(app_theme::iconFont(qRound(14 * dpr)));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(4));
    l->setPalette(pal);
    return l;
}

// `chrome` is the part of the button's width not used by text: width 200 with chrome 24 leaves 176
// for the label. Bold is measured because the result goes on the current segment's button.
QString DirBreadcrumb::elide(const QString& text, int width, int chrome) const
{
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).elidedText(text, Qt::ElideMiddle, qMax(0, width - chrome));
}

// Takes the first arrangement that applies: everything; a single shortened label; root icon and
// shortened leaf; or root icon, overflow menu and as many trailing segments as fit.
void DirBreadcrumb::relayout()
{
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    const int sp = scaleByDpr(4, dpr);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(sp);
    const int W = width();
    if (W < 1)
        return;
    if (W == lastLayoutWidth && segments.size() == lastLayoutCount)
        return;
    lastLayoutWidth = W;
    lastLayoutCount = segments.size();
    // The menu belongs to this widget and not to its button, so it has to be deleted separately.
    if (overflowMenu) {
        overflowMenu->deleteLater();
        overflowMenu = nullptr;
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A receiver of sigPathClicked may call setPath() while the clicked button is still
            // handling its click, so deletion waits for the event loop; hiding removes the old
            // button from view at once. Deleting the layout item does not delete its widget.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    overflowButton = nullptr;
    hiddenSegments.clear();
    const int n = int(segments.size());
    if (n == 0)
        return;

    // Measure every segment once with one hidden button.
    QPushButton probe(this);
    probe.hide();
    styleButton(&probe);
    // Polishing applies the style, which can change the font, so it comes before the font is read.
    probe.ensurePolished();
    const QFont normal = probe.font();
    QFont bold = normal;
    bold.setBold(true);
    QList<int> widths;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        // The root becomes an icon only when other segments follow; alone, it is the current
        // segment and is measured as bold text.
        if (i == 0 && n >= 2) {
            probe.setFont(app_theme::iconFont(qRound(14 * dpr)));
            probe.setText(QString(kRootGlyph));
        } else {
            probe.setFont(i == n - 1 ? bold : normal);
            probe.setText(segments.at(i).label);
        }
        widths.append(probe.sizeHint().width());
        total += widths.last();
    }
    probe.setFont(bold);
    probe.setText(QStringLiteral("MMMMMM"));
    const int buttonChrome = probe.sizeHint().width() - QFontMetrics(bold).horizontalAdvance(QStringLiteral("MMMMMM"));
    QLabel sepProbe(QString(kSeparatorGlyph), this);
    sepProbe.hide();
    sepProbe.setFont(app_theme::iconFont(qRound(14 * dpr)));
    sepProbe.ensurePolished();
    // Includes the layout spacing on both sides of the separator, so n segments need n - 1 of
    // these and no further gaps.
    const int separatorWidth = sepProbe.sizeHint().width() + 2 * sp;
    if (n > 1)
        total += (n - 1) * separatorWidth;

    auto addCurrent = [&](const QString& label, int maxWidth) {
        QPushButton* b = makeSegmentButton(label, segments.last().path, true, false);
        if (maxWidth >= 0)
            b->setMaximumWidth(maxWidth);
        layout->addWidget(b);
    };
    if (W >= total) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                layout->addWidget(makeSeparator());
            if (i == 0 && n >= 2)
                layout->addWidget(makeSegmentButton(QString(kRootGlyph), segments.at(0).path, false, true));
            else
                layout->addWidget(makeSegmentButton(segments.at(i).label, segments.at(i).path, i == n - 1, false));
        }
        return;
    }
    if (n == 1) {
        addCurrent(elide(segments.first().label, W, buttonChrome), W);
        return;
    }
    if (n == 2) {
        const int avail = qMax(0, W - widths.at(0) - separatorWidth);
        layout->addWidget(makeSegmentButton(QString(kRootGlyph), segments.at(0).path, false, true));
        layout->addWidget(makeSeparator());
        addCurrent(elide(segments.at(1).label, avail, buttonChrome), avail);
        return;
    }
    overflowButton = new QPushButton(QString(QChar(0x2026)), this);
    overflowButton->setFocusPolicy(Qt::NoFocus);
    overflowButton->setFixedHeight(scaleByDpr(22, dpr));
    overflowMenu = new QMenu(this);
    overflowButton->setMenu(overflowMenu);
    overflowButton->ensurePolished();
    const int ow = overflowButton->sizeHint().width();
    // k counts the segments hidden after the root. It starts at the maximum, and the loop looks
    // for the smallest number that fits. With n = 5 and cand = 1, the row holds the root, the menu
    // button and segments 2 to 4: five items and n - cand = 4 separators.
    int k = n - 2;
    for (int cand = 1; cand <= n - 2; ++cand) {
        int tail = 0;
        for (int j = cand + 1; j < n; ++j)
            tail += widths.at(j);
        if (W >= widths.at(0) + ow + tail + (n - cand) * separatorWidth) {
            k = cand;
            break;
        }
    }
    hiddenSegments = segments.mid(1, k);
    int lastMax = -1;
    QString lastLabel = segments.last().label;
    // Reached when hiding all the middle segments fits and also when nothing does. In the first
    // case avail is at least the last button's measured width; in the second the label is
    // shortened.
    if (k == n - 2) {
        const int avail = W - (widths.at(0) + ow + 2 * separatorWidth);
        lastLabel = elide(lastLabel, avail, buttonChrome);
        lastMax = qMax(0, avail);
        // With W = 100, root and menu button 30 each and separators of 25, avail is -10: the last
        // button gets width 0 and the menu button is cut to 20.
        if (avail < 0)
            overflowButton->setMaximumWidth(qMax(0, W - widths.at(0) - 2 * separatorWidth));
    }
    layout->addWidget(makeSegmentButton(QString(kRootGlyph), segments.at(0).path, false, true));
    layout->addWidget(makeSeparator());
    for (const BreadcrumbSegment& s : std::as_const(hiddenSegments)) {
        const QString target = s.path;
        overflowMenu->addAction(s.label, this, [this, target] { emit sigPathClicked(target); });
    }
    layout->addWidget(overflowButton);
    layout->addWidget(makeSeparator());
    // Segments between the hidden ones and the current one; none remain when k is n - 2.
    for (int i = k + 1; i <= n - 2; ++i) {
        layout->addWidget(makeSegmentButton(segments.at(i).label, segments.at(i).path, false, false));
        layout->addWidget(makeSeparator());
    }
    addCurrent(lastLabel, lastMax);
}
