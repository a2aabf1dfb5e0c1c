/*
 * Turns the bytes a plug-in wrote into rows, subgroups and pictures of a PropertyScriptResult.
 * readPropertyDocument loads the file and parsePropertyDocument checks it, then picks the
 * structured or the flat parser by the schema number. Both parsers add rows through appendRow,
 * which keeps one row limit across the whole result. In the structured form readPropertyValue
 * decides what a value is, and pictures go through the path check, the picture count and the pixel
 * budget before they are decoded. A failure of the whole document lands in result.error and
 * empties the rest.
 */
#include "plugins/propertyresultformat.h"

#include "platform/core/locations.h"
#include "plugins/pluginslog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

using Rows = QList<std::pair<QString, QString>>;

namespace {

// Text for log lines, cut to 200 characters so that a huge value can't flood the log. Objects and
// arrays are written as compact JSON because propertyValueText gives nothing for an object and
// drops nested elements of an array.
QString jsonText(const QJsonValue& v)
{
    if (v.isObject())
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)).left(200);
    if (v.isArray())
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)).left(200);
    return propertyValueText(v).left(200);
}

// Null, undefined and objects are left out. An array counts because propertyValueText joins it
// into the text of a single row.
bool isScalarOrArray(const QJsonValue& v)
{
    return v.isString() || v.isDouble() || v.isBool() || v.isArray();
}

bool roomForRow(const PropertyScriptResult& result, const Rows& rows)
{
    qsizetype total = result.rows.size() + (&rows == &result.rows ? 0 : rows.size());
    for (const auto& sub : result.subgroups)
        total += sub.second.size();
    return total < glim_plugin::property_format::kMaxRows;
}

// A row past the limit is dropped without a note or an error; the rows already taken stay.
void appendRow(Rows& rows, const PropertyScriptResult& result, const QString& name, const QString& text)
{
    if (roomForRow(result, rows))
        rows.append({name, text});
}

// Runs the cheap checks first: file size, then the dimensions from the image header, then the
// budget, and only then the decoding. A null image means refused or unreadable; only a refusal by
// the budget also adds a note, which readImage uses to tell the two apart.
QImage decodePicture(const QString& path, const QString& name, PropertyPictureBudget& budget,
                     PropertyScriptResult& result)
{
    if (QFileInfo(path).size() > glim_plugin::property_format::kMaxPictureBytes)
        return {};
    QImageReader reader(path);
    const QSize size = reader.size();
    // An image whose size can't be told before decoding is refused, since its cost is unknown. The
    // product is taken in 64 bits because two int sides can overflow. 8192 x 8192 is exactly the
    // limit and passes; 8192 x 8193 doesn't.
    if (!size.isValid() || qint64(size.width()) * size.height() > glim_plugin::property_format::kMaxPicturePixels)
        return {};
    QString reason;
    // The pixels are charged before decoding and aren't given back if read() fails, so broken
    // pictures use up the budget too.
    if (!budget.take(qint64(size.width()) * size.height(), &reason)) {
        qCWarning(lcPlugin) << "property: attachment over the pixel budget" << name << reason;
        result.notes << QStringLiteral("picture \"%1\" (%2 x %3): %4")
                            .arg(name)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(reason);
        return {};
    }
    return reader.read();
}

void readImage(const QJsonObject& obj, const QString& requestDir, const QString& name, const QString& group,
               PropertyScriptResult& result, PropertyPictureBudget& budget)
{
    const QJsonValue v = obj.value(QLatin1String("value"));
    const QString text = v.isString() ? v.toString() : QString();
    QString reason;
    // From here on the canonical path is used, not the plug-in's text. A value that isn't a string
    // arrives as empty text, which names the request folder itself and is refused.
    const QString path = resolveAttachmentPath(requestDir, text, &reason);
    if (path.isEmpty()) {
        qCWarning(lcPlugin) << "property: rejected attachment" << name << reason;
        return;
    }
    // Checked before decoding, so a surplus picture costs no pixels. Only pictures that were
    // decoded and stored count towards the limit.
    if (result.images.size() >= glim_plugin::property_format::kMaxPictures) {
        qCWarning(lcPlugin) << "property: too many attachments" << name;
        result.notes << QStringLiteral("picture \"%1\": a result may hold %2 pictures")
                            .arg(name)
                            .arg(glim_plugin::property_format::kMaxPictures);
        return;
    }
    // Remembered so that a picture the budget refused, which is already logged and noted, isn't
    // logged again as unreadable.
    const qsizetype notes = result.notes.size();
    const QImage image = decodePicture(path, name, budget, result);
    if (image.isNull()) {
        if (result.notes.size() == notes)
            qCWarning(lcPlugin) << "property: attachment is not a readable image" << name << path;
        return;
    }
    result.images.append({group, name, image});
}

