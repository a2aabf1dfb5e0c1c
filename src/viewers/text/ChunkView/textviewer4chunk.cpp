/*
 * Connects the chunk panel to the host and the find bar. load() builds the panel and starts
 * parsing; the outcome arrives in onReady, which tells the host through sigCmd and may then
 * restore the scroll position. Searches are handed to the panel, and their outcome comes back by
 * signal to the find bar. The position is kept as a ratio in a settings list, written on
 * destruction and read after loading. The panel does not exist before load(), so methods the host
 * may call earlier check for it.
 */
#include "viewers/text/ChunkView/textviewer4chunk.h"

#include "framework/viewercontext.h"
#include "uikit/widgets/findbar.h"
#include "viewers/text/ChunkView/coarsescroll.h"
#include "viewers/text/ChunkView/textviewpanel4chunk.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textlog.h"

#include <QClipboard>
#include <QDebug>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

TextViewer4Chunk::TextViewer4Chunk(ViewerContext* context) : TextViewerBase(context)
{
    qCDebug(lcText) << "[text]"
                    << "[code.chunk]" << this;
}

TextViewer4Chunk::~TextViewer4Chunk()
{
    // The ratio is read from the panel, so this has to run before the rest of the object is torn
    // down.
    saveRecentPosition();
    qCDebug(lcText) << "[text]"
                    << "[code.chunk]"
                    << "~" << this;
}

void TextViewer4Chunk::createPanel()
{
    m_panel = new TextViewPanel4Chunk(nullptr);
    contentLayout()->addWidget(m_panel);
    initViewerCommonProperty(m_panel);
    connect(m_panel, &TextViewPanelBase::sigReady2Show, this, &TextViewer4Chunk::onReady);
    connect(m_panel, &TextViewPanel4Chunk::sigSearchFinished, this, &TextViewer4Chunk::onSearchStatus);
    connect(m_panel, &TextViewPanel4Chunk::sigSearchFailed, this, &TextViewer4Chunk::onSearchFailed);
}

void TextViewer4Chunk::load(QHBoxLayout* controlBar)
{
    createPanel();
    initCtrlbar(controlBar);
    if (viewer()) {
        updateDPR(viewer()->devicePixelRatio());
        updateTheme(viewer()->theme());
    }
    // The signals are connected and the labels placed by now, so a result reported during this
    // very call still finds onReady prepared. A refused start is reported with state 2, as a
    // failed load is.
    if (!m_panel->startParsing(viewer() ? viewer()->path() : QString()))
        emit sigCmd(VCT_StateChange, 2);
}

void TextViewer4Chunk::onReady(bool ready)
{
    if (!ready) {
        // The reason goes first: the host may replace this view as soon as it hears of the failure.
        if (const QString reason = m_panel->failureReason(); !reason.isEmpty()) {
            // A receiver of the message may delete this view during the emit. The guard then turns
            // null, and the second emit on a dead object is skipped.
            QPointer<TextViewer4Chunk> guard(this);
            emit sigCmd(VCT_ShowToastMsg, reason);
            if (!guard)
                return;
        }
        emit sigCmd(VCT_StateChange, 2);
        return;
    }
    statusLabel()->setText(m_panel->charset());
    updateStatusLabel(int(m_panel->lineEnding()));
    emit sigCmd(VCT_StateChange, 1);
    // onPostLoaded sets the flag when it runs before the panel has finished loading. Clearing it
    // here makes the restore happen once, so a later ready signal does not move the reader again.
    if (std::exchange(m_restorePending, false) && viewer())
        restoreFromRecent(findRecentEntry(viewer()->path()));
}

void TextViewer4Chunk::onSearchStatus(const QString& query, int active, int count)
{
    if (!findBar())
        return;
    findBar()->setSearching(false);
    findBar()->setMatchStatus(query, active, count);
}

void TextViewer4Chunk::onSearchFailed(const QString&, const QString& reason)
{
    // Not a "no results": the find bar says why there is no count, and the reason is said.
    if (findBar()) {
        findBar()->setSearching(false);
        // A file mapped at 1000 bytes that now has 900 gets the first note; one with an unchanged
        // or larger size gets the second.
        const bool shorter = m_panel && m_panel->currentMappedSize() < m_panel->mappedSize();
        findBar()->setStatusNote(textViewerTr(shorter ? "File is shorter" : "Search stopped"), reason);
    }
    emit sigCmd(VCT_ShowToastMsg, reason);
}

void TextViewer4Chunk::initCtrlbar(QBoxLayout* controlBar)
{
    initActions();
    TextViewerBase::initCtrlbar(controlBar);
    QHBoxLayout* row = addCtrlbarRow(controlBar);
    row->addWidget(lineEndingLabel());
    row->addWidget(statusLabel());
}

void TextViewer4Chunk::appendProperties()
{
    const qint64 lines = m_panel ? m_panel->lineCount() : 0;
    QList<std::pair<QString, QString>> rows;
    rows.append({textViewerTr("Line count"), QLocale::system().toString(lines)});
    // The receiver has to unpack exactly this list-of-pairs type, since QVariant matches custom
    // types by their registered type.
    emit sigCmd(VCT_AppendProperty, QVariant::fromValue(rows));
}

