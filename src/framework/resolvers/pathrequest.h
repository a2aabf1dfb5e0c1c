#pragma once
// A preview request text in parsed form, and the functions that normalise and compare request texts. A request is a
// plain path, a file URL, or a "<scheme>://" text of a scheme that a registered resolver declares.

#include <QString>
#include <QStringList>
#include <QVariantMap>

struct PathRequest {
    PathRequest() = default;
    // Parses `text` against `schemes` (the first scheme the text starts with, ignoring case, wins).
    PathRequest(const QString& text, const QStringList& schemes);

    QString raw;
    QString scheme;      // as registered; "file" for plain paths and file URLs
    QString naturalPath; // the decoded path the request is about; a Windows form's backslashes become "/"
    QVariantMap params;  // registered schemes: always "entry" (may be empty)
    QString canonicalText;
    // The remembered form (see normalizePreviewPath); set by makePathRequest.
    QString previewPath;

    bool isFile() const { return scheme == QLatin1String("file"); }
    QString entry() const { return params.value(QStringLiteral("entry")).toString(); }
    // Whether both name the same preview target: the cleaned file paths, or the same scheme, path and entry.
    bool isSamePreview(const PathRequest& other) const;
};

// How many request texts have been parsed so far in this process.
quint64 pathRequestParseCount();

// Declares a scheme that no resolver serves yet: its texts parse as that scheme (and resolve to "no_resolver").
void registerPathScheme(const QString& scheme);
// The process-wide resolver registry publishes its schemes here whenever they change.
void publishResolverSchemes(const QStringList& schemes);
// The schemes that request texts parse against where they enter the program: published, then declared.
QStringList pathRequestSchemes();
// Parses against pathRequestSchemes(), where a request enters the program: a plain path on a mapped
// drive becomes its network path, and the remembered form is filled in.
PathRequest makePathRequest(const QString& text);
// The request for a local file the program found itself (a folder listing, a resolved path): nothing to parse.
PathRequest makeFileRequest(const QString& localPath);
// The remembered form: unchanged for non-file requests, the cleaned absolute path for files.
QString normalizePreviewPath(const QString& text);
// Whether two paths name the same file (cleaned, a Windows form with "/" separators; letter case as the platform's
// paths treat it).
bool isSameFilePath(const QString& a, const QString& b);
// Whether two request texts name the same preview target.
bool isSamePreviewPath(const QString& a, const QString& b);
