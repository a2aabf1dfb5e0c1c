#include "viewers/picture/svg/picworkersvg.h"

#include "utilities/sharedreadfile.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/svg/svgbounds.h"
#include "viewers/picture/svg/svgrenderclient.h"

#include <QFileInfo>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <cmath>

void PicWorkerSvg::run()
{
    runFrame([this](PicLoadResult& r) { loadSvg(r); }, true);
}

QSize PicWorkerSvg::viewerSizeFor(const QSize& picture, const PicWorkerConfig& config)
{
    const QSize bound = config.maxViewerSize;
    if (!bound.isValid() || bound.isEmpty() || (picture.width() <= bound.width() && picture.height() <= bound.height()))
        return picture;
    const int w = picture.width();
    const int h = picture.height();
    switch (config.viewStyle) {
    case 1: {
        const int a = int(std::ceil(16 * std::max(config.devicePixelRatio, 1.0)));
        if (w < h) {
            const int nw = std::min(w, bound.width() - a);
            return QSize(a + nw, int(std::ceil(double(nw) / w * h)));
        }
        if (w > h) {
            const int nh = std::min(h, bound.height() - a);
            return QSize(int(std::ceil(double(nh) / h * w)), a + nh);
        }
        return picture.scaled(bound, Qt::KeepAspectRatio);
    }
    case 2:
        return picture;
    default:
        return picture.scaled(bound, Qt::KeepAspectRatio);
    }
}

QMap<QString, QString> PicWorkerSvg::scanProperties(const QByteArray& data)
{
    QXmlStreamReader xml(data);
    int elements = 0;
    QString viewBox, title, desc;
    bool image = false, text = false, style = false;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        ++elements;
        const QString name = xml.name().toString().toLower();
        if (name == QLatin1String("svg")) {
            if (xml.attributes().hasAttribute(QLatin1String("viewBox")))
                viewBox = xml.attributes().value(QLatin1String("viewBox")).toString();
        } else if (name == QLatin1String("title")) {
            title = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        } else if (name == QLatin1String("desc")) {
            desc = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        } else if (name == QLatin1String("image")) {
            image = true;
        } else if (name == QLatin1String("text") || name == QLatin1String("tspan")) {
            text = true;
        } else if (name == QLatin1String("style")) {
            style = true;
        }
    }
    QMap<QString, QString> meta;
    auto yesNo = [](bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); };
    if (!viewBox.isEmpty())
        meta.insert(QStringLiteral("viewBox"), viewBox);
    if (!title.isEmpty())
        meta.insert(QStringLiteral("Title"), title);
    if (!desc.isEmpty())
        meta.insert(QStringLiteral("Description"), desc);
    meta.insert(QStringLiteral("Elements"), QString::number(elements));
    meta.insert(QStringLiteral("Embedded Image"), yesNo(image));
    meta.insert(QStringLiteral("Contains Text"), yesNo(text));
    meta.insert(QStringLiteral("Inline Style"), yesNo(style));
    return meta;
}

void PicWorkerSvg::loadSvg(PicLoadResult& result)
{
    ReadOnlyIODevice device;
    if (!device.openFile(m_path) || device.size() > kMaxSvgBytes) {
        GLIM_ERROR(lcImgWorker);
        return;
    }
    const QByteArray data = device.readAll();
    const QString folder = QFileInfo(m_path).absolutePath();
    SvgOptionsPtr options = createSvgOptions();
    setSvgResourcesDir(options.get(), folder);
    // The bounds first, here: a drawing they refuse never reaches a renderer.
    const QString refused = svgBoundsError(data, options.get());
    if (!refused.isEmpty()) {
        GLIM_ERROR(lcImgWorker) << refused;
        result.reason = refused;
        result.refusedForSize = true;
        return;
    }
    // Parsed and rendered once in the helper: what can't be rendered goes to the property page with the reason.
    const SvgRenderOutcome first =
        renderSvgInHelper(data, folder, {QSize(kFirstPictureSide, kFirstPictureSide), {}, {}}, m_cancel.get());
    switch (first.status) {
    case SvgRenderOutcome::Status::Rendered:
        break;
    case SvgRenderOutcome::Status::Failed:
        GLIM_ERROR(lcImgWorker) << first.error;
        result.reason = first.error;
        result.refusedForSize = true;
        return;
    case SvgRenderOutcome::Status::Unparsed:
        // Its parse errors stay with the file's state.
        GLIM_ERROR(lcImgWorker) << first.error;
        return;
    case SvgRenderOutcome::Status::Cancelled:
        return;
    }
    const QSizeF drawing(std::round(first.size.width()), std::round(first.size.height()));
    QSize picture = drawing.toSize();
    if (picture.isEmpty())
        picture = QSize(512, 512);
    result.imageSize = picture;
    result.viewerSize = viewerSizeFor(picture, m_config);
    result.meta = scanProperties(data);
    result.source = QVariantMap{
        {"data", data}, {"path", m_path}, {"size", first.size}, {"picture", first.image}};
    result.ok = true;
}
