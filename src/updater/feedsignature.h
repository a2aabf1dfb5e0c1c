#pragma once
// The update feed's signature: Ed25519 over the exact bytes of the feed, fetched beside it as "<feed>.sig" (base64
// text or the 64 raw bytes), checked against the public keys of a file shipped with the programs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

class FeedSignature {
public:
    // "update-keys.txt" beside the programs, unless another file was set (a test's own keys).
    static QString defaultKeysFile();
    static void setDefaultKeysFile(const QString& path);
    // The keys of a keys file: one base64 key of 32 bytes a line, "#" starts a comment; bad lines are skipped. At
    // most 16 keys from a file of at most 64 KiB.
    static QList<QByteArray> readKeys(const QString& path);
    // The address of the signature beside a feed.
    static QUrl signatureUrl(const QUrl& feedUrl);
    // True when one of `keys` signed exactly `feed`.
    static bool verify(const QByteArray& feed, const QByteArray& signatureText, const QList<QByteArray>& keys);
};
