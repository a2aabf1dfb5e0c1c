/*
 * Makes a test CA and a server certificate with OpenSSL, hands them to Qt as PEM, and answers TLS
 * connections on the loopback address from per-path scripts. Each accepted socket goes to serve(),
 * which gathers the request head, picks the answer by the path's hit count and writes it from a
 * timer. The per-socket progress lives in the socket's dynamic properties, the scripts, hits and
 * ranges in hashes keyed by path. An answer with a hold leaves its remainder in m_held until
 * releaseHeld() sends it.
 */
#include "support/httpsserver.h"

#include "platform/trustedcertificates.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <utility>

namespace testhttps {

namespace {

// Takes ownership of `bio`. The text is copied first, because `data` points into memory that
// BIO_free releases.
QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray out(data, int(n));
    BIO_free(bio);
    return out;
}

void addExt(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // X509_add_ext stores a copy (-1 appends it), so `ext` still has to be freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null `issuer` makes a self-signed certificate, with its own subject as issuer name. The caller
// frees the result.
X509* makeCert(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* cn, bool ca, long serial)
{
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago, so a slightly late clock still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* ctxIssuer = issuer ? issuer : cert;
    addExt(cert, ctxIssuer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExt(cert, ctxIssuer, NID_key_usage,
           ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    // "hash" is computed from the certificate's public key, which must therefore be set before
    // this.
    addExt(cert, ctxIssuer, NID_subject_key_identifier, "hash");
    if (!ca) {
        addExt(cert, ctxIssuer, NID_ext_key_usage, "serverAuth");
        // Clients match the host against these names, and url() uses the IP address, so the IP
        // entry is needed.
        addExt(cert, ctxIssuer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    }
    // Signed last: the signature covers all the fields and extensions set above.
    X509_sign(cert, signer, EVP_sha256());
    return cert;
}

QByteArray certPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    return bioText(bio);
}

Pki makePki()
{
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    X509* ca = makeCert(caKey, caKey, nullptr, "Glim test CA", true, 1);
    X509* server = makeCert(serverKey, caKey, ca, "localhost", false, 2);
    Pki pki;
    pki.ca = QSslCertificate(certPem(ca), QSsl::Pem);
    pki.server = QSslCertificate(certPem(server), QSsl::Pem);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, serverKey, nullptr, nullptr, 0, nullptr, nullptr);
    // The key was written without a cipher, so no passphrase is needed to read it back.
    pki.serverKey = QSslKey(bioText(bio), QSsl::Ec, QSsl::Pem);
    X509_free(ca);
    X509_free(server);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(serverKey);
    return pki;
}

} // namespace

const Pki& pki()
{
    // One chain for the whole process, so the CA that trustTestCa() writes is the one that signed
    // the server's certificate.
    static const Pki made = makePki();
    return made;
}

void trustTestCa()
{
    const QString folder = glim::platform::trustedCertificatesFolder();
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/glim-test-ca.pem"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(pki().ca.toPem());
}

HttpsServer::HttpsServer()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(pki().server);
    config.setPrivateKey(pki().serverKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(config);
    // No port is given, so the system picks a free one; url() reads it back.
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* t = m_server.nextPendingConnection()) {
            auto* s = qobject_cast<QSslSocket*>(t);
            s->setParent(this);
            connect(s, &QSslSocket::readyRead, this, [this, s] { serve(s); });
            // The request may have arrived before readyRead was connected, and would then raise no
            // further signal.
            serve(s);
        }
    });
}

QString HttpsServer::url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

