// Shared pieces of the text viewer's widget tests: the process-wide settings over files in the test's private
// folder, viewer contexts, small files with exact bytes, and large generated logs.
#pragma once

#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace textui {

// The settings as Glim loads them (with its defaults), stored under the test's private folder.
inline SettingsHelper* settings()
{
    static SettingsHelper* s = [] {
        SettingsHelper* h = SettingsHelper::init(false, 0);
        const QString dir = glimtest::privateRoot() + QStringLiteral("/textui-settings");
        QDir().mkpath(dir);
        h->loadStoresFrom(dir + QStringLiteral("/user.ini"),
                          {MainStoreChoice::Kind::Ini, dir + QStringLiteral("/config.ini")});
        return h;
    }();
    return s;
}

inline std::unique_ptr<ViewerContext> context(const QString& path, bool mainWnd = true, int theme = 0, double dpr = 1.0)
{
    QVariantMap props;
    props.insert(QStringLiteral("is_main_wnd"), mainWnd);
    return std::make_unique<ViewerContext>(path, QFileInfo(path).suffix(), QStringLiteral("Text"), theme, dpr, props);
}

inline QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = glimtest::privateRoot() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(bytes);
    return path;
}

// A log of `size` bytes in lines of exactly 60 bytes (59 characters and LF), line n naming n; written in 4 MiB
// pieces. The lines are what a server log looks like, so the "Log File" highlighting has work to do.
inline QString writeLog(const QString& name, qint64 size)
{
    const QString path = glimtest::privateRoot() + QLatin1Char('/') + name;
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return {};
    std::vector<char> chunk(size_t(4) << 20);
    qint64 n = 0, written = 0;
    static const char* const levels[] = {"INFO ", "WARN ", "ERROR", "DEBUG"};
    while (written < size) {
        size_t used = 0;
        while (used + 60 <= chunk.size()) {
            char line[80];
            std::snprintf(line, sizeof line, "2026-12-17 08:%02lld:%02lld %s [w%02lld] request %012lld ok",
                          (n / 60000) % 60, (n / 1000) % 60, levels[n % 4], n % 16, n);
            const size_t len = std::strlen(line);
            std::memset(chunk.data() + used, ' ', 59);
            std::memcpy(chunk.data() + used, line, std::min<size_t>(len, 59));
            chunk[used + 59] = '\n';
            used += 60;
            ++n;
        }
        const size_t take = size_t(std::min<qint64>(qint64(used), size - written));
        if (std::fwrite(chunk.data(), 1, take, f) != take) {
            std::fclose(f);
            return {};
        }
        written += qint64(take);
    }
    std::fclose(f);
    return path;
}

// The longest stretch of one grapheme cluster of `text` that a layout shapes at once, when its runs end at every
// position of `cuts` (where a format starts or ends).
inline qsizetype longestShapedCluster(const QString& text, QList<qsizetype> cuts)
{
    std::sort(cuts.begin(), cuts.end());
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype longest = 0, start = 0;
    auto cut = cuts.cbegin();
    for (qsizetype end = clusters.toNextBoundary(); end > 0; start = end, end = clusters.toNextBoundary()) {
        qsizetype from = start;
        for (; cut != cuts.cend() && *cut < end; ++cut) {
            if (*cut > from) {
                longest = std::max(longest, *cut - from);
                from = *cut;
            }
        }
        longest = std::max(longest, end - from);
    }
    return longest;
}

// The same for a layout's own format ranges.
inline qsizetype longestShapedCluster(const QTextLayout& layout)
{
    QList<qsizetype> cuts;
    for (const QTextLayout::FormatRange& r : layout.formats())
        cuts << r.start << r.start + r.length;
    return longestShapedCluster(layout.text(), cuts);
}

} // namespace textui
