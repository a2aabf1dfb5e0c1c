#include "viewers/text/ChunkView/chunksearchworker.h"

#include "viewers/text/linedecoder.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

namespace {

constexpr int kLinesPerCheck = 1024;
constexpr qint64 kBytesPerCheck = 0xFFFF;
constexpr qint64 kWindowBytes = qint64(1) << 20;

// Line bytes are read from a private copy of the mapping, refilled a window at a time, so that a file cut short by
// another program ends the search instead of the process.
class MappedWindow {
public:
    MappedWindow(const uchar* data, quint64 size) : data_(data), size_(size) {}

    // The bytes [start, start + length) of the file; null when they could not be read.
    const char* bytes(quint64 start, qint64 length)
    {
        if (start >= begin_ && start + quint64(length) <= begin_ + quint64(buffer_.size()))
            return buffer_.constData() + (start - begin_);
        const qint64 fill = qint64(std::min<quint64>(std::max(kWindowBytes, length), size_ - start));
        if (buffer_.size() < fill)
            buffer_.resize(fill);
        if (!glim_text::copyMapped(buffer_.data(), data_ + start, fill)) {
            buffer_.clear();
            return nullptr;
        }
        begin_ = start;
        buffer_.resize(fill);
        return buffer_.constData();
    }

private:
    const uchar* data_;
    quint64 size_;
    quint64 begin_ = 0;
    QByteArray buffer_;
};

} // namespace

ChunkSearchWorker::ChunkSearchWorker(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<const uchar*>("const uchar*"); // the mapping's address travels with a queued request
    qRegisterMetaType<LineBreaker>("LineBreaker");
    qRegisterMetaType<ChunkTextMatch>("ChunkTextMatch");
    qRegisterMetaType<QList<ChunkTextMatch>>("QVector<ChunkTextMatch>");
    qRegisterMetaType<QList<ChunkTextMatch>>();
}

ChunkSearchWorker::~ChunkSearchWorker()
{
    cancelAndWait();
}

void ChunkSearchWorker::setCurrentSeq(quint64 seq)
{
    QMutexLocker lock(&m_mutex);
    m_currentSeq = seq;
}

void ChunkSearchWorker::cancelAndWait()
{
    QMutexLocker lock(&m_mutex);
    ++m_currentSeq;
    while (m_busy)
        m_idle.wait(&m_mutex);
}

bool ChunkSearchWorker::tryBegin(quint64 seq)
{
    QMutexLocker lock(&m_mutex);
    if (seq != m_currentSeq)
        return false;
    m_busy = true;
    return true;
}

bool ChunkSearchWorker::isCurrent(quint64 seq)
{
    QMutexLocker lock(&m_mutex);
    return seq == m_currentSeq;
}

void ChunkSearchWorker::markIdle()
{
    QMutexLocker lock(&m_mutex);
    m_busy = false;
    m_idle.wakeAll();
}

void ChunkSearchWorker::performSearch(const uchar* data, qulonglong size, LineBreaker breaker, QString charset,
                                      uint line_max, QString query, bool case_sensitive, qulonglong seq)
{
    if (!tryBegin(seq))
        return;
    struct Idle {
        ChunkSearchWorker* worker;
        ~Idle() { worker->markIdle(); }
    } idle{this};

    QList<ChunkTextMatch> matches;
    if (!data || size == 0 || breaker.isEmpty() || query.isEmpty()) {
        emit searchFinished(seq, matches);
        return;
    }

    matches.reserve(256);
    glim_text::LineDecoder decoder(charset);
    MappedWindow window(data, size);
    const Qt::CaseSensitivity cs = case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype step = std::max<qsizetype>(1, query.size());
    const qint64 readBound = glim_text::byteBoundForChars(line_max);
    const qsizetype lines = breaker.size();

    qint64 bytesSinceCheck = 0;
    for (qsizetype i = 0; i < lines; ++i) {
        if (bytesSinceCheck > kBytesPerCheck || i % kLinesPerCheck == 0) {
            bytesSinceCheck = 0;
            if (!isCurrent(seq))
                return;
        }
        const quint64 start = breaker[i];
        if (start > size)
            break;
        const quint64 end = i + 1 < lines ? std::min<quint64>(breaker[i + 1], size) : size;
        const qint64 length = end > start ? qint64(end - start) : 0;
        bytesSinceCheck += length;
        if (length == 0)
            continue;

        const qint64 readLength = std::min(length, readBound);
        const char* bytes = window.bytes(start, readLength);
        if (!bytes) {
            qWarning() << "ERROR" << __LINE__ << "src/viewers/text/ChunkView/chunksearchworker" << Q_FUNC_INFO
                       << "the file was cut short during the search, at line" << i;
            break;
        }
        QStringView text = decoder.decode(bytes, readLength, line_max);
        while (!text.isEmpty() && (text.back() == u'\n' || text.back() == u'\r'))
            text.chop(1);
        if (text.isEmpty())
            continue;

        qsizetype position = 0;
        while (position < text.size()) {
            const qsizetype found = text.indexOf(query, position, cs);
            if (found < 0)
                break;
            matches.append({qint64(i), int(found), int(query.size())});
            if (matches.size() >= kMaxMatches)
                break;
            position = found + step;
        }
        if (matches.size() >= kMaxMatches)
            break;
    }

    if (isCurrent(seq))
        emit searchFinished(seq, matches);
}
