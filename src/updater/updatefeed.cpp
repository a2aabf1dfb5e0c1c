/*
 * Pulls the first item out of an appcast in one streaming pass and copies its values out. Only the
 * length is judged here; the version, the digest and the address are passed on as found. Broken
 * XML still returns what was read up to the error, so a caller needs *xmlError as well as
 * itemSeen.
 */
#include "updater/updatefeed.h"

#include "updater/updatedownload.h"

#include <QXmlStreamReader>

UpdateFeedItem readUpdateFeed(const QByteArray& body, bool* xmlError)
{
    UpdateFeedItem item;
    bool versionTaken = false;
    QXmlStreamReader xml(body);
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Stopping here keeps later items from overwriting this one; what follows is never parsed,
        // so an XML error there is not reported.
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("item") && item.itemSeen)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("item"))
            item.itemSeen = true;
        // The channel has a title of its own before the items, which would otherwise be taken for
        // the version.
        if (!item.itemSeen)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("title")) {
            QString text = xml.readElementText().trimmed();
            // "Version 2.1" becomes "2.1"; the prefix is 8 characters with its space.
            if (text.startsWith(QLatin1String("Version ")))
                text = text.mid(8).trimmed();
            if (!versionTaken) {
                item.version = text;
                versionTaken = true;
            }
        } else if (name.endsWith(QLatin1String("releaseNotesLink"))) {
            item.notesUrl = xml.readElementText().trimmed();
        } else if (name == QLatin1String("enclosure")) {
            const QXmlStreamAttributes a = xml.attributes();
            // This version wins in either order: it replaces one read from the title and bars a
            // later title.
            if (a.hasAttribute(QStringLiteral("sparkle:version"))) {
                item.version = a.value(QStringLiteral("sparkle:version")).toString().trimmed();
                versionTaken = true;
            }
            if (a.hasAttribute(QStringLiteral("sparkle:sha256")))
                item.sha256 = a.value(QStringLiteral("sparkle:sha256")).toString().toUtf8().trimmed();
            else if (a.hasAttribute(QStringLiteral("sha256")))
                item.sha256 = a.value(QStringLiteral("sha256")).toString().toUtf8().trimmed();
            if (a.hasAttribute(QStringLiteral("length"))) {
                // The size caps the download: one that is no size or beyond the cap leaves the cap in force.
                bool ok = false;
                const qint64 length = a.value(QStringLiteral("length")).toString().toLongLong(&ok);
                // "abc", "-5", "0" and 536870913 (one byte past the cap) all give 0.
                item.length = ok && length > 0 && length <= UpdateDownload::kMaxPackageSize ? length : 0;
            }
            if (a.hasAttribute(QStringLiteral("url")))
                item.packageUrl = QUrl(a.value(QStringLiteral("url")).toString().trimmed(), QUrl::TolerantMode);
        }
    }
    *xmlError = xml.hasError();
    return item;
}
