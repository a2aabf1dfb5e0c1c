/*
 * Walks a parsed manifest depth first and stops at the first value that breaks a length, count or
 * depth bound. The text limit is chosen once per top-level field and handed down unchanged, so a
 * string deep inside a field is measured by that field's limit. The walk only reads; shortening a
 * description is a separate step for whoever stores it.
 */
#include "plugins/manifestbounds.h"

#include <QJsonArray>
#include <QJsonValue>

#include <limits>

namespace {

// The field a refusal names: the top-level key, or a stand-in when the key itself is too long to show.
QString shown(const QString& field)
{
    return field.size() <= kMaxManifestNameLength ? field : QStringLiteral("(a field name)");
}

QString tooLong(const QString& field, qsizetype limit)
{
    return QStringLiteral("Field '%1' is longer than %2 characters").arg(shown(field)).arg(limit);
}

// Walks one value below the top-level field `field`; empty when it keeps to the bounds.
QString check(const QJsonValue& value, const QString& field, qsizetype limit, int depth)
{
    // The value of a top-level field is at depth 1 and each array or object adds one. Sixteen
    // nested arrays pass when the innermost is empty, but a number inside it sits at depth 17 and
    // is refused. This also bounds the recursion.
    if (depth > kMaxManifestDepth)
        return QStringLiteral("Field '%1' is nested more than %2 levels deep").arg(shown(field)).arg(kMaxManifestDepth);
    switch (value.type()) {
    case QJsonValue::String:
        // The size counts UTF-16 units, so a character outside the basic plane counts as two.
        return value.toString().size() > limit ? tooLong(field, limit) : QString();
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        // Counted before any element is visited; exactly 1024 elements still pass.
        if (array.size() > kMaxManifestItems)
            return QStringLiteral("Field '%1' holds more than %2 elements").arg(shown(field)).arg(kMaxManifestItems);
        for (const QJsonValue& element : array)
            if (QString error = check(element, field, limit, depth + 1); !error.isEmpty())
                return error;
        return {};
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() > kMaxManifestItems)
            return QStringLiteral("Field '%1' holds more than %2 members").arg(shown(field)).arg(kMaxManifestItems);
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // Member names keep to the name limit whatever the field's text limit is.
            if (it.key().size() > kMaxManifestNameLength)
                return QStringLiteral("Field '%1' holds a member name longer than %2 characters")
                    .arg(shown(field))
                    .arg(kMaxManifestNameLength);
            if (QString error = check(it.value(), field, limit, depth + 1); !error.isEmpty())
                return error;
        }
        return {};
    }
    // Numbers, booleans and null have no length to check.
    default:
        return {};
    }
}

} // namespace

qsizetype manifestTextLimit(const QString& field)
{
    if (field == QLatin1String("name") || field == QLatin1String("id"))
        return kMaxManifestNameLength;
    // For "capabilities" the limit applies to each text inside the value, not to the number of
    // entries.
    if (field == QLatin1String("version") || field == QLatin1String("release_date") ||
        field == QLatin1String("releaseDate") || field == QLatin1String("appMinVersion") ||
        field == QLatin1String("backend") || field == QLatin1String("type") || field == QLatin1String("capabilities"))
        return kMaxManifestShortTextLength;
    // Switches off the length check only; a description that is a list or an object still meets
    // the count and depth bounds.
    if (field == QLatin1String("description"))
        return std::numeric_limits<qsizetype>::max();
    return kMaxManifestTextLength;
}

QString boundedManifestDescription(const QString& text)
{
    return text.size() <= kMaxManifestDescriptionLength ? text : text.left(kMaxManifestDescriptionLength);
}

QString manifestBoundsError(const QJsonObject& manifest)
{
    if (manifest.size() > kMaxManifestItems)
        return QStringLiteral("The manifest holds more than %1 fields").arg(kMaxManifestItems);
    for (auto it = manifest.constBegin(); it != manifest.constEnd(); ++it) {
        // Checked before the value, so that no later message has to quote an overlong name.
        if (it.key().size() > kMaxManifestNameLength)
            return QStringLiteral("A field name is longer than %1 characters").arg(kMaxManifestNameLength);
        if (QString error = check(it.value(), it.key(), manifestTextLimit(it.key()), 1); !error.isEmpty())
            return error;
    }
    return {};
}
