#include "external/libiconvwrapper.h"

#include "platform/core/mappedguard.h"

#include <QDebug>
#include <QFile>

#include <cerrno>

namespace {

const char* const kSrc = "external/libiconvwrapper";
const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);
constexpr size_t kFileChunk = 65536;
constexpr quint64 kPieceChunk = 4096;
constexpr size_t kPieceOut = 16384;
constexpr int kErrorLimit = 10;

#define GLIM_EPRINT() qWarning() << "eprint" << __LINE__ << kSrc << Q_FUNC_INFO

struct IconvCall {
    iconv_t cd;
    char** in;
    size_t* inLeft;
    char** out;
    size_t* outLeft;
    size_t result;
    int err;
};

// One iconv step over mapped input: a fault (the file shrank under us) ends the step with false.
bool guardedIconv(IconvCall& c)
{
    return glim::platform::runMappedRead(
        [](void* p) {
            auto* a = static_cast<IconvCall*>(p);
            errno = 0;
            a->result = iconv(a->cd, a->in, a->inLeft, a->out, a->outLeft);
            a->err = errno;
        },
        &c);
}

} // namespace

QString iconvErrorText(int errnum)
{
    switch (errnum) {
    case E2BIG:
        return QStringLiteral("Output buffer too small.");
    case EINVAL:
        return QStringLiteral("Incomplete multibyte sequence at end of input.");
    case EILSEQ:
        return QStringLiteral("Invalid multibyte sequence in input.");
    default:
        return QStringLiteral("Unknown iconv error.");
    }
}

IconvConverter::IconvConverter(const QString& encoding)
{
    m_cd = iconv_open("UTF-8", encoding.toUtf8().constData());
    if (m_cd == kInvalid)
        m_error = "Failed to initialize iconv for encoding: " + encoding.toStdString() + " -> " + "UTF-8";
}

IconvConverter::~IconvConverter()
{
    if (m_cd != kInvalid)
        iconv_close(m_cd);
}

QString IconvConverter::errorString() const
{
    return QString::fromStdString(m_error);
}

QString IconvConverter::convertBuffer(const char* src, quint64 size, quint32 maxChars, bool& truncated,
                                      qint64* consumed)
{
    truncated = false;
    if (consumed)
        *consumed = 0;
    if (!src || size == 0)
        return {};

    if (m_cd == kInvalid) {
        QString text = QString::fromUtf8(src, qsizetype(size));
        if (quint64(text.size()) > maxChars) {
            text.truncate(qsizetype(maxChars));
            truncated = true;
            if (consumed)
                *consumed = text.toUtf8().size();
        } else if (consumed) {
            *consumed = qint64(size);
        }
        return text;
    }

    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    QString result;
    QByteArray carry;
    quint64 taken = 0;
    qint64 overLength = -1;
    qint64 lastConsumed = 0;
    qint64 lastUnconsumed = 0;
    qint64 lastDecoded = 0;
    char outBuf[kPieceOut];
    bool stop = false;
    auto limitReached = [&] {
        if (quint64(result.size()) < maxChars)
            return false;
        overLength = result.size();
        result.truncate(qsizetype(maxChars));
        stop = true;
        return true;
    };

    while (!stop && taken < size && quint64(result.size()) < maxChars) {
        QByteArray input = carry;
        carry.clear();
        const quint64 chunk = qMin(kPieceChunk, size - taken);
        input.append(src + taken, qsizetype(chunk));
        taken += chunk;
        char* in = input.data();
        size_t inLeft = size_t(input.size());
        lastDecoded = 0;
        while (inLeft > 0) {
            char* out = outBuf;
            size_t outLeft = kPieceOut;
            errno = 0;
            const size_t r = iconv(m_cd, &in, &inLeft, &out, &outLeft);
            const int err = errno;
            const QString piece = QString::fromUtf8(outBuf, out - outBuf);
            result += piece;
            lastDecoded += piece.size();
            if (limitReached())
                break;
            if (r != size_t(-1))
                continue;
            if (err == EILSEQ) {
                result += QChar(0xFFFD);
                if (limitReached())
                    break;
                ++in;
                --inLeft;
            } else if (err == EINVAL) {
                carry = QByteArray(in, qsizetype(inLeft));
                break;
            } else if (err != E2BIG) {
                break;
            }
        }
        lastUnconsumed = qint64(inLeft);
        lastConsumed = qint64(input.size()) - lastUnconsumed;
    }
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);

    const bool inputLeft = taken < size || lastUnconsumed > 0 || !carry.isEmpty();
    if (overLength > qint64(maxChars))
        truncated = true;
    else if (quint64(result.size()) < maxChars)
        truncated = false;
    else
        truncated = inputLeft;

    if (consumed) {
        if (!truncated) {
            *consumed = qint64(size);
        } else {
            qint64 estimate = 0;
            if (overLength > qint64(maxChars) && lastDecoded > 0)
                estimate = lastConsumed * (overLength - qint64(maxChars)) / lastDecoded;
            const qint64 c = qint64(size) - qint64(size - taken) - lastUnconsumed - estimate;
            *consumed = qMax<qint64>(0, c);
        }
    }
    return result;
}

