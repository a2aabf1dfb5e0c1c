/*
 * Shows the inspector column inside a scroll area and links it to a document source. Documents
 * arrive by signal and go straight to the column, or wait in a single slot until loadImpl() has
 * created it. Remark edits travel the other way, back to the source. Holding Shift switches the
 * value text once per press, with the release arming the next switch.
 */
#include "viewers/unknown/unknownviewer.h"

#include "uikit/widgets/textinputfocus.h"
#include "framework/viewercontext.h"
#include "viewers/unknown/core/inspectordocumentsource.h"
#include "viewers/unknown/core/inspectorlog.h"
#include "viewers/unknown/inspectorwidget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QKeyEvent>
#include <QScrollArea>

UnknownViewer::UnknownViewer(QWidget* parent) : ViewerBase(parent)
{
    inspector::registerInspectorMetaTypes();
    qCDebug(lcUnknown) << "[unknown]" << this;
}

UnknownViewer::~UnknownViewer()
{
    qCDebug(lcUnknown) << "[unknown]"
                       << "~" << this;
    m_controller = nullptr;
}

void UnknownViewer::bindController(InspectorDocumentSource* controller)
{
    m_controller = controller;
    if (!controller)
        return;
    connect(controller, &InspectorDocumentSource::sigDocumentChanged, this,
            [this](const inspector::InspectorDocument& doc) {
                if (m_widget)
                    m_widget->setDocument(doc);
                else
                    m_early = doc;
            });
}

void UnknownViewer::flushRemarks()
{
    if (m_widget)
        m_widget->flushRemarks();
}

QString UnknownViewer::shownText() const
{
    return m_widget ? inspector::documentText(m_widget->document()) : QString();
}

QSize UnknownViewer::getPreferredSize()
{
    const QSize hint = m_widget ? m_widget->sizeHint() : QSize();
    if (hint.width() < 1 || hint.height() < 1)
        return {250, 100};
    // The width comes from the context's minimum and the height from the cards. Before loading, or
    // with an empty hint, the answer is 250 x 100.
    return {viewerContextSizeMin(context()).width(), hint.height()};
}

void UnknownViewer::updateDPR(double ratio)
{
    qCDebug(lcUnknown) << "[unknown]"
                       << "updateDPR";
    if (m_widget)
        m_widget->updateDPR(ratio);
}

void UnknownViewer::updateTheme(int)
{
    qCDebug(lcUnknown) << "[unknown]"
                       << "updateTheme";
    if (m_widget)
        m_widget->update();
}

void UnknownViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    m_widget = new InspectorWidget(nullptr);
    // Set before any document arrives, so that the first rebuild already reads the stored fold
    // states. Outside the main window the states are not written to the settings.
    m_widget->setPersistUiState(viewerContextIsMainWnd(context()));
    connect(m_widget, &InspectorWidget::sigCopyValue, this,
            [](const QString& value) { QGuiApplication::clipboard()->setText(value, QClipboard::Clipboard); });
    connect(m_widget, &InspectorWidget::sigRemarkChanged, this, [this](const QString& path, const QString& text) {
        if (m_controller)
            m_controller->onRemarkChanged(path, text);
    });
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width, and with no horizontal bar the rows wrap instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the column, which was created without a parent.
    scroll->setWidget(m_widget);
    if (content)
        content->addWidget(scroll);
    if (controlBar)
        controlBar->addStretch(0);
    const ViewerContext* ctx = context();
    updateDPR(ctx ? ctx->devicePixelRatio() : 1.0);
    updateTheme(ctx ? ctx->theme() : 0);
    // Comes after the scale is set, so the cards are built at their final size at once.
    if (m_early) {
        m_widget->setDocument(*m_early);
        m_early.reset();
    }
    emit sigCommand(VCT_StateChange, QVariant(1));
}

void UnknownViewer::keyPressEvent(QKeyEvent* event)
{
    // Shift inside an editable field belongs to typing capitals and must not switch the values.
    if (event->key() != Qt::Key_Shift || isEditableTextInput(QApplication::focusWidget())) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats of a held key are swallowed and toggle nothing.
    if (event->isAutoRepeat())
        return;
    if (m_widget)
        m_widget->toggleAltText();
}

void UnknownViewer::keyReleaseEvent(QKeyEvent* event)
{
    // Clears the latch whatever has the focus, so the next press can toggle again.
    if (event->key() == Qt::Key_Shift && m_widget)
        m_widget->setAltToggleLatch(false);
    QWidget::keyReleaseEvent(event);
}
