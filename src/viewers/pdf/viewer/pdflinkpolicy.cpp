/*
 * Turns a link into a decision without acting on it: opening the address, changing the page or
 * showing the message is left to the caller. The kind of link selects the branch, where web-style
 * links are checked by scheme and page links against the page count.
 */
#include "viewers/pdf/viewer/pdflinkpolicy.h"

#include <QCoreApplication>

#include <array>

bool isLinkSchemeAllowed(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    // A relative address such as "page.html" can be a valid QUrl without a scheme; it is refused
    // here.
    if (scheme.isEmpty())
        return false;
    // Whatever is not listed is refused, "file" and "javascript" among them.
    static constexpr std::array<const char*, 4> kAllowed{"http", "https", "mailto", "tel"};
    for (const char* allowed : kAllowed) {
        if (scheme.compare(QLatin1String(allowed), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace glim_pdf::links {

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("PdfViewer", text);
}
} // namespace

QString shownBlockedAddress(const QString& address)
{
    if (address.size() <= 120)
        return address;
    // 117 characters and three dots make exactly 120, the longest text passed whole.
    return address.left(117) + QStringLiteral("...");
}

LinkDecision decide(const glim_pdf::PdfLink& link, int pageCount)
{
    LinkDecision d;
    switch (link.kind) {
    case 1: {
        const QUrl url(link.url, QUrl::TolerantMode);
        if (isLinkSchemeAllowed(url)) {
            d.kind = LinkDecision::Kind::OpenUrl;
            d.url = url;
        } else {
            d.kind = LinkDecision::Kind::Toast;
            d.rejectedByScheme = true;
            d.message = tr("Blocked link: %1").arg(shownBlockedAddress(link.url));
        }
        break;
    }
    case 2:
        if (link.isValidGoto(pageCount)) {
            d.kind = LinkDecision::Kind::GotoPage;
            d.page = link.page;
        } else {
            d.kind = LinkDecision::Kind::Toast;
            d.message = tr("Invalid link destination");
        }
        break;
    case 3:
    case 4:
        d.kind = LinkDecision::Kind::Toast;
        d.message = tr("This type of link is not supported");
        break;
    // Unknown kinds keep the default decision, Nothing, so the click gives no message.
    default:
        break;
    }
    return d;
}

} // namespace glim_pdf::links
