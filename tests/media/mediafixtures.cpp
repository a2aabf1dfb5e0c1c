/*
 * Test media is generated on demand: WAV bytes are assembled in memory, and the other media comes
 * from an ffmpeg child process fed by its built-in signal sources. The make functions build an
 * argument list, pass it to runFfmpeg and return the path of the finished file, or an empty string
 * when a step failed. Helper inputs such as the cover picture, chapter text and subtitles are
 * written into the same directory first and stay there.
 */
#include "media/mediafixtures.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace mediafixtures {

// The announced size goes only into the header and `present` only sets the body length, so the two
// can disagree, as in a cut-off file.
QByteArray pcmWav(quint32 announced, int present)
{
    // 2 channels of 16 bits give a block of 4 bytes, and so 44100 * 4 = 176400 bytes per second.
    const quint16 channels = 2, bits = 16, blockAlign = channels * bits / 8;
    const quint32 rate = 44100;
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // RIFF numbers are little-endian, while QDataStream writes big-endian by default.
    s.setByteOrder(QDataStream::LittleEndian);
    // writeRawData adds no length prefix; streaming a char pointer with << would put one in front
    // of the tag.
    s.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data chunk's header make 36. Announcing 1000 bytes gives 1036.
    s << quint32(36 + announced);
    s.writeRawData("WAVEfmt ", 8);
    // The integer types set the field widths, so the casts matter: 16 is the length of the fmt
    // body and 1 means PCM.
    s << quint32(16) << quint16(1) << channels << rate << quint32(rate * blockAlign) << blockAlign << bits;
    s.writeRawData("data", 4);
    s << announced;
    return out + QByteArray(present, '\0');
}

bool runFfmpeg(const QStringList& args, QString* error)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (exe.isEmpty()) {
        if (error)
            *error = QStringLiteral("ffmpeg not found (scripts/install-deps installs it)");
        return false;
    }
    QProcess p;
    p.setProgram(exe);
    // Without -y ffmpeg would not replace an existing file, and -nostdin keeps it from waiting for
    // input. These options come before the caller's, whose last argument is the output path.
    p.setArguments(QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                               QStringLiteral("error"), QStringLiteral("-y")} +
                   args);
    p.start();
    // waitForFinished also returns false when the program could not start or is still running
    // after 60 seconds. The exit code means something only after a normal exit, so that is checked
    // first.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError());
        // Ends a process that ran into the timeout; its error text so far has been read above.
        p.kill();
        return false;
    }
    return true;
}

namespace {
bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    // write returns -1 on an error, so comparing with the size catches both failed and short
    // writes.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}
} // namespace

QString makeSrt(const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    // Two cues cover 0-2 s and 2-4 s; the blank line after each one ends it.
    return writeText(path, "1\n00:00:00,000 --> 00:00:02,000\nHello\n\n2\n00:00:02,000 --> 00:00:04,000\nWorld\n\n")
               ? path
               : QString();
}

QString makeTone(const QString& dir, int frequency, double seconds, int rate, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    const QString src =
        QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3").arg(frequency).arg(rate).arg(seconds);
    return runFfmpeg({"-f", "lavfi", "-i", src, "-c:a", "pcm_s16le", path}) ? path : QString();
}

QString makeEncodedTone(const QString& dir, const QString& name, const QStringList& codecArgs, double seconds,
                        int channels)
{
    const QString path = QDir(dir).filePath(name);
    const QString src = QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds);
    // The codec options stand between the input and the output path, so they apply to the output.
    // The sine source is mono; -ac produces the requested channel count.
    return runFfmpeg(QStringList{"-f", "lavfi", "-i", src, "-ac", QString::number(channels)} + codecArgs +
                     QStringList{path})
               ? path
               : QString();
}

QString makeAudioWithCover(const QString& dir, double seconds)
{
    const QString cover = QDir(dir).filePath(QStringLiteral("cover.png"));
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 40));
    // Rows and columns 16 to 47 form a 32 x 32 yellow square in the middle of the red picture.
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x)
            img.setPixel(x, y, qRgb(240, 220, 30));
    if (!img.save(cover, "PNG"))
        return QString();
    const QString path = QDir(dir).filePath(QStringLiteral("cover.mp3"));
    const QString src = QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=%1").arg(seconds);
    // Input 0 is the tone and input 1 the picture. The attached_pic disposition marks the picture
    // as cover art instead of an ordinary video track.
    return runFfmpeg({"-f",
                      "lavfi",
                      "-i",
                      src,
                      "-i",
                      cover,
                      "-map",
                      "0:a",
                      "-map",
                      "1:v",
                      "-c:a",
                      "libmp3lame",
                      "-b:a",
                      "64k",
                      "-c:v",
                      "png",
                      "-disposition:v:0",
                      "attached_pic",
                      "-id3v2_version",
                      "3",
                      "-metadata",
                      "title=Tone",
                      path})
               ? path
               : QString();
}

QString makeVideo(const QString& dir, double seconds)
{
    const QString meta = QDir(dir).filePath(QStringLiteral("meta.txt"));
    // Chapter times are in milliseconds because of the 1/1000 time base. For 4.0 seconds the
    // second chapter ends at 4000; it starts at 1000, so the video has to be longer than one
    // second.
    const QByteArray chapters = ";FFMETADATA1\ntitle=Test video\n"
                                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Intro\n"
                                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=" +
                                QByteArray::number(qRound(seconds * 1000)) + "\ntitle=Main\n";
    const QString srt = makeSrt(dir, QStringLiteral("embedded.srt"));
    if (!writeText(meta, chapters) || srt.isEmpty())
        return QString();
    const QString path = QDir(dir).filePath(QStringLiteral("video.mkv"));
    const QString video = QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(seconds);
    const QString audio = QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
    // The maps refer to inputs by position: 0 picture, 1 tone, 2 chapter text, 3 subtitles.
    // Reordering the inputs means changing the map numbers too.
    return runFfmpeg({"-f",
                      "lavfi",
                      "-i",
                      video,
                      "-f",
                      "lavfi",
                      "-i",
                      audio,
                      "-i",
                      meta,
                      "-i",
                      srt,
                      "-map",
                      "0:v",
                      "-map",
                      "1:a",
                      "-map",
                      "3:s",
                      "-map_metadata",
                      "2",
                      "-map_chapters",
                      "2",
                      "-c:v",
                      "mpeg4",
                      "-g",
                      "25",
                      "-q:v",
                      "5",
                      "-c:a",
                      "aac",
                      "-c:s",
                      "srt",
                      "-metadata:s:s:0",
                      "language=eng",
                      path})
               ? path
               : QString();
}

QString makeRotatedVideo(const QString& dir, int rotateTag)
{
    const QString plain = QDir(dir).filePath(QStringLiteral("plain.mp4"));
    const QString path = QDir(dir).filePath(QStringLiteral("rotated%1.mp4").arg(rotateTag));
    if (!runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4", plain}))
        return QString();
    // The streams are copied, not encoded again: the pictures stay 160 x 120 and only the rotation
    // information differs from plain.mp4.
    return runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(rotateTag), path})
               ? path
               : QString();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    // Truncate removes the rest of a longer old file. Empty input leaves an empty file and counts
    // as success.
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

} // namespace mediafixtures