bool IconvConverter::convert(const QString& encoding, QFile* file, QByteArray& output)
{
    if (!file || !file->isOpen() || !file->isReadable()) {
        GLIM_EPRINT() << "File not open or readable";
        return false;
    }
    const qint64 size = file->size();
    if (size < 1) {
        if (size == 0)
            output.clear();
        return size == 0;
    }
    uchar* mapped = file->map(0, size);
    if (!mapped) {
        GLIM_EPRINT();
        return false;
    }
    struct Unmap {
        QFile* f;
        uchar* p;
        ~Unmap() { f->unmap(p); }
    } unmapGuard{file, mapped};

    iconv_t cd = iconv_open("UTF-8", encoding.toUtf8().constData());
    if (cd == kInvalid) {
        GLIM_EPRINT();
        return false;
    }
    struct Close {
        iconv_t cd;
        ~Close() { iconv_close(cd); }
    } closeGuard{cd};

    const int fd = file->handle();
    QByteArray result;
    result.reserve(qsizetype(qMin<qint64>(size + size / 8, qint64(1) << 30)));
    char* in = reinterpret_cast<char*>(mapped);
    size_t inLeft = size_t(size);
    int consecutive = 0;
    char outBuf[kFileChunk];

    while (inLeft > 0) {
        // Only bytes that still exist are handed to iconv.
        const qint64 now = glim::platform::currentFileSize(fd);
        if (now >= 0 && now < size) {
            GLIM_EPRINT() << "File shrank while converting";
            return false;
        }
        char* out = outBuf;
        size_t outLeft = kFileChunk;
        const size_t before = inLeft;
        IconvCall call{cd, &in, &inLeft, &out, &outLeft, 0, 0};
        if (!guardedIconv(call)) {
            GLIM_EPRINT() << "File shrank while converting";
            return false;
        }
        result.append(outBuf, out - outBuf);
        if (call.result != size_t(-1)) {
            consecutive = 0;
            continue;
        }
        const int err = call.err;
        if (err == EILSEQ) {
            GLIM_EPRINT() << "Invalid sequence at offset" << qint64(in - reinterpret_cast<char*>(mapped));
            if (inLeft < before)
                consecutive = 0;
            ++in;
            --inLeft;
            if (++consecutive > kErrorLimit) {
                GLIM_EPRINT() << "Too many consecutive errors";
                return false;
            }
        } else if (err == EINVAL) {
            GLIM_EPRINT() << "Incomplete multibyte sequence at end of file";
            break;
        } else if (err == E2BIG) {
            if (inLeft == before) {
                GLIM_EPRINT() << "No progress made, aborting conversion";
                return false;
            }
        } else {
            GLIM_EPRINT() << "iconv error:" << err;
            return false;
        }
    }

    while (true) {
        char* out = outBuf;
        size_t outLeft = kFileChunk;
        errno = 0;
        const size_t r = iconv(cd, nullptr, nullptr, &out, &outLeft);
        const int err = errno;
        result.append(outBuf, out - outBuf);
        if (r != size_t(-1))
            break;
        if (err != E2BIG) {
            qWarning() << "Final flush error:" << err;
            return false;
        }
    }
    output = std::move(result);
    return true;
}
