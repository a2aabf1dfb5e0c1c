/*
 * Packs and unpacks the two messages exchanged with the render helper: a request, which the
 * drawing's bytes may follow, and an answer header, which the pixels follow. Numbers are copied in
 * the machine's own byte order and texts carry their byte length in front, so writer and reader
 * must stay in step field for field. The readers move one offset through the input and check each
 * length against what is left before using it. layoutOf does this for both isWholeSvgAnswer and
 * decodeSvgAnswer, so that the two agree on the format.
 */
#include "viewers/picture/svg/svgrenderwire.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace glim_image::svg {

namespace {

constexpr char kMagic[4] = {'G', 'S', 'V', '1'};
constexpr char kRequestMagic[4] = {'G', 'S', 'Q', '1'};
// kMaxRequestBytes counts this bound and the next as literals, so they have to change together.
constexpr qsizetype kMaxFolderBytes = 65536;
constexpr qsizetype kMaxPathBytes = 65536;
// The answer's first word.
enum AnswerState : std::uint32_t { Unparsed = 0, Parsed = 1, Refused = 2 };

// Callers name T outright, because its size is the field's width in the message.
template <typename T> void put(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Leaves `at` and *value alone when too few bytes are left. The value is copied out because a
// field after a text may start at an unaligned offset.
template <typename T> bool take(const QByteArray& in, qsizetype& at, T* value)
{
    if (in.size() - at < qsizetype(sizeof(T)))
        return false;
    std::memcpy(value, in.constData() + at, sizeof(T));
    at += sizeof(T);
    return true;
}

// A text cut to its bound, as its length and its UTF-8 bytes.
void putText(QByteArray& out, const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > kMaxAnswerTextBytes) {
        // Cut before a character, not inside one.
        qsizetype cut = kMaxAnswerTextBytes;
        // With a three-byte character on bytes 4095 to 4097, byte 4096 is a continuation byte, so
        // the cut steps back to 4095 and the character is dropped whole.
        while (cut > 0 && (uchar(bytes[cut]) & 0xc0) == 0x80)
            --cut;
        bytes.truncate(cut);
    }
    put<std::uint32_t>(out, std::uint32_t(bytes.size()));
    out.append(bytes);
}

// Where a text starts and its length; false when it is longer than its bound or cut short.
bool skipText(const QByteArray& in, qsizetype& at, qsizetype* start, qsizetype* length)
{
    std::uint32_t bytes = 0;
    if (!take(in, at, &bytes) || bytes > kMaxAnswerTextBytes || in.size() - at < qsizetype(bytes))
        return false;
    *start = at;
    *length = qsizetype(bytes);
    at += bytes;
    return true;
}

} // namespace

QByteArray encodeSvgRequest(const QString& resourcesDir, const SvgRenderRequest& request, const SvgFile& file)
{
    const QByteArray dir = resourcesDir.toUtf8();
    QByteArray out;
    out.append(kRequestMagic, 4);
    put<std::uint32_t>(out, std::uint32_t(dir.size()));
    out.append(dir);
    const QRect r = request.region;
    // decodeSvgRequest reads these eight back by position as v[0] to v[7], so their order is part
    // of the format.
    for (const int v : {request.fit.width(), request.fit.height(), request.size.width(), request.size.height(), r.x(),
                        r.y(), r.width(), r.height()})
        put<std::int32_t>(out, std::int32_t(std::max(0, v))); // an invalid size (-1) is none
    put<std::int32_t>(out, request.properties ? 1 : 0);
    // After 0 the drawing's bytes start at once; after 1 come the file's fields, which end the
    // message.
    put<std::int32_t>(out, file.isNull() ? 0 : 1);
    if (!file.isNull()) {
        const QByteArray path = file.path.toUtf8();
        put<std::uint32_t>(out, std::uint32_t(path.size()));
        out.append(path);
        put<std::uint64_t>(out, file.device);
        put<std::uint64_t>(out, file.inode);
        put<std::int64_t>(out, file.size);
        put<std::int64_t>(out, file.modifiedNs);
    }
    return out;
}

// On false, *resourcesDir may already hold the folder read, while the other outputs are untouched.
// With a folder of 10 bytes and no file, the drawing starts at 4 + 4 + 10 + 10 * 4 = 58.
bool decodeSvgRequest(const QByteArray& input, QString* resourcesDir, SvgRenderRequest* request, qsizetype* dataAt,
                      SvgFile* file)
{
    if (input.size() < 4 || std::memcmp(input.constData(), kRequestMagic, 4) != 0)
        return false;
    qsizetype at = 4;
    std::uint32_t dirBytes = 0;
    if (!take(input, at, &dirBytes) || dirBytes > kMaxFolderBytes || input.size() - at < qsizetype(dirBytes))
        return false;
    *resourcesDir = QString::fromUtf8(input.constData() + at, qsizetype(dirBytes));
    at += dirBytes;
    std::int32_t v[8] = {};
    for (std::int32_t& n : v) {
        if (!take(input, at, &n) || n < 0 || n > kMaxRequestSide)
            return false;
    }
    std::int32_t properties = 0;
    if (!take(input, at, &properties) || (properties != 0 && properties != 1))
        return false;
    std::int32_t fromFile = 0;
    if (!take(input, at, &fromFile) || (fromFile != 0 && fromFile != 1))
        return false;
    SvgFile named;
    if (fromFile == 1) {
        std::uint32_t pathBytes = 0;
        // An empty path is refused because it would make the SvgFile null, which stands for no
        // file at all.
        if (!take(input, at, &pathBytes) || pathBytes == 0 || pathBytes > kMaxPathBytes ||
            input.size() - at < qsizetype(pathBytes))
            return false;
        named.path = QString::fromUtf8(input.constData() + at, qsizetype(pathBytes));
        at += pathBytes;
        // A request that names a file must end with these fields: bytes after them would be a
        // second source for the same drawing.
        if (!take(input, at, &named.device) || !take(input, at, &named.inode) || !take(input, at, &named.size) ||
            !take(input, at, &named.modifiedNs) || named.size < 0 || at != input.size())
            return false;
    }
    if (file)
        *file = named;
    else if (fromFile == 1)
        return false; // a caller that takes no file can't read this one
    request->fit = QSize(v[0], v[1]);
    request->size = QSize(v[2], v[3]);
    request->region = QRect(v[4], v[5], v[6], v[7]);
    request->properties = properties == 1;
    *dataAt = at;
    return true;
}

