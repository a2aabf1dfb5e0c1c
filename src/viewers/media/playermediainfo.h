#pragma once
// The kit's media information as the viewer reads it: trimmed metadata, chapters by start, the first video and audio
// stream's properties, cover art and subtitle titles.

#include "viewers/media/kit/mediakit.h"

#include <QByteArray>
#include <QMap>
#include <QSize>
#include <QString>

struct MediaChapter {
    qint64 end = 0;
    QString title;
};

class PlayerMediaInfo {
public:
    PlayerMediaInfo() = default;
    explicit PlayerMediaInfo(glim_media::KitMediaInfo info);

    qint64 duration() const { return m_info.duration; }
    qint64 startTime() const { return m_info.startTime; }
    qint64 bitRate() const { return m_info.bitRate; }
    QString format() const { return QString::fromStdString(m_info.format); }
    // Pairs whose trimmed key or value is empty are left out.
    QMap<QString, QString> metadata() const;
    // A later chapter with the same start replaces the earlier one.
    QMap<qint64, MediaChapter> chapters() const;
    // Of the first video stream, 0..359; a logged error and 0 without one.
    int videoRotation() const;
    // Of the first video stream, transposed when rotated by 90 or 270; invalid without one.
    QSize videoSize() const;
    int audioSampleRate() const;
    int audioChannel() const;
    int audioFrameSz() const;
    // The first attached picture's bytes.
    QByteArray coverData() const;
    // A video stream that is not an attached picture.
    bool hasVideo() const;
    // False when the file's streams end before their first decodable frame (a header without its samples).
    bool holdsFrames() const { return m_info.holdsFrames; }
    int subtitleCount() const;
    // Title, else language, else codec name, else "Embedded Subtitle N"; null out of range.
    QString subtitleTitle(int index) const;

private:
    glim_media::KitMediaInfo m_info;
};
