// glimsvghelper: checks one drawing read from standard input against the bounds, parses and renders it, so that a
// check or a renderer that crashes, runs away, waits or takes all memory on a crafted drawing ends this process, not
// the program that shows it. Every byte of the drawing and of what it names is read, inflated and parsed here. Its
// caller sets the limits (memory, processor time, clock) and kills it when the drawing is no longer wanted.
//
// The input is the request (the folder relative references resolve against, and the size to fit the whole drawing
// into, or to render it at and the region of it to return, whether its properties are wanted, and the drawing's file;
// see svgrenderwire.h), followed by the drawing's bytes when it names no file. A drawing's file is read here, so
// that the program showing it never holds its bytes. Until the input comes, a helper started ahead of it sets up
// the renderer and the fonts, so that the rendering need not.
// The answer goes to standard output; exit code 0 once answered, 2 for a malformed request.

#include "viewers/picture/svg/svgdocument.h"
#include "viewers/picture/svg/svgproperties.h"
#include "viewers/picture/svg/svgrenderwire.h"

#include "platform/boundedchild.h"

#include <QByteArray>
#include <QFile>
#include <QRect>
#include <QString>

#include <cstdlib>

namespace {

// A drawing of what icons hold (a gradient, strokes, a translucent group, a word of text), with a folder for its
// references as every request has: parsing and rendering it loads what renderings need (the file layer of GLib and
// its modules, librsvg's and cairo's set-up and threads, fontconfig's configuration and caches, a font).
void setUpRenderer()
{
    static const QByteArray warmUp =
        "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
        "<defs><linearGradient id='g'><stop offset='0' stop-color='#5a9be6'/><stop offset='1' stop-color='#2a5fa8'/>"
        "</linearGradient></defs><path d='M2 4h12l4 4h12v20H2z' fill='url(#g)' stroke='#1d4680'/>"
        "<g opacity='0.8'><circle cx='22' cy='20' r='6' fill='#f4c542' stroke='#a07c10'/></g>"
        "<text x='4' y='24' font-size='8'>Ag</text></svg>";
    SvgOptionsPtr options = createSvgOptions();
    setSvgResourcesDir(options.get(), QStringLiteral("/"));
    SvgDocument document;
    if (parseSvgData(&document, warmUp, options.get()))
        renderSvgDocument(&document, QSize(256, 256));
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
        if (data.size() + chunk.size() > kMaxSvgBytes + glim_image::svg::kMaxRequestBytes)
            return {};
        data += chunk;
    }
    return data;
}

bool writeAnswer(const glim_image::svg::SvgRenderAnswer& answer)
{
    QFile out;
    if (!out.open(1, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray header = glim_image::svg::encodeSvgAnswerHeader(answer);
    if (out.write(header) != header.size())
        return false;
    const QImage& image = answer.image;
    const qint64 row = qint64(image.width()) * 4;
    // Rows without padding go in one write.
    if (image.bytesPerLine() == row) {
        const qint64 all = row * image.height();
        return out.write(reinterpret_cast<const char*>(image.constBits()), all) == all;
    }
    for (int y = 0; y < image.height(); ++y) {
        if (out.write(reinterpret_cast<const char*>(image.constScanLine(y)), row) != row)
            return false;
    }
    return true;
}

} // namespace

int main(int, char**)
{
    // With the input already there, setting up ahead gains nothing.
    if (!glim::platform::boundedChildInputWaiting())
        setUpRenderer();
    QByteArray data = readInput();
    QString dir;
    SvgRenderRequest request;
    qsizetype dataAt = 0;
    SvgFile file;
    if (!glim_image::svg::decodeSvgRequest(data, &dir, &request, &dataAt, &file))
        return 2;
    SvgFileRead read = SvgFileRead::Read;
    if (file.isNull())
        data.remove(0, dataAt); // in place: a large drawing is not held twice
    else
        read = readSvgFile(file, &data);
    SvgOptionsPtr options = createSvgOptions();
    if (!dir.isEmpty())
        setSvgResourcesDir(options.get(), dir);
    SvgDocument document;
    glim_image::svg::SvgRenderAnswer answer;
    if (read == SvgFileRead::Read) {
        answer.parsed = data.size() <= kMaxSvgBytes && parseSvgData(&document, data, options.get());
        answer.error = document.error;
        answer.refused = document.refused;
    } else if (read == SvgFileRead::Changed) {
        answer.error = svgFileChangedErrorText();
        answer.refused = true;
    } else {
        answer.error = svgErrorText(2);
    }
    if (answer.parsed) {
        answer.size = document.size;
        if (request.properties)
            answer.properties = glim_image::svg::scanSvgProperties(data);
        if (!request.fit.isEmpty()) {
            QSize fitted = svgDocumentSize(&document);
            if (!fitted.isEmpty()) {
                fitted.scale(request.fit, Qt::KeepAspectRatio);
                answer.image = renderSvgDocument(&document, fitted.expandedTo(QSize(1, 1)));
            }
        } else if (!request.size.isEmpty()) {
            const QSize size = request.size;
            answer.image =
                renderSvgRegion(&document, size, request.region.isEmpty() ? QRect(QPoint(0, 0), size) : request.region);
        }
    }
    if (!answer.image.isNull() && answer.image.format() != QImage::Format_ARGB32_Premultiplied)
        answer.image.convertTo(QImage::Format_ARGB32_Premultiplied);
    // Answered unbuffered: nothing is left to flush. The output closes first, so that the caller has the answer
    // whole while this process is torn down; the libraries' own tear-down would only delay that.
    const int code = writeAnswer(answer) ? 0 : 1;
    glim::platform::endBoundedChildOutput();
    std::_Exit(code);
}
