#include "viewers/text/FeaturedView/formattask.h"
#include "viewers/text/textlog.h"

#include "external/libiconvwrapper.h"
#include "platform/core/files.h"
#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
#include "utilities/xmlentities.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/textviewlimits.h"

#include <QDebug>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QThread>
#include <QXmlStreamReader>

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

// Each step's line carries the time since the previous one.
qint64 lap(QElapsedTimer& timer)
{
    const qint64 ms = timer.elapsed();
    timer.restart();
    return ms;
}

// Re-indents JSON text the parser has accepted, token by token: keys stay in the document's order and strings and
// numbers stay as written (a parsed document sorts keys and turns numbers into doubles). No recursion: the nesting
// is only a counter.
QByteArray indentJson(const QByteArray& json, bool* tooLarge)
{
    *tooLarge = false;
    QByteArray out;
    out.reserve(json.size() + json.size() / 2);
    int depth = 0;
    qint64 added = 0;
    const auto newline = [&out, &depth, &added, tooLarge] {
        out += '\n';
        out.append(qsizetype(depth) * 4, ' ');
        added += 1 + qint64(depth) * 4;
        *tooLarge = *tooLarge || added > FormatTask::MaxIndentBytes;
    };
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const qsizetype n = json.size();
    for (qsizetype i = 0; i < n && !*tooLarge; ++i) {
        const char c = json.at(i);
        if (isSpace(c))
            continue;
        switch (c) {
        case '"': {
            const qsizetype start = i++;
            while (i < n && json.at(i) != '"')
                i += json.at(i) == '\\' ? 2 : 1;
            out.append(json.constData() + start, std::min(i, n - 1) - start + 1);
            break;
        }
        case '{':
        case '[': {
            qsizetype next = i + 1;
            while (next < n && isSpace(json.at(next)))
                ++next;
            out += c;
            if (next < n && (json.at(next) == '}' || json.at(next) == ']')) {
                // An empty one closes on the next line, at its own indent.
                newline();
                out += json.at(next);
                i = next;
            } else {
                ++depth;
                newline();
            }
            break;
        }
        case '}':
        case ']':
            --depth;
            newline();
            out += c;
            break;
        case ',':
            out += c;
            newline();
            break;
        case ':':
            out += ": ";
            break;
        default:
            out += c;
        }
    }
    out += '\n';
    return out;
}

QString tooDeepReason()
{
    return QStringLiteral("Document nested deeper than %1 levels.").arg(FormatTask::MaxNestingDepth);
}

QString tooLargeReason()
{
    return QStringLiteral("Indenting the document would add more than %1 MB.").arg(FormatTask::MaxIndentBytes >> 20);
}

// Byte offset of the first array or object opened deeper than the limit, -1 when there is none. Brackets inside
// strings don't count; malformed text is left to the parser.
qsizetype jsonTooDeepAt(const QByteArray& input)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const char c = input.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > FormatTask::MaxNestingDepth)
                return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return -1;
}

// Whether an element opens deeper than the limit; if so, its position as the DOM parser reports positions.
// `indentBytes` gets what the indented form adds at most: a line break and four spaces a level before every tag
// and every text between them.
bool xmlTooDeep(const QString& text, int& line, int& column, qint64& indentBytes)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    indentBytes = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++depth > FormatTask::MaxNestingDepth) {
                line = int(reader.lineNumber());
                column = int(reader.columnNumber());
                return true;
            }
            indentBytes += 1 + qint64(depth) * 4;
        } else if (token == QXmlStreamReader::EndElement) {
            indentBytes += 1 + qint64(depth) * 4;
            --depth;
        } else if (token == QXmlStreamReader::Invalid) {
            return false;
        } else if (token != QXmlStreamReader::StartDocument && token != QXmlStreamReader::EndDocument) {
            indentBytes += 1 + qint64(depth + 1) * 4;
        }
        // Past the bound already: the rest of the document cannot take any away.
        if (indentBytes > FormatTask::MaxIndentBytes)
            return false;
    }
    return false;
}

