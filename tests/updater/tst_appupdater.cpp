// The update check against a local HTTPS server: the feed's first item, the version comparison, the fallback from one
// feed address to the next, the release notes, the skipped version and the reuse of a running check.
#include "support/testsupport.h"
#include "updater/appupdater.h"
#include "updater/feedsignature.h"
#include "updater/updatewnd.h"
#include "updateserver.h"

#include "glimwebsite.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The test's signing key, trusted through the keys file that initTestCase writes.
const updatetest::SigningKey& feedKey()
{
    // The key is made on the first call and stays the same for the whole run. initTestCase writes
    // it to the keys file and FeedServer signs with it, so both must get it from here; a second
    // key would turn every feed into a refused one.
    static const updatetest::SigningKey key;
    return key;
}

// The local HTTPS server with fixed answers by path; a feed (a path ending in ".xml") is served with its signature
// beside it; an answer may be held back to force a time-out.
class FeedServer : public updatetest::HttpsServer {
public:
    // Rows fill this by position as {status, body, delayMs}, so the order of the fields must stay.
    // Left alone it is an immediate 200 with an empty body.
    struct Answer {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };
    // Signs a feed only when it is answered with 200, so a row that expects a parse error really
    // reaches the parser instead of stopping at the signature. A 404 for an ".xml" path takes the
    // plain way below and gets no signature.
    void set(const QString& path, const Answer& a)
    {
        if (a.status == 200 && path.endsWith(QLatin1String(".xml"))) {
            setSigned(path, a.body, &feedKey(), a.delayMs);
            return;
        }
        // The nested Answer hides the base's type of the same name, hence the qualified names
        // here.
        updatetest::Answer answer;
        answer.kind = a.status == 200 ? updatetest::Answer::Full : updatetest::Answer::Status;
        answer.status = a.status;
        answer.body = a.body;
        answer.delayMs = a.delayMs;
        // The qualified call is needed because the set() of this class hides the base's.
        HttpsServer::set(path, answer);
    }
};

// Puts the item's content between fixed outer tags without escaping it, so a row can close the
// item and open a second one. The channel's own title is a decoy: a parser that took it for the
// item's title would offer 99.0.
QByteArray feed(const QByteArray& itemBody)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
           "sparkle\"><channel><title>Version 99.0</title><item>" +
           itemBody + "</item></channel></rss>";
}

// The outcome of one check, as text: "offer <version>", "up to date" or "error <message>".
struct Outcome {
    // Stays empty until one of the three signals arrives, which is how runCheck knows that the
    // check is over.
    QString text;
    QString notes;
    bool html = false;
};

// Starts a silent check and runs the event loop until an outcome arrives, for at most 20 seconds.
// The signals are connected before the start, so an outcome emitted during the call itself is
// caught too. Notes and html are filled by an offer only.
Outcome runCheck(AppUpdater* u)
{
    Outcome o;
    QObject::connect(u, &AppUpdater::sigUpdateAvailable, u,
                     [&o](const QString& v, const QString& notes, bool html, const QUrl&) {
                         o.text = QStringLiteral("offer ") + v;
                         o.notes = notes;
                         o.html = html;
                     });
    QObject::connect(u, &AppUpdater::sigUpToDate, u, [&o] { o.text = QStringLiteral("up to date"); });
    QObject::connect(u, &AppUpdater::sigErrorOccurred, u,
                     [&o](const QString& m) { o.text = QStringLiteral("error ") + m; });
    u->checkSilencely();
    // The result of the wait is dropped on purpose: after a time-out the text is still empty, and
    // the caller's comparison fails on that.
    static_cast<void>(QTest::qWaitFor([&o] { return !o.text.isEmpty(); }, 20000));
    return o;
}

// The application is the parent, so endAll finds the updater again and no test has to delete it.
// The running version defaults to 4.8.0, which the rows' feed versions are chosen around.
AppUpdater* newUpdater(const QStringList& feeds, const QString& running = QStringLiteral("4.8.0"))
{
    auto* u = new AppUpdater(qApp);
    u->setRequestTimeout(20000); // a row about a time-out shortens it
    u->setCurrentVersion(running);
    u->setFeedUrls(feeds);
    return u;
}

