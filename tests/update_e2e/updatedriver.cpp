// Drives one update as the Glim tray's "Check for updates" does, without a window: checks the feed, downloads the
// offered package, and installs it (the hand-off asks the viewers to exit and starts its GlimSetup). Prints "offer
// <version>", "ready" and "error <message>" lines; exits 0 once GlimSetup started, 2 on an error.
//   glimfake_updatedriver <feed url> <keys file> <download folder> <running version>
#include "updater/appupdater.h"
#include "updater/updatedownload.h"
#include "updater/updatehandoff.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: glimfake_updatedriver FEED KEYS DOWNLOADS VERSION\n", stderr);
        return 1;
    }
    QTextStream out(stdout);
    auto say = [&out](const QString& line) { out << line << Qt::endl; };
    auto fail = [&say](const QString& message) {
        say(QStringLiteral("error ") + message);
        QCoreApplication::exit(2);
    };

    auto* updater = new AppUpdater(&app);
    updater->setCurrentVersion(args.at(4));
    updater->setDownloadDir(args.at(3));
    updater->setFeedUrls({args.at(1)});
    updater->setKeysFile(args.at(2));
    QObject::connect(updater, &AppUpdater::sigErrorOccurred, &app, fail);
    QObject::connect(updater, &AppUpdater::sigUpToDate, &app, [&] { fail(QStringLiteral("up to date")); });
    QObject::connect(updater->download(), &UpdateDownload::sigFailed, &app, fail);
    QObject::connect(updater->handOff(), &UpdateHandOff::sigFailed, &app, fail);
    QObject::connect(updater, &AppUpdater::sigUpdateAvailable, &app,
                     [&](const QString& version, const QString&, bool, const QUrl& url) {
                         say(QStringLiteral("offer ") + version);
                         updater->performDownload(url);
                     });
    // Queued behind the updater's own handling, which records the verified package.
    QObject::connect(
        updater->download(), &UpdateDownload::sigReady, &app,
        [&](const QString&) {
            say(QStringLiteral("ready"));
            updater->installUpdate();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(0, updater, &AppUpdater::checkSilencely);
    return app.exec();
}
