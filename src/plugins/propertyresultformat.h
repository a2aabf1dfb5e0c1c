#pragma once
// The JSON document a property plug-in leaves in its request folder and how it becomes a PropertyScriptResult: the
// structured form ("result_schema": 1 with a "data" object, typed values, picture attachments) and the flat form
// (top-level members are rows, objects are subgroups). Single values that can't be used are skipped with a warning.

#include "plugins/propertyscriptresult.h"

#include <QJsonObject>

#include <QJsonValue>
#include <QString>
#include <atomic>
#include <memory>

namespace glim_plugin::property_format {

// Bounds of one document: what a plug-in writes is outside input.
constexpr qint64 kMaxDocumentBytes = 8 * 1024 * 1024;
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxPicturePixels = 64LL * 1024 * 1024;
constexpr int kMaxPictures = 32;
constexpr int kMaxRows = 10000;
// All pictures of one result, and all results of the runs for one file: a plug-in's claims never decide how much
// is decoded.
constexpr qint64 kMaxResultPixels = 64LL * 1024 * 1024;
constexpr qint64 kMaxRequestPixels = 128LL * 1024 * 1024;

} // namespace glim_plugin::property_format

// The pixels left to decode for one result, and, shared by the runs for one file, for the whole request.
class PropertyPictureBudget {
public:
    explicit PropertyPictureBudget(std::shared_ptr<std::atomic<qint64>> request = {});
    static std::shared_ptr<std::atomic<qint64>> makeRequestBudget();
    // Takes the pixels from both budgets, or nothing with the reason.
    bool take(qint64 pixels, QString* reason);

private:
    qint64 m_result = glim_plugin::property_format::kMaxResultPixels;
    std::shared_ptr<std::atomic<qint64>> m_request;
};

enum class PropertyValueKind { Handled, Subgroup, Unsupported };

void parsePropertyResult(const QJsonObject& top, const QString& requestDir, PropertyScriptResult& result,
                         PropertyPictureBudget* budget = nullptr);
void parseFlatPropertyResult(const QJsonObject& top, PropertyScriptResult& result);
PropertyValueKind readPropertyValue(const QJsonValue& value, const QString& requestDir, const QString& name,
                                    const QString& group, QList<std::pair<QString, QString>>& rows,
                                    PropertyScriptResult& result, PropertyPictureBudget* budget = nullptr);
QString propertyValueText(const QJsonValue& value);
QString propertyNumberText(const QJsonValue& value);
// The canonical path of an attachment inside the request folder; empty with the reason otherwise.
QString resolveAttachmentPath(const QString& requestDir, const QString& value, QString* error = nullptr);
// Whether any existing component of the path (below the file-system root) is a symbolic link.
bool pathCrossesReparsePoint(const QString& path);

// Reads, parses and fills: the whole document step of the property handler, bounded in size. Sets result.error on
// failure. Pictures left out for the pixel budget are named in result.notes and in a "Not shown" row. It reads
// files and decodes pictures: never on the user-interface thread.
void readPropertyDocument(const QString& outputFile, const QString& requestDir, int resultSchema,
                          PropertyScriptResult& result, PropertyPictureBudget* budget = nullptr);
// The same over bytes already in memory (the fuzz target's entry).
void parsePropertyDocument(const QByteArray& bytes, const QString& requestDir, int resultSchema,
                           PropertyScriptResult& result, PropertyPictureBudget* budget = nullptr);
