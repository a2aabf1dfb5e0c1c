/*
 * Turns times, settings, file names and chapter lists into the values the media viewer shows or
 * hands to its player. The functions keep no state between calls and take what they need as
 * arguments, so they can be used without a viewer. Stored settings are brought into their valid
 * range here, with a fallback for missing or unreadable values. scanSubtitleFiles() is the one
 * that reads the disk; it heeds an interruption request so that a worker thread can be stopped.
 * The two functions for recent positions share one entry layout, path first and milliseconds
 * second, and must change together.
 */
#include "viewers/media/mediaviewerutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>
#include <QTime>

#include <algorithm>

namespace glim_media {

namespace {
// A folder with more entries than this is not searched further: the scan stays bounded in time.
constexpr int kMaxScannedEntries = 20000;
// Limits the accepted pairs; malformed parts do not count towards it.
constexpr int kMaxKitOptions = 64;
} // namespace

// QTime is a time of day, so the result starts again after 24 hours: 90000000 ms, 25 hours, gives
// "01:00:00" with "hh:mm:ss".
QString formatClock(qint64 ms, const QString& pattern)
{
    return QTime(0, 0).addMSecs(int(ms)).toString(pattern);
}

QString formatMediaTime(qint64 ms)
{
    const QTime t = QTime(0, 0).addMSecs(int(ms));
    // Hours appear from one hour on: 3599000 gives "59:59" and 3600000 gives "01:00:00".
    return t.toString(t.hour() != 0 ? QStringLiteral("hh:mm:ss") : QStringLiteral("mm:ss"));
}

QStringList scanSubtitleFiles(const QString& mediaPath)
{
    const QFileInfo media(mediaPath);
    const QString base = media.completeBaseName();
    QStringList found;
    QDirIterator it(
        media.absolutePath(),
        {QStringLiteral("*.srt"), QStringLiteral("*.ass"), QStringLiteral("*.ssa"), QStringLiteral("*.vtt")},
        QDir::Files | QDir::Readable);
    int seen = 0;
    while (true) {
        // An interrupted scan returns nothing, not a partial list. Reaching the entry limit, in
        // contrast, keeps what was found so far.
        if (QThread::currentThread()->isInterruptionRequested())
            return {};
        // Counts what the iterator yields, which is readable files with one of the four
        // extensions.
        if (!it.hasNext() || ++seen > kMaxScannedEntries)
            break;
        it.next();
        const QString cb = it.fileInfo().completeBaseName();
        // For "film.mkv" this takes "film.srt" and "film.en.srt" but not "film2.srt"; the added
        // dot keeps out longer names with the same beginning.
        if (cb.compare(base, Qt::CaseInsensitive) == 0 || cb.startsWith(base + QLatin1Char('.'), Qt::CaseInsensitive))
            found << it.filePath();
    }
    // The directory's own order is not defined, so sorting gives the list a steady one.
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return found;
}

qint64 recentPositionIn(const QVariantList& recents, const QString& path)
{
    for (const QVariant& v : recents) {
        const QVariantList entry = v.toList();
        // Entries with fewer than two values are skipped. An unknown path yields 0, the start of
        // the file.
        if (entry.size() >= 2 && entry.at(0) == QVariant(path))
            return entry.at(1).toLongLong();
    }
    return 0;
}

QVariantList withRecentPosition(QVariantList recents, const QString& path, qint64 ms)
{
    // The older entry for the path is removed before the new one goes to the front, so the list
    // runs from newest to oldest and the cut below drops the oldest.
    for (qsizetype i = 0; i < recents.size(); ++i) {
        const QVariantList entry = recents.at(i).toList();
        if (entry.size() >= 2 && entry.at(0) == QVariant(path)) {
            recents.removeAt(i);
            break;
        }
    }
    recents.prepend(QVariant(QVariantList{path, ms}));
    if (recents.size() > kMaxRecentPositions)
        recents = recents.mid(0, kMaxRecentPositions);
    return recents;
}

double speedStepFromSetting(const QVariant& value)
{
    double step = value.toDouble();
    // The negated test catches NaN, for which "step <= 0" would be false. A missing value becomes
    // 0.2, 0.05 becomes 0.1 and 20 becomes 16.
    if (!(step > 0)) // also NaN
        step = 0.2;
    return qBound(0.1, step, 16.0);
}

QStringList decoderList(bool disableGpu, const QStringList& configured, const QString& pluginsOption)
{
    // With the GPU disabled the configured list is ignored. Plugin decoders are appended in both
    // cases, behind the others.
    QStringList list = disableGpu ? QStringList{QStringLiteral("FFmpeg"), QStringLiteral("dav1d")} : configured;
    if (pluginsOption.contains(QLatin1String("mdk-r3d"), Qt::CaseInsensitive))
        list << QStringLiteral("R3D:scale=1080");
    if (pluginsOption.contains(QLatin1String("mdk-braw"), Qt::CaseInsensitive))
        list << QStringLiteral("BRAW:scale=1080");
    return list;
}

QList<QPair<QString, QString>> parseKitOptions(const QString& text)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (pairs.size() >= kMaxKitOptions)
            break;
        const QStringList pieces = part.split(QLatin1Char('='));
        // "a=1;b;c=2=3;d=" yields (a, 1) and (d, empty); a part without exactly one "=" is
        // skipped.
        if (pieces.size() == 2)
            pairs.append({pieces.at(0), pieces.at(1)});
    }
    return pairs;
}

