// glimsvghelper: parses one drawing read from standard input and renders it, so that a renderer that crashes, runs
// away or takes all memory on a crafted drawing ends this process, not the program that shows it. Its caller sets
// the limits (memory, processor time) and kills it when the drawing is no longer wanted.
//
//   glimsvghelper [--dir=<folder>] [--fit=<w>,<h> | --size=<w>,<h> [--region=<x>,<y>,<w>,<h>]]
//
// --dir: the folder relative references resolve against; --fit: the whole drawing fitted into w x h (aspect kept);
// --size: the drawing rendered at w x h, of which only --region is returned. Without either only the size is told.
// The answer goes to standard output (see svgrenderwire.h); exit code 0 once answered, 2 for a bad command line.

#include "viewers/picture/svg/svgdocument.h"
#include "viewers/picture/svg/svgrenderwire.h"

#include <QByteArray>
#include <QFile>
#include <QRect>
#include <QString>


namespace {

constexpr int kMaxSide = 16384;

bool numbers(const QString& text, int count, int* out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts[i].toInt(&ok);
        if (!ok || out[i] < 0 || out[i] > kMaxSide)
            return false;
    }
    return true;
}

QByteArray readInput()
{
    QFile in;
    if (!in.open(0, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QByteArray data;
    for (;;) {
        const QByteArray chunk = in.read(65536);
        if (chunk.isEmpty())
            break;
        if (data.size() + chunk.size() > kMaxSvgBytes)
            return {};
        data += chunk;
    }
    return data;
}

bool writeAnswer(const glim_svg::SvgRenderAnswer& answer)
{
    QFile out;
    if (!out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray header = glim_svg::encodeSvgAnswerHeader(answer);
    if (out.write(header) != header.size())
        return false;
    const QImage& image = answer.image;
    const qint64 row = qint64(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        if (out.write(reinterpret_cast<const char*>(image.constScanLine(y)), row) != row)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QString dir;
    QSize fit, size;
    QRect region;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        int v[4] = {};
        if (arg.startsWith(QLatin1String("--dir=")))
            dir = arg.mid(6);
        else if (arg.startsWith(QLatin1String("--fit=")) && numbers(arg.mid(6), 2, v))
            fit = QSize(v[0], v[1]);
        else if (arg.startsWith(QLatin1String("--size=")) && numbers(arg.mid(7), 2, v))
            size = QSize(v[0], v[1]);
        else if (arg.startsWith(QLatin1String("--region=")) && numbers(arg.mid(9), 4, v))
            region = QRect(v[0], v[1], v[2], v[3]);
        else
            return 2;
    }
    SvgOptionsPtr options = createSvgOptions();
    if (!dir.isEmpty())
        setSvgResourcesDir(options.get(), dir);
    SvgDocument document;
    glim_svg::SvgRenderAnswer answer;
    answer.parsed = parseSvgData(&document, readInput(), options.get());
    answer.error = document.error;
    if (answer.parsed) {
        answer.size = document.size;
        if (!fit.isEmpty()) {
            QSize fitted = svgDocumentSize(&document);
            if (!fitted.isEmpty()) {
                fitted.scale(fit, Qt::KeepAspectRatio);
                answer.image = renderSvgDocument(&document, fitted.expandedTo(QSize(1, 1)));
            }
        } else if (!size.isEmpty()) {
            answer.image = renderSvgRegion(&document, size, region.isEmpty() ? QRect(QPoint(0, 0), size) : region);
        }
    }
    if (!answer.image.isNull() && answer.image.format() != QImage::Format_ARGB32_Premultiplied)
        answer.image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return writeAnswer(answer) ? 0 : 1;
}
