/*
 * Remembers how a file was viewed and puts that state back in steps while the file opens. Each
 * step looks the entry up again by the viewer's path and takes an empty "path" value as the sign
 * that there is none. save collects the same keys from the live view, sidebar and page indicator,
 * so a key changed there must change in the restoring methods too. Scroll places are stored as
 * fractions of the bar's range, which lets them fit a window of another size.
 */
#include "viewers/pdf/viewer/pdfviewerrecent.h"

#include "viewers/pdf/pdfsecret.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/viewer/pdfviewer.h"
#include "viewers/pdf/viewer/pdfviewerlog.h"
#include "viewers/pdf/viewer/pdfviewermodes.h"

#include <QScrollBar>
#include <QToolButton>

#include <cmath>

PdfViewerRecent::PdfViewerRecent(PdfViewer* viewer) : QObject(viewer), v(viewer) {}

glim_pdf::recent::Entry PdfViewerRecent::find(const QString& path)
{
    return glim_pdf::recent::find(glim_pdf::recent::readList(), path);
}

void PdfViewerRecent::restoreTransform()
{
    const glim_pdf::recent::Entry entry = find(v->contextPath());
    const QString zoomMode = PdfViewer::defaultZoomMode();
    PdfViewTransform t = PdfViewer::initialTransform();
    const bool hasEntry = !entry.value(QStringLiteral("path")).toString().isEmpty();
    // The password is replaced only when an entry exists; otherwise the one already in the viewer
    // stays.
    if (hasEntry)
        v->m_password = glim_pdf::secret::unprotect(entry.value(QStringLiteral("pwd")).toString());
    // The remembered zoom applies only while the setting is "default"; a fit or custom setting
    // wins over it. The rotation is restored in both cases.
    if (zoomMode == QLatin1String("default") && glim_pdf::recent::entryHasZoom(entry)) {
        t.rotate = entry.value(QStringLiteral("rotate")).toInt();
        t.scale = entry.value(QStringLiteral("zoom")).toDouble();
        t.zoomMode = 3;
    } else if (hasEntry) {
        t.rotate = entry.value(QStringLiteral("rotate")).toInt();
    }
    // A damaged entry must not turn the pages by an odd angle.
    t.rotate = ((t.rotate % 360 + 360) % 360) / 90 * 90;
    // The angle is now 0, 90, 180 or 270: a stored -90 has become 270, and 100 has become 90.
    qCDebug(lcPdfViewer) << "[pdf]"
                         << "initial_trans" << int(t.zoomMode) << t.scale;
    v->m_view->setTransform(t);
}

void PdfViewerRecent::restoreOpened()
{
    const glim_pdf::recent::Entry entry = find(v->contextPath());
    const bool hasEntry = !entry.value(QStringLiteral("path")).toString().isEmpty();
    // A missing "index_selected" would read as 0 and select the first page, hence the test for an
    // entry. A stored -1 means no selection.
    if (hasEntry) {
        const int selected = entry.value(QStringLiteral("index_selected")).toInt();
        if (selected >= 0)
            v->m_view->setSelectedPage(selected, false);
    }
    const bool dark = v->isPdfSuffix() && glim_pdf::modes::colorModeSetting() == 1;
    // Without an entry these values read as 0, so the sidebar gets tab type 0 and zero scroll
    // places.
    v->m_sidebar->restoreState(quint8(entry.value(QStringLiteral("sidebar_type")).toInt()),
                               entry.value(QStringLiteral("catalog_scroll_thumbnail")).toDouble(),
                               entry.value(QStringLiteral("catalog_scroll_outline")).toDouble(),
                               entry.value(QStringLiteral("catalog_scroll_annot")).toDouble(), dark,
                               v->m_view->pageSizes());
}

double PdfViewerRecent::scrollRatio(const QScrollBar* bar)
{
    // A maximum of 0 means there is nothing to scroll, and dividing by it must be avoided.
    if (!bar || bar->maximum() < 1)
        return 0.0;
    return double(bar->value()) / double(bar->maximum());
}

void PdfViewerRecent::setScrollRatio(QScrollBar* bar, double ratio)
{
    // NaN would pass through the clamp below and has no meaningful rounded value, so it is turned
    // away here.
    if (!bar || bar->maximum() <= 0 || !std::isfinite(ratio))
        return;
    ratio = std::clamp(ratio, 0.0, 1.0);
    // A ratio of 0.25 on a bar with maximum 800 sets 200. The range must be known by now, as a bar
    // still at maximum 0 ignores the ratio.
    bar->setValue(int(std::lround(bar->maximum() * ratio)));
}

void PdfViewerRecent::restoreScroll()
{
    const glim_pdf::recent::Entry entry = find(v->contextPath());
    const bool fitWidth = PdfViewer::defaultZoomMode() == QLatin1String("fit_width");
    if (!entry.value(QStringLiteral("path")).toString().isEmpty()) {
        setScrollRatio(v->m_view->verticalScrollBar(), entry.value(QStringLiteral("scroll_v")).toDouble());
        // In "fit_width" mode the horizontal bar is left alone; in the other modes a file without
        // an entry starts in the middle.
        if (!fitWidth)
            setScrollRatio(v->m_view->horizontalScrollBar(), entry.value(QStringLiteral("scroll_h")).toDouble());
    } else if (!fitWidth) {
        QScrollBar* h = v->m_view->horizontalScrollBar();
        h->setValue(h->maximum() / 2);
    }
}

void PdfViewerRecent::save(const QString& password)
{
    const QString path = v->contextPath();
    if (path.isEmpty() || !v->isMainWnd() || !v->m_loaded || !v->m_view)
        return;
    glim_pdf::recent::Entry e;
    e.insert(QStringLiteral("path"), path);
    // What protect writes here is read by unprotect in restoreTransform, so the two have to stay a
    // pair.
    e.insert(QStringLiteral("pwd"), glim_pdf::secret::protect(password));
    e.insert(QStringLiteral("zoom"), v->m_view->transform().scale);
    e.insert(QStringLiteral("scroll_v"), scrollRatio(v->m_view->verticalScrollBar()));
    e.insert(QStringLiteral("scroll_h"), scrollRatio(v->m_view->horizontalScrollBar()));
    int selected = -1;
    if (v->m_pageIndicator) {
        const QString text = v->m_pageIndicator->text();
        // A text such as "3,7" gives index 2, since the index counts from 0. A text without a
        // comma, or with no number before it, gives -1.
        if (text.contains(QLatin1Char(',')))
            selected = text.section(QLatin1Char(','), 0, 0).toInt() - 1;
    }
    e.insert(QStringLiteral("index_selected"), selected);
    e.insert(QStringLiteral("rotate"), v->m_view->transform().rotate);
    e.insert(QStringLiteral("sidebar_type"), int(v->m_sidebar->currentTabType()));
    e.insert(QStringLiteral("catalog_scroll_thumbnail"), v->m_sidebar->thumbnailScrollPos());
    e.insert(QStringLiteral("catalog_scroll_outline"), v->m_sidebar->outlineScrollPos());
    e.insert(QStringLiteral("catalog_scroll_annot"), v->m_sidebar->annotScrollPos());
    glim_pdf::recent::writeList(glim_pdf::recent::withEntry(glim_pdf::recent::readList(), e));
}
