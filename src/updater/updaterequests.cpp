/*
 * Builds the updater's requests and bounds their replies; secureRequest does not check the address
 * itself, which is what isSecureUrl is for.
 */
#include "updater/updaterequests.h"

#include "platform/trustedcertificates.h"

#include <QNetworkReply>

namespace glim_updater {

bool isSecureUrl(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QNetworkRequest secureRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setSslConfiguration(glim::platform::trustedSslConfiguration());
    return request;
}

void capReply(QNetworkReply* reply, qint64 maxBytes, bool* overflow)
{
    // With the reply as context the connection ends with it; `overflow` must stay valid until
    // then.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes, overflow](qint64 received) {
        if (received > maxBytes) {
            // Set before the abort, which emits finished at once, so a handler of that signal
            // already sees it.
            if (overflow)
                *overflow = true;
            reply->abort();
        }
    });
}

bool fitsCap(const QNetworkReply* reply, qint64 maxBytes)
{
    return reply->bytesAvailable() <= maxBytes;
}

} // namespace glim_updater
