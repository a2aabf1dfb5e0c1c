/*
 * Takes a text file from its path to decoded lines. startParsing runs a TextParser on a worker
 * thread, whose signals fill the members on this thread; onTextParsed then keeps the line index,
 * makes the converter for the charset and settles where the bytes come from, memory or a file
 * mapping. The line getters decode from those bytes on demand. The setters store a value and call
 * a hook through which the view reacts. The widget's font holds the unscaled size, the viewport's
 * font that size times m_dpr.
 */
#include "viewers/text/textviewpanelbase.h"
#include "viewers/text/textlog.h"

#include "external/libiconvwrapper.h"
#include "utilities/errorlog.h"
#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "viewers/text/linedecoder.h"
#include "viewers/text/textparser.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

TextViewPanelBase::TextViewPanelBase(QWidget* parent) : QWidget(parent) {}

TextViewPanelBase::~TextViewPanelBase() = default;

qint64 TextViewPanelBase::lineCount() const
{
    return m_lineBreaker.size();
}

// Stores the values directly, without the setters and their change hooks, because initUI at the
// end reads the finished state. They are stored before setFont, since a font change calls
// onFontChanged at once.
void TextViewPanelBase::setCommonProperties(bool lineNumVisible, bool darkTheme, double dpr, int fontPixelSize,
                                            int lineLimit, bool showMinimap, double minimapScale)
{
    m_lineLimit = lineLimit;
    m_lineNumVisible = lineNumVisible;
    m_theme = darkTheme ? 1 : 0;
    m_dpr = dpr;
    m_showMinimap = showMinimap;
    m_minimapScale = minimapScale;

    QFont f = font();
    f.setPixelSize(std::max(1, fontPixelSize));
    setFont(f);
    // The viewport gets the scaled size, cut to a whole pixel: 13 at a ratio of 1.5 gives 19.
    f.setPixelSize(std::max(1, int(fontPixelSize * dpr)));
    if (QWidget* v = viewport())
        v->setFont(f);
    initUI();
}

bool TextViewPanelBase::startParsing(const QString& path)
{
    m_loadState = 1;
    auto* thread = new GlimThread();
    auto* parser = new TextParser(nullptr);
    parser->setPath(path);
    parser->setLineLimit(m_lineLimit);
    // What an earlier load left is cleared before the new parser can report, so an old reason,
    // note or block of bytes is not taken for this file's.
    m_failureReason.clear();
    m_loadNote.clear();
    m_parsedFile.reset();
    m_holdsBytes = false;
    m_held.clear();
    // With this panel as the receiver the lambdas run on its own thread, so the members need no
    // lock, and they are disconnected if the panel dies. Queued signals arrive in the order they
    // were sent, so what the parser reports before sigDone is in place when onTextParsed runs.
    connect(parser, &TextParser::sigNotText, this, [this](const QString& reason) { m_failureReason = reason; });
    connect(parser, &TextParser::sigFailed, this, [this](const QString& reason) { m_failureReason = reason; });
    connect(parser, &TextParser::sigCutShort, this, [this](const QString& note) { m_loadNote = note; });
    connect(parser, &TextParser::sigOpened, this,
            [this](const std::shared_ptr<const ReadOnlyFile>& file) { m_parsedFile = file; });
    connect(parser, &TextParser::sigHeldBytes, this, [this](const QByteArray& bytes) {
        m_holdsBytes = true;
        m_held = bytes;
    });
    connect(parser, &TextParser::sigDone, this, &TextViewPanelBase::onTextParsed);
    // The definition the view will pick is read and its rules expanded on the parser's thread, before the parse
    // reports: the view's first highlighted line finds it ready instead of doing that work on this thread.
    const KSyntaxHighlighting::Definition def =
        glim_text::highlighting::repository().definitionForFileName(path.toLower());
    // Slots run in the order they were connected, so the definition is prepared before run()
    // starts.
    connect(thread, &QThread::started, parser, [def] { def.prepare(); });
    connect(thread, &QThread::started, parser, &TextParser::run);
    // Started last, when the connections are in place, so no signal is missed.
    startWorkerThread(thread, this, parser, true);
    // True means only that the parse was started; a failure is reported later through
    // sigReady2Show(false).
    return true;
}

