// Running a thumbnailer and reading what it wrote: kept apart from the entry list so that a program that only asks
// whether a type has a thumbnailer (the registry hive) doesn't link the picture readers.
#include "platform/thumbnailers_p.h"
#include "platform/thumbnails.h"

#include "platform/boundedchild.h"
#include "platform/desktopentry.h"
#include "platform/shell.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>

namespace glim::platform {

namespace {

// The command line of an entry with its field codes filled in: %s size, %u URI, %i and %o paths, %% a percent; any
// other code stands for nothing. Empty when the line can't be split (an open quote).
QStringList expand(const QString& exec, const QString& input, const QString& output, int size)
{
    QStringList argv;
    const bool split = splitDesktopExec(exec, &argv, [&](QChar code) {
        if (code == QLatin1Char('s'))
            return QString::number(size);
        if (code == QLatin1Char('u'))
            return QString::fromLatin1(QUrl::fromLocalFile(input).toEncoded());
        if (code == QLatin1Char('i'))
            return input;
        if (code == QLatin1Char('o'))
            return output;
        return QString();
    });
    return split ? argv : QStringList();
}

QImage readBounded(const QString& file, int size, qint64 maxBytes)
{
    const QFileInfo fi(file);
    if (!fi.isFile() || fi.size() <= 0 || fi.size() > maxBytes)
        return {};
    const QByteArray format = QImageReader::imageFormat(file).toLower();
    if (format.isEmpty() || format == "svg" || format == "svgz")
        return {};
    QImageReader reader(file, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAllocationLimit(int(qMax<qint64>(64, maxBytes * 4 / (1024 * 1024))));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() > size || image.height() > size)
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The canvas of an extended WebP (RIFF "WEBP" with a "VP8X" chunk first), which an animated one has; invalid else.
QSize webpCanvasSize(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray h = f.read(30);
    if (h.size() < 30 || !h.startsWith("RIFF") || h.mid(8, 4) != "WEBP" || h.mid(12, 4) != "VP8X")
        return {};
    const auto u24 = [&h](int at) {
        return int(uchar(h[at])) | (int(uchar(h[at + 1])) << 8) | (int(uchar(h[at + 2])) << 16);
    };
    return QSize(u24(24) + 1, u24(27) + 1);
}

} // namespace

QImage fetchThumbnail(const QString& path, int size, const std::atomic_bool* cancel, const ThumbnailLimits& limits)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    size = qMax(1, size);
    if (cancelled() || !QFileInfo(path).isFile())
        return {};
    Thumbnailer entry;
    if (!findThumbnailer(mimeTypeOfFile(path).name(), &entry))
        return {};
    // Thumbnailers scale small pictures up to the size asked for; ask no more than the picture has when its header
    // tells. Only a raster header is read: Qt's SVG plug-in would parse the whole drawing and load what it names.
    const QByteArray format = QImageReader::imageFormat(path).toLower();
    if (format != "svg" && format != "svgz") {
        QImageReader header(path, format);
        header.setAutoDetectImageFormat(false);
        QSize source = header.size();
        const QSize canvas = webpCanvasSize(path);
        if (canvas.isValid())
            source = canvas;
        if (source.isValid() && qint64(source.width()) * source.height() > limits.maxSourcePixels)
            return {};
        if (source.isValid() && !source.isEmpty())
            size = qMin(size, qMax(source.width(), source.height()));
    }
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return {};
    const QString output = scratch.filePath(QStringLiteral("thumbnail.png"));
    QStringList argv = expand(entry.exec, QFileInfo(path).absoluteFilePath(), output, size);
    if (argv.isEmpty())
        return {};
    // Its own process group (a program that starts helpers of its own goes with them), a bounded address space (a
    // picture it decodes cannot take the machine's memory), processor time and the deadline.
    BoundedChildLimits bounds;
    bounds.maxAddressSpace = limits.maxAddressSpace;
    bounds.cpuSeconds = std::max(1, (limits.timeoutMs + 999) / 1000) + 1;
    bounds.keepOutput = false;
    bounds.wallMs = std::max(1, limits.timeoutMs);
    // The entry names the program as a command line would: looked up on PATH.
    const QString program = QStandardPaths::findExecutable(argv.takeFirst());
    if (program.isEmpty())
        return {};
    const BoundedChildResult run = runBoundedChild(program, argv, {}, bounds, cancel);
    if (cancelled() || run.end != BoundedChildResult::End::Exited || run.exitCode != 0)
        return {};
    return readBounded(output, size, limits.maxOutputBytes);
}

} // namespace glim::platform
