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
    QString naturalPath; // the decoded path the request is about, "/" separators
    QVariantMap params;  // registered schemes: always "entry" (may be empty)
    QString canonicalText;
};

// Declares a scheme that no resolver serves yet (PathResolverRegistry::registerScheme).
void registerPathScheme(const QString& scheme);
// Parses against the schemes of the resolver registry.
PathRequest makePathRequest(const QString& text);
// The remembered form: unchanged for non-file requests, the cleaned absolute path for files.
QString normalizePreviewPath(const QString& text);
// Whether two paths name the same file (cleaned, "/" separators; letter case as the platform's paths treat it).
bool isSameFilePath(const QString& a, const QString& b);
// Whether two request texts name the same preview target.
bool isSamePreviewPath(const QString& a, const QString& b);
