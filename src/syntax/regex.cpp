#include "syntax/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <emmintrin.h>
#include <mutex>

namespace glim_syntax {

namespace {

// A try starts small and grows by kGrowth in the measure it ran out of: PCRE2's match limit (its count of
// backtracking steps) or the length of text after the offset it may look at. Each attempt costs the larger of its
// step limit / kStepsPerUnit and its text length / kCharsPerUnit units; the first costs one, as any other rule's try.
// The reruns add at most 1/7 to the work the last attempt may do, and the charge stays within a factor of kGrowth
// of the work done, whatever the machine's load.
constexpr quint32 kStepsPerUnit = 16;
constexpr int kCharsPerUnit = 64;
constexpr quint32 kGrowth = 8;
// No single try may take more: about 5 ms of backtracking here. A definition that needs more for one
// match is given up, whatever its budget.
constexpr quint32 kMaxSteps = quint32(1) << 20;
// PCRE2's own heap for the interpreter (KiB), and the JIT's stack, both far above what ordinary patterns use.
constexpr quint32 kHeapLimitKiB = 16 * 1024;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;
// Longer patterns are refused when compiled (a dynamic rule's pattern holds text of the line).
constexpr std::size_t kMaxPatternLength = 64 * 1024;

inline bool isHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

} // namespace

// A definition compiles all its patterns when it is read, most of which a given text never tries: the JIT's
// compilation, ten times the cost of the pattern's own, waits for the first try. Either way a pattern runs in one
// mode only, so its match limits count alike from its first try to its last.
struct Regex::Compiled {
    pcre2_code_16* code = nullptr;
    std::atomic<quint8> mode = 0; // 0: not yet tried, 1: JIT, 2: the interpreter (the JIT refused it)
    std::mutex jitting;

    explicit Compiled(pcre2_code_16* c) : code(c) {}
    ~Compiled() { pcre2_code_free_16(code); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    bool jit()
    {
        quint8 m = mode.load(std::memory_order_acquire);
        if (m == 0) {
            // No other thread runs the pattern while the JIT compiles it: every try passes here first.
            const std::lock_guard<std::mutex> lock(jitting);
            m = mode.load(std::memory_order_relaxed);
            if (m == 0) {
                m = pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0 ? 1 : 2;
                mode.store(m, std::memory_order_release);
            }
        }
        return m == 1;
    }
};

Regex::Regex(const QString& pattern, Options options) : m_patternLength(pattern.size())
{
    // Every try is anchored; said at compile time, so the JIT takes it too.
    quint32 flags = PCRE2_UTF | PCRE2_ANCHORED;
    if (options.caseInsensitive)
        flags |= PCRE2_CASELESS;
    if (options.minimal)
        flags |= PCRE2_UNGREEDY;
    if (options.unicodeProperties)
        flags |= PCRE2_UCP;
    pcre2_compile_context_16* context = pcre2_compile_context_create_16(nullptr);
    if (context)
        pcre2_set_max_pattern_length_16(context, kMaxPatternLength);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code_16* code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                           flags, &error, &errorOffset, context);
    pcre2_compile_context_free_16(context);
    if (!code) {
        PCRE2_UCHAR16 buffer[256];
        const int n = pcre2_get_error_message_16(error, buffer, 256);
        m_error = QStringLiteral("%1 at offset %2")
                      .arg(n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n)
                                 : QStringLiteral("error %1").arg(error))
                      .arg(qulonglong(errorOffset));
        return;
    }
    // The JIT compiles for both modes a try uses on its first try (Compiled); a pattern it refuses runs in the
    // interpreter, under the same limits.
    uint32_t captures = 0;
    pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    m_captureCount = int(captures);
    m_code = std::make_shared<Compiled>(code);
}

QString Regex::escape(QStringView text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0) {
            out += QLatin1String("\\x{0}");
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                   c >= 0x80) {
            // Characters beyond ASCII are literal after a backslash or without one; leaving them bare keeps
            // surrogate pairs together.
            out += QChar(c);
        } else {
            out += QLatin1Char('\\');
            out += QChar(c);
        }
    }
    return out;
}

RegexMatcher::RegexMatcher() = default;

RegexMatcher::~RegexMatcher()
{
    pcre2_match_data_free_16(m_data);
    pcre2_match_context_free_16(m_context);
    pcre2_jit_stack_free_16(m_stack);
}

bool RegexMatcher::ensurePairs(int pairs)
{
    if (!m_context) {
        m_context = pcre2_match_context_create_16(nullptr);
        if (!m_context)
            return false;
        pcre2_set_heap_limit_16(m_context, kHeapLimitKiB);
        m_stack = pcre2_jit_stack_create_16(kJitStackStart, kJitStackMax, nullptr);
        if (m_stack)
            pcre2_jit_stack_assign_16(m_context, nullptr, m_stack);
    }
    if (m_data && m_pairs >= pairs)
        return true;
    pcre2_match_data_free_16(m_data);
    m_pairs = std::max(pairs, 16);
    m_data = pcre2_match_data_create_16(uint32_t(m_pairs), nullptr);
    return m_data != nullptr;
}

