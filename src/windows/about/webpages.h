#pragma once
// Addresses the tray menu and the about dialog open: pages of the project's web site (its host is a build option,
// always reached over https), the maker's texts from the build's resource, and the one check every opened link
// passes: only https pages and mailto addresses leave the program.

#include <QByteArray>
#include <QString>

class QUrl;

namespace glim_web {

struct MakerInfo {
    QByteArray author;
    QByteArray email;
    QString social;
    QByteArray siteName;
    QByteArray designer;
    QString designerPage;
};

// Read once from ":/about/maker.ini"; empty fields when the resource is missing.
const MakerInfo& makerInfo();
QString webHost();
// "https://<host>/glim/fwd/<page>", or ".../glim/fwd_cn/<page>" for the Simplified Chinese interface; empty when the
// build names no web site.
QString sitePage(const QString& page, bool zhCN);
// True for https URLs with a host and for mailto URLs with an address; everything else is refused.
bool isOpenableLink(const QUrl& url);

} // namespace glim_web
