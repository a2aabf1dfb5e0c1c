/*
 * Lays pages out at a fixed width, paints them with their numbers and marks, and asks a render
 * server for missing images. prepare has to run before loadDocument, which otherwise has no server
 * to pass the file to. Three flags follow the helper: the first image sets m_served, a failure
 * after that sets m_helperLost, and the next placeholder painted turns this into m_restarting and
 * queues a new load. Changed regions are collected in a set and repainted together by a timer.
 */
#include "viewers/pdf/sidebar/pdfviewport4thumbnail.h"

#include "uikit/themes/apptheme.h"
#include "utilities/glimthread.h"
#include "viewers/pdf/pdflog.h"
#include "viewers/pdf/sidebar/pdfrenderserver.h"

#include <QCoreApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

PDFViewport4Thumbnail::PDFViewport4Thumbnail(quint8 viewerIndex, QWidget* parent)
    : PDFViewport4Thumbnail(QLatin1String("[vp.thumb]"), viewerIndex, parent)
{
}

PDFViewport4Thumbnail::PDFViewport4Thumbnail(QLatin1String tag, quint8 viewerIndex, QWidget* parent)
    : PDFViewport(tag, parent), m_viewerIndex(viewerIndex)
{
    style().glyphSize = 0;
}

PDFViewport4Thumbnail::~PDFViewport4Thumbnail() = default;

// The process id and viewer index keep the names of several programs and viewers apart: process
// 4321 with viewer 2 ends in "_4321_2".
QString PDFViewport4Thumbnail::serverName() const
{
    return QStringLiteral("Glim_PDFServer_Thumbnail_%1_%2").arg(QCoreApplication::applicationPid()).arg(m_viewerIndex);
}

