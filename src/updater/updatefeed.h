#pragma once
// The update feed: an RSS appcast, of which the first item counts. Element names are matched by local name,
// attributes by qualified name.

#include <QByteArray>
#include <QString>
#include <QUrl>

struct UpdateFeedItem {
    bool itemSeen = false;
    QString version;
    QString notesUrl;
    QUrl packageUrl;
    QByteArray sha256;
    qint64 length = 0; // 0 unless the feed gives a size no larger than the largest package downloaded
};

// The first item of the feed; *xmlError tells whether the XML was broken.
UpdateFeedItem readUpdateFeed(const QByteArray& body, bool* xmlError);
