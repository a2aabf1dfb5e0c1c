/*
 * Reads a stored KitMediaInfo and converts its parts to Qt types on each call; nothing is cached
 * or changed. Stream properties come from the first stream of their kind, and an empty list yields
 * a default value instead of an access to front(). Attached pictures sit in the same list as real
 * video streams, so cover and video detection tell them apart by their picture bytes.
 */
#include "viewers/media/playermediainfo.h"

#include "viewers/media/medialog.h"

#include <QCoreApplication>

using namespace glim_media;

PlayerMediaInfo::PlayerMediaInfo(KitMediaInfo info) : m_info(std::move(info)) {}

QMap<QString, QString> PlayerMediaInfo::metadata() const
{
    QMap<QString, QString> out;
    for (const auto& [k, v] : m_info.metadata) {
        const QString key = QString::fromUtf8(k.data(), qsizetype(k.size())).trimmed();
        const QString value = QString::fromUtf8(v.data(), qsizetype(v.size())).trimmed();
        // Keys that become equal after trimming share one entry, and the later pair wins.
        if (!key.isEmpty() && !value.isEmpty())
            out.insert(key, value);
    }
    return out;
}

QMap<qint64, MediaChapter> PlayerMediaInfo::chapters() const
{
    QMap<qint64, MediaChapter> out;
    for (const KitChapter& c : m_info.chapters)
        out.insert(c.startMs, MediaChapter{c.endMs, QString::fromUtf8(c.title.data(), qsizetype(c.title.size()))});
    return out;
}

int PlayerMediaInfo::videoRotation() const
{
    const KitMediaInfo& i = m_info;
    if (i.video.empty()) {
        GLIM_ERROR(lcMedia);
        return 0;
    }
    // The remainder keeps the sign in C++, so a turn is added before the second one: -90 becomes
    // 270, 450 becomes 90.
    return ((i.video.front().rotation % 360) + 360) % 360;
}

QSize PlayerMediaInfo::videoSize() const
{
    const KitMediaInfo& i = m_info;
    if (i.video.empty())
        return QSize();
    const int r = ((i.video.front().rotation % 360) + 360) % 360;
    const KitVideoStream& v = i.video.front();
    // A quarter turn swaps the sides: 1920 x 1080 with rotation 90 is reported as 1080 x 1920.
    return (r == 90 || r == 270) ? QSize(v.height, v.width) : QSize(v.width, v.height);
}

int PlayerMediaInfo::audioSampleRate() const
{
    const KitMediaInfo& i = m_info;
    if (i.audio.empty()) {
        GLIM_ERROR(lcMedia);
        return 0;
    }
    return i.audio.front().sampleRate;
}

int PlayerMediaInfo::audioChannel() const
{
    const KitMediaInfo& i = m_info;
    if (i.audio.empty()) {
        GLIM_ERROR(lcMedia);
        return 0;
    }
    return i.audio.front().channels;
}

int PlayerMediaInfo::audioFrameSz() const
{
    const KitMediaInfo& i = m_info;
    if (i.audio.empty()) {
        GLIM_ERROR(lcMedia);
        return 0;
    }
    return i.audio.front().frameSize;
}

QByteArray PlayerMediaInfo::coverData() const
{
    for (const KitVideoStream& v : m_info.video)
        if (v.picture && !v.picture->empty())
            return QByteArray(v.picture->data(), qsizetype(v.picture->size()));
    return QByteArray();
}

bool PlayerMediaInfo::hasVideo() const
{
    for (const KitVideoStream& v : m_info.video)
        if (!v.picture || v.picture->empty())
            return true;
    return false;
}

int PlayerMediaInfo::subtitleCount() const
{
    return int(m_info.subtitles.size());
}

QString PlayerMediaInfo::subtitleTitle(int index) const
{
    const KitMediaInfo& i = m_info;
    if (index < 0 || index >= int(i.subtitles.size()))
        return QString();
    const KitSubtitleStream& s = i.subtitles[size_t(index)];
    // Returns the first non-empty value for the key; an empty entry does not end the search, and a
    // null string leads to the next fallback.
    auto find = [&](const char* key) {
        for (const auto& [k, v] : s.metadata)
            if (k == key && !v.empty())
                return QString::fromUtf8(v.data(), qsizetype(v.size()));
        return QString();
    };
    QString t = find("title");
    if (t.isEmpty())
        t = find("language");
    if (t.isEmpty() && !s.codec.empty())
        t = QString::fromLatin1(s.codec.data(), qsizetype(s.codec.size()));
    // The index counts from 0 but the label from 1, so index 0 reads "Embedded Subtitle 1".
    if (t.isEmpty())
        t = QCoreApplication::translate("MediaViewer", "Embedded Subtitle %1").arg(index + 1);
    return t;
}