void PDFViewport4Thumbnail::prepare()
{
    auto* thread = new GlimThread();
    // The server must stay without a parent, because moveToThread refuses an object that has one.
    m_server = new PDFRenderServer(serverName(), logTag(), nullptr);
    PDFRenderServer* server = m_server;
    // Teardown is a chain: deleting the server quits the thread's event loop, and the finished
    // thread then deletes itself.
    connect(server, &QObject::destroyed, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The lambda below holds copies, because destroyed is emitted from the QObject destructor,
    // when the members of this class are already gone. The QPointers turn null if the server or
    // thread goes first.
    QPointer<PDFRenderServer> guard(server);
    QPointer<QThread> threadGuard(thread);
    const QLatin1String tag = logTag();
    // The server and its thread outlive this widget until the server has been deleted on its own thread.
    connect(
        this, &QObject::destroyed, this,
        [guard, threadGuard, tag] {
            if (guard) {
                qCDebug(lcPdf).noquote() << "[pdf]" << QString(tag) << "ui destroyed, quitting PDFRenderServer.";
                // This sets a flag that code running on the thread can poll; the thread's event
                // loop ends through the server's deletion.
                if (threadGuard)
                    threadGuard->requestInterruption();
                guard->deleteLater();
            } else {
                qCDebug(lcPdf).noquote() << "[pdf]" << QString(tag)
                                         << "ui destroyed, PDFRenderServer already destroyed";
            }
        },
        Qt::DirectConnection);
    // Signals the server emits on its own thread arrive queued on the widget's thread, so the
    // slots here may touch widget state without locks.
    connect(server, &PDFPageRenderer::sigPageReady, this, &PDFViewport::onPageReady);
    // Queued, so painting posts a request and goes on without waiting for the render.
    connect(this, &PDFViewport::sigRenderRequest, server, &PDFPageRenderer::request, Qt::QueuedConnection);
    connect(server, &PDFPageRenderer::sigLoadFileRes, this, &PDFViewport4Thumbnail::onServerLoadResult);
    server->moveToThread(thread);
    thread->start(QThread::InheritPriority);
}

// Keeps path and password for a later restart and resets the helper flags, so that a failure of
// the new document counts as a failed load and not as a lost helper.
void PDFViewport4Thumbnail::loadDocument(const QString& path, const QString& password)
{
    m_path = path;
    m_password = password;
    m_served = false;
    m_helperLost = false;
    m_restarting = false;
    if (m_server) {
        QMetaObject::invokeMethod(m_server, "loadFile", Qt::QueuedConnection, Q_ARG(QString, path),
                                  Q_ARG(QString, password));
    }
}

// Status 0 means success. For anything else the flags decide: after served pages it is a lost
// helper (if restarts are on), during a restart it is just logged, and otherwise the load has
// failed.
void PDFViewport4Thumbnail::onServerLoadResult(char status)
{
    if (status == 0) {
        // A replacing helper is no new load for the owner.
        if (!m_restarting)
            emit sigLoadFileFinished(true);
        return;
    }
    if (m_restartsLostHelper && m_served) {
        GLIM_ERROR(lcPdf) << logTag() << "the page helper ended; a new one starts when a page is needed";
        // The flags change before the signal, so a slot that asks isHelperLost already gets true.
        m_served = false;
        m_restarting = false;
        m_helperLost = true;
        // The lost helper answers none of them.
        forgetPending();
        emit sigHelperEnded();
        // The first placeholder drawn after this starts the new helper.
        update();
        return;
    }
    if (m_restarting) {
        // The document loaded before; the new helper failing says nothing new about it.
        GLIM_ERROR(lcPdf) << logTag() << "the new page helper failed too";
        // m_helperLost stays false here, so painting does not start one helper after another;
        // loadDocument begins afresh.
        m_restarting = false;
        return;
    }
    emit sigLoadFileFinished(false);
}

void PDFViewport4Thumbnail::onPageReady(int page_index, int paint_index, quint64 render_generation, const QImage& image)
{
    // A null image does not count as served, so a helper that has delivered nothing still fails
    // the load. m_restarting lasts until the first real image, not just until the load succeeds,
    // which makes sigHelperBack fire once per restart.
    if (!image.isNull() && !m_served) {
        m_served = true;
        if (m_restarting) {
            m_restarting = false;
            emit sigHelperBack();
        }
    }
    PDFViewport::onPageReady(page_index, paint_index, render_generation, image);
}

// Rotation and scale are ignored: pages appear in document order, and the fixed page width sets
// their size.
void PDFViewport4Thumbnail::resetPaintSource(int, double spacingPx, double, int pageCount, QList<PageGeo>& geos,
                                             QSizeF& contentSize)
{
    QList<int> pages;
    pages.reserve(pageCount);
    for (int i = 0; i < pageCount; ++i)
        pages.append(i);
    resetPaintSource4FixedWidth(pages, spacingPx, geos, contentSize);
}

void PDFViewport4Thumbnail::resetPaintSource4FixedWidth(const QList<int>& pages, double spacing, QList<PageGeo>& geos,
                                                        QSizeF& contentSize)
{
    // Zero means adjustToWidth has not set a width yet; the outputs stay untouched until it has.
    if (m_pageWidth == 0)
        return;
    QList<QSize> sizes;
    sizes.reserve(pages.size());
    for (int page : pages) {
        QSize s = pageSize(page, 1.0);
        // The huge height bound leaves the width to decide: a 600 by 900 page at width 120 becomes
        // 120 by 180. An unreadable page still gets an empty entry, because the placements refer
        // to pages by their position in this list.
        if (s.isValid())
            s.scale(m_pageWidth, 999999, Qt::KeepAspectRatio);
        else
            s = QSize(0, 0);
        sizes.append(s);
    }
    const PageLayout layout = layoutPages(sizes, spacing, 0, 1, false);
    QList<PageRow>& rows = mutableRows();
    // Both lists should arrive empty; leftovers are logged and dropped so that old and new
    // geometry cannot mix.
    if (!rows.isEmpty() || !geos.isEmpty()) {
        GLIM_ERROR(lcPdf) << rows.size() << geos.size();
        rows.clear();
        geos.clear();
    }
    rows = layout.rows;
    geos.reserve(layout.placements.size());
    for (const PagePlacement& p : layout.placements) {
        // The placement index is a position in the given list, not a page number: with pages 3 and
        // 7, index 1 stands for page 7. That is what lets a subset of the document be laid out.
        geos.append(PageGeo{pages[p.index], p.rect.y(),
                            QSize(int(std::lround(p.rect.width())), int(std::lround(p.rect.height()))), p.rect.x(),
                            p.row});
    }
    contentSize = layout.contentSize;
}

// Turns the region back from the rotated page to the unrotated one, then scales it to the
// thumbnail. Example for 90 degrees: a page shown as 800 by 600 with a 200 by 100 region at (100,
// 50) becomes a 100 by 200 region at (50, 500) on 600 by 800; on a 60 by 80 thumbnail at the
// origin, that is 10 by 20 at (5, 50).
QRectF PDFViewport4Thumbnail::minimapRect(const VisiblePageRegion& region, const QRectF& thumb)
{
    const double W = region.pageSize.width();
    const double H = region.pageSize.height();
    const double x = region.region.x(), y = region.region.y(), w = region.region.width(), h = region.region.height();
    QSizeF ref(W, H);
    QRectF r;
    switch (region.rotate) {
    case 0:
        r = QRectF(x, y, w, h);
        break;
    case 90:
        ref = QSizeF(H, W);
        r = QRectF(y, W - (x + w), h, w);
        break;
    case 180:
        r = QRectF(W - (x + w), H - (y + h), w, h);
        break;
    case 270:
        ref = QSizeF(H, W);
        r = QRectF(H - (y + h), x, h, w);
        break;
    // Other angles, 360 and negative ones included, give no mark.
    default:
        return QRectF();
    }
    // An empty page size would divide by zero below.
    if (ref.isEmpty())
        return QRectF();
    const double sx = thumb.width() / ref.width();
    const double sy = thumb.height() / ref.height();
    const QRectF mapped(thumb.left() + r.x() * sx, thumb.top() + r.y() * sy, r.width() * sx, r.height() * sy);
    // Clipping keeps a region that reaches past the page edge from spilling over the thumbnail.
    return mapped.intersected(thumb);
}

void PDFViewport4Thumbnail::drawPage(QPainter* painter, const QRectF& rect, int page, const QImage& image)
{
    // The base class paints first, since the mark and the number go on top.
    PDFViewport::drawPage(painter, rect, page, image);
    const double r = transform().devicePixelRatio;
    if (m_showMinimap) {
        for (const VisiblePageRegion& region : std::as_const(m_visibleRegions)) {
            if (region.page != page || region.pageSize.width() <= 0 || region.pageSize.height() <= 0)
                continue;
            const QRectF mark = minimapRect(region, rect);
            if (!mark.isEmpty()) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing, true);
                // A wide, faint dark stroke goes under the theme outline to set it off from the
                // page. At ratio 2 it is 6 wide against the outline's 3.
                painter->setPen(QPen(QColor(0, 0, 0, 40), std::max(1.0, 1.5 * r) + 1.5 * r));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(mark, 2 * r, 2 * r);
                const QColor theme = app_theme::getColor(1);
                QColor start = theme, end = theme, outline = theme;
                start.setAlpha(35);
                end.setAlpha(10);
                outline.setAlpha(210);
                QLinearGradient g(mark.topLeft(), mark.bottomRight());
                g.setColorAt(0, start);
                g.setColorAt(1, end);
                painter->setBrush(g);
                painter->setPen(QPen(outline, std::max(1.0, 1.5 * r)));
                painter->drawRoundedRect(mark, 2 * r, 2 * r);
                painter->restore();
            }
            // At most one mark per page: the first region with a usable size ends the loop, even
            // if its mark is empty.
            break;
        }
    }
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    const bool selected = page == selectedPage();
    painter->setPen(selected ? m_selectedLabelColor : m_labelColor);
    const double m = 5 * r;
    // The number sits in the gap right of the page. With ratio 1, a widget 250 wide and a page
    // ending at 190, the box runs from 195 to 245.
    const QRectF label(rect.right() + m, rect.top() + m, width() - (rect.right() + m) - m, rect.height() - 2 * m);
    QFont f = painter->font();
    // setPixelSize rejects zero, which a tiny ratio would otherwise give.
    f.setPixelSize(std::max(1, int(12 * r)));
    f.setBold(selected);
    painter->setFont(f);
    painter->drawText(label, Qt::AlignRight | Qt::AlignTop, QString::number(page + 1));
    painter->restore();
}

