#pragma once
// What one manifest may hold, whatever its form: every text at most the length its field has room for, every list
// and object at most kMaxManifestItems members, at most kMaxManifestDepth levels. Checked on the parsed object before
// any field is used, so that a text of megabytes never reaches a folder name, a label or a message; a refusal names
// the field, never its text. The description alone is prose, not a name: a long one is cut where it is read
// (kMaxManifestDescriptionLength) rather than refused.

#include <QJsonObject>
#include <QString>

constexpr qsizetype kMaxManifestNameLength = 256;          // "name", "id", field names
constexpr qsizetype kMaxManifestShortTextLength = 64;      // versions, dates, "backend", "type"
constexpr qsizetype kMaxManifestTextLength = 4096;         // paths, commands, arguments, "author", "homepage"
constexpr qsizetype kMaxManifestDescriptionLength = 65536; // "description", kept up to this length
constexpr qsizetype kMaxManifestItems = 1024;
constexpr int kMaxManifestDepth = 16;

// The longest text the top-level field may hold (its members' texts, for a list or an object); none for the
// description.
qsizetype manifestTextLimit(const QString& field);
// The description as the record keeps it.
QString boundedManifestDescription(const QString& text);

// Empty when the manifest keeps to the bounds; otherwise why not, as a sentence without a closing full stop and
// without the manifest's path ("Field 'name' is longer than 256 characters").
QString manifestBoundsError(const QJsonObject& manifest);
