#include "viewers/text/FeaturedView/textviewer4feature.h"

#include "core/viewercontext.h"
#include "viewers/text/ChunkView/coarsescroll.h"
#include "viewers/text/FeaturedView/texthighlighting.h"
#include "viewers/text/FeaturedView/textviewpanel4feature.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

TextViewer4Feature::TextViewer4Feature(ViewerContext* context) : TextViewerBase(context) {}

TextViewer4Feature::~TextViewer4Feature() = default;

void TextViewer4Feature::load(QHBoxLayout* controlBar)
{
    m_panel = new TextViewPanel4Feature(nullptr);
    contentLayout()->addWidget(m_panel);
    initViewerCommonProperty(m_panel);
    connect(m_panel, &TextViewPanelBase::sigReady2Show, this, [this](bool ready) {
        if (!ready) {
            emit sigCmd(VCT_StateChange, 2);
            return;
        }
        statusLabel()->setText(m_panel->charset());
        updateStatusLabel(int(m_panel->lineEnding()));
        emit sigCmd(VCT_StateChange, 1);
    });
    initCtrlbar(controlBar);
    if (viewer()) {
        updateDPR(viewer()->devicePixelRatio());
        updateTheme(viewer()->theme());
    }
    if (!m_panel->startParsing(viewer() ? viewer()->path() : QString()))
        emit sigCmd(VCT_StateChange, 2);
}

void TextViewer4Feature::initCtrlbar(QBoxLayout* controlBar)
{
    initActions();
    TextViewerBase::initCtrlbar(controlBar);
    QHBoxLayout* row = addCtrlbarRow(controlBar);
    row->addWidget(lineEndingLabel());
    row->addWidget(statusLabel());
}

QSize TextViewer4Feature::getPreferredSize()
{
    if (!m_panel)
        return {};
    const QString path = viewer() ? viewer()->path() : QString();
    int columns = glim_text::definitionNameForFile(path) != QLatin1String("none") ? 90 : 60;
    if (setting(QStringLiteral("Text/line_num")).toBool())
        columns += 5;
    const QFontMetricsF fm(m_panel->viewport()->font());
    const qint64 height = glim_text::CoarseScroll::preferredHeight(m_panel->lineCount(), int(fm.height()));
    return QSize(int(std::lround(fm.horizontalAdvance(QString(columns, QLatin1Char('M'))))), int(height));
}

void TextViewer4Feature::appendProperties()
{
    const qint64 lines = m_panel ? m_panel->lineCount() : 0;
    QList<std::pair<QString, QString>> rows;
    rows.append({textViewerTr("Line count"), QLocale::system().toString(lines)});
    emit sigCmd(VCT_AppendProperty, QVariant::fromValue(rows));
}

void TextViewer4Feature::onCopyTriggered()
{
    if (m_panel)
        m_panel->editor()->copy();
}
