// The count of what a drawing draws: nested references, inherited and style-sheet references, markers, other files
// (the input itself again, under any name but one starting with "x") and embedded drawings. Whatever the text, the
// count ends within its bound, and a drawing within it was counted whole.

#include "viewers/picture/svg/svgdrawncount.h"
#include "viewers/picture/svg/svgstylerefs.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    // A small bound, so that a seed's nesting passes it after a few changes.
    constexpr qint64 kBound = 5000;
    const glim_svg::SvgResourceLoader itself = [&text](const QString&, const QString& href, bool) {
        glim_svg::SvgResource r;
        if (href.startsWith(QLatin1Char('x')))
            return r;
        r.state = glim_svg::SvgResource::State::Loaded;
        r.key = href;
        r.text = text;
        return r;
    };
    for (const glim_svg::SvgResourceLoader& loader : {itself, glim_svg::SvgResourceLoader()}) {
        const glim_svg::SvgDrawnCount c = glim_svg::countDrawnElements(text, kBound, loader);
        if (c.elements > kBound + 1 || (c.status == glim_svg::SvgDrawnCount::Status::Within && c.elements > kBound))
            __builtin_trap();
    }
    // The text as a style sheet, a selector list and a data address.
    const QString sheet = QString::fromUtf8(text);
    glim_svg::forEachRule(
        sheet,
        [](QStringView selectors, QStringView declarations) {
            glim_svg::forEachSubject(selectors, [](const glim_svg::StyleSubject&) {});
            glim_svg::forEachDeclaration(
                declarations, [](QStringView, QStringView value) { glim_svg::forEachUrl(value, [](QStringView) {}); });
        },
        [](const QString&) {});
    glim_svg::decodeDataUrl(sheet);
    return 0;
}
