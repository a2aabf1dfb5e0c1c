/*
 * Reads the certificate files of one folder and appends what they hold to a copy of Qt's default
 * TLS configuration. The folder is read afresh on each call, and nothing is cached.
 */
#include "platform/trustedcertificates.h"

#include "platform/core/locations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace glim::platform {

namespace {
constexpr int kMaxFiles = 64;
constexpr qint64 kMaxFileSize = 1 << 20;
} // namespace

QString trustedCertificatesFolder()
{
    return QString::fromStdString(emulationRoot()) + QStringLiteral("/certificates");
}

QList<QSslCertificate> trustedCertificates()
{
    QList<QSslCertificate> all;
    const QDir dir(trustedCertificatesFolder());
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Readable, QDir::Name);
    int seen = 0;
    for (const QFileInfo& info : files) {
        // Counted before the checks below, so skipped files use up the limit too; the 65th in name
        // order is not looked at.
        if (++seen > kMaxFiles)
            break;
        if (info.isSymLink() || info.size() > kMaxFileSize)
            continue;
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Asking for one byte over the limit exposes a file that grew after its size was checked:
        // it is skipped instead of being parsed cut short.
        const QByteArray data = file.read(kMaxFileSize + 1);
        if (data.size() > kMaxFileSize)
            continue;
        QList<QSslCertificate> certs = QSslCertificate::fromData(data, QSsl::Pem);
        if (certs.isEmpty())
            certs = QSslCertificate::fromData(data, QSsl::Der);
        for (const QSslCertificate& c : certs) {
            if (!c.isNull())
                all << c;
        }
    }
    return all;
}

QSslConfiguration trustedSslConfiguration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> extra = trustedCertificates();
    if (!extra.isEmpty())
        config.addCaCertificates(extra);
    return config;
}

} // namespace glim::platform
