#include "viewers/text/ChunkView/chunksearchworker.h"

#include "viewers/text/linedecoder.h"

#include <QDebug>
#include <QMutexLocker>
#include <QStringEncoder>

#include <emmintrin.h>
#include <string.h>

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

// Finds the lines that may hold a hit from their bytes alone. Case-sensitive queries in UTF-8, UTF-16 and UTF-32
// are looked for as their encoded bytes (a decoded hit is always such a byte run, unless the query contains U+FFFD
// or U+FEFF, which decoding may produce or drop). Case-insensitive ASCII queries in UTF-8 are looked for in an
// ASCII-lowered copy; the only other characters that fold to ASCII letters, U+017F (s) and U+212A (k), send a piece
// that contains them to the exact per-line search.
class SearchPrefilter {
public:
    SearchPrefilter(const QString& charset, const QString& query, bool caseSensitive)
    {
        if (query.contains(QChar(0xFFFD)) || query.contains(QChar(0xFEFF)))
            return;
        if (caseSensitive) {
            static const char* const names[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"};
            for (const char* name : names) {
                if (charset == QLatin1String(name)) {
                    QStringEncoder encoder(name);
                    needle_ = encoder.encode(query);
                    active_ = encoder.isValid() && !encoder.hasError() && !needle_.isEmpty();
                    return;
                }
            }
            return;
        }
        if (charset != QLatin1String("UTF-8"))
            return;
        for (QChar ch : query) {
            if (ch.unicode() >= 0x80)
                return;
            const char lower = char(ch.toLower().unicode());
            needle_.append(lower);
            checkLongS_ = checkLongS_ || lower == 's';
            checkKelvin_ = checkKelvin_ || lower == 'k';
        }
        lowered_ = true;
        active_ = !needle_.isEmpty();
    }

    bool isActive() const { return active_; }

    // A piece with characters that fold to the query's letters is searched line by line.
    bool needsExactScan(const char* bytes, qint64 length, quint64 key)
    {
        if (!lowered_ || !(checkLongS_ || checkKelvin_))
            return false;
        prepare(bytes, length, key);
        return (checkLongS_ && hasC5_ && memmem(bytes, size_t(length), "\xC5\xBF", 2)) ||
               (checkKelvin_ && hasE2_ && memmem(bytes, size_t(length), "\xE2\x84\xAA", 3));
    }

    // Offset of the next occurrence at or after `from`, or -1; `key` (the file offset of `bytes`) tells pieces apart.
    qint64 find(const char* bytes, qint64 length, qint64 from, quint64 key)
    {
        if (from >= length)
            return -1;
        const char* hay = bytes + from;
        if (lowered_) {
            prepare(bytes, length, key);
            hay = lower_.constData() + from;
        }
        const size_t hayLength = size_t(length - from);
        const void* hit = memmem(hay, hayLength, needle_.constData(), size_t(needle_.size()));
        return hit ? from + qint64(static_cast<const char*>(hit) - hay) : -1;
    }

private:
    // The ASCII-lowered copy of a piece, and whether it holds the lead bytes of U+017F and U+212A.
    void prepare(const char* in, qint64 length, quint64 key)
    {
        if (loweredKey_ == key && loweredLength_ == length)
            return;
        loweredKey_ = key;
        loweredLength_ = length;
        lower_.resize(length);
        char* out = lower_.data();
        const __m128i a = _mm_set1_epi8('A' - 1);
        const __m128i z = _mm_set1_epi8('Z' + 1);
        const __m128i bit = _mm_set1_epi8(0x20);
        const __m128i c5 = _mm_set1_epi8(char(0xC5));
        const __m128i e2 = _mm_set1_epi8(char(0xE2));
        __m128i seenC5 = _mm_setzero_si128();
        __m128i seenE2 = _mm_setzero_si128();
        qint64 i = 0;
        for (; i + 16 <= length; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            // Signed compares: bytes of 0x80 and more are negative and never upper-case letters.
            const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, a), _mm_cmplt_epi8(v, z));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(v, _mm_and_si128(upper, bit)));
            seenC5 = _mm_or_si128(seenC5, _mm_cmpeq_epi8(v, c5));
            seenE2 = _mm_or_si128(seenE2, _mm_cmpeq_epi8(v, e2));
        }
        hasC5_ = _mm_movemask_epi8(seenC5) != 0;
        hasE2_ = _mm_movemask_epi8(seenE2) != 0;
        for (; i < length; ++i) {
            out[i] = in[i] >= 'A' && in[i] <= 'Z' ? char(in[i] | 0x20) : in[i];
            hasC5_ = hasC5_ || uchar(in[i]) == 0xC5;
            hasE2_ = hasE2_ || uchar(in[i]) == 0xE2;
        }
    }

    QByteArray needle_;
    QByteArray lower_;
    quint64 loweredKey_ = 0;
    qint64 loweredLength_ = -1;
    bool active_ = false;
    bool lowered_ = false;
    bool checkLongS_ = false;
    bool checkKelvin_ = false;
    bool hasC5_ = false;
    bool hasE2_ = false;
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
    SearchPrefilter prefilter(charset, query, case_sensitive);

    const auto lineStart = [&](qsizetype i) { return std::min<quint64>(breaker[i], size); };
    const auto lineEnd = [&](qsizetype i) { return i + 1 < lines ? std::min<quint64>(breaker[i + 1], size) : size; };
    bool readFailed = false;

    // Searches one line exactly: decoded to the cap, every hit from left to right, none overlapping.
    const auto searchLine = [&](qsizetype i) {
        const quint64 start = lineStart(i);
        const quint64 end = lineEnd(i);
        if (end <= start)
            return;
        const qint64 readLength = std::min(qint64(end - start), readBound);
        const char* bytes = window.bytes(start, readLength);
        if (!bytes) {
            readFailed = true;
            return;
        }
        const QStringView text = glim_text::chopLineBreaks(decoder.decode(bytes, readLength, line_max));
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
    };

    // Lines are taken in pieces of about 64 KiB; the sequence is checked before each piece and every 1024 lines.
    qsizetype linesSinceCheck = 0;
    for (qsizetype first = 0; first < lines && !readFailed && matches.size() < kMaxMatches;) {
        if (!isCurrent(seq))
            return;
        const quint64 pieceStart = lineStart(first);
        if (breaker[first] > size)
            break;
        // The piece holds the lines that start within 64 KiB of its first line, at least one.
        const qsizetype last = qsizetype(
            std::upper_bound(breaker.cbegin() + first + 1, breaker.cend(), pieceStart + quint64(kBytesPerCheck)) -
            breaker.cbegin());
        const quint64 pieceEnd = lineEnd(last - 1);

        if (prefilter.isActive()) {
            // Only lines whose bytes contain the query can hold a hit; the rest are never decoded.
            // The last line may run far beyond the piece: only its capped part can hold a hit.
            const quint64 scanEnd = std::min<quint64>(pieceEnd, lineStart(last - 1) + quint64(readBound));
            const qint64 scanLength = qint64(scanEnd - pieceStart);
            const char* bytes = window.bytes(pieceStart, scanLength);
            if (!bytes) {
                readFailed = true;
                break;
            }
            if (prefilter.needsExactScan(bytes, scanLength, pieceStart)) {
                for (qsizetype i = first; i < last && !readFailed && matches.size() < kMaxMatches; ++i)
                    searchLine(i);
            } else {
                qint64 from = 0;
                while (from < scanLength && !readFailed && matches.size() < kMaxMatches) {
                    const qint64 at = prefilter.find(bytes, scanLength, from, pieceStart);
                    if (at < 0)
                        break;
                    const quint64 offset = pieceStart + quint64(at);
                    const qsizetype i =
                        qsizetype(std::upper_bound(breaker.cbegin() + first, breaker.cbegin() + last, offset) -
                                  breaker.cbegin()) -
                        1;
                    const qsizetype line = std::max(i, first);
                    if (++linesSinceCheck >= kLinesPerCheck) {
                        linesSinceCheck = 0;
                        if (!isCurrent(seq))
                            return;
                    }
                    searchLine(line);
                    if (line + 1 >= last)
                        break;
                    from = qint64(lineStart(line + 1) - pieceStart);
                    // the window may have moved while the line was read
                    bytes = window.bytes(pieceStart, scanLength);
                    if (!bytes) {
                        readFailed = true;
                        break;
                    }
                }
            }
        } else {
            for (qsizetype i = first; i < last && !readFailed && matches.size() < kMaxMatches; ++i) {
                if (++linesSinceCheck >= kLinesPerCheck) {
                    linesSinceCheck = 0;
                    if (!isCurrent(seq))
                        return;
                }
                searchLine(i);
            }
        }
        first = last;
    }
    if (readFailed)
        qWarning() << "ERROR" << __LINE__ << "src/viewers/text/ChunkView/chunksearchworker" << Q_FUNC_INFO
                   << "the file was cut short during the search";

    if (isCurrent(seq))
        emit searchFinished(seq, matches);
}