void TextViewPanelBase::onTextParsed(const QString& path, const LineBreaker& br, const QString& charset,
                                     glim_text::LineEnding ending)
{
    qCDebug(lcText) << "[text]"
                    << "[code.base]"
                    << "onTextParsed" << int(ending);
    m_lineEnding = ending;
    // An empty path, line index or charset means the parse gave nothing to show.
    if (path.isEmpty() || br.isEmpty() || charset.isEmpty()) {
        GLIM_ERROR(lcText) << path << br.size() << charset;
        emit sigReady2Show(false);
        return;
    }
    m_lineBreaker = br;
    m_charset = charset;
    m_path = path;
    // A charset can fail in two ways, by an exception or by an error string. Both drop the
    // converter, and without one the line getters return false.
    try {
        m_converter = std::make_unique<IconvConverter>(charset);
    } catch (const std::exception& e) {
        GLIM_ERROR(lcText) << "Failed to initialize iconv for charset:" << charset << ". Error:" << e.what();
        m_converter.reset();
        emit sigReady2Show(false);
        return;
    }
    if (!m_converter->errorString().isEmpty()) {
        GLIM_ERROR(lcText) << m_converter->errorString();
        m_converter.reset();
        emit sigReady2Show(false);
        return;
    }
    beforeFileMapped();
    // The text is already in m_held, so only the file is closed here; releaseFile would clear
    // those bytes too.
    if (m_holdsBytes) {
        m_file.unmap();
        m_file.close();
        m_parsedFile.reset();
        showMapped();
        return;
    }
    // The file the parser indexed, not whatever the path names by now.
    const std::shared_ptr<const ReadOnlyFile> parsed = std::exchange(m_parsedFile, nullptr);
    // Ends any earlier mapping before m_file is opened again.
    releaseFile();
    if (!(parsed ? m_file.openSame(*parsed) : m_file.open(path))) {
        GLIM_ERROR(lcText);
        m_failureReason = QCoreApplication::translate("TextViewer", "The file could not be opened.");
        emit sigReady2Show(false);
        return;
    }
    // A range of zero bytes cannot be mapped, so an empty file skips map() and goes straight on.
    if (m_file.size() != 0 && !m_file.map(0, m_file.size())) {
        GLIM_ERROR(lcText) << "Failed to map file";
        m_file.close();
        m_failureReason = QCoreApplication::translate("TextViewer", "The file could not be mapped into memory.");
        emit sigReady2Show(false);
        return;
    }
    showMapped();
}

void TextViewPanelBase::showMapped()
{
    // onFileMapped may lead to the panel being deleted; the guarded pointer is then null, and
    // m_loadNote is not read from a dead object.
    QPointer<TextViewPanelBase> alive(this);
    onFileMapped();
    if (alive && !m_loadNote.isEmpty())
        emit sigLoadNote(m_loadNote);
}

bool TextViewPanelBase::getTextByLine(quint64 line, unsigned maxChars, QString& text, bool& truncated,
                                      qint64* remainingBytes)
{
    // The size as it is now, not as it was at open: another program may have shortened the file while it is
    // shown, and the bytes of the mapping's last page past the new end would read as zeros (whole pages past it
    // would fault). decodeLine cuts a line at that size and copies through a fault guard.
    return getTextByLine(line, maxChars, text, truncated, remainingBytes, currentMappedSize());
}

qint64 TextViewPanelBase::currentMappedSize() const
{
    // Bytes held in memory cannot shrink, so their size needs no fresh check.
    if (m_holdsBytes)
        return m_held.size();
    return m_file.data() ? m_file.validMappedSize() : 0;
}

