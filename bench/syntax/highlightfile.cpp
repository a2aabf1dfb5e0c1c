// glimhighlight: colours one file with glim_syntax and writes it to standard output as ANSI text, the way
// kate-syntax-highlighter's ANSI output does, so that both can be timed as whole processes on the same file:
//   glimhighlight [-s <definition name>] [-t <theme name>] [-f ansi] <file>
// Without -s the file's name picks the definition.
// Exit codes: 0 done, 1 bad arguments, 2 the file or the definition not found, 3 the output could not be written.

#include "syntax/abstracthighlighter.h"
#include "syntax/repository.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <string>
#include <vector>

namespace {

// Larger files are refused: the program is for benchmarks, not for arbitrary input.
constexpr qint64 kMaxFileBytes = qint64(256) << 20;
// Output goes out in pieces of this size; the buffer grows past it only for a longer line.
constexpr qsizetype kFlushBytes = qsizetype(64) << 10;

class AnsiHighlighter : public glim_syntax::AbstractHighlighter {
public:
    explicit AnsiHighlighter(std::FILE* out) : m_out(out), m_buffer(std::size_t(kFlushBytes) * 2) {}

    // The UTF-8 text a line at a time, each decoded into the same buffer: the whole text in UTF-16 at once would be
    // twice its size in fresh memory. False when the output could not be written.
    bool run(QByteArrayView text)
    {
        // Stateless: a sequence cut by the line's end is replaced there, as when the whole text is decoded at once;
        // and as then, a byte-order mark is dropped at the start of the text only.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString line;
        glim_syntax::State state;
        qsizetype start = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        while (start <= text.size()) {
            qsizetype end = text.indexOf('\n', start);
            if (end < 0)
                end = text.size();
            if (end == text.size() && start == end)
                break; // no line after the last break
            const QByteArrayView bytes = text.sliced(start, end - start);
            // One buffer as long as the longest line so far; the line is the start of it.
            if (line.size() < bytes.size())
                line.resize(bytes.size());
            QChar* const chars = line.data();
            qsizetype length = bytes.size();
            // Widened as they are: the decoder's checks cost more than the rest of a line of ASCII.
            m_ascii = widenAscii(bytes, reinterpret_cast<char16_t*>(chars));
            if (!m_ascii)
                length = decoder.appendToBuffer(chars, bytes) - chars;
            m_line = QStringView(chars, length);
            m_lineBytes = bytes.data();
            // A run may be copied sixteen bytes at a time where that many follow it in the text.
            m_lineBytesSafe = (text.data() + text.size()) - bytes.data() - 16;
            state = highlightLine(m_line, state);
            append("\x1b[0m\n", 5);
            if (m_used >= std::size_t(kFlushBytes) && !flush())
                return false;
            start = end + 1;
        }
        return flush();
    }

protected:
    void applyFormat(int offset, int length, const glim_syntax::Format& format) override
    {
        const Sequence& start = sequence(format);
        // Room for the sequence's whole slot and a run's last sixteen bytes beyond it, copied whole.
        char* out = reserve(sizeof start.bytes + std::size_t(length) * 3 + 16);
        std::memcpy(out, start.bytes, sizeof start.bytes);
        out += start.size;
        m_used += start.size;
        if (!m_ascii) {
            appendUtf8(out, m_line.sliced(offset, length));
            return;
        }
        // A line of ASCII is its own UTF-8: the run's bytes as the file holds them.
        const char* in = m_lineBytes + offset;
        if (offset + length <= m_lineBytesSafe) {
            for (int done = 0; done < length; done += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done)));
        } else {
            std::memcpy(out, in, std::size_t(length));
        }
        m_used += std::size_t(length);
    }

