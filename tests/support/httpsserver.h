#pragma once
// A local HTTPS server for tests: a CA and a server certificate made by the test (the CA can be written into the
// installation's trusted-certificates folder), and answers scripted per path.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>

namespace testhttps {

struct Pki {
    QSslCertificate ca;
    QSslCertificate server; // for 127.0.0.1 and localhost
    QSslKey serverKey;
};
// Made once per process.
const Pki& pki();

// Writes the test CA into the trusted-certificates folder.
void trustTestCa();

// One scripted answer. Kinds: Full sends the whole body with 200 whatever the range; Ranged honours "Range" with 206
// (200 without it); RangeRefused answers 416; Status answers `status` with a short page; Stall sends the headers of
// the whole (or ranged) body and `stallAfter` bytes, then nothing; Redirect answers 302 to `location`; NoLength
// sends the body with 200 and no length, ending it by closing the connection. A `holdAfter` above 0 sends that many
// bytes of the body and holds the rest, and the close, until `releaseHeld()`.
struct Answer {
    enum Kind { Full, Ranged, RangeRefused, Status, Stall, Redirect, NoLength };
    Kind kind = Full;
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    qint64 stallAfter = 0;
    QByteArray location;
    qint64 holdAfter = 0;
};

class HttpsServer : public QObject {
public:
    HttpsServer();
    QString url(const QString& path) const;
    QString httpUrl(const QString& path) const;
    // Answers in order; the last one repeats.
    void script(const QString& path, const QList<Answer>& answers);
    void set(const QString& path, const Answer& a) { script(path, {a}); }
    int hits(const QString& path) const { return m_hits.value(path); }
    // The "Range" header of each request for `path` (empty when none).
    QList<QByteArray> ranges(const QString& path) const { return m_ranges.value(path); }
    // Sends what held answers kept back and closes their connections.
    void releaseHeld();

private:
    void serve(QSslSocket* s);
    QSslServer m_server;
    QHash<QString, QList<Answer>> m_answers;
    QHash<QString, int> m_hits;
    QHash<QString, QList<QByteArray>> m_ranges;
    struct Held {
        QPointer<QSslSocket> socket;
        QByteArray rest;
    };
    QList<Held> m_held;
};

} // namespace testhttps

Q_DECLARE_METATYPE(testhttps::Answer)
