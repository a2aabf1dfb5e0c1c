/*
 * Builds the suffix lists from built-in names and the user's settings, and keeps the colours of
 * the media widgets in one table. Both suffix lists pass through withUserExtras(), and
 * supportedSuffixes() merges them, sorts them and applies the exclusions. The table starts empty,
 * so refreshColors() has to run before getColor() can find a colour.
 */
#include "viewers/media/mediavar.h"

#include "framework/extensionrules.h"
#include "uikit/themes/apptheme.h"
#include "viewers/media/medialog.h"

#include <QHash>

#include <algorithm>

namespace glim_media {

namespace {

QStringList withUserExtras(QStringList list, const QString& key)
{
    const QStringList extra = handleUserDefinedExt(key, list);
    if (!extra.isEmpty()) {
        qCDebug(lcMedia) << "handleUserDefinedExt" << key << extra;
        list << extra;
    }
    // The first occurrence stays, so an extra that repeats a built-in suffix does not change the
    // order. The comparison is case-sensitive: "MP4" and "mp4" both remain.
    list.removeDuplicates();
    return list;
}

QHash<quint8, QColor>& colorTable()
{
    static QHash<quint8, QColor> table;
    return table;
}

} // namespace

QStringList audioSuffixes()
{
    return withUserExtras({"aac", "ac3", "aif", "aiff", "ape", "dts", "flac", "m4a", "mka", "mp3", "oga", "ogg", "ra",
                           "thd", "wav", "wma"},
                          QStringLiteral("Media/audio_extra_support"));
}

QStringList videoSuffixes()
{
    return withUserExtras({"3gp", "asf", "avi",  "av",  "bik", "dat", "divx", "dv",  "dvr-ms", "f4v",  "flv",  "hdmov",
                           "m1v", "m2t", "m2ts", "m2v", "m4b", "m4v", "mkv",  "mov", "mp4",    "mpeg", "mpg",  "mpv",
                           "mqv", "mts", "mxf",  "nsv", "ogm", "ogv", "ogx",  "ram", "rec",    "rm",   "rmvb", "smk",
                           "swf", "ts",  "vcd",  "vfw", "vob", "vp8", "webm", "wmv", "wtv"},
                          QStringLiteral("Media/video_extra_support"));
}

QStringList supportedSuffixes()
{
    QStringList all = audioSuffixes() + videoSuffixes();
    all.removeDuplicates();
    std::stable_sort(all.begin(), all.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // Exclusions come last, so they act on the user's own extras as well as on the built-in names.
    // They apply to this list only; audioSuffixes() and videoSuffixes() do not pass through them.
    handleUserExcludeExt(QStringLiteral("Media/exclude"), all);
    return all;
}

bool isAudioSuffix(const QString& suffix)
{
    return audioSuffixes().contains(suffix, Qt::CaseInsensitive);
}

namespace color {

// Returns an invalid QColor for a missing key instead of adding an entry, as constFind() leaves
// the table unchanged.
QColor getColor(ColorKey key)
{
    const auto& table = colorTable();
    const auto it = table.constFind(quint8(key));
    if (it != table.constEnd())
        return it.value();
    GLIM_ERROR(lcMedia) << int(key);
    return {};
}

void refreshColors(int theme)
{
    Q_UNUSED(theme) // the current application theme decides
    colorTable().insert(quint8(SliderMark), app_theme::getColor(2));
}

} // namespace color

} // namespace glim_media
