#pragma once
// The README shown in the capability detail panel: found in the plug-in's folder, read (at most 1 MiB), checked and
// decoded, then turned from Markdown into HTML with raw HTML left as text, links kept only to web addresses and
// images gone. Worker-side functions: they block on the file and take as long as the text needs.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <QUrl>

inline constexpr qint64 kReadmeMaxBytes = 1048576;

struct ReadmeFile {
    bool ok = false;
    QByteArray bytes;
    QString text;
    QUrl baseUrl;
};

// Empty, invalid UTF-8 or control characters other than tab, CR and LF: not shown.
bool isDisplayableReadme(const QByteArray& bytes);
// The first "README.md" (any case) among the folder's plain files, when it is displayable.
ReadmeFile readReadmeFile(const QString& folder);
// An address of the web: http or https, and a host ("https:/x" has none). The only links kept and opened.
bool isWebLink(const QUrl& url);
// The Markdown as HTML for a rich-text label; links resolved against baseUrl.
QString renderReadmeHtml(const QString& text, const QUrl& baseUrl, const QFont& font, const QColor& linkColor);