// Each digit stands for a tenth of the duration: 5 in 200000 ms gives 100000. A result of -1 means
// no seek.
qint64 digitSeekTarget(qint64 durationMs, int digit)
{
    if (durationMs < 11 || digit < 0 || digit > 9)
        return -1;
    return qint64(double(durationMs * digit) * 0.1);
}

QMap<double, QString> chapterMarks(const QMap<qint64, MediaChapter>& chapters, qint64 durationMs)
{
    QMap<double, QString> marks;
    if (durationMs <= 0)
        return marks;
    for (auto it = chapters.cbegin(); it != chapters.cend(); ++it) {
        const QString label = QStringLiteral("%1  [%2-%3]")
                                  .arg(it.value().title, formatClock(it.key(), QStringLiteral("hh:mm:ss")),
                                       formatClock(it.value().end, QStringLiteral("hh:mm:ss")));
        // The key is the chapter's end as a fraction of the duration, while the map's own key is
        // its start. "Intro" from 0 to 60000 of 240000 is stored at 0.25 as "Intro
        // [00:00:00-00:01:00]". Of two chapters with the same end, the later one stays.
        marks.insert(double(it.value().end) / double(durationMs), label);
    }
    return marks;
}

QString hoverText(qint64 ms, const QString& chapterTitle)
{
    QString text = formatMediaTime(ms);
    if (!chapterTitle.isEmpty()) {
        // The title is cut at the first " (": 65000 with "Intro (live)" gives "01:05 | Intro".
        const qsizetype cut = chapterTitle.indexOf(QLatin1String(" ("));
        text += QStringLiteral(" | ") + (cut >= 0 ? chapterTitle.left(cut) : chapterTitle);
    }
    return text;
}

int boundedViewMode(const QVariant& stored, bool framesSupported)
{
    if (!framesSupported)
        return 0;
    bool ok = false;
    const int v = stored.toInt(&ok);
    // A missing or non-numeric value gives 1, while a number is limited to 0-2, so 7 becomes 2.
    return ok ? qBound(0, v, 2) : 1;
}

int boundedVisualStyle(const QVariant& stored)
{
    // A non-numeric value converts to 0, which is also the lowest style.
    return qBound(0, stored.toInt(), 3);
}

QStringList disambiguatedLabels(const QStringList& labels, const std::function<QString(int)>& suffix)
{
    QStringList out;
    for (int i = 0; i < labels.size(); ++i) {
        bool repeated = false;
        // Compares with the earlier original labels, so the first of a group stays unchanged:
        // "English", "english" becomes "English" and "english" plus suffix(1).
        for (int j = 0; j < i && !repeated; ++j)
            repeated = labels.at(j).compare(labels.at(i), Qt::CaseInsensitive) == 0;
        out << (repeated ? labels.at(i) + suffix(i) : labels.at(i));
    }
    return out;
}

} // namespace glim_media