void PDFViewport4Thumbnail::drawPlaceholder(QPainter* painter, const QRectF& rect, int page, int paintIndex, int rotate)
{
    drawChecker(painter, rect);
    // The first placeholder clears the flag, so one load is queued per lost helper, however many
    // placeholders are painted.
    if (m_helperLost) {
        // Queued before the requests below, so the new helper gets them.
        m_helperLost = false;
        m_restarting = true;
        PDF_LOG(logTag()) << "starting a new page helper";
        if (m_server) {
            QMetaObject::invokeMethod(m_server, "loadFile", Qt::QueuedConnection, Q_ARG(QString, m_path),
                                      Q_ARG(QString, m_password));
        }
    }
    const QSize size(int(std::lround(rect.width())), int(std::lround(rect.height())));
    // A page whose size could not be read has nothing to render.
    if (!size.isEmpty())
        requestRender(page, paintIndex, rotate, size);
}

void PDFViewport4Thumbnail::setLabelColors(const QColor& normal, const QColor& selected)
{
    m_labelColor = normal;
    m_selectedLabelColor = selected;
}

void PDFViewport4Thumbnail::setShowMinimap(bool show)
{
    if (show == m_showMinimap)
        return;
    m_showMinimap = show;
    update();
}

void PDFViewport4Thumbnail::setVisibleRegions(const QList<VisiblePageRegion>& regions)
{
    // Regions that arrive while the minimap is off are not stored; the next call after it is
    // switched on brings new ones.
    if (!m_showMinimap)
        return;
    // Pages of the old regions are repainted too, or their marks would stay on screen.
    for (const VisiblePageRegion& r : std::as_const(m_visibleRegions))
        m_dirtyPages.insert(r.page);
    for (const VisiblePageRegion& r : regions)
        m_dirtyPages.insert(r.page);
    m_visibleRegions = regions;
    // Calls that come while the timer is running join its repaint, so fast scrolling costs about
    // one repaint per 25 ms.
    if (!m_repaintPending) {
        m_repaintPending = true;
        QTimer::singleShot(25, this, &PDFViewport4Thumbnail::flushRegionRepaint);
    }
}

void PDFViewport4Thumbnail::flushRegionRepaint()
{
    m_repaintPending = false;
    const QSet<int> pages = std::move(m_dirtyPages);
    // A moved-from set has no guaranteed content, so it is emptied explicitly before it collects
    // again.
    m_dirtyPages.clear();
    // The margin covers outlines that stick out of the page. With spacing 12 and ratio 1.5 it is
    // 18, so a page at 100 with height 180 repaints from 82 for 216 pixels.
    const int m = int(transform().spacing * transform().devicePixelRatio);
    for (int page : pages) {
        for (const PageGeo& g : geos()) {
            // A page that is not in the current layout matches nothing and is skipped.
            if (g.index != page)
                continue;
            update(QRect(0, int(g.top - m), width(), g.size.height() + 2 * m));
            break;
        }
    }
}
