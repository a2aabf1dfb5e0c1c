#pragma once
// Extra certificate authorities this user's installation trusts for HTTPS besides the system's: PEM or DER files in
// one folder under the emulation root. Only adds trust; nothing here turns certificate checks off.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace glim::platform {

// <emulation root>/certificates (not created here).
QString trustedCertificatesFolder();

// The CA certificates of that folder: regular files only (no links), at most 64 files of at most 1 MiB each;
// unreadable or unparsable files are skipped.
QList<QSslCertificate> trustedCertificates();

// The default TLS configuration with the folder's certificates added to the system's.
QSslConfiguration trustedSslConfiguration();

} // namespace glim::platform
