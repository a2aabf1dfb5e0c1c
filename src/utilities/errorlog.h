#pragma once
// Error lines of the utilities: warnings that carry "ERROR", the source line, the source file and the function
// signature, then the message items. Each source file names itself without extension ("src/utilities/filecollector").

#include <QDebug>
#include <QLoggingCategory>

namespace glim_log {
// The source file as error lines name it: relative to the source root, without extension. The compiler names a file
// relative to the build folder ("../src/ui/x.cpp") or absolutely ("/home/u/glim/src/ui/x.h"); the root is where the
// last top-level folder of the tree begins.
struct SourceName {
    const char* text;
    int size;
};

constexpr bool startsWith(const char* s, const char* prefix)
{
    for (; *prefix != '\0'; ++s, ++prefix) {
        if (*s != *prefix)
            return false;
    }
    return true;
}

constexpr SourceName sourceName(const char* file)
{
    const char* begin = file;
    int size = 0;
    int dot = -1;
    for (const char* p = file; *p != '\0'; ++p) {
        if (*p == '/' && (startsWith(p + 1, "src/") || startsWith(p + 1, "tests/") || startsWith(p + 1, "bench/")))
            begin = p + 1;
    }
    for (; begin[size] != '\0'; ++size) {
        if (begin[size] == '.')
            dot = size;
        else if (begin[size] == '/')
            dot = -1;
    }
    return {begin, dot < 0 ? size : dot};
}
} // namespace glim_log

inline QDebug operator<<(QDebug d, glim_log::SourceName name)
{
    const QDebugStateSaver saver(d);
    d.noquote() << QLatin1StringView(name.text, name.size);
    return d;
}

namespace glim_log {
// Written into a line, makes the items after it go without quotes: GLIM_ERROR(lcX) << glim_log::noquote << text.
struct NoQuote {};
inline constexpr NoQuote noquote{};
} // namespace glim_log

inline QDebug operator<<(QDebug d, glim_log::NoQuote)
{
    return d.noquote();
}

// The one error line: a warning in the given category with "ERROR", the source line, the source file and the
// function signature, then the message items.
#define GLIM_ERROR(category) qCWarning(category) << "ERROR" << __LINE__ << glim_log::sourceName(__FILE__) << Q_FUNC_INFO

#include <QString>
#include <QStringList>

// What a log line quotes from outside input (paths, names, texts other programs send) is cut to this many characters,
// the rest only counted, so one large request can't write a line of megabytes.
inline constexpr qsizetype kLogQuoteMax = 512;
inline constexpr qsizetype kLogQuoteMaxItems = 16;

inline QString logQuote(const QString& s)
{
    if (s.size() <= kLogQuoteMax)
        return s;
    return s.left(kLogQuoteMax) + QStringLiteral("... (%1 more)").arg(s.size() - kLogQuoteMax);
}

inline QString logQuote(const QByteArray& utf8)
{
    return logQuote(QString::fromUtf8(utf8.left(4 * kLogQuoteMax))) +
           (utf8.size() > 4 * kLogQuoteMax ? QStringLiteral(" (%1 bytes)").arg(utf8.size()) : QString());
}

inline QStringList logQuote(const QStringList& items)
{
    QStringList out;
    for (qsizetype i = 0; i < items.size() && i < kLogQuoteMaxItems; ++i)
        out.append(logQuote(items.at(i)));
    if (items.size() > kLogQuoteMaxItems)
        out.append(QStringLiteral("... (%1 more)").arg(items.size() - kLogQuoteMaxItems));
    return out;
}