bool formatJson(const QByteArray& input, FormatResult& result, QElapsedTimer* timer)
{
    if (const qsizetype at = jsonTooDeepAt(input); at >= 0) {
        result.reason = tooDeepReason();
        result.errorOffset = int(QString::fromUtf8(input.constData(), at).size());
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(input, &error);
    if (timer)
        qCDebug(lcText) << "[text]"
                        << "[code.featured]"
                        << "[fmt] parse json" << lap(*timer) << "ms";
    if (doc.isNull()) {
        result.reason = error.errorString();
        // The parser counts bytes; the editor counts UTF-16 units.
        if (error.offset >= 0)
            result.errorOffset =
                int(QString::fromUtf8(input.constData(), std::min<qsizetype>(error.offset, input.size())).size());
        return false;
    }
    bool tooLarge = false;
    result.text = indentJson(input, &tooLarge);
    if (tooLarge) {
        result.text.clear();
        result.reason = tooLargeReason();
        return false;
    }
    return true;
}

bool formatXml(const QByteArray& input, FormatResult& result, QElapsedTimer* timer)
{
    // The input is the editor's text, already decoded and re-encoded as UTF-8. Parsing the bytes would decode them
    // again with the charset the declaration names, and saving would encode with it, which garbles every document
    // whose declaration names another charset than UTF-8 (and fails outright for UTF-16). Text in, text out keeps
    // the declaration as written and the characters as shown.
    const QString text = QString::fromUtf8(input);
    // Both readers below expand every entity the document declares, whatever text that makes.
    if (glim_util::xml::checkDeclaredEntities(input, true) != glim_util::xml::EntityCheck::Fine) {
        result.reason = QStringLiteral("The document declares entities that stand for too much text to format.");
        return false;
    }
    int line = 0;
    int column = 0;
    qint64 indentBytes = 0;
    if (xmlTooDeep(text, line, column, indentBytes)) {
        result.reason = tooDeepReason();
        result.errorLine = line;
        result.errorColumn = column;
        return false;
    }
    if (indentBytes > FormatTask::MaxIndentBytes) {
        result.reason = tooLargeReason();
        return false;
    }
    QDomDocument doc;
    QString message;
    if (!doc.setContent(text, &message, &line, &column) || !message.isEmpty()) {
        result.reason = message;
        result.errorLine = line;
        result.errorColumn = column;
        return false;
    }
    if (timer)
        qCDebug(lcText) << "[text]"
                        << "[code.featured]"
                        << "[fmt] parse xml" << lap(*timer) << "ms";
    QString out;
    {
        QTextStream stream(&out, QIODevice::ReadWrite);
        doc.save(stream, 4);
    }
    result.text = out.toUtf8();
    if (timer)
        qCDebug(lcText) << "[text]"
                        << "[code.featured]"
                        << "[fmt] save xml" << lap(*timer) << "ms";
    return true;
}

bool formatWith(const QByteArray& input, bool isJson, FormatResult& result, QElapsedTimer* timer)
{
    return isJson ? formatJson(input, result, timer) : formatXml(input, result, timer);
}

} // namespace

FormatTask::FormatTask() = default;

FormatTask::~FormatTask()
{
    result.reset();
    input.clear();
}

void FormatTask::format(const QByteArray& input, bool isJson, FormatResult& result)
{
    result.ok = formatWith(input, isJson, result, nullptr);
}

void FormatTask::run()
{
    // A stop asked before the start leaves the result as it was (not ok); a parse under way is never cut short.
    if (result && !QThread::currentThread()->isInterruptionRequested()) {
        QElapsedTimer timer;
        timer.start();
        if (!path.isEmpty() && !glim_text::readFormatInput(path, charset, &input, &result->reason)) {
            qCDebug(lcText) << "[text]"
                            << "[code.featured]"
                            << "[fmt] file not read" << result->reason;
        } else if (formatWith(input, isJson, *result, &timer)) {
            result->ok = true;
            qCDebug(lcText) << "[text]"
                            << "[code.featured]"
                            << "[fmt] format done" << lap(timer) << "ms";
        }
    }
    deleteLater();
}

