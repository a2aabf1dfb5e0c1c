#pragma once
// Requests of the updater: HTTPS only, redirects never to a less safe scheme, trusting the system's authorities and
// the installation's extra ones, and a cap on what a reply may bring.

#include <QNetworkRequest>
#include <QUrl>

class QNetworkReply;

namespace glim_updater {

// An absolute https address with a host.
bool isSecureUrl(const QUrl& url);

// A GET request for an https address: no downgrade on redirect, the trusted authorities.
QNetworkRequest secureRequest(const QUrl& url);

// Aborts `reply` once it brings more than `maxBytes`; `*overflow` (when given) is set then.
void capReply(QNetworkReply* reply, qint64 maxBytes, bool* overflow = nullptr);

// Whether a finished reply holds no more than `maxBytes`. A body that came at once may reach its end before the
// cap's abort can act (the last progress is told as the reply finishes), so a finished handler asks this too.
bool fitsCap(const QNetworkReply* reply, qint64 maxBytes);

} // namespace glim_updater
