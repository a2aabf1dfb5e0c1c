#include "viewers/picture/svg/picworkersvg.h"

#include "utilities/sharedreadfile.h"
#include "viewers/picture/picturelog.h"
#include "viewers/picture/svg/svgdocument.h"

#include <QFileInfo>
#include <QVariantMap>
#include <QXmlStreamReader>

#include <cmath>

namespace {
}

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
    SvgOptionsPtr options = createSvgOptions();
    setSvgResourcesDir(options.get(), QFileInfo(m_path).absolutePath());
    SvgDocumentPtr doc = createSvgDocument();
    if (!parseSvgData(doc.get(), data, options.get())) {
        GLIM_ERROR(lcImgWorker) << doc->error;
        // The parser's own words for a drawing it was not given; its parse errors stay with the file's state.
        if (doc->error == svgEntitiesErrorText() || doc->error == svgElementsErrorText()) {
            result.reason = doc->error;
            result.refusedForSize = true;
        }
        return;
    }
    QSize picture = svgDocumentSize(doc.get());
    if (picture.isEmpty())
        picture = QSize(512, 512);
    result.imageSize = picture;
    result.viewerSize = viewerSizeFor(picture, m_config);
    result.meta = scanProperties(data);
    // The parsed drawing goes along: the view takes it instead of parsing the data again on its thread.
    const SvgDocumentShared parsed(doc.release());
    result.source = QVariantMap{{"data", data}, {"path", m_path}, {"document", QVariant::fromValue(parsed)}};
    result.ok = true;
}