void TextViewer4Chunk::onCopyTriggered()
{
    if (!m_panel || !m_panel->hasSelection())
        return;
    const QString text = m_panel->selectedText(kCopyLimit);
    // An empty result leaves the clipboard's present content in place.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Width is counted in columns of 'M': a file with a highlighting definition, a minimap at scale
// 1.0 and line numbers asks for 90 + 15 + 5 = 110. Without a panel the size returned is invalid.
QSize TextViewer4Chunk::getPreferredSize()
{
    const QString path = viewer() ? viewer()->path() : QString();
    int columns = glim_text::definitionNameForFile(path) != QLatin1String("none") ? 90 : 60;
    // The scale is clamped before use: 0.1 counts as 0.5 and adds ceil(7.5) = 8 columns, 3.0
    // counts as 2.0 and adds 30.
    if (setting(QStringLiteral("Text/show_minimap")).toBool())
        columns += int(std::ceil(qBound(0.5, setting(QStringLiteral("Text/minimap_scale")).toDouble(), 2.0) * 15));
    if (setting(QStringLiteral("Text/line_num")).toBool())
        columns += 5;
    if (!m_panel)
        return {};
    const QFontMetricsF fm(m_panel->viewport()->font());
    const double width = fm.horizontalAdvance(QString(columns, QLatin1Char('M')));
    const qint64 height = glim_text::CoarseScroll::preferredHeight(m_panel->lineCount(), int(fm.height()));
    // preferredHeight stops at a billion pixels, so the height fits into an int.
    return QSize(int(std::lround(width)), int(height));
}

void TextViewer4Chunk::search(const QString& text, bool caseSensitive)
{
    if (!m_panel)
        return;
    // Set before the panel starts, so that a result delivered during the call is not overwritten
    // by the busy state. An empty query clears the state.
    if (findBar())
        findBar()->setSearching(!text.isEmpty());
    m_panel->search(text, caseSensitive);
}

void TextViewer4Chunk::findNext(bool)
{
    if (m_panel)
        m_panel->findNext();
}

void TextViewer4Chunk::findPrev(bool)
{
    if (m_panel)
        m_panel->findPrev();
}

void TextViewer4Chunk::endSearch()
{
    if (m_panel)
        m_panel->clearSearch();
}

void TextViewer4Chunk::saveRecentPosition()
{
    if (!viewer() || !m_panel)
        return;
    const QString path = viewer()->path();
    if (path.isEmpty() || !viewerContextIsMainWnd(viewer()) || !setting(QStringLiteral("Text/remember_pos")).toBool())
        return;
    QVariantList list = setting(QStringLiteral("Text/recent_list")).toList();
    // Walking backward keeps the indexes still to be visited valid after a removal. Dropping the
    // old entries for this path first leaves it listed once.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list[i].toMap().value(QStringLiteral("path")).toString() == path)
            list.removeAt(i);
    QVariantMap entry;
    entry.insert(QStringLiteral("path"), path);
    entry.insert(QStringLiteral("pos_v"), m_panel->scrollRatio());
    list.prepend(entry);
    // New entries go to the front, so trimming the end discards the ones saved longest ago.
    while (list.size() > kMaxRecent)
        list.removeLast();
    storeSetting(QStringLiteral("Text/recent_list"), list);
}

QVariantMap TextViewer4Chunk::findRecentEntry(const QString& path) const
{
    const QVariantList list = setting(QStringLiteral("Text/recent_list")).toList();
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        if (m.value(QStringLiteral("path")).toString() == path)
            return m;
    }
    // The empty map means "not found", and restoreFromRecent does nothing with it.
    return {};
}

void TextViewer4Chunk::restoreFromRecent(const QVariantMap& entry) const
{
    if (entry.isEmpty() || !m_panel)
        return;
    const double x = entry.value(QStringLiteral("pos_v")).toDouble();
    // The stored value is a ratio of the scroll range, not a pixel offset, so anything outside 0
    // to 1 is logged and ignored. A missing value reads as 0 and causes no scrolling.
    if (x < 0 || x > 1) {
        GLIM_ERROR(lcText) << "Invalid position value" << x;
        return;
    }
    if (x != 0)
        m_panel->setScrollRatio(x);
}

void TextViewer4Chunk::onPostLoaded()
{
    TextViewerBase::onPostLoaded();
    qCDebug(lcText) << "[text]"
                    << "[code.chunk]"
                    << "onPostLoaded";
    if (m_panel)
        m_panel->setMinimapVisible(m_panel->showMinimap());
    if (!setting(QStringLiteral("Text/remember_pos")).toBool() || !viewer())
        return;
    // Until the panel reaches state 2 the restore is left to onReady; if it is already there, the
    // position is applied at once.
    if (m_panel && m_panel->loadState() != 2)
        m_restorePending = true;
    else
        restoreFromRecent(findRecentEntry(viewer()->path()));
}
