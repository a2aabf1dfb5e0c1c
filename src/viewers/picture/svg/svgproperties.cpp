/*
 * Reads a drawing's XML once from start to end and keeps a few facts in local variables, which
 * become the property map after the loop. The reader pulls its bytes from a buffer device, and
 * each start tag is counted and matched by its local name in lower case. Malformed XML ends the
 * loop without telling the caller, so the map then holds what was found up to that point.
 */
#include "viewers/picture/svg/svgproperties.h"

#include <QBuffer>
#include <QXmlStreamReader>

namespace glim_image::svg {

QMap<QString, QString> scanSvgProperties(const QByteArray& data)
{
    // A piece at a time: given the bytes, the reader would hold all of them as UTF-16 too.
    QBuffer device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&device);
    int elements = 0;
    QString viewBox, title, desc;
    bool image = false, text = false, style = false;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Start tags are counted as written, with no reference expanded: an svg holding a title
        // and a rect gives 3.
        ++elements;
        const QString name = xml.name().toString().toLower();
        if (name == QLatin1String("svg")) {
            if (xml.attributes().hasAttribute(QLatin1String("viewBox")))
                viewBox = xml.attributes().value(QLatin1String("viewBox")).toString();
        } else if (name == QLatin1String("title")) {
            // Reads on to the closing tag. Each title found replaces the one before, whichever
            // element it belongs to.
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
    // Empty texts leave their entry out, while the count and the yes-or-no entries are there even
    // for unreadable input. At most seven entries result, within kMaxAnswerProperties.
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

} // namespace glim_image::svg