bool TextViewPanelBase::getTextByLine(quint64 line, unsigned maxChars, QString& text, bool& truncated,
                                      qint64* remainingBytes, qint64 validSize)
{
    // Cleared first, so the caller finds 0 even when the line cannot be read.
    if (remainingBytes)
        *remainingBytes = 0;
    if (line >= quint64(m_lineBreaker.size()) || !m_converter)
        return false;
    // The caller's size can lower the limit, as for a shortened file, but never raise it above the
    // mapped size; with no data it is 0.
    const qint64 size = mappedData() ? std::clamp<qint64>(validSize, 0, mappedSize()) : 0;
    // An offset equal to the size passes, one beyond it fails: with 100 valid bytes 100 is
    // accepted and 101 refused.
    if (m_lineBreaker[qsizetype(line)] > quint64(size)) {
        GLIM_ERROR(lcText);
        return false;
    }
    return glim_text::decodeLine(mappedData(), size, m_lineBreaker, line, maxChars, *m_converter, text, truncated,
                                 remainingBytes);
}

// Decodes a run of lines in one go, for UTF-8 only. False for another charset means that the lines
// have to be read singly through getTextByLine.
bool TextViewPanelBase::getTextOfLines(quint64 first, quint64 end, unsigned maxChars, QString& text, qint64 validSize)
{
    if (!m_converter || m_charset != QLatin1String("UTF-8") || !mappedData())
        return false;
    const qint64 size = std::clamp<qint64>(validSize, 0, mappedSize());
    return glim_text::decodeUtf8Lines(mappedData(), size, m_lineBreaker, first, end, maxChars, text);
}

void TextViewPanelBase::releaseFile()
{
    // Outside the test below, because held bytes come without an open file.
    m_held.clear();
    if (m_file.isOpen()) {
        m_file.unmap();
        m_file.close();
    }
}

void TextViewPanelBase::setLineNumVisible(bool visible)
{
    if (visible == m_lineNumVisible)
        return;
    m_lineNumVisible = visible;
    onLineNumVisibleChanged();
}

void TextViewPanelBase::setTheme(int theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    onThemeChanged();
}

void TextViewPanelBase::setDPR(double dpr)
{
    if (dpr == m_dpr) // a NaN never equals
        return;
    m_dpr = dpr;
    onDPRChanged();
}

void TextViewPanelBase::setMinimapVisible(bool visible)
{
    // Has no test for an unchanged value, so the hook runs on every call.
    m_showMinimap = visible;
    onMinimapVisibleChanged();
}

void TextViewPanelBase::setShowWhitespace(bool show)
{
    if (show == m_showWhitespace)
        return;
    m_showWhitespace = show;
    onShowWhitespaceChanged();
}

void TextViewPanelBase::setCustomTheme(const QString& name)
{
    // Only stored, with no hook, so it has to be set before the code that reads it.
    m_customTheme = name.trimmed();
}

bool TextViewPanelBase::zoomFont(bool zoomIn)
{
    const int px = font().pixelSize();
    const int next = zoomIn ? std::min(px + 1, 48) : std::max(px - 1, 4);
    // At 4 or 48 a further step changes nothing: the font is not set, no signal goes out and the
    // result is false.
    if (next == px)
        return false;
    QFont f = font();
    f.setPixelSize(next);
    setFont(f);
    return true;
}

void TextViewPanelBase::syncFont()
{
    QWidget* v = viewport();
    if (!v)
        return;
    QFont base = font();
    const int old = v->font().pixelSize();
    // A font sized in points reports a pixel size of -1; 12 is used for it.
    const int px = base.pixelSize() > 0 ? base.pixelSize() : 12;
    const double target = px * m_dpr;
    // Rounds in the direction of the change. At a ratio of 1.25 a base of 13 gives 16.25: coming
    // from 15 the viewport gets 17, coming from 18 it gets 16.
    const int finalSize = int(target > old ? std::ceil(target) : std::floor(target));
    qCDebug(lcText) << "[text]"
                    << "[code.base]"
                    << "syncFont, base" << font().pixelSize() << ", old_sz" << old << ", new_sz" << target
                    << ", final_sz" << finalSize << m_dpr;
    base.setPixelSize(std::max(1, finalSize));
    v->setFont(base);
}

void TextViewPanelBase::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        // The panel adapts itself first; the signal then lets the owner bring other panels to the
        // same size.
        onFontChanged();
        emit sigFontChanged();
    }
}