// Deletes the updaters that a test left behind. findChildren returns a list of its own, so
// deleting a child inside the loop does not disturb the iteration.
void endAll()
{
    for (AppUpdater* u : qApp->findChildren<AppUpdater*>())
        delete u;
    // Objects given to deleteLater() would otherwise wait for an event loop to pick them up and
    // could live on into the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Takes the addresses the updater would open in the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by its name through QDesktopServices::setUrlHandler, so it has to remain a slot that
    // takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

// Lets the answer be a column of test data, as fallback_data uses it. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(FeedServer::Answer)

class TestAppUpdater : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before all rows. Without the trusted test CA the TLS connection to the local
    // server would fail, and without the default keys file no feed signed by feedKey() would be
    // accepted.
    void initTestCase()
    {
        QVERIFY(m_keys.isValid());
        updatetest::trustTestCa();
        const QString keys = m_keys.filePath(QStringLiteral("update-keys.txt"));
        updatetest::writeKeysFile(keys, {&feedKey()});
        FeedSignature::setDefaultKeysFile(keys);
    }
    // Runs after each row, also after a failed one, whose early return skips the rest of the test.
    // The tests that look up the updater with qApp->findChild rely on no older one being left.
    void cleanup() { endAll(); }

    // Each row gives the content of the item, the running version and the outcome as runCheck
    // words it. A feed without a usable version or package ends in the same parse message,
    // whatever the reason.
    void feedOutcome_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("expected");
        const QByteArray pkg = "url=\"https://dl.example.test/GlimSetup.exe\"";
        // Title and enclosure disagree here, so the offer shows which of them was used: 4.9.1
        // comes from the enclosure.
        QTest::newRow("enclosure version wins")
            << QByteArray("<title>Version 4.9.0</title><enclosure sparkle:version=\"4.9.1\" " + pkg + "/>") << "4.8.0"
            << "offer 4.9.1";
        QTest::newRow("title without prefix") << QByteArray("<title>4.9.0</title><enclosure " + pkg + "/>") << "4.8.0"
                                              << "offer 4.9.0";
        // The prefix is matched with its capital letter. "version 4.9.0" is therefore not
        // stripped, and what remains is no version.
        QTest::newRow("lower-case prefix")
            << QByteArray("<title>version 4.9.0</title><enclosure " + pkg + "/>") << "4.8.0"
            << "error Failed to parse update XML.";
        QTest::newRow("same version") << QByteArray("<title>Version 4.8.0</title><enclosure " + pkg + "/>") << "4.8.0"
                                      << "up to date";
        QTest::newRow("older version") << QByteArray("<title>4.7.9</title><enclosure " + pkg + "/>") << "4.8.0"
                                       << "up to date";
        QTest::newRow("longer is newer") << QByteArray("<title>4.8.0.0</title><enclosure " + pkg + "/>") << "4.8.0"
                                         << "offer 4.8.0.0";
        QTest::newRow("ftp package") << QByteArray(
                                            "<title>4.9.0</title><enclosure url=\"ftp://dl.example.test/x.exe\"/>")
                                     << "4.8.0"
                                     << "error Failed to parse update XML.";
        QTest::newRow("no package") << QByteArray("<title>4.9.0</title>") << "4.8.0"
                                    << "error Failed to parse update XML.";
        // The row closes the first item and opens a second, valid one. A parser that went on to it
        // would report "offer 4.9.0" instead of the error.
        QTest::newRow("second item never read")
            << QByteArray("<title>junk</title></item><item><title>4.9.0</title><enclosure " + pkg + "/>") << "4.8.0"
            << "error Failed to parse update XML.";
        QTest::newRow("broken XML") << QByteArray("<title>4.9.0</title><enclosure " + pkg + "/><oops>") << "4.8.0"
                                    << "error Failed to parse update XML.";
    }
    void feedOutcome()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, running);
        QFETCH(QString, expected);
        FeedServer server;
        QByteArray body = feed(item);
        // This body bypasses feed(), whose closing tags would follow the item. The enclosure can
        // already be read when the document breaks off, yet nothing may be offered. The tag is
        // compared as text, so renaming the row means changing it here too.
        if (QByteArray(QTest::currentDataTag()) == "broken XML")
            body = "<rss><channel><item>" + item; // never closed
        // The server signs the broken body as well, so the expected error comes from the parser
        // and not from the signature.
        server.set(QStringLiteral("/glim/updates.xml"), {200, body, 0});
        AppUpdater* u = newUpdater({server.url(QStringLiteral("/glim/updates.xml"))}, running);
        QCOMPARE(runCheck(u).text, expected);
    }

    // The digest and the size are what a download is later checked against. A size of 0 means that
    // the feed gave no usable one.
    void digestAttributes_data()
    {
        QTest::addColumn<QByteArray>("attributes");
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<qint64>("length");
        // With both attributes present the sparkle one wins, and the blanks around it are trimmed:
        // " ab12 " becomes "ab12".
        QTest::newRow("both") << QByteArray("sparkle:sha256=\" ab12 \" sha256=\"cd34\" length=\"2048\"")
                              << QByteArray("ab12") << qint64(2048);
        // A length that is no number gives 0 and does not spoil the offer or the digest.
        QTest::newRow("plain only") << QByteArray("sha256=\"cd34\" length=\"x\"") << QByteArray("cd34") << qint64(0);
        QTest::newRow("none") << QByteArray() << QByteArray() << qint64(0);
        // A size beyond what is ever downloaded, or below zero, is no size: the download keeps its own cap.
        QTest::newRow("beyond the cap") << QByteArray("sha256=\"ab\" length=\"99999999999999\"") << QByteArray("ab")
                                        << qint64(0);
        QTest::newRow("negative") << QByteArray("sha256=\"ab\" length=\"-5\"") << QByteArray("ab") << qint64(0);
    }
    void digestAttributes()
    {
        QFETCH(QByteArray, attributes);
        QFETCH(QByteArray, digest);
        QFETCH(qint64, length);
        FeedServer server;
        server.set(QStringLiteral("/f.xml"),
                   {200, feed("<title>5.0</title><enclosure url=\"https://x.test/p.exe\" " + attributes + "/>"), 0});
        // The updater can delete itself at the end of a check, so it is held by a QPointer and
        // tested before its values are read.
        QPointer<AppUpdater> u = newUpdater({server.url(QStringLiteral("/f.xml"))});
        QCOMPARE(runCheck(u).text, QStringLiteral("offer 5.0"));
        QVERIFY(u);
        QCOMPARE(u->expectedSha256(), digest);
        QCOMPARE(u->expectedLength(), length);
    }

    // Each failed feed moves on to the next; only the last failure is reported.
    void fallback_data()
    {
        QTest::addColumn<FeedServer::Answer>("first");
        QTest::addColumn<bool>("secondUsable");
        QTest::addColumn<QString>("expected");
        // Also the body of the time-out row, so that row's first feed fails by its delay alone and
        // not by its content.
        const FeedServer::Answer good{200, feed("<title>4.9.0</title><enclosure url=\"https://x.test/p.exe\"/>"), 0};
        QTest::newRow("not found, then usable") << FeedServer::Answer{404, "no", 0} << true << "offer 4.9.0";
        // The answer is held for 30 seconds, and fallback() cuts the request time-out to 3, so the
        // first request gives up long before the answer comes. The second feed then still fits
        // into the 20 seconds of runCheck.
        QTest::newRow("time-out, then usable") << FeedServer::Answer{200, good.body, 30000} << true << "offer 4.9.0";
        // Well-formed and correctly signed, but without an item: a feed that arrives and cannot be
        // used also leads on to the next address.
        QTest::newRow("unusable, then usable") << FeedServer::Answer{200, "<html/>", 0} << true << "offer 4.9.0";
        // The second address is left unset, and fallback() also checks that it was never asked
        // for.
        QTest::newRow("usable first") << good << false << "offer 4.9.0";
        // The first feed fails in the parser and the second, which is not set on the server, fails
        // as a request. The message belongs to the second failure, so the parse error of the first
        // must not show.
        QTest::newRow("both fail, last a network error")
            << FeedServer::Answer{200, "<html/>", 0} << false << "error Network Error: 471";
    }
    void fallback()
    {
        QFETCH(FeedServer::Answer, first);
        QFETCH(bool, secondUsable);
        QFETCH(QString, expected);
        FeedServer server;
        server.set(QStringLiteral("/a.xml"), first);
        if (secondUsable)
            server.set(QStringLiteral("/b.xml"),
                       {200, feed("<title>4.9.0</title><enclosure url=\"https://x.test/p.exe\"/>"), 0});
        AppUpdater* u = newUpdater({server.url(QStringLiteral("/a.xml")), server.url(QStringLiteral("/b.xml"))});
        // Short enough for the held answer, long enough for the next feed's TLS handshake on a loaded machine.
        if (first.delayMs > 0)
            u->setRequestTimeout(3000);
        QCOMPARE(runCheck(u).text, expected);
        // A usable feed ends the check: the next address is not asked.
        if (first.status == 200 && first.delayMs == 0 && first.body.startsWith("<?xml"))
            QCOMPARE(server.hits(QStringLiteral("/b.xml")), 0);
    }

    // The feed counts only with a good signature of its exact bytes by a shipped key.
    void signature_data()
    {
        QTest::addColumn<QString>("signer"); // "ours", "other" or "none"
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<QString>("expected");
        const QString refused = QStringLiteral("error The update information could not be verified.");
        // The four rows share one body and differ only in the signature or in the bytes served.
        // All refusals carry the same message, whether the signature is absent, by another key or
        // over other bytes.
        QTest::newRow("good") << "ours" << false << "offer 4.9.0";
        QTest::newRow("missing") << "none" << false << refused;
        QTest::newRow("other key") << "other" << false << refused;
        QTest::newRow("one byte changed") << "ours" << true << refused;
    }
    void signature()
    {
        QFETCH(QString, signer);
        QFETCH(bool, tampered);
        QFETCH(QString, expected);
        // A valid key that is not in the keys file, so its signature is correct in itself and must
        // still be refused.
        const updatetest::SigningKey other;
        const QByteArray body = feed("<title>4.9.0</title><enclosure url=\"https://x.test/p.7z\" sha256=\"ab\"/>");
        FeedServer server;
        const updatetest::SigningKey* key = signer == QLatin1String("ours")    ? &feedKey()
                                            : signer == QLatin1String("other") ? &other
                                                                               : nullptr;
        // A null key serves the feed without a signature, which is the "missing" row.
        server.setSigned(QStringLiteral("/glim/updates.xml"), body, key);
        // Replaces the feed but leaves the signature of the old bytes in place. The call names
        // HttpsServer because FeedServer::set would sign the changed body afresh, and the row
        // would then pass as good. The title's 4.9.0 becomes 4.9.1, a change of one byte that
        // leaves the XML valid.
        if (tampered) {
            QByteArray changed = body;
            changed.replace("4.9.0", "4.9.1");
            updatetest::Answer a;
            a.body = changed;
            server.HttpsServer::set(QStringLiteral("/glim/updates.xml"), a);
        }
        QPointer<AppUpdater> u = newUpdater({server.url(QStringLiteral("/glim/updates.xml"))});
        QCOMPARE(runCheck(u).text, expected);
        // The signature lies beside the feed under the same path with ".sig" added and is asked
        // for exactly once, also when it is missing.
        QCOMPARE(server.hits(QStringLiteral("/glim/updates.xml.sig")), 1);
        // A refused feed leaves nothing to download.
        if (expected != QLatin1String("offer 4.9.0"))
            QVERIFY(!u || u->expectedSha256().isEmpty());
    }

    // From the offer to the ready page: the download goes into the fixed name of the private folder and is checked
    // against the signed feed's digest.
    void offerToReady_data()
    {
        QTest::addColumn<bool>("goodDigest");
        QTest::newRow("verified") << true;
        QTest::newRow("digest mismatch") << false;
    }
    void offerToReady()
    {
        QFETCH(bool, goodDigest);
        // The size equals the length the feed states. In the mismatch row, which takes the digest
        // of "x", the size is thus still right and only the digest can cause the refusal.
        const QByteArray package(300000, 'p');
        const QByteArray digest =
            QCryptographicHash::hash(goodDigest ? package : QByteArray("x"), QCryptographicHash::Sha256).toHex();
        FeedServer server;
        updatetest::Answer a;
        a.kind = updatetest::Answer::Ranged;
        a.body = package;
        // The name in the address differs from the expected file name on purpose: the package has
        // to be stored under the name built from the version, not under one the address supplies.
        server.HttpsServer::set(QStringLiteral("/dl/anything.exe"), a);
        server.set(QStringLiteral("/u.xml"), {200,
                                              feed("<title>4.8.1</title><enclosure url=\"" +
                                                   server.url(QStringLiteral("/dl/anything.exe")).toUtf8() +
                                                   "\" sha256=\"" + digest + "\" length=\"300000\"/>"),
                                              0});
        QTemporaryDir downloads;
        // Goes through the product's own entry with a window. The two empty callbacks at the end
        // are the ones that store a skipped version and ask for it; entryWindow covers them.
        AppUpdater::checkForUpdates(true, QStringLiteral("4.8.0"), {server.url(QStringLiteral("/u.xml"))},
                                    downloads.path(), {}, {});
        QPointer<AppUpdater> u = qApp->findChild<AppUpdater*>();
        QVERIFY(u);
        QTRY_COMPARE_WITH_TIMEOUT(u->ui()->currentPage(), int(UpdateWnd::AvailablePage), 10000);
        // Emitting the window's signal stands in for the click. The page has changed by the time
        // the emit returns, so the next line needs no waiting.
        emit u->ui()->sigDownloadClicked();
        QCOMPARE(u->ui()->currentPage(), int(UpdateWnd::DownloadingPage));
        QTRY_COMPARE_WITH_TIMEOUT(u->ui()->currentPage(), int(UpdateWnd::ResultPage), 20000);
        if (goodDigest) {
            QVERIFY(u->ui()->isResultButtonShown(0));
            QCOMPARE(u->packagePath(), downloads.path() + QStringLiteral("/glim-update/Glim-4.8.1-update.7z"));
            QCOMPARE(QFileInfo(u->packagePath()).size(), qint64(package.size()));
        } else {
            // The failure is shown to the user and the path stays empty, which is what keeps the
            // install below from starting.
            QVERIFY2(u->ui()->messageText().contains(QStringLiteral("Download verification failed.")),
                     qPrintable(u->ui()->messageText()));
            QVERIFY(u->packagePath().isEmpty());
            // Install with nothing verified starts nothing.
            emit u->ui()->sigInstallClicked();
            QVERIFY(u->ui()->messageText().contains(QStringLiteral("Internal Error")));
        }
        // Closing the window ends the check. The updater goes away through the event loop, hence
        // the wait before the test returns.
        u->ui()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!u, 3000);
    }

    // No address at all (the build and the settings name no update host) says so; addresses that are all refused
    // keep the short message.
    void noAddress_data()
    {
        QTest::addColumn<QStringList>("feeds");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("error No valid update URL provided.");
        // Only the empty list gets the added sentence about the build. The rows below have an
        // address that is dropped, one for its unclosed bracket and one for its plain http, and
        // keep the short form.
        QTest::newRow("empty list") << QStringList{}
                                    << invalid + QStringLiteral(" No update address is configured for this build.");
        QTest::newRow("only invalid") << QStringList{QStringLiteral("http://[::1")} << invalid;
        QTest::newRow("plain http") << QStringList{QStringLiteral("http://127.0.0.1:9/glim/updates.xml")} << invalid;
    }
    void noAddress()
    {
        QFETCH(QStringList, feeds);
        QFETCH(QString, message);
        // No server is needed, because no request is expected to leave: the check ends on the list
        // of addresses alone.
        QCOMPARE(runCheck(newUpdater(feeds)).text, message);
    }

    // The error page's Install Manually opens the download page of the web site the build names, and is not offered
    // when the build names none.
    void installManually()
    {
        UrlCatcher catcher;
        // From here on https addresses go to the catcher instead of the browser, so the test opens
        // no page on the machine it runs on.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        // An empty feed list is the quickest way to the error page, which carries the button under
        // test.
        QPointer<AppUpdater> u = newUpdater({});
        u->checkWithUI();
        QTRY_COMPARE_WITH_TIMEOUT(u->ui()->currentPage(), int(UpdateWnd::ResultPage), 3000);
        QCOMPARE(u->ui()->isResultButtonShown(1), glim_site::hasWebSite());
        if (glim_site::hasWebSite()) {
            emit u->ui()->sigInstallManualClicked();
            // Taken back before the comparison, because a failed QCOMPARE returns at once and the
            // catcher is destroyed with the function.
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            QCOMPARE(catcher.opened,
                     QList<QUrl>{QUrl(QStringLiteral("https://%1/glim/dl").arg(QLatin1String(glim_site::kWebHost)))});
            // Opened: the window closes and the check ends.
            QTRY_VERIFY_WITH_TIMEOUT(!u, 3000);
        } else {
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            u->ui()->close();
        }
    }

    void releaseNotes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("html");
        // The link is relative and is resolved against the feed's address: notes/4.9.html beside
        // /glim/updates.xml becomes /glim/notes/4.9.html.
        QTest::newRow("relative html") << "notes/4.9.html"
                                       << "<b>new</b>" << true;
        QTest::newRow("markdown") << "notes/4.9.md"
                                  << "# new" << false;
        // The server has no such page. Missing notes do not stop the update: the offer still
        // comes, with this text in place of the notes.
        QTest::newRow("missing page") << "notes/gone.md"
                                      << "Failed to fetch release notes" << false;
        QTest::newRow("none") << ""
                              << "" << false;
        // Notes are a few kilobytes; a page larger than the cap is not taken.
        QTest::newRow("too large") << "notes/big.md"
                                   << "Failed to fetch release notes" << false;
    }
    void releaseNotes()
    {
        QFETCH(QString, link);
        QFETCH(QString, notes);
        QFETCH(bool, html);
        FeedServer server;
        // The link is written with a blank on either side, so every row also shows that it is
        // trimmed before use.
        server.set(QStringLiteral("/glim/updates.xml"),
                   {200,
                    feed("<title>4.9.0</title><sparkle:releaseNotesLink> " + link.toUtf8() +
                         " </sparkle:releaseNotesLink><enclosure url=\"https://x.test/p.exe\"/>"),
                    0});
        server.set(QStringLiteral("/glim/notes/4.9.html"), {200, "<b>new</b>", 0});
        server.set(QStringLiteral("/glim/notes/4.9.md"), {200, "# new", 0});
        // One byte over the cap, the smallest page that has to be refused.
        server.set(QStringLiteral("/glim/notes/big.md"), {200, QByteArray(kMaxReleaseNotesBytes + 1, 'x'), 0});
        const Outcome o = runCheck(newUpdater({server.url(QStringLiteral("/glim/updates.xml"))}));
        QCOMPARE(o.text, QStringLiteral("offer 4.9.0"));
        QCOMPARE(o.notes, notes);
        QCOMPARE(o.html, html);
    }

    // What the user sees from the entry, by mode and by the skipped version.
    void entryWindow_data()
    {
        QTest::addColumn<bool>("withWindow");
        QTest::addColumn<QString>("skipped");
        QTest::addColumn<QString>("feedVersion");
        QTest::addColumn<int>("page"); // -1: no window, the check is gone
        // A silent check opens a window only when there is something to offer.
        QTest::newRow("silent, newer") << false << ""
                                       << "4.9.0" << int(UpdateWnd::AvailablePage);
        // The skipped version silences the silent check only; the "window, skipped" row below
        // offers the same version when the user asked for the check.
        QTest::newRow("silent, skipped") << false << "4.9.0"
                                         << "4.9.0" << -1;
        QTest::newRow("silent, up to date") << false << ""
                                            << "4.8.0" << -1;
        QTest::newRow("window, skipped") << true << "4.9.0"
                                         << "4.9.0" << int(UpdateWnd::AvailablePage);
        QTest::newRow("window, up to date") << true << ""
                                            << "4.8.0" << int(UpdateWnd::ResultPage);
    }
    void entryWindow()
    {
        QFETCH(bool, withWindow);
        QFETCH(QString, skipped);
        QFETCH(QString, feedVersion);
        QFETCH(int, page);
        // The answer is held back for 150 ms, so the check is still running when the second
        // request is made further down.
        FeedServer server;
        server.set(
            QStringLiteral("/u.xml"),
            {200, feed("<title>" + feedVersion.toUtf8() + "</title><enclosure url=\"https://x.test/p.exe\"/>"), 150});
        // Stands in for the stored setting: one callback writes it, the other compares the offered
        // version with it.
        QString stored = skipped;
        AppUpdater::checkForUpdates(
            withWindow, QStringLiteral("4.8.0"), {server.url(QStringLiteral("/u.xml"))}, QDir::tempPath(),
            [&stored](const QString& v) { stored = v; }, [&stored](const QString& v) { return stored == v; });
        QVERIFY(AppUpdater::isCheckedOnce());
        QPointer<AppUpdater> u = qApp->findChild<AppUpdater*>();
        QVERIFY(u);
        // Read right after the entry returns, before the feed has answered: a manual check shows
        // its window at once, a silent one shows none yet.
        QCOMPARE(u->isUiVisible(), withWindow);
        // A second request while the check runs starts no second check.
        AppUpdater::checkForUpdates(withWindow, QStringLiteral("4.8.0"), {server.url(QStringLiteral("/u.xml"))},
                                    QDir::tempPath(), {}, {});
        QCOMPARE(qApp->findChildren<AppUpdater*>().size(), 1);
        // No window means that the check has ended by itself, so the updater must be gone and the
        // entry must report nothing running.
        if (page < 0) {
            QTRY_VERIFY_WITH_TIMEOUT(!u, 5000);
            QVERIFY(!AppUpdater::isRunning());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(u->ui()->currentPage(), page, 5000);
            QVERIFY(u->isUiVisible());
            if (page == int(UpdateWnd::AvailablePage)) {
                QVERIFY2(u->ui()->headlineText().contains(QStringLiteral("4.9.0 is now available (you have 4.8.0)")),
                         qPrintable(u->ui()->headlineText()));
                // Skip stores the feed's version and ends the check.
                emit u->ui()->sigSkipClicked();
                // The "silent, newer" row is the one that proves the storing, as it starts with an
                // empty value; in "window, skipped" the value was 4.9.0 already.
                QCOMPARE(stored, QStringLiteral("4.9.0"));
                QTRY_VERIFY_WITH_TIMEOUT(!u, 3000);
            }
        }
        // Two requests were made but the feed was fetched once, so the second one joined the
        // running check.
        QCOMPARE(server.hits(QStringLiteral("/u.xml")), 1);
    }

    // A manual request during a silent check opens the window on the checking page; the running check fills it in.
    void manualRequestJoinsSilentCheck()
    {
        // The feed offers the running version, 4.8.0. A silent check would end on it without a
        // window, so the result page can only come from the manual request. The 300 ms delay keeps
        // the check running until that request is made.
        FeedServer server;
        server.set(QStringLiteral("/u.xml"),
                   {200, feed("<title>4.8.0</title><enclosure url=\"https://x.test/p.exe\"/>"), 300});
        AppUpdater::checkForUpdates(false, QStringLiteral("4.8.0"), {server.url(QStringLiteral("/u.xml"))}, {}, {}, {});
        QPointer<AppUpdater> u = qApp->findChild<AppUpdater*>();
        QVERIFY(u && !u->isUiVisible());
        AppUpdater::checkForUpdates(true, QStringLiteral("4.8.0"), {server.url(QStringLiteral("/u.xml"))}, {}, {}, {});
        QVERIFY(u->isUiVisible());
        QCOMPARE(u->ui()->currentPage(), int(UpdateWnd::CheckingPage));
        QTRY_COMPARE_WITH_TIMEOUT(u->ui()->currentPage(), int(UpdateWnd::ResultPage), 5000);
        QVERIFY(u->ui()->messageText().contains(QStringLiteral("up to date")));
        QCOMPARE(server.hits(QStringLiteral("/u.xml")), 1);
        // Closing the window ends the check; a later request starts a new one.
        u->ui()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!u, 3000);
    }

    // 512 of 2048 is 25%. 999 of 1000 is 99.9% and is cut to 99, so 100% never shows before the
    // last byte. QNetworkReply reports a total of -1 when the size is unknown; then there is no
    // percentage, only the busy bar.
    void progress_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("busy");
        QTest::newRow("quarter") << qint64(512) << qint64(2048) << "Downloading... 25%" << false;
        QTest::newRow("never rounded up") << qint64(999) << qint64(1000) << "Downloading... 99%" << false;
        QTest::newRow("unknown total") << qint64(10) << qint64(-1) << "Downloading..." << true;
    }
    void progress()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(QString, label);
        QFETCH(bool, busy);
        UpdateWnd w;
        w.showDownloading();
        w.updateProgress(received, total);
        QCOMPARE(w.downloadText(), label);
        QCOMPARE(w.isDownloadBusy(), busy);
    }

    // The order of the hosts must be kept, because it is the order in which the check falls back.
    // A path in the host's address stays in front of the feed's path, and a closing slash is not
    // doubled. An address that is refused is left out without affecting the others.
    void feedAddresses_data()
    {
        QTest::addColumn<QStringList>("hosts");
        QTest::addColumn<bool>("zhCN");
        QTest::addColumn<QStringList>("feeds");
        QTest::newRow("none configured") << QStringList{} << false << QStringList{};
        QTest::newRow("two hosts in order")
            << QStringList{"https://a.example", "https://b.example/"} << false
            << QStringList{"https://a.example/glim/updates.xml", "https://b.example/glim/updates.xml"};
        QTest::newRow("regional variant") << QStringList{"https://a.example/mirror/"} << true
                                          << QStringList{"https://a.example/mirror/glim/updates_cn.xml"};
        QTest::newRow("plain http refused") << QStringList{"http://a.example", "https://b.example"} << false
                                            << QStringList{"https://b.example/glim/updates.xml"};
        // Four refusals in one list: no host, a user name with password, a query, and blanks only.
        // What remains is the empty list of noAddress.
        QTest::newRow("no host, credentials, query")
            << QStringList{"https://", "https://u:p@a.example", "https://a.example/?x=1", "  "} << false
            << QStringList{};
    }
    void feedAddresses()
    {
        QFETCH(QStringList, hosts);
        QFETCH(bool, zhCN);
        QFETCH(QStringList, feeds);
        QCOMPARE(updateFeedUrls(hosts, zhCN), feeds);
    }

private:
    // A member, so that the folder and the keys file in it exist until the last row has run.
    QTemporaryDir m_keys;
};

GLIM_TEST_CLASS(TestAppUpdater)
#include "tst_appupdater.moc"
