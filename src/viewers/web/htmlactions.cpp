/*
 * Registers the viewer's actions, puts buttons for some of them on the control bar and runs the
 * PDF export. init() comes before initCtrlbar(), because the picture button is added only if its
 * action is registered. The context menu and the export look their actions up in the registry when
 * they need them and pass over absent ones. Switching to another viewer and showing messages are
 * requested through the viewer's sigCommand.
 */
#include "viewers/web/htmlactions.h"

#include "framework/viewercontext.h"
#include "framework/viewerselector.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "utilities/errorlog.h"
#include "viewers/web/htmlfind.h"
#include "viewers/web/htmlmarkdown.h"
#include "viewers/web/htmlzoom.h"
#include "viewers/web/pdfsaving.h"
#include "viewers/web/weblog.h"
#include "viewers/web/webpage.h"

#include <QCursor>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>

namespace {

QVariant setting(const char* key)
{
    return SettingsHelper::instance()->getIni(QAnyStringView(key));
}

} // namespace

HtmlActions::HtmlActions(HtmlViewer* viewer, ViewerActionRegistry<HtmlViewerAction>& actions, HtmlZoom* zoom,
                         HtmlFind* find, HtmlMarkdown* markdown)
    : QObject(viewer), m_viewer(viewer), m_actions(actions), m_zoom(zoom), m_find(find), m_markdown(markdown)
{
}