QStringView RegexMatcher::validUtf16(QStringView text, QString& storage)
{
    const qsizetype n = text.size();
    // Nearly every line has no surrogate at all: four units at a time say so. A unit is one when its top five bits
    // are 11011; a lane of x ^ 0xD800 masked to them is then zero, which the borrow of the subtraction finds.
    const char16_t* const units = text.utf16();
    qsizetype k = 0;
    // Eight units at a time where the line is long enough: a surrogate's top five bits are 11011.
    __m128i hits = _mm_setzero_si128();
    for (; k + 8 <= n; k += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + k));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi16(_mm_and_si128(x, _mm_set1_epi16(short(0xF800))),
                                                  _mm_set1_epi16(short(0xD800))));
    }
    constexpr quint64 kTop = 0xF800F800F800F800ull;
    constexpr quint64 kSurrogate = 0xD800D800D800D800ull;
    constexpr quint64 kLow = 0x0001000100010001ull;
    constexpr quint64 kHigh = 0x8000800080008000ull;
    quint64 found = _mm_movemask_epi8(hits) != 0;
    for (; k + 4 <= n; k += 4) {
        quint64 x;
        std::memcpy(&x, units + k, sizeof x);
        x = (x & kTop) ^ kSurrogate; // a lane is zero exactly for a surrogate
        found |= (x - kLow) & ~x & kHigh;
    }
    for (; k < n; ++k)
        found |= (units[k] & 0xF800) == 0xD800;
    if (!found)
        return text;
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (isHigh(c) && i + 1 < n && isLow(text[i + 1].unicode()))
            ++i;
        else if (isHigh(c) || isLow(c))
            break;
    }
    if (i == n)
        return text;
    storage = text.toString();
    for (; i < n; ++i) {
        const char16_t c = storage[i].unicode();
        if (isHigh(c) && i + 1 < n && isLow(storage[i + 1].unicode()))
            ++i;
        else if (isHigh(c) || isLow(c))
            storage[i] = QChar(QChar::ReplacementCharacter);
    }
    return storage;
}

RegexMatcher::Result RegexMatcher::matchAt(const Regex& re, QStringView text, int offset, qint64 budget,
                                           QStringList* captures)
{
    Result result;
    result.cost = 1;
    const int size = int(text.size());
    // No character starts in the middle of a surrogate pair.
    if (!re.m_code || offset < 0 || offset > size ||
        (offset > 0 && offset < size && isLow(text[offset].unicode()) && isHigh(text[offset - 1].unicode())))
        return result;
    // Set up once, grown seldom: checked here without a call at every try.
    if ((!m_data || m_pairs < re.m_captureCount + 1) && !ensurePairs(re.m_captureCount + 1))
        return result;

    const auto* subject = reinterpret_cast<PCRE2_SPTR16>(text.utf16());
    pcre2_code_16* const code = re.m_code->code;
    const bool jit = re.m_code->jit();
    quint32 steps = kStepsPerUnit;
    qint64 window = kCharsPerUnit;
    qint64 cost = 0;
    for (;;) {
        int end = int(std::min<qint64>(size, offset + window));
        // The text given must end on a whole character.
        if (end < size && end > 0 && isHigh(text[end - 1].unicode()))
            ++end;
        const bool partial = end < size;
        const qint64 attempt =
            std::max<qint64>(steps / kStepsPerUnit, (qint64(end - offset) + kCharsPerUnit - 1) / kCharsPerUnit);
        if (cost + std::max<qint64>(attempt, 1) > budget) {
            result.outcome = Outcome::OverBudget;
            result.cost = std::max<qint64>(cost, 1);
            return result;
        }
        cost += std::max<qint64>(attempt, 1);
        // Most tries need no second attempt: the limits are as the last one left them.
        if (steps != m_steps) {
            pcre2_set_match_limit_16(m_context, steps);
            pcre2_set_depth_limit_16(m_context, steps);
            m_steps = steps;
        }
        // The JIT's own entry skips the checks of pcre2_match, a good part of a short try.
        const quint32 options = PCRE2_NO_UTF_CHECK | (partial ? PCRE2_PARTIAL_HARD : 0);
        const int rc =
            jit ? pcre2_jit_match_16(code, subject, PCRE2_SIZE(end), PCRE2_SIZE(offset), options, m_data, m_context)
                : pcre2_match_16(code, subject, PCRE2_SIZE(end), PCRE2_SIZE(offset), options, m_data, m_context);
        if (rc == PCRE2_ERROR_PARTIAL) {
            window *= kGrowth;
            continue;
        }
        if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT) {
            if (steps >= kMaxSteps) {
                result.outcome = Outcome::OverBudget;
                result.cost = cost;
                return result;
            }
            steps = std::min(steps * kGrowth, kMaxSteps);
            continue;
        }
        result.cost = cost;
        if (rc < 0) // no match, or PCRE2 out of its heap or JIT stack: the rule does not match here
            return result;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(m_data);
        result.outcome = Outcome::Match;
        result.end = int(ovector[1]);
        if (captures) {
            // Written over what the list held: a list and strings the caller reuses keep their buffers, where
            // fresh ones would cost an allocation each at every identifier some definitions dispatch this way.
            const int count = rc == 0 ? m_pairs : rc;
            captures->resize(count);
            for (int i = 0; i < count; ++i) {
                const PCRE2_SIZE s = ovector[2 * i];
                const PCRE2_SIZE e = ovector[2 * i + 1];
                QString& capture = (*captures)[i];
                if (s == PCRE2_UNSET) {
                    if (!capture.isEmpty())
                        capture.resize(0);
                } else
                    capture.setUnicode(text.constData() + s, qsizetype(e - s));
            }
        }
        return result;
    }
}

} // namespace glim_syntax