// Fills one subgroup from an object, or from an array of objects. Subgroups go one level deep: a
// nested one comes back from readPropertyValue as Subgroup, which isn't Handled, and is logged and
// skipped. Null members are passed over silently.
void readSubgroup(const QString& title, const QJsonValue& content, const QString& requestDir,
                  PropertyScriptResult& result, PropertyPictureBudget& budget)
{
    Rows rows;
    auto item = [&](const QString& name, const QJsonValue& value) {
        if (value.isNull())
            return;
        if (readPropertyValue(value, requestDir, name, title, rows, result, &budget) != PropertyValueKind::Handled)
            qCWarning(lcPlugin) << "property: unsupported value" << name << jsonText(value);
    };
    // An array keeps the order its elements were written in and may repeat a name, while the
    // members of one object come out sorted by key, as QJsonObject holds them.
    if (content.isArray()) {
        const QJsonArray array = content.toArray();
        for (const QJsonValue& element : array) {
            if (!element.isObject()) {
                qCWarning(lcPlugin) << "property: unsupported subgroup item" << jsonText(element);
                continue;
            }
            const QJsonObject o = element.toObject();
            if (o.isEmpty()) {
                qCWarning(lcPlugin) << "property: empty subgroup item";
                continue;
            }
            for (auto it = o.begin(); it != o.end(); ++it)
                item(it.key(), it.value());
        }
    } else if (content.isObject()) {
        const QJsonObject o = content.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            item(it.key(), it.value());
    }
    // Appended only when complete, because roomForRow counts the local list separately until then.
    // A subgroup without usable rows is still added under its title.
    result.subgroups.append({title, rows});
}

} // namespace

// Without a shared counter only the limit for one result applies.
PropertyPictureBudget::PropertyPictureBudget(std::shared_ptr<std::atomic<qint64>> request)
    : m_request(std::move(request))
{
}

// The counter starts at the full amount and counts down. Each budget built on it shares its
// ownership, so it lives until the last holder is gone.
std::shared_ptr<std::atomic<qint64>> PropertyPictureBudget::makeRequestBudget()
{
    return std::make_shared<std::atomic<qint64>>(glim_plugin::property_format::kMaxRequestPixels);
}

// The own budget is checked first and reduced last, so a refusal by either one leaves both as they
// were. Only the shared counter is atomic; a single budget object must stay with one thread at a
// time.
bool PropertyPictureBudget::take(qint64 pixels, QString* reason)
{
    if (pixels > m_result) {
        *reason = QStringLiteral("the pictures of one plug-in's result may hold %1 megapixels in all")
                      .arg(glim_plugin::property_format::kMaxResultPixels / (1024 * 1024));
        return false;
    }
    if (m_request) {
        // Runs on several threads may take pixels at once. If another one changed the counter, the
        // failed exchange reloads left and the check runs again, so it can't go below zero. With
        // 100 left and two runs wanting 60, one leaves 40 and the other then sees 40 and is
        // refused.
        qint64 left = m_request->load();
        do {
            if (pixels > left) {
                *reason = QStringLiteral("the pictures of all plug-ins for one file may hold %1 megapixels in all")
                              .arg(glim_plugin::property_format::kMaxRequestPixels / (1024 * 1024));
                return false;
            }
        } while (!m_request->compare_exchange_weak(left, left - pixels));
    }
    m_result -= pixels;
    return true;
}

