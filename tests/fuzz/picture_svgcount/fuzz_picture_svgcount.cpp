// The check of a drawing before the renderer reads it: the entities it declares, its text inflated when compressed,
// and the count of what it draws: nested references, inherited and style-sheet references, markers, other files
// (the input itself again, under any name but one starting with "x"; a name starting with "p" is a pipe) and embedded
// drawings. Whatever the text, the check ends within its bounds, a drawing within them was counted whole, and only a
// pipe named by the drawing is reported as one. The input is also read as the render helper's request and as its
// answer: whatever the bytes, no reader goes past them, and an answer taken is whole and within its sizes.

#include "viewers/picture/svg/svgbounds.h"
#include "viewers/picture/svg/svgdrawncount.h"
#include "viewers/picture/svg/svgrenderwire.h"
#include "viewers/picture/svg/svgstylerefs.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    // A small bound, so that a seed's nesting passes it after a few changes.
    constexpr qint64 kBound = 5000;
    const glim_image::svg::SvgResourceLoader itself = [&text](const QString&, const QString& href, bool) {
        glim_image::svg::SvgResource r;
        if (href.startsWith(QLatin1Char('x')))
            return r;
        r.key = href;
        if (href.startsWith(QLatin1Char('p'))) {
            r.state = glim_image::svg::SvgResource::State::NotRegular;
            return r;
        }
        r.state = glim_image::svg::SvgResource::State::Loaded;
        r.text = text;
        return r;
    };
    using Status = glim_image::svg::SvgDrawnCount::Status;
    for (const glim_image::svg::SvgResourceLoader& loader : {itself, glim_image::svg::SvgResourceLoader()}) {
        const glim_image::svg::SvgDrawnCount c = glim_image::svg::countDrawnElements(text, kBound, loader);
        if (c.elements > kBound + 1 || (c.status == Status::Within && c.elements > kBound))
            __builtin_trap();
        if ((c.status == Status::NotRegular) != (!c.file.isEmpty() && c.file.startsWith(QLatin1Char('p'))) ||
            (c.status == Status::NotRegular && !loader))
            __builtin_trap();
    }
    // The whole check: entities, the text inflated when it is compressed (a seed is), the count; no other file read.
    svgBoundsError(text, nullptr);
    // The text as a style sheet, a selector list and a data address.
    const QString sheet = QString::fromUtf8(text);
    glim_image::svg::forEachRule(
        sheet,
        [](QStringView selectors, QStringView declarations) {
            glim_image::svg::forEachSubject(selectors, [](const glim_image::svg::StyleSubject&) {});
            glim_image::svg::forEachDeclaration(declarations, [](QStringView, QStringView value) {
                glim_image::svg::forEachUrl(value, [](QStringView) {});
            });
        },
        [](const QString&) {});
    glim_image::svg::decodeDataUrl(sheet);
    // The helper's request and answer.
    QString dir;
    SvgRenderRequest request;
    qsizetype at = 0;
    SvgFile file;
    if (glim_image::svg::decodeSvgRequest(text, &dir, &request, &at, &file) &&
        (at > text.size() || (!file.isNull() && (at != text.size() || file.size < 0))))
        __builtin_trap();
    const QSize most(64, 64);
    glim_image::svg::SvgRenderAnswer answer;
    const bool taken = glim_image::svg::decodeSvgAnswer(text, most, &answer);
    if (taken != glim_image::svg::isWholeSvgAnswer(text, most) ||
        (taken && (answer.image.width() > most.width() || answer.image.height() > most.height() ||
                   answer.properties.size() > glim_image::svg::kMaxAnswerProperties)))
        __builtin_trap();
    return 0;
}
