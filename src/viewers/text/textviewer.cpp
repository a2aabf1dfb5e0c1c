/*
 * Picks a text view by the size of the file and stays a thin shell around it. Until loadImpl has
 * created the view, m_view is null and a forwarded call does nothing. Loading makes the view,
 * places it, connects its commands and then starts it; a later ViewEvent reaches it as
 * onPostLoaded.
 */
#include "viewers/text/textviewer.h"
#include "viewers/text/textlog.h"

#include "framework/viewercontext.h"
#include "framework/viewevent.h"
#include "viewers/text/ChunkView/textviewer4chunk.h"
#include "viewers/text/FeaturedView/textviewer4feature.h"
#include "viewers/text/textviewerbase.h"
#include "viewers/text/textviewlimits.h"

#include <QDebug>
#include <QFileInfo>

TextViewer::TextViewer(QWidget* parent) : ViewerBase(parent) {}

TextViewer::~TextViewer()
{
    // The view is created without a parent and gets one only if a layout adopts it, so it is
    // deleted here.
    delete m_view;
}

QString TextViewer::getViewerName()
{
    return QStringLiteral("Text");
}

QSize TextViewer::getPreferredSize()
{
    return m_view ? m_view->getPreferredSize() : QSize();
}

void TextViewer::appendProperties()
{
    if (m_view)
        m_view->appendProperties();
}

void TextViewer::onCopyTriggered()
{
    if (m_view)
        m_view->onCopyTriggered();
}

void TextViewer::updateDPR(double ratio)
{
    if (m_view)
        m_view->updateDPR(ratio);
}

void TextViewer::updateTheme(int theme)
{
    if (m_view)
        m_view->updateTheme(theme);
}

bool TextViewer::chooseChunkedView(const QVariant& thresholdSetting, qint64 fileSize)
{
    // A missing, unreadable or small threshold means the default and a huge one is capped, so no setting can send
    // a file of gigabytes into the view that reads it whole.
    return glim_text::useChunkedView(fileSize, glim_text::viewThresholdFrom(thresholdSetting));
}

void TextViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    const QVariant setting = TextViewerBase::setting(QStringLiteral("Text/view_threshold"));
    const qint64 threshold = glim_text::viewThresholdFrom(setting);
    qCDebug(lcText) << "[text]"
                    << "text view threshold" << threshold;
    ViewerContext* ctx = context();
    const QFileInfo info(ctx ? ctx->path() : QString());
    const qint64 size = info.exists() ? info.size() : 0;
    // The comparison is strict: at the default threshold of 3145728 a file of exactly that size
    // gets the featured view, one byte more the chunked one. A missing file counts as 0 bytes.
    if (glim_text::useChunkedView(size, threshold))
        m_view = new TextViewer4Chunk(ctx);
    else
        m_view = new TextViewer4Feature(ctx);
    if (content)
        content->addWidget(m_view);
    // Connected ahead of load(), so a command sent while loading is passed on too.
    connect(m_view, &TextViewerBase::sigCmd, this,
            [this](view_command_type type, const QVariant& data) { emit sigCommand(int(type), data); });
    m_view->load(controlBar);
}

void TextViewer::customEvent(QEvent* e)
{
    ViewerBase::customEvent(e);
    // The type is tested first, as the cast is valid only for a ViewEvent.
    if (e->type() == ViewEvent::kType && static_cast<ViewEvent*>(e)->kind() == 3 && m_view)
        m_view->onPostLoaded();
}