private:
    // The bytes as UTF-16 into `out`, sixteen at a time; false (and `out` partly written) when one is not ASCII.
    static bool widenAscii(QByteArrayView bytes, char16_t* out)
    {
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        const __m128i zero = _mm_setzero_si128();
        for (; end - p >= 16; p += 16, out += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(v) != 0)
                return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
        }
        for (; p < end; ++p) {
            if (uchar(*p) >= 0x80)
                return false;
            *out++ = char16_t(uchar(*p));
        }
        return true;
    }

    // The escape sequence that starts a run of this format, made once per format; it resets what the run before set.
    // Kept in a slot of fixed size, copied whole: a copy of its own length would be a call for every run.
    struct Sequence {
        char bytes[64];
        std::size_t size = 0;
    };
    const Sequence& sequence(const glim_syntax::Format& format)
    {
        const auto id = std::size_t(format.id());
        if (id < m_sequences.size() && m_sequences[id].size != 0) [[likely]]
            return m_sequences[id];
        return makeSequence(format, id);
    }

    [[gnu::noinline]] const Sequence& makeSequence(const glim_syntax::Format& format, std::size_t id)
    {
        if (id >= m_sequences.size())
            m_sequences.resize(id + 1);
        const glim_syntax::Theme t = theme();
        QByteArray s("\x1b[0");
        if (format.hasTextColor(t)) {
            const QRgb c = format.textRgb(t);
            s += ";38;2;" + QByteArray::number(qRed(c)) + ';' + QByteArray::number(qGreen(c)) + ';' +
                 QByteArray::number(qBlue(c));
        }
        if (format.hasBackgroundColor(t)) {
            const QRgb c = format.backgroundRgb(t);
            s += ";48;2;" + QByteArray::number(qRed(c)) + ';' + QByteArray::number(qGreen(c)) + ';' +
                 QByteArray::number(qBlue(c));
        }
        if (format.isBold(t))
            s += ";1";
        if (format.isItalic(t))
            s += ";3";
        if (format.isUnderline(t))
            s += ";4";
        if (format.isStrikeThrough(t))
            s += ";9";
        s += 'm';
        // At most "\x1b[0", two colours of 16 bytes each, four styles and "m": 43 bytes.
        Sequence& slot = m_sequences[id];
        slot.size = std::size_t(std::min<qsizetype>(s.size(), qsizetype(sizeof slot.bytes)));
        std::memcpy(slot.bytes, s.constData(), slot.size);
        return slot;
    }

    char* reserve(std::size_t bytes)
    {
        if (m_used + bytes > m_buffer.size())
            m_buffer.resize(std::max(m_buffer.size() * 2, m_used + bytes));
        return m_buffer.data() + m_used;
    }

    void append(const char* data, std::size_t bytes)
    {
        std::memcpy(reserve(bytes), data, bytes);
        m_used += bytes;
    }

    // Straight into the buffer at `begin` (reserved for three bytes a character): a conversion of its own for every
    // run would cost an allocation each.
    void appendUtf8(char* const begin, QStringView text)
    {
        char* out = begin;
        const char16_t* in = text.utf16();
        const char16_t* const end = in + text.size();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        // Source code is nearly all ASCII: four characters at a time while none is above 0x7F.
        while (end - in >= 4) {
            quint64 units;
            std::memcpy(&units, in, sizeof units);
            if (units & 0xFF80FF80FF80FF80ull)
                break;
            out[0] = char(units);
            out[1] = char(units >> 16);
            out[2] = char(units >> 32);
            out[3] = char(units >> 48);
            out += 4;
            in += 4;
        }
#endif
        while (in < end) {
            const char32_t c = *in++;
            if (c < 0x80) {
                *out++ = char(c);
            } else if (c < 0x800) {
                *out++ = char(0xC0 | (c >> 6));
                *out++ = char(0x80 | (c & 0x3F));
            } else if (c >= 0xD800 && c < 0xDC00 && in < end && *in >= 0xDC00 && *in < 0xE000) {
                const char32_t u = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*in++) - 0xDC00);
                *out++ = char(0xF0 | (u >> 18));
                *out++ = char(0x80 | ((u >> 12) & 0x3F));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
            } else {
                const char32_t u = (c >= 0xD800 && c < 0xE000) ? 0xFFFD : c; // a lone surrogate
                *out++ = char(0xE0 | (u >> 12));
                *out++ = char(0x80 | ((u >> 6) & 0x3F));
                *out++ = char(0x80 | (u & 0x3F));
            }
        }
        m_used += std::size_t(out - begin);
    }

    bool flush()
    {
        const bool ok = std::fwrite(m_buffer.data(), 1, m_used, m_out) == m_used;
        m_used = 0;
        return ok;
    }

    std::FILE* m_out;
    QStringView m_line;
    bool m_ascii = false;              // the line was all ASCII: m_lineBytes are its characters
    const char* m_lineBytes = nullptr; // the line in the text
    qsizetype m_lineBytesSafe = 0;     // offsets in the line from which sixteen bytes can be read
    std::vector<Sequence> m_sequences;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};

int usage()
{
    std::fputs("usage: glimhighlight [-s <definition name>] [-t <theme name>] [-f ansi] <file>\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QString syntax;
    QString themeName;
    QString path;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if ((arg == "-s" || arg == "-t" || arg == "-f") && i + 1 < argc) {
            const QString value = QString::fromLocal8Bit(argv[++i]);
            if (arg == "-s")
                syntax = value;
            else if (arg == "-t")
                themeName = value;
            else if (value != u"ansi")
                return usage();
        } else if (!arg.startsWith('-') && path.isEmpty()) {
            path = QString::fromLocal8Bit(arg);
        } else {
            return usage();
        }
    }
    if (path.isEmpty())
        return usage();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "glimhighlight: %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return 2;
    }
    if (file.size() > kMaxFileBytes) {
        std::fprintf(stderr, "glimhighlight: the file is larger than %lld bytes\n", qlonglong(kMaxFileBytes));
        return 2;
    }
    // Mapped where the system can, else read as large as it is.
    QByteArray read;
    QByteArrayView text;
    if (file.size() > 0) {
        if (const uchar* mapped = file.map(0, file.size()))
            text = QByteArrayView(mapped, file.size());
        else
            text = read = file.readAll();
    }

    glim_syntax::Repository repository;
    const glim_syntax::Definition definition =
        syntax.isEmpty() ? repository.definitionForFileName(path) : repository.definitionForName(syntax);
    if (!definition.isValid()) {
        if (syntax.isEmpty())
            std::fprintf(stderr, "glimhighlight: no definition for the file name %s\n", qPrintable(path));
        else
            std::fprintf(stderr, "glimhighlight: no definition named %s\n", qPrintable(syntax));
        return 2;
    }
    const glim_syntax::Theme theme = themeName.isEmpty() ? repository.defaultTheme() : repository.theme(themeName);
    if (!theme.isValid()) {
        std::fprintf(stderr, "glimhighlight: no theme named %s\n", qPrintable(themeName));
        return 2;
    }
    AnsiHighlighter highlighter(stdout);
    highlighter.setTheme(theme);
    highlighter.setDefinition(definition);
    if (!highlighter.run(text) || std::fflush(stdout) != 0) {
        std::fputs("glimhighlight: the output could not be written\n", stderr);
        return 3;
    }
    // Done: the output is out, and what the definitions and the highlighter hold goes with the process, not freed
    // piece by piece.
    std::_Exit(0);
}
