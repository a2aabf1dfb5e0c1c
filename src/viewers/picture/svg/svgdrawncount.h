#pragma once
// How many elements the SVG renderer will draw for a drawing: every reference expanded as the renderer expands it
// (<use>, patterns, markers, clips, masks, filters, the templates of patterns and gradients, other files and embedded
// drawings), so that a few kilobytes of nested references can't stand for millions of shapes. Counted on the
// drawing's text alone, before the renderer sees it, and stopped at the bound.

#include <QByteArray>
#include <QString>

#include <functional>

namespace glim_image::svg {

// A file a drawing refers to, as the caller's rules allow it to be read.
struct SvgResource {
    // Missing: not there, not allowed or no drawing; Refused: outside a bound; NotRegular: there, but a pipe, a device
    // or a socket, which the renderer would wait on or read without end
    enum class State { Missing, Loaded, Refused, NotRegular };
    State state = State::Missing;
    QString key;                  // names the file; the same key is the same file
    QByteArray text;              // its bytes; a compressed drawing is inflated by the count
};
// Resolves `href` against the file `base` names (empty for the drawing itself) and reads it; with `drawing`, only a
// drawing's text is wanted (anything else, a raster picture, is Missing).
using SvgResourceLoader = std::function<SvgResource(const QString& base, const QString& href, bool drawing)>;

struct SvgDrawnCount {
    enum class Status {
        Within,     // `elements` is what will be drawn
        TooMany,    // past the bound: elements, nesting or other files
        TooComplex, // counting them took more work than a drawing of the bound's elements may take
        Unreadable, // the text is no XML this reader can read
        NotRegular, // it refers to a file that is not a regular file: `file` names it
        Inflated,   // the compressed drawings it holds inflate past kMaxSvgInflatedBytes in all
    };
    Status status = Status::Within;
    qint64 elements = 0; // stops at the bound + 1
    QString file;
};

// References followed one inside another, with the elements nested in each.
inline constexpr int kMaxSvgNesting = 1024;
// Other files and embedded drawings read for one drawing, and their bytes in all.
inline constexpr int kMaxSvgResources = 256;
inline constexpr qint64 kMaxSvgResourceBytes = 256ll * 1024 * 1024;
// Text that a drawing's compressed parts may inflate to, the drawing itself and every compressed drawing it names (an
// embedded one, another file) in all: a few hundred kilobytes can stand for gigabytes, which the check and the
// renderer would each hold and parse whole, past the helper's memory.
inline constexpr qint64 kMaxSvgInflatedBytes = 64ll * 1024 * 1024;

// `text` is the drawing's text (inflated), `inflated` the bytes inflated for it. Without a loader the drawing reads no
// other file.
SvgDrawnCount countDrawnElements(const QByteArray& text, qint64 bound, const SvgResourceLoader& loader = {},
                                 qint64 inflated = 0);

bool isGzip(const QByteArray& data);
// Whether the first bytes of a file may be a drawing's text: markup, or compressed.
bool looksLikeDrawing(const QByteArray& head);
// The start of a compressed drawing's text, up to `limit` bytes (or all of it); false when it inflates past the limit
// with `all` asked, or is no gzip stream. `complete` tells whether the text is whole.
bool inflateDrawing(const QByteArray& data, qint64 limit, bool all, QByteArray& out, bool& complete);

} // namespace glim_image::svg
