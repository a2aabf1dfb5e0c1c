#include "viewers/picture/svg/svgrenderwire.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace glim_svg {

namespace {

constexpr char kMagic[4] = {'G', 'S', 'V', '1'};
constexpr char kRequestMagic[4] = {'G', 'S', 'Q', '1'};
constexpr qsizetype kMaxErrorBytes = 4096;
constexpr qsizetype kMaxFolderBytes = kMaxRequestBytes - 8 - 8 * 4;

template <typename T> void put(QByteArray& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T> bool take(const QByteArray& in, qsizetype& at, T* value)
{
    if (in.size() - at < qsizetype(sizeof(T)))
        return false;
    std::memcpy(value, in.constData() + at, sizeof(T));
    at += sizeof(T);
    return true;
}

} // namespace

QByteArray encodeSvgRequest(const QString& resourcesDir, const SvgRenderRequest& request)
{
    const QByteArray dir = resourcesDir.toUtf8();
    QByteArray out;
    out.append(kRequestMagic, 4);
    put<std::uint32_t>(out, std::uint32_t(dir.size()));
    out.append(dir);
    const QRect r = request.region;
    for (const int v : {request.fit.width(), request.fit.height(), request.size.width(), request.size.height(), r.x(),
                        r.y(), r.width(), r.height()})
        put<std::int32_t>(out, std::int32_t(std::max(0, v))); // an invalid size (-1) is none
    return out;
}

bool decodeSvgRequest(const QByteArray& input, QString* resourcesDir, SvgRenderRequest* request, qsizetype* dataAt)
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
    request->fit = QSize(v[0], v[1]);
    request->size = QSize(v[2], v[3]);
    request->region = QRect(v[4], v[5], v[6], v[7]);
    *dataAt = at;
    return true;
}

QByteArray encodeSvgAnswerHeader(const SvgRenderAnswer& answer)
{
    const QByteArray error = answer.error.toUtf8().left(kMaxErrorBytes);
    QByteArray out;
    out.append(kMagic, 4);
    put<std::uint32_t>(out, answer.parsed ? 1 : 0);
    put<double>(out, answer.size.width());
    put<double>(out, answer.size.height());
    put<std::uint32_t>(out, std::uint32_t(error.size()));
    out.append(error);
    put<std::uint32_t>(out, std::uint32_t(answer.image.width()));
    put<std::uint32_t>(out, std::uint32_t(answer.image.height()));
    return out;
}

namespace {

// The answer's fields before the pixels, and where the pixels start; false for a short or malformed answer.
struct AnswerLayout {
    std::uint32_t parsed = 0, w = 0, h = 0;
    double sw = 0, sh = 0;
    qsizetype errorAt = 0, errorBytes = 0, pixelsAt = 0;
};

bool layoutOf(const QByteArray& bytes, const QSize& maxImage, AnswerLayout* l)
{
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), kMagic, 4) != 0)
        return false;
    qsizetype at = 4;
    std::uint32_t errorBytes = 0;
    if (!take(bytes, at, &l->parsed) || !take(bytes, at, &l->sw) || !take(bytes, at, &l->sh) ||
        !take(bytes, at, &errorBytes))
        return false;
    if (errorBytes > kMaxErrorBytes || bytes.size() - at < qsizetype(errorBytes))
        return false;
    l->errorAt = at;
    l->errorBytes = qsizetype(errorBytes);
    at += errorBytes;
    if (!take(bytes, at, &l->w) || !take(bytes, at, &l->h))
        return false;
    if (l->w > std::uint32_t(std::max(0, maxImage.width())) || l->h > std::uint32_t(std::max(0, maxImage.height())))
        return false;
    l->pixelsAt = at;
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
    answer->parsed = l.parsed == 1;
    answer->size = QSizeF(l.sw, l.sh);
    if (l.w > 0 && l.h > 0) {
        QImage image(int(l.w), int(l.h), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return false;
        const qsizetype row = qsizetype(l.w) * 4;
        for (int y = 0; y < int(l.h); ++y)
            std::memcpy(image.scanLine(y), bytes.constData() + l.pixelsAt + y * row, size_t(row));
        answer->image = std::move(image);
    }
    return true;
}

} // namespace glim_svg
