// A small window with the reading view, the sidebar and the page overview over one document, driven by the real
// render worker and helper processes; writes screenshots of the thumbnails, the outline and the overview tabs.
// Usage: pdfpanelsshot <pdf> <output folder> <theme 0|1>

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "viewers/pdf/overview/pdfoverviewview.h"
#include "viewers/pdf/pdfrecords.h"
#include "viewers/pdf/pdfvar.h"
#include "viewers/pdf/pdfview/pdfcoordinator.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfworker.h"
#include "viewers/pdf/sidebar/pdfoutline.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/sidebar/pdfview4thumbnail.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

using glim_pdf::color::ColorKey;

namespace {
// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int ms = 30000)
{
    // The condition is tested before the clock, so one that already holds returns true without
    // running any events. The time is checked between rounds, and a slow event handler can
    // therefore stretch the wait beyond ms.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Runs events for a fixed time with no condition to end it early, for changes that have no state
// to test here.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
} // namespace

// Returns 2 for missing arguments, 1 when the document does not load within the wait, and 0 at the
// end. The later waits ignore their result: when one times out, the run goes on and takes its
// screenshot of whatever is there.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: pdfpanelsshot <pdf> <output folder> <theme 0|1>\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    // Text that is not a number gives 0, the light theme. Any other number counts as dark for the
    // file names, while the number itself goes to the theme functions.
    const int theme = QString::fromLocal8Bit(argv[3]).toInt();
    const bool dark = theme != 0;
    QDir().mkpath(out);
    // Queued connections copy their arguments and need the types known to Qt, so this comes before
    // the connections below.
    glim_pdf::registerPdfMetaTypes();
    app_theme::setCurrentTheme(theme);
    QFontDatabase::addApplicationFont(app_theme::iconFontPath());
    auto* style = new MaterialStyle();
    style->applyTheme(MaterialStyle::Theme(theme));
    // The application takes ownership of the style, so it is not deleted here.
    QApplication::setStyle(style);
    glim_pdf::color::buildColorTable(theme);

    QWidget window;
    window.resize(1100, 760);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* sidebar = new PDFSidebarWnd(0, path, QString(), &window);
    sidebar->hide();
    auto* stack = new QStackedWidget(&window);
    auto* view = new PDFView(QLatin1String("[v]"), stack);
    auto* overview = new PDFOverviewView(0, stack);
    // The first widget added to a stack becomes the current one, so the reading view shows until
    // the overview is switched in near the end.
    stack->addWidget(view);
    stack->addWidget(overview);
    layout->addWidget(sidebar);
    layout->addWidget(stack, 1);

    PdfViewTransform t;
    // The factor 96/72 turns points into pixels at 96 dpi: 1.333 on a screen with ratio 1, 2.667
    // with ratio 2.
    t.devicePixelRatio = window.devicePixelRatioF() * 96.0 / 72.0;
    t.scale = 0.75;
    view->setTransform(t);
    auto& st = view->style();
    st.shadows = true;
    st.darkMode = dark;
    st.selectionColor = glim_pdf::color::getColor(ColorKey::Selection);
    st.selectionWidth = t.spacing / 4;
    st.background =
        QBrush(glim_pdf::color::getColor(dark ? ColorKey::DarkModeBackground : ColorKey::PageAreaBackground));
    st.glyphColor = glim_pdf::color::getColor(ColorKey::PlaceholderGlyph);
    st.shadowColor = glim_pdf::color::getColor(ColorKey::PageShadow);
    st.eyeCareTint = glim_pdf::color::getColor(ColorKey::EyeCareTint);
    st.darkTint = glim_pdf::color::getColor(ColorKey::DarkTint);
    overview->syncStyle(dark, 0);

