#pragma once
// The JSON document a property plug-in leaves in its request folder and how it becomes a PropertyScriptResult: the
// structured form ("result_schema": 1 with a "data" object, typed values, picture attachments) and the flat form
// (top-level members are rows, objects are subgroups). Single values that can't be used are skipped with a warning.

#include "plugins/propertyscriptresult.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace property_format {

// Bounds of one document: what a plug-in writes is outside input.
constexpr qint64 kMaxDocumentBytes = 8 * 1024 * 1024;
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxPicturePixels = 64LL * 1024 * 1024;
constexpr int kMaxPictures = 32;
constexpr int kMaxRows = 10000;

} // namespace property_format

enum class PropertyValueKind { Handled, Subgroup, Unsupported };

void parsePropertyResult(const QJsonObject& top, const QString& requestDir, PropertyScriptResult& result);
void parseFlatPropertyResult(const QJsonObject& top, PropertyScriptResult& result);
PropertyValueKind readPropertyValue(const QJsonValue& value, const QString& requestDir, const QString& name,
                                    const QString& group, QList<std::pair<QString, QString>>& rows,
                                    PropertyScriptResult& result);
QString propertyValueText(const QJsonValue& value);
QString propertyNumberText(const QJsonValue& value);
// The canonical path of an attachment inside the request folder; empty with the reason otherwise.
QString resolveAttachmentPath(const QString& requestDir, const QString& value, QString* error = nullptr);
// Whether any existing component of the path (below the file-system root) is a symbolic link.
bool pathCrossesReparsePoint(const QString& path);

// Reads, parses and fills: the whole document step of the property handler, bounded in size. Sets result.error on
// failure.
void readPropertyDocument(const QString& outputFile, const QString& requestDir, int resultSchema,
                          PropertyScriptResult& result);
// The same over bytes already in memory (the fuzz target's entry).
void parsePropertyDocument(const QByteArray& bytes, const QString& requestDir, int resultSchema,
                           PropertyScriptResult& result);