// Whole numbers print without a fraction or an exponent, so 3.0 becomes "3"; others get the
// shortest text that reads back as the same double, such as "0.1".
QString propertyNumberText(const QJsonValue& value)
{
    const double d = value.toDouble();
    // This is 2 to the power 53, up to which a double holds every whole number exactly. It also
    // keeps the cast to qint64 in range, which a value like 1e300 would not be.
    constexpr double kLimit = 9007199254740992.0;
    if (std::isfinite(d) && d == std::floor(d) && d >= -kLimit && d <= kLimit)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString propertyValueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return propertyNumberText(value);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Only strings, numbers and booleans are joined; null, objects and nested arrays are left out.
    // [1, null, "a", [2], true] gives "1, a, True".
    case QJsonValue::Array: {
        QStringList parts;
        const QJsonArray array = value.toArray();
        for (const QJsonValue& e : array) {
            if (e.isString() || e.isDouble() || e.isBool())
                parts << propertyValueText(e);
        }
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

// Tests each longer prefix in turn, "/a", then "/a/b", so the path must be absolute. A component
// that doesn't exist isn't a link and doesn't count.
bool pathCrossesReparsePoint(const QString& path)
{
    const QStringList parts = QDir::cleanPath(QDir::fromNativeSeparators(path)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (const QString& part : parts) {
        prefix += QLatin1Char('/') + part;
        if (QFileInfo(prefix).isSymLink())
            return true;
    }
    return false;
}

QString resolveAttachmentPath(const QString& requestDir, const QString& value, QString* error)
{
    auto fail = [&](const char* text) {
        if (error)
            *error = QString::fromLatin1(text).arg(value);
        return QString();
    };
    // Relative values are taken from the request folder, not from the working directory. Any ".."
    // is resolved as text before links are looked for, so "sub/../a.png" is checked as "a.png".
    const QString clean = QDir::fromNativeSeparators(value);
    const QString absolute =
        QDir::cleanPath(QDir::isAbsolutePath(clean) ? clean : QDir(requestDir).absoluteFilePath(clean));
    // The folders above the request folder are tested too, so a request folder reached through a
    // link has its relative attachments refused.
    if (pathCrossesReparsePoint(absolute))
        return fail("attachment traverses a reparse point: %1");
    // Empty when the file doesn't exist. The root below gets the same treatment, so both sides of
    // the comparison are in canonical form.
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    if (canonical.isEmpty())
        return fail("attachment does not resolve: %1");
    const QString root = QFileInfo(QDir(requestDir).absolutePath()).canonicalFilePath();
    const Qt::CaseSensitivity cs =
        glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The slash after the root matters: without it "/tmp/req10/a.png" would pass for the root
    // "/tmp/req1". The folder itself is no attachment, and an empty root means that the request
    // folder is gone.
    if (root.isEmpty() || canonical.compare(root, cs) == 0 || !canonical.startsWith(root + QLatin1Char('/'), cs))
        return fail("attachment escapes the request directory: %1");
    return canonical;
}

// Text goes to rows, which is either result.rows or a subgroup's local list; group only labels
// pictures. A Subgroup answer has stored nothing: the caller must open the value itself.
PropertyValueKind readPropertyValue(const QJsonValue& value, const QString& requestDir, const QString& name,
                                    const QString& group, Rows& rows, PropertyScriptResult& result,
                                    PropertyPictureBudget* budget)
{
    if (isScalarOrArray(value)) {
        appendRow(rows, result, name, propertyValueText(value));
        return PropertyValueKind::Handled;
    }
    if (!value.isObject())
        return PropertyValueKind::Unsupported;
    const QJsonObject obj = value.toObject();
    const QJsonValue typeValue = obj.value(QLatin1String("type"));
    const QString type = typeValue.isString() ? typeValue.toString() : QString();
    if (!obj.contains(QLatin1String("value")))
        return PropertyValueKind::Unsupported;
    const QJsonValue inner = obj.value(QLatin1String("value"));
    // Here an array means a subgroup, though a bare array becomes one joined row. {"value": 5}
    // without a type gives the row "5".
    if (type.isEmpty()) {
        if (inner.isObject() || inner.isArray())
            return PropertyValueKind::Subgroup;
        appendRow(rows, result, name, propertyValueText(inner));
        return PropertyValueKind::Handled;
    }
    if (type != QLatin1String("image")) {
        qCWarning(lcPlugin) << "property: unknown value type" << type << "degraded to text" << name;
        appendRow(rows, result, name, propertyValueText(inner));
        return PropertyValueKind::Handled;
    }
    // Used only when the caller passes no budget, and then it covers just this one picture. The
    // result counts as Handled even if the picture was refused, because readImage has already
    // reported it.
    PropertyPictureBudget own;
    readImage(obj, requestDir, name, group, result, budget ? *budget : own);
    return PropertyValueKind::Handled;
}

void parsePropertyResult(const QJsonObject& top, const QString& requestDir, PropertyScriptResult& result,
                         PropertyPictureBudget* budget)
{
    PropertyPictureBudget own;
    PropertyPictureBudget& pictures = budget ? *budget : own;
    const QJsonValue marker = top.value(QLatin1String("result_schema"));
    // The marker must be the number 1; the string "1" is refused. Both checks come before any row
    // is stored.
    if (!marker.isDouble() || marker.toDouble() != 1.0) {
        result.error = QStringLiteral("result_schema:1 requires a result_schema marker");
        return;
    }
    const QJsonValue data = top.value(QLatin1String("data"));
    if (!data.isObject()) {
        result.error = QStringLiteral("result_schema:1 requires a data object");
        return;
    }
    const QJsonObject obj = data.toObject();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        switch (readPropertyValue(it.value(), requestDir, it.key(), QString(), result.rows, result, &pictures)) {
        case PropertyValueKind::Handled:
            break;
        case PropertyValueKind::Subgroup:
            readSubgroup(it.key(), it.value().toObject().value(QLatin1String("value")), requestDir, result, pictures);
            break;
        case PropertyValueKind::Unsupported:
            qCWarning(lcPlugin) << "property: unsupported value" << it.key() << jsonText(it.value());
            break;
        }
    }
}

// Here "type" and "value" are ordinary names and there are no pictures, so neither the folder nor
// a budget is needed. {"Size": 3, "Audio": {"Rate": 44100}} gives the row Size and a subgroup
// Audio with one row.
void parseFlatPropertyResult(const QJsonObject& top, PropertyScriptResult& result)
{
    for (auto it = top.begin(); it != top.end(); ++it) {
        const QJsonValue v = it.value();
        if (isScalarOrArray(v)) {
            appendRow(result.rows, result, it.key(), propertyValueText(v));
        } else if (v.isObject()) {
            Rows rows;
            const QJsonObject sub = v.toObject();
            for (auto s = sub.begin(); s != sub.end(); ++s) {
                if (s.value().isNull())
                    continue;
                if (isScalarOrArray(s.value()))
                    appendRow(rows, result, s.key(), propertyValueText(s.value()));
                else
                    qCWarning(lcPlugin) << "property: unsupported type" << s.key() << jsonText(s.value());
            }
            result.subgroups.append({it.key(), rows});
        } else {
            qCWarning(lcPlugin) << "property: unsupported type" << it.key() << jsonText(v);
        }
    }
}

void parsePropertyDocument(const QByteArray& bytes, const QString& requestDir, int resultSchema,
                           PropertyScriptResult& result, PropertyPictureBudget* budget)
{
    // readPropertyDocument relies on this check: the extra byte it reads makes an oversized file
    // fail here instead of being parsed cut short.
    if (bytes.size() > glim_plugin::property_format::kMaxDocumentBytes) {
        result.error = QStringLiteral("property output is larger than %1 bytes")
                           .arg(glim_plugin::property_format::kMaxDocumentBytes);
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || doc.isNull()) {
        result.error = QStringLiteral("property output is not valid JSON: %1").arg(parseError.errorString());
        return;
    }
    // A document whose top level is an array becomes an empty object and is reported as empty.
    const QJsonObject top = doc.isObject() ? doc.object() : QJsonObject();
    if (top.isEmpty()) {
        result.error = QStringLiteral("property output is empty");
        return;
    }
    // Any schema number other than 1 is read as the flat form.
    if (resultSchema == 1)
        parsePropertyResult(top, requestDir, result, budget);
    else
        parseFlatPropertyResult(top, result);
    // A result carries either an error or content. The parsers append and never reset, so result
    // should come in fresh: an error already set would empty it here.
    if (!result.error.isEmpty()) {
        result.rows.clear();
        result.images.clear();
        result.subgroups.clear();
        result.notes.clear();
        return;
    }
    // Added directly rather than through appendRow, so the row shows even when the row limit is
    // reached. Pictures over the count limit are named in it too.
    if (!result.notes.isEmpty())
        result.rows.append({QStringLiteral("Not shown"), result.notes.join(QStringLiteral("; "))});
}

void readPropertyDocument(const QString& outputFile, const QString& requestDir, int resultSchema,
                          PropertyScriptResult& result, PropertyPictureBudget* budget)
{
    QFile file(outputFile);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("failed to read property output: %1").arg(file.errorString());
        return;
    }
    // One byte past the cap tells a document that is too large without reading all of it.
    const QByteArray bytes = file.read(glim_plugin::property_format::kMaxDocumentBytes + 1);
    parsePropertyDocument(bytes, requestDir, resultSchema, result, budget);
}
