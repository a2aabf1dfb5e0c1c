/*
 * Shows a password page in the viewer's stack for a locked document and sends the entered password
 * to the worker for another load. m_retryPending joins the two ends: it is set when a retry is
 * queued, and onOpened reads it to pass the password on to the sidebar.
 */
#include "viewers/pdf/viewer/pdfpasswordprompt.h"

#include "uikit/widgets/findbar.h"
#include "viewers/pdf/pdfview/pdfview.h"
#include "viewers/pdf/pdfview/pdfworker.h"
#include "viewers/pdf/sidebar/pdfsidebarwnd.h"
#include "viewers/pdf/viewer/pdffindcontroller.h"
#include "viewers/pdf/viewer/pdfpasswordwgt.h"
#include "viewers/pdf/viewer/pdfviewer.h"
#include "viewers/pdf/viewer/pdfviewercommands.h"

#include <QStackedWidget>

PdfPasswordPrompt::PdfPasswordPrompt(PdfViewer* viewer) : QObject(viewer), v(viewer) {}

// Looks the page up in the stack on each call, so no pointer to it is kept. Returns null without a
// stack, or when there is no page and create is false.
PdfPasswordWgt* PdfPasswordPrompt::page(bool create)
{
    QStackedWidget* stack = v->m_stack;
    if (!stack)
        return nullptr;
    PdfPasswordWgt* found = nullptr;
    for (int i = 0; i < stack->count(); ++i) {
        if (auto* p = qobject_cast<PdfPasswordWgt*>(stack->widget(i)))
            found = p;
    }
    if (found || !create)
        return found;
    auto* page = new PdfPasswordWgt(v->contextPath(), stack);
    page->updateTheme(v->contextTheme());
    page->updateDPR(v->contextRatio());
    stack->addWidget(page);
    connect(
        page, &PdfPasswordWgt::sigCancel, this,
        [this] { emit v->sigCommand(VCT_LoadViewerWithNewType, QStringLiteral("Unknown")); }, Qt::DirectConnection);
    connect(
        page, &PdfPasswordWgt::sigRetryWithPassword, this,
        [this](const QString& password) {
            // Stored in the viewer first, since onOpened needs it again once the document has
            // opened.
            v->m_password = password;
            m_retryPending = true;
            QMetaObject::invokeMethod(v->worker(), "loadFile", Qt::QueuedConnection, Q_ARG(QString, v->contextPath()),
                                      Q_ARG(QString, v->m_password));
        },
        Qt::DirectConnection);
    return page;
}

void PdfPasswordPrompt::showLocked()
{
    FindBar* bar = v->m_find->bar();
    if (bar && bar->isVisible()) {
        bar->slideVisible(false);
        v->clearSearch();
    }
    if (QAction* find = v->m_actions.action(PdfViewer::Find))
        find->setEnabled(false);
    PdfPasswordWgt* locked = page(true);
    // After another failed try the page is already in front, so the switch is skipped and just the
    // hint is requested again.
    if (v->m_stack->currentWidget() != locked) {
        v->m_stack->setCurrentWidget(locked);
        v->m_commands->hidePageControls();
    }
    locked->showRetryHint();
}

void PdfPasswordPrompt::onOpened()
{
    // A document that opened without a retry needs no sidebar reload from here; clearing the flag
    // below limits it to one per retry.
    if (!m_retryPending)
        return;
    v->m_sidebar->reloadWithPassword(v->m_password, v->m_view->pageSizes());
    m_retryPending = false;
}