// Same TLS port with only the scheme changed; nothing here answers plain HTTP.
QString HttpsServer::httpUrl(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

// The hit count is kept: a list set after one request to the path begins with its second answer.
void HttpsServer::script(const QString& path, const QList<Answer>& answers)
{
    m_answers.insert(path, answers);
}

void HttpsServer::serve(QSslSocket* s)
{
    // A request can come in pieces, so the bytes are joined across calls until the blank line that
    // ends the head.
    QByteArray head = s->property("head").toByteArray() + s->readAll();
    s->setProperty("head", head);
    if (s->property("served").toBool() || !head.contains("\r\n\r\n"))
        return;
    // One answer per connection: whatever arrives later is ignored.
    s->setProperty("served", true);
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    // "GET /a HTTP/1.1" gives "/a"; value() yields an empty path for a malformed line instead of
    // failing.
    const QString path = QString::fromLatin1(lines.value(0).split(' ').value(1));
    QByteArray range;
    for (const QByteArray& l : lines) {
        if (l.toLower().startsWith("range:"))
            range = l.mid(6).trimmed();
    }
    const int n = m_hits[path]++;
    // Recorded even when empty, so the entries line up with the hits.
    m_ranges[path] << range;
    const QList<Answer> list = m_answers.value(path);
    Answer a;
    if (list.isEmpty()) {
        a.kind = Answer::Status;
        a.status = 404;
    } else {
        // With two answers, requests 0, 1, 2 and 3 get answers 0, 1, 1 and 1.
        a = list.value(qMin(n, list.size() - 1));
    }
    qint64 from = 0;
    // Reads the open-ended form only: "bytes=100-" has 10 characters, so 3 are taken from position
    // 6, giving 100.
    if (range.startsWith("bytes=") && range.endsWith('-'))
        from = range.mid(6, range.size() - 7).toLongLong();
    const qint64 size = a.body.size();

    QByteArray status = "200 OK";
    QByteArray headers;
    QByteArray body = a.body;
    switch (a.kind) {
    case Answer::Full:
        break;
    case Answer::Ranged:
    case Answer::Stall:
        // For a 10-byte body and "bytes=4-" this gives "bytes 4-9/10" and 6 bytes. A start at or
        // past the end falls back to 200 with the whole body.
        if (!range.isEmpty() && from < size) {
            status = "206 Partial Content";
            headers = "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(size - 1) + '/' +
                      QByteArray::number(size) + "\r\n";
            body = a.body.mid(from);
        }
        break;
    case Answer::RangeRefused:
        status = "416 Range Not Satisfiable";
        headers = "Content-Range: bytes */" + QByteArray::number(size) + "\r\n";
        body = "no such range";
        break;
    case Answer::Status:
        status = QByteArray::number(a.status) + " Scripted";
        body = "scripted page " + QByteArray::number(a.status);
        break;
    case Answer::NoLength:
        break;
    case Answer::Redirect:
        status = "302 Found";
        headers = "Location: " + a.location + "\r\n";
        body = "moved";
        break;
    }
    // Measured before a stall shortens the body, so the client goes on waiting for the missing
    // bytes.
    const QByteArray length =
        a.kind == Answer::NoLength ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    QByteArray reply = "HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\n" + length + headers +
                       "Connection: close\r\n\r\n";
    const bool stall = a.kind == Answer::Stall;
    if (stall)
        body = body.left(a.stallAfter);
    // -1 means nothing is held; a stalled answer ignores holdAfter.
    const qint64 hold = !stall && a.holdAfter > 0 ? a.holdAfter : -1;
    // Becomes null if the socket is destroyed during the delay.
    QPointer<QSslSocket> guard(s);
    QTimer::singleShot(a.delayMs, this, [this, guard, reply, body, stall, hold] {
        if (!guard)
            return;
        if (hold >= 0) {
            guard->write(reply + body.left(hold));
            m_held.append({guard, body.mid(hold)});
            return;
        }
        guard->write(reply + body);
        // A stalled connection stays open. Otherwise the close waits until the written bytes are
        // sent.
        if (!stall)
            guard->disconnectFromHost();
    });
}

void HttpsServer::releaseHeld()
{
    // The list is emptied first, so nothing is sent twice. An answer still in its delay is not in
    // it yet and waits for a later call.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& h : held) {
        if (!h.socket)
            continue;
        h.socket->write(h.rest);
        h.socket->disconnectFromHost();
    }
}

} // namespace testhttps