// The shortcuts are read from the settings once, here. Whether the page is Markdown and which
// suffix the file has must be known by now, since they decide which actions exist at all.
void HtmlActions::init()
{
    auto key = [](const char* k) { return setting(k).toString(); };
    QAction* a = m_actions.addAction(HtmlViewerAction::ZoomIn, key("Keyboard/web_zoom_in"), QString(), false);
    connect(a, &QAction::triggered, this, [this] { m_zoom->zoomBy(0.1); });
    a = m_actions.addAction(HtmlViewerAction::ZoomOut, key("Keyboard/web_zoom_out"), QString(), false);
    connect(a, &QAction::triggered, this, [this] { m_zoom->zoomBy(-0.1); });
    m_actions.addKeypadZoomShortcuts(HtmlViewerAction::ZoomIn, HtmlViewerAction::ZoomOut);

    a = m_actions.addAction(HtmlViewerAction::Find, key("Keyboard/search"), HtmlViewer::tr("Find"), false);
    connect(a, &QAction::triggered, this, [this] { m_find->open(); });
    a = m_actions.addAction(HtmlViewerAction::ViewSource, key("Keyboard/web_view_source"), QString(), false);
    connect(a, &QAction::triggered, this,
            [this] { emit m_viewer->sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Text")); });

    if (m_viewer->isMarkdown()) {
        a = m_actions.addAction(HtmlViewerAction::ToggleToc, key("Keyboard/web_md_toc"), HtmlViewer::tr("Show TOC"),
                                true);
        a->setChecked(setting("WebView/markdown_show_toc").toBool());
        connect(a, &QAction::triggered, m_markdown, &HtmlMarkdown::toggleTocVisible);
        a = m_actions.addAction(HtmlViewerAction::SaveAsPdf, key("Keyboard/web_save_as_pdf"),
                                HtmlViewer::tr("Save as PDF"), false);
        // Starts disabled, so neither shortcut nor button can begin an export until the action is
        // enabled from outside init().
        a->setEnabled(false);
        connect(a, &QAction::triggered, this, &HtmlActions::onSaveAs);
    }
    const ViewerContext* context = m_viewer->context();
    // The suffix matches in either case, "SVG" like "svg". With the Image viewer disabled there is
    // nothing to switch to, so the action isn't made and the control bar gets no button for it.
    if (context && context->suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0 &&
        !ViewerSelector::isViewerDisabled(QStringLiteral("Image"))) {
        a = m_actions.addAction(HtmlViewerAction::ViewImage, key("Keyboard/web_view_image"), QStringLiteral("SVG"),
                                false);
        connect(a, &QAction::triggered, this,
                [this] { emit m_viewer->sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Image")); });
    }
}

// May be called again: the earlier buttons are deleted first, which also takes them out of their
// layout. A null bar therefore just removes them.
void HtmlActions::initCtrlbar(QHBoxLayout* controlBar)
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    if (!controlBar)
        return;
    controlBar->addStretch();
    auto add = [&](HtmlViewerAction id, QChar glyph, const QString& tip) {
        QToolButton* b = m_actions.createButton(id, QString(glyph), tip);
        controlBar->addWidget(b, 0);
        m_buttons.append(b);
    };
    const bool markdown = m_viewer->isMarkdown();
    // The setting hides only the button; the action and its shortcut stay.
    if (markdown && setting("WebView/show_save_as_pdf_btn").toBool())
        add(HtmlViewerAction::SaveAsPdf, QChar(0xE903), QString());
    if (!ViewerSelector::isViewerDisabled(QStringLiteral("Text")))
        add(HtmlViewerAction::ViewSource, QChar(0xE924),
            markdown ? HtmlViewer::tr("Markdown Source") : HtmlViewer::tr("HTML Source"));
    if (m_actions.action(HtmlViewerAction::ViewImage))
        add(HtmlViewerAction::ViewImage, QChar(0xE902), QString());
}

// Reaches only the buttons that exist now, so it has to follow initCtrlbar(). Sizes are cut to
// whole pixels: a ratio of 1.25 gives a 27 pixel font on 37 pixel buttons.
void HtmlActions::updateDPR(double ratio)
{
    QFont& font = app_theme::iconFont(int(22 * ratio));
    for (QToolButton* b : std::as_const(m_buttons)) {
        b->setFixedSize(int(30 * ratio), int(30 * ratio));
        b->setFont(font);
    }
}

void HtmlActions::showContextMenu()
{
    // The menu doesn't own the actions added to it, so they outlive this local object. The
    // contents entry exists only for Markdown pages.
    QMenu menu(m_viewer);
    if (QAction* a = m_actions.action(HtmlViewerAction::ToggleToc))
        menu.addAction(a);
    if (QAction* a = m_actions.action(HtmlViewerAction::Find))
        menu.addAction(a);
    menu.exec(QCursor::pos());
}

void HtmlActions::onSaveAs()
{
    // Stays disabled while the export runs, so that a second one can't be started meanwhile.
    if (QAction* a = m_actions.action(HtmlViewerAction::SaveAsPdf))
        a->setEnabled(false);
    qCDebug(lcWeb) << "saved as started";
    QPointer<HtmlActions> self(this);
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                             QMarginsF(0, 0, 0, 0));
    // Printing is asynchronous, and the viewer may be closed before the data arrives, hence the
    // guarded pointer. The empty page ranges stand for the whole document.
    m_viewer->page()->printToPdf(
        [self](const QByteArray& data) {
            if (!self) {
                GLIM_ERROR(lcWeb) << "viewer gone before the PDF arrived";
                return;
            }
            // Enables the action on every way out below, after failure as after success. The
            // pointer is tested again because a receiver of the signals may have closed the viewer
            // by then.
            auto enableAgain = qScopeGuard([self] {
                if (self)
                    if (QAction* a = self->m_actions.action(HtmlViewerAction::SaveAsPdf))
                        a->setEnabled(true);
            });
            HtmlViewer* viewer = self->m_viewer;
            const QString failed = HtmlViewer::tr("Failed to save as PDF");
            if (data.isEmpty()) {
                GLIM_ERROR(lcWeb) << "no data";
                emit viewer->sigCommand(VCT_ShowToastMsg, failed);
                return;
            }
            const QString candidate =
                glim_web::savePdfToDownloads(data, viewer->context() ? viewer->context()->path() : QString());
            if (candidate.isEmpty()) {
                emit viewer->sigCommand(VCT_ShowToastMsg, failed);
                return;
            }
            qCDebug(lcWeb) << "saved as pdf:" << candidate;
            const double r = viewer->context() ? viewer->context()->devicePixelRatio() : 1.0;
            // Eliding in the middle keeps the start of the path and the end of the file name. The
            // limit grows with the pixel ratio: 300 pixels at 1.0, 450 at 1.5.
            const QString shown = QFontMetrics(viewer->font()).elidedText(candidate, Qt::ElideMiddle, int(300 * r));
            emit viewer->sigCommand(VCT_ShowToastMsg,
                                    HtmlViewer::tr("Successfully saved as PDF") + QStringLiteral("\n") + shown);
        },
        layout, QPageRanges());
}
