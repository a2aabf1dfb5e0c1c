#pragma once
// Small media files made by the ffmpeg program for the media tests: tones, a video with chapters, a subtitle stream
// and audio, a rotated video, audio with cover art and an external .srt.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace mediafixtures {

// Runs ffmpeg quietly with the given arguments (output overwritten); false with the reason in *error.
bool runFfmpeg(const QStringList& args, QString* error = nullptr);

// Writes bytes to path, replacing what was there; false when the file can't be written.
bool writeBytes(const QString& path, const QByteArray& bytes);

QString makeSrt(const QString& dir, const QString& name = QStringLiteral("clip.srt"));
// The bytes of a 16-bit stereo 44.1 kHz PCM WAV whose data chunk announces `announced` bytes and holds `present`
// bytes of silence.
QByteArray pcmWav(quint32 announced, int present);
// A sine tone as 16-bit PCM WAV.
QString makeTone(const QString& dir, int frequency = 1000, double seconds = 1.0, int rate = 48000,
                 const QString& name = QStringLiteral("tone.wav"));
// A 440 Hz tone of `channels` channels at 44.1 kHz, encoded with the given ffmpeg output options (codec, sample
// format) into dir/name.
QString makeEncodedTone(const QString& dir, const QString& name, const QStringList& codecArgs, double seconds = 2.0,
                        int channels = 2);
// MP3 of a 1 kHz tone with a 64 x 64 PNG cover.
QString makeAudioWithCover(const QString& dir, double seconds = 3.0);
// 160 x 120 MPEG-4 video at 25 fps, key frame every second, with AAC audio, two chapters ("Intro" 0-1 s, "Main"
// 1-4 s), an embedded SRT stream in English and the title "Test video".
QString makeVideo(const QString& dir, double seconds = 4.0);
// 160 x 120 video whose rotation tag is the given one (the container stores it as a display matrix).
QString makeRotatedVideo(const QString& dir, int rotateTag);

} // namespace mediafixtures
