/*
 * Reads the maker's texts from an INI resource, builds site addresses from the build's host, and
 * judges links by scheme. Nothing here opens a link: a caller must pass it through
 * isOpenableLink() first.
 */
#include "windows/about/webpages.h"

#include "glimwebsite.h"

#include <QSettings>
#include <QUrl>

namespace glim_web {

const MakerInfo& makerInfo()
{
    static const MakerInfo info = [] {
        MakerInfo m;
        QSettings ini(QStringLiteral(":/about/maker.ini"), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("maker"));
        // Kept as UTF-8 bytes because AboutDlg hands constData() to tr(), which takes a C string.
        m.author = ini.value(QStringLiteral("author")).toString().toUtf8();
        m.email = ini.value(QStringLiteral("email")).toString().toUtf8();
        m.social = ini.value(QStringLiteral("social")).toString();
        m.siteName = ini.value(QStringLiteral("site_name")).toString().toUtf8();
        m.designer = ini.value(QStringLiteral("designer")).toString().toUtf8();
        m.designerPage = ini.value(QStringLiteral("designer_page")).toString();
        return m;
    }();
    return info;
}

QString webHost()
{
    return QLatin1String(glim_site::kWebHost);
}

QString sitePage(const QString& page, bool zhCN)
{
    return glim_site::page((zhCN ? QStringLiteral("/glim/fwd_cn/") : QStringLiteral("/glim/fwd/")) + page);
}

bool isOpenableLink(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    // A mailto address sits in the path, not the host: "mailto:x@y" has the path "x@y", while a
    // bare "mailto:" has no '@' and is refused.
    if (scheme == QLatin1String("mailto"))
        return url.path().contains(QLatin1Char('@'));
    return false;
}

} // namespace glim_web
