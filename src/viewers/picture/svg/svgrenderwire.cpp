#include "viewers/picture/svg/svgrenderwire.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace glim_svg {

namespace {

constexpr char kMagic[4] = {'G', 'S', 'V', '1'};
constexpr char kRequestMagic[4] = {'G', 'S', 'Q', '1'};
constexpr qsizetype kMaxErrorBytes = 4096;
constexpr qsizetype kMaxFolderBytes = 65536;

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

bool decodeSvgAnswer(const QByteArray& bytes, const QSize& maxImage, SvgRenderAnswer* answer)
{
    *answer = SvgRenderAnswer();
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), kMagic, 4) != 0)
        return false;
    qsizetype at = 4;
    std::uint32_t parsed = 0, errorBytes = 0, w = 0, h = 0;
    double sw = 0, sh = 0;
    if (!take(bytes, at, &parsed) || !take(bytes, at, &sw) || !take(bytes, at, &sh) || !take(bytes, at, &errorBytes))
        return false;
    if (errorBytes > kMaxErrorBytes || bytes.size() - at < qsizetype(errorBytes))
        return false;
    answer->error = QString::fromUtf8(bytes.constData() + at, qsizetype(errorBytes));
    at += errorBytes;
    if (!take(bytes, at, &w) || !take(bytes, at, &h))
        return false;
    if (w > std::uint32_t(std::max(0, maxImage.width())) || h > std::uint32_t(std::max(0, maxImage.height())))
        return false;
    const qsizetype row = qsizetype(w) * 4;
    if (bytes.size() - at != row * qsizetype(h))
        return false;
    answer->parsed = parsed == 1;
    answer->size = QSizeF(sw, sh);
    if (w > 0 && h > 0) {
        QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return false;
        for (int y = 0; y < int(h); ++y)
            std::memcpy(image.scanLine(y), bytes.constData() + at + y * row, size_t(row));
        answer->image = std::move(image);
    }
    return true;
}

} // namespace glim_svg