QByteArray encodeSvgAnswerHeader(const SvgRenderAnswer& answer)
{
    QByteArray out;
    out.append(kMagic, 4);
    // Parsed wins if both flags are set.
    put<std::uint32_t>(out, answer.parsed ? Parsed : answer.refused ? Refused : Unparsed);
    put<double>(out, answer.size.width());
    put<double>(out, answer.size.height());
    putText(out, answer.error);
    // The map's first 16 entries in key order are kept and the rest dropped, because layoutOf
    // refuses an answer with more.
    const int properties = int(std::min<qsizetype>(answer.properties.size(), kMaxAnswerProperties));
    put<std::uint32_t>(out, std::uint32_t(properties));
    int n = 0;
    for (auto p = answer.properties.cbegin(); p != answer.properties.cend() && n < properties; ++p, ++n) {
        putText(out, p.key());
        putText(out, p.value());
    }
    // A null picture has sides of 0. Otherwise exactly width * 4 * height bytes must follow this
    // header, or layoutOf refuses the answer.
    put<std::uint32_t>(out, std::uint32_t(answer.image.width()));
    put<std::uint32_t>(out, std::uint32_t(answer.image.height()));
    return out;
}

namespace {

// The answer's fields before the pixels, and where the pixels start; false for a short or malformed answer.
struct AnswerLayout {
    // Texts and pixels are kept as offsets, so finding out whether an answer is whole copies none
    // of them. The offsets hold only for the bytes they were read from.
    std::uint32_t state = 0, w = 0, h = 0;
    double sw = 0, sh = 0;
    qsizetype errorAt = 0, errorBytes = 0, pixelsAt = 0;
    // Where each property's name and value start, and their lengths.
    struct Text {
        qsizetype at = 0, length = 0;
    };
    std::vector<std::pair<Text, Text>> properties;
};

bool layoutOf(const QByteArray& bytes, const QSize& maxImage, AnswerLayout* l)
{
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), kMagic, 4) != 0)
        return false;
    qsizetype at = 4;
    if (!take(bytes, at, &l->state) || l->state > Refused || !take(bytes, at, &l->sw) || !take(bytes, at, &l->sh) ||
        !skipText(bytes, at, &l->errorAt, &l->errorBytes))
        return false;
    std::uint32_t properties = 0;
    // Checked before the resize, so that a false count can't ask for a huge vector.
    if (!take(bytes, at, &properties) || properties > std::uint32_t(kMaxAnswerProperties))
        return false;
    l->properties.resize(properties);
    for (auto& [key, value] : l->properties) {
        if (!skipText(bytes, at, &key.at, &key.length) || !skipText(bytes, at, &value.at, &value.length))
            return false;
    }
    if (!take(bytes, at, &l->w) || !take(bytes, at, &l->h))
        return false;
    // Raising the bound to 0 matters when no pixels were asked for: QSize() holds -1, which as an
    // unsigned number would let a picture of almost any size through.
    if (l->w > std::uint32_t(std::max(0, maxImage.width())) || l->h > std::uint32_t(std::max(0, maxImage.height())))
        return false;
    l->pixelsAt = at;
    // Equality refuses both a picture still arriving and bytes left over: 3 by 2 pixels need
    // exactly 24 bytes.
    return bytes.size() - at == qsizetype(l->w) * 4 * qsizetype(l->h);
}

} // namespace

bool isWholeSvgAnswer(const QByteArray& bytes, const QSize& maxImage)
{
    AnswerLayout layout;
    return layoutOf(bytes, maxImage, &layout);
}

bool decodeSvgAnswer(const QByteArray& bytes, const QSize& maxImage, SvgRenderAnswer* answer)
{
    *answer = SvgRenderAnswer();
    AnswerLayout l;
    if (!layoutOf(bytes, maxImage, &l))
        return false;
    answer->error = QString::fromUtf8(bytes.constData() + l.errorAt, l.errorBytes);
    answer->parsed = l.state == Parsed;
    answer->refused = l.state == Refused;
    for (const auto& [key, value] : l.properties)
        answer->properties.insert(QString::fromUtf8(bytes.constData() + key.at, key.length),
                                  QString::fromUtf8(bytes.constData() + value.at, value.length));
    answer->size = QSizeF(l.sw, l.sh);
    if (l.w > 0 && l.h > 0) {
        // Null when the pixels can't be allocated. That fails the decoding although the layout was
        // right, and the texts are filled in by then.
        QImage image(int(l.w), int(l.h), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return false;
        const qsizetype row = qsizetype(l.w) * 4;
        // Rows are packed in the answer, while the image decides where its own lines start, so
        // each row is copied to its scanLine.
        for (int y = 0; y < int(l.h); ++y)
            std::memcpy(image.scanLine(y), bytes.constData() + l.pixelsAt + y * row, size_t(row));
        answer->image = std::move(image);
    }
    return true;
}

} // namespace glim_image::svg