namespace glim_text {

QByteArray formatInput(const QPlainTextEdit* source)
{
    if (!source)
        return {};
    QElapsedTimer timer;
    timer.start();
    // toPlainText would also turn no-break spaces into spaces and line separators into line breaks, changing the
    // values of strings; only the block separators become line breaks here, one for one, so offsets still match.
    QString raw = source->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    QByteArray text = raw.toUtf8();
    qCDebug(lcText) << "[text]"
                    << "[code.featured]"
                    << "[fmt] get plain text" << timer.elapsed() << "ms";
    return text;
}

namespace {

// Runs a prepared task on its own worker thread; onFinished gets the result on the owner's thread.
QSharedPointer<FormatResult> launchFormatTask(FormatTask* task, QObject* owner,
                                              std::function<void(QSharedPointer<FormatResult>)> onFinished)
{
    auto result = QSharedPointer<FormatResult>::create();
    task->result = result;
    auto* thread = new GlimThread;
    QObject::connect(thread, &QThread::started, task, &FormatTask::run);
    QObject::connect(thread, &QThread::finished, owner, [result, onFinished = std::move(onFinished)]() mutable {
        if (onFinished)
            onFinished(result);
    });
    startWorkerThread(thread, owner, task, true);
    return result;
}

} // namespace

QSharedPointer<FormatResult> startFormatTask(const QByteArray& input, bool isJson, QObject* owner,
                                             std::function<void(QSharedPointer<FormatResult>)> onFinished)
{
    auto* task = new FormatTask;
    task->input = input;
    task->isJson = isJson;
    return launchFormatTask(task, owner, std::move(onFinished));
}

QSharedPointer<FormatResult> startFormatFileTask(const QString& path, const QByteArray& charset, bool isJson,
                                                 QObject* owner,
                                                 std::function<void(QSharedPointer<FormatResult>)> onFinished)
{
    auto* task = new FormatTask;
    task->path = path;
    task->charset = charset;
    task->isJson = isJson;
    return launchFormatTask(task, owner, std::move(onFinished));
}

bool readFormatInput(const QString& path, const QByteArray& charset, QByteArray* text, QString* reason)
{
    const glim::platform::OpenedFile opened =
        glim::platform::openRegularFileForRead(QFile::encodeName(path).toStdString());
    if (opened.handle < 0) {
        *reason = opened.openFailed ? QString::fromLocal8Bit(std::strerror(opened.error))
                                    : textViewerTr("Not a regular file.");
        return false;
    }
    QFile file;
    if (!file.open(opened.handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        glim::platform::closeFile(opened.handle);
        *reason = file.errorString();
        return false;
    }
    // Never more than the fully loaded view would take.
    if (file.size() > kMaxViewThreshold) {
        *reason = textViewerTr("The file is too large to format.");
        return false;
    }
    const QByteArray name = charset.trimmed().toUpper();
    if (name.isEmpty() || name == "UTF-8" || name == "ASCII" || name == "US-ASCII") {
        *text = file.read(kMaxViewThreshold);
    } else if (!IconvConverter::convert(QString::fromLatin1(charset), &file, *text)) {
        *reason = textViewerTr("The file could not be converted from %1.").arg(QString::fromLatin1(charset));
        return false;
    }
    if (text->startsWith("\xEF\xBB\xBF"))
        text->remove(0, 3);
    return true;
}

FormatErrorPosition formatErrorPosition(const FormatResult& result, const QTextDocument* source)
{
    FormatErrorPosition pos{result.errorLine, result.errorColumn};
    if (result.errorOffset >= 0 && source) {
        QTextCursor cursor(const_cast<QTextDocument*>(source));
        // characterCount() counts the closing paragraph separator, which is no valid caret position.
        cursor.setPosition(std::clamp(result.errorOffset, 0, std::max(0, source->characterCount() - 1)));
        pos.line = cursor.blockNumber() + 1;
        pos.column = cursor.positionInBlock() + 1;
    }
    return pos;
}

QString formatFailureText(const QString& reason, int line, int column)
{
    return QStringLiteral("%1\n\n%2\n%3 \t%4")
        .arg(textViewerTr("Format failed."), textViewerTr("Reason:") + QLatin1Char(' ') + reason,
             textViewerTr("Line:") + QLatin1Char(' ') + QString::number(line),
             textViewerTr("Column:") + QLatin1Char(' ') + QString::number(column));
}

QString applyFormatFailure(const FormatResult& result, QPlainTextEdit* source)
{
    const FormatErrorPosition pos = formatErrorPosition(result, source ? source->document() : nullptr);
    if (source) {
        QTextCursor cursor = source->textCursor();
        cursor.movePosition(QTextCursor::End);
        source->setTextCursor(cursor);
        const QTextBlock block = source->document()->findBlockByNumber(std::max(0, pos.line - 1));
        if (block.isValid()) {
            cursor.setPosition(block.position());
            source->setTextCursor(cursor);
        }
    }
    return formatFailureText(result.reason, pos.line, pos.column);
}

} // namespace glim_text