    auto* coordinator = new PDFCoordinator(QLatin1String("[v]"), &window);
    PDFWorker* worker = coordinator->worker();
    PDFViewport* vp = view->pdfViewport();
    // Queued, so the request runs in the worker's thread when its event loop gets to it.
    QObject::connect(vp, &PDFViewport::sigRenderRequest, worker, &PDFPageRenderer::request, Qt::QueuedConnection);
    // Direct, so the new generation is set at once in the emitting thread, even while earlier
    // requests still wait in the worker's queue. The slot must therefore cope with being called
    // from that thread.
    QObject::connect(vp, &PDFViewport::sigGenerationChanged, worker, &PDFPageRenderer::setLatestGeneration,
                     Qt::DirectConnection);
    QObject::connect(worker, &PDFPageRenderer::sigPageReady, vp, &PDFViewport::onPageReady);
    QObject::connect(vp, &PDFViewport::sigLinksRequest, worker, &PDFWorker::requestLinks, Qt::QueuedConnection);
    QObject::connect(worker, &PDFWorker::sigLinksReady, vp, &PDFViewport::onLinksReady);
    QList<QSize> sizes;
    char status = -1;
    // With the window as context, these lambdas run in its thread, the one that waits below, so
    // sizes and status are written without a lock. They hold references to locals of main.
    QObject::connect(worker, &PDFWorker::sigPageSizes, &window, [&](const QList<QSize>& all) { sizes = all; });
    QObject::connect(worker, &PDFPageRenderer::sigLoadFileRes, &window, [&](char s) { status = s; });
    // Connected before start is called, so the ready signal cannot be missed. loadFile is looked
    // up by name at run time: renaming it or changing its parameters still compiles but breaks the
    // call.
    QObject::connect(coordinator, &PDFCoordinator::sigWorkerReady, &window, [&] {
        QMetaObject::invokeMethod(worker, "loadFile", Qt::QueuedConnection, Q_ARG(QString, path),
                                  Q_ARG(QString, QString()));
    });
    QObject::connect(view, &PDFView::sigCurPageChanged, sidebar, &PDFSidebarWnd::onCurPageChanged);
    QObject::connect(sidebar, &PDFSidebarWnd::sigSwitchPage, view, [view](int page) { view->gotoPage(page, true); });
    auto pushRegions = [view, sidebar] { sidebar->setVisiblePageRegions(view->visiblePageRegions()); };
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, &window, pushRegions);
    coordinator->start();
    window.show();

    // -1 stands for no answer yet. The cast matters where char is unsigned: status then holds 255,
    // which would never equal a plain -1. A timeout and a nonzero status both end the run.
    if (!waitFor([&] { return status != char(-1); }) || status != 0) {
        std::fprintf(stderr, "load failed: %d\n", int(status));
        return 1;
    }
    view->setPageSizes(sizes);
    view->update4Transform();
    sidebar->restoreState(0, 0, 0, 0, dark, sizes);
    sidebar->updateDPR(window.devicePixelRatioF());
    sidebar->updateTheme(theme);
    sidebar->show();
    waitFor([&] { return !vp->images().isEmpty(); });
    // Goes to the second page, index 1, or stays on index 0 when there is a single page.
    view->gotoPage(std::min(1, int(sizes.size()) - 1), false);
    settle(300);
    waitFor([&] { return sidebar->thumbnailView() && sidebar->thumbnailView()->isVisible(); });
    // The outline, when the document has one, becomes the current tab by itself.
    waitFor([&] { return sidebar->outlineTree() != nullptr; }, 8000);
    // With the folder "shots" and theme 1, the first picture is "shots/dark-thumbnails.png".
    const QString prefix = out + (dark ? QStringLiteral("/dark-") : QStringLiteral("/light-"));

    // The scroll bar reports changes of value only, so the present regions are passed on by hand
    // once.
    pushRegions();
    sidebar->navButton(PdfSidebarTab::Thumbnails)->click();
    waitFor([&] { return !sidebar->thumbnailView()->pdfViewport()->images().isEmpty(); });
    // The wait above ends with the first image; this leaves time for more to arrive.
    settle(800);
    window.grab().save(prefix + QStringLiteral("thumbnails.png"));

    // If there is still no tree after the 8 second wait above, this picture is left out and the
    // others are still written.
    if (sidebar->outlineTree()) {
        sidebar->navButton(PdfSidebarTab::Outline)->click();
        settle(500);
        window.grab().save(prefix + QStringLiteral("outline.png"));
    }

    // The overview is given the path and loads the document itself; it is not connected to the
    // worker above.
    overview->loadFile(path, QString());
    overview->setPageSizes(sizes);
    overview->setSelectedPage(view->curPage());
    overview->setCurrentPage(view->curPage());
    stack->setCurrentWidget(overview);
    overview->setFocus();
    // When fewer than four images arrive, as a short document may cause, this runs its full 30
    // seconds and the picture is taken anyway.
    waitFor([&] { return overview->pdfViewport()->images().size() >= 4; });
    settle(800);
    window.grab().save(prefix + QStringLiteral("overview.png"));
    std::printf("written to %s\n", qPrintable(out));
    return 0;
}
