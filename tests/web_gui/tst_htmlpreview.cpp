// HTML previews in the real engine: no page script, no file outside the page's folder, no network; links go by
// policy; a page may open the file only right after a real double-click; a file's zoom comes back with it.
#include "webfixture.h"

#include "platform/core/processes.h"

#include <QBuffer>
#include <QImage>
#include <QScopeGuard>
#include <QWebEngineSettings>

#include <sys/stat.h>

using webtest::pngBytes;

class TstHtmlPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { webtest::setUp(); }

    void pageStaysInItsFolder()
    {
        const QString secret = webtest::writeFile(QStringLiteral("secret/passwords.txt"), "top secret");
        const QString outside = webtest::writeFile(QStringLiteral("secret/outside.png"), pngBytes(Qt::red));
        webtest::writeFile(QStringLiteral("site/inside.png"), pngBytes(Qt::darkGreen));
        const QByteArray html =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Preview</title>"
            "<style>body{font-family:sans-serif;margin:24px} img{margin:6px}</style></head><body>"
            "<h1>Isolated preview</h1><p>An inside image, an outside image, an outside frame.</p>"
            "<img id=\"in\" src=\"inside.png\"><img id=\"out\" src=\"" +
            QUrl::fromLocalFile(outside).toEncoded() +
            "\"><img id=\"net\" src=\"http://127.0.0.1:9/x.png\"><img id=\"rel\" src=\"../secret/outside.png\">"
            "<iframe id=\"frame\" src=\"" +
            QUrl::fromLocalFile(secret).toEncoded() +
            "\"></iframe><script>document.title = 'script ran';</script></body></html>";
        webtest::Host host(webtest::writeFile(QStringLiteral("site/index.html"), html));
        QVERIFY(host.waitLoaded());
        QCOMPARE(host.viewer->page()->title(), QStringLiteral("Preview"));
        QVERIFY(host.hasCommand(VCT_StateChange, 1));
        // The network image never left the machine.
        QTRY_VERIFY_WITH_TIMEOUT(host.viewer->requestInterceptor()->blockedCount() >= 1, 30000);
        // Our own world still sees the document: the inside image loaded, the outside one did not.
        const auto world = QWebEngineScript::ApplicationWorld;
        QTRY_COMPARE_WITH_TIMEOUT(host.js(QStringLiteral("document.getElementById('in').naturalWidth"), world).toInt(),
                                  40, 30000);
        QCOMPARE(host.js(QStringLiteral("document.getElementById('out').naturalWidth"), world).toInt(), 0);
        QCOMPARE(host.js(QStringLiteral("document.getElementById('net').naturalWidth"), world).toInt(), 0);
        QCOMPARE(host.js(QStringLiteral("document.getElementById('rel').naturalWidth"), world).toInt(), 0);
        QCOMPARE(host.js(QStringLiteral("(function(){try{var d=document.getElementById('frame').contentDocument;"
                                        "return !d||!d.body||!d.body.textContent.includes('top secret');}"
                                        "catch(e){return true;}})()"),
                         world),
                 QVariant(true));
        QVERIFY(webtest::waitPainted(host.viewer->webView()));
        QVERIFY(host.window->grab().toImage().save(webtest::screenshotDir() + QStringLiteral("/html-page.png")));

        // Even if a script did run there, it could not read a local file outside the folder.
        host.viewer->page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        QSignalSpy reloaded(host.viewer->page(), &QWebEnginePage::loadFinished);
        host.viewer->page()->triggerAction(QWebEnginePage::Reload);
        QVERIFY(reloaded.wait(60000));
        QCOMPARE(host.js(QStringLiteral("document.title")).toString(), QStringLiteral("script ran"));
        const int blockedBefore = host.viewer->requestInterceptor()->blockedCount();
        const QString xhr = QStringLiteral("(function(){try{var x=new XMLHttpRequest();x.open('GET','%1',false);"
                                           "x.send();return 'read:'+x.responseText;}catch(e){return 'blocked';}})()")
                                .arg(QString::fromUtf8(QUrl::fromLocalFile(secret).toEncoded()));
        QCOMPARE(host.js(xhr).toString(), QStringLiteral("blocked"));
        const QString xhrRelative = QStringLiteral("(function(){try{var x=new XMLHttpRequest();"
                                                   "x.open('GET','../secret/passwords.txt',false);x.send();"
                                                   "return 'read:'+x.responseText;}catch(e){return 'blocked';}})()");
        QCOMPARE(host.js(xhrRelative).toString(), QStringLiteral("blocked"));
        QVERIFY(host.viewer->requestInterceptor()->blockedCount() >= blockedBefore);
        const QString xhrNet = QStringLiteral("(function(){try{var x=new XMLHttpRequest();"
                                              "x.open('GET','http://127.0.0.1:9/',false);x.send();"
                                              "return 'reached';}catch(e){return 'blocked';}})()");
        QCOMPARE(host.js(xhrNet).toString(), QStringLiteral("blocked"));
    }

    void interceptorDecisions()
    {
        const QString root = glimtest::privateRoot() + QStringLiteral("/web/policy");
        QDir().mkpath(root + QStringLiteral("/sub"));
        PreviewRequestInterceptor html({root}, false, nullptr);
        PreviewRequestInterceptor md({root}, true, nullptr);
        const auto img = QWebEngineUrlRequestInfo::ResourceTypeImage;
        const auto xhr = QWebEngineUrlRequestInfo::ResourceTypeXhr;
        QVERIFY(html.allows(QUrl::fromLocalFile(root + QStringLiteral("/sub/a.png")), img));
        QVERIFY(!html.allows(QUrl::fromLocalFile(root + QStringLiteral("/../other/a.png")), img));
        QVERIFY(!html.allows(QUrl::fromLocalFile(root + QStringLiteral("-sibling/a.png")), img));
        QVERIFY(!html.allows(QUrl(QStringLiteral("https://example.org/a.png")), img));
        QVERIFY(
            !html.allows(QUrl(QStringLiteral("ws://example.org/")), QWebEngineUrlRequestInfo::ResourceTypeWebSocket));
        QVERIFY(html.allows(QUrl(QStringLiteral("qrc:/md-render.js")), QWebEngineUrlRequestInfo::ResourceTypeScript));
        QVERIFY(md.allows(QUrl(QStringLiteral("https://example.org/badge.svg")), img));
        QVERIFY(!md.allows(QUrl(QStringLiteral("https://example.org/data.json")), xhr));
    }

    void doubleClickOpensOnlyAfterARealOne()
    {
        webtest::settings()->setIni(QStringLiteral("open_with_default"), true);
        auto reset = qScopeGuard([] { webtest::settings()->setIni(QStringLiteral("open_with_default"), false); });
        const QString path = webtest::writeFile(QStringLiteral("dbl/page.html"),
                                                "<!DOCTYPE html><html><body style=\"margin:0\"><p "
                                                "style=\"font-size:40px\">Double-click me</p></body></html>");
        webtest::Host host(path);
        QVERIFY(host.waitLoaded());
        // The channel lives in our world only, where the listener waits for trusted double-clicks.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return host.js(QStringLiteral("typeof QWebChannel"), QWebEngineScript::ApplicationWorld) ==
                       QVariant(QStringLiteral("function"));
            },
            30000));

        // A report without a real double-click (a page or stray script calling the bridge) opens nothing, and a
        // script-made double-click event never reaches the bridge.
        host.viewer->onWebDoubleClicked();
        host.js(QStringLiteral("document.body.dispatchEvent(new MouseEvent('dblclick', {bubbles: true}))"));
        host.js(QStringLiteral("document.body.dispatchEvent(new MouseEvent('dblclick', {bubbles: true}))"),
                QWebEngineScript::ApplicationWorld);
        QCOMPARE(host.js(QStringLiteral("String(window.glimDoubleClicks)"), QWebEngineScript::ApplicationWorld),
                 QVariant(QStringLiteral("undefined")));
        QVERIFY(!host.hasCommand(VCT_OpenByDefaultSoftware));

        // A real double-click on the view opens the file, once; the page's later report of the same double-click
        // finds the gate used.
        QWidget* input = host.viewer->webView()->focusProxy();
        QVERIFY(input);
        QTest::mouseDClick(input, Qt::LeftButton, {}, QPoint(60, 30));
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_OpenByDefaultSoftware, path), 30000);
        host.commands->clear();
        host.viewer->onWebDoubleClicked();
        QVERIFY(!host.hasCommand(VCT_OpenByDefaultSoftware));

        // With the setting off nothing opens, real double-click or not.
        webtest::settings()->setIni(QStringLiteral("open_with_default"), false);
        QTest::mouseDClick(input, Qt::LeftButton, {}, QPoint(60, 30));
        host.viewer->onWebDoubleClicked();
        QCoreApplication::processEvents(); // a queued report, if one were made, runs here
        QVERIFY(!host.hasCommand(VCT_OpenByDefaultSoftware));
    }

    void badFilesGetAMessage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "empty.html" << QByteArray() << "The file is empty.";
        QTest::newRow("binary under a page name")
            << "picture.html" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "The file is not an HTML document.";
        QTest::newRow("missing") << "" << QByteArray() << "The file could not be read.";
        // Seven levels of ten references each: thirty million characters the engine would set about expanding.
        QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY l0 \"lol\">\n";
        for (int i = 1; i <= 7; ++i)
            laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" +
                      QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">\n";
        laughs += "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><text y=\"20\">&l7;</text></svg>\n";
        // One long entity used often, its uses past the first 64 KB: the whole file is read to count them.
        const QByteArray wide = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [<!ENTITY w \"" + QByteArray(4000, 'w') +
                                "\">]>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><!--" + QByteArray(70000, ' ') +
                                "--><text>" + QByteArray("&w;").repeated(300) + "</text></svg>\n";
        QTest::newRow("one entity used too often")
            << "wide.svg" << wide << "The file declares entities that stand for more text than can be shown";
        QTest::newRow("entities that multiply")
            << "laughs.svg" << laughs << "The file declares entities that stand for more text than can be shown";
        QTest::newRow("empty markdown") << "empty.md" << QByteArray() << "This Markdown file is empty.";
        QTest::newRow("binary markdown") << "binary.md"
                                         << QByteArray("\x7f"
                                                       "ELF\x02\x01\0\0",
                                                       8)
                                         << "The file is not text.";
    }
    void badFilesGetAMessage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        if (name.endsWith(QLatin1String(".md")) && message.startsWith(QLatin1String("This Markdown")) &&
            !glim_web::pageLibrariesAvailable())
            QSKIP("page libraries missing (npm was not reachable at build time)");
        const QString path = name.isEmpty() ? glimtest::privateRoot() + QStringLiteral("/web/bad/missing.html")
                                            : webtest::writeFile(QStringLiteral("bad/") + name, bytes);
        webtest::Host host(path);
        // Our own world reads the page whether or not the page may run script.
        const auto world = QWebEngineScript::ApplicationWorld;
        QVERIFY2(
            host.waitJs(QStringLiteral("!!document.body && document.body.textContent.includes('%1')").arg(message),
                        30000, world),
            qPrintable(host.js(QStringLiteral("document.body ? document.body.textContent : ''"), world).toString()));
        // A Markdown page that can't be made is a failed load, with its reason in a toast before it.
        if (name == QLatin1String("binary.md")) {
            QVERIFY(host.hasCommand(VCT_ShowToastMsg, message));
            QVERIFY(host.hasCommand(VCT_StateChange, int(VCV_LoadFailed)));
        }
    }

    // A page the engine would lay out for minutes is given up, with the reason, once its renderer has worked on it
    // past the limit (lowered here); an ordinary page many times its size loads within the same limit.
    void pagesThatNeverFinishLoading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("givenUp");
        QTest::newRow("100,000 nested elements") << QByteArray("<div>").repeated(100000) << true;
        QTest::newRow("5,000 ordinary paragraphs")
            << QByteArray("<p>An <b>ordinary</b> paragraph, with <a href=\"#top\">a link</a> in it.</p>\n")
                   .repeated(5000)
            << false;
    }
    void pagesThatNeverFinishLoading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, givenUp);
        HtmlViewer::setLoadProcessorLimitMs(2000);
        const auto restore = qScopeGuard([] { HtmlViewer::setLoadProcessorLimitMs(0); });
        const QString path = webtest::writeFile(QStringLiteral("costly/%1.html").arg(QTest::currentDataTag()), bytes);
        webtest::Host host(path);
        // The renderer the file's load started in.
        glim::platform::ProcessInfo renderer;
        QVERIFY(QTest::qWaitFor(
            [&] { return glim::platform::processInfo(pid_t(host.viewer->page()->renderProcessPid()), &renderer); },
            30000));
        // The first load that finishes: the file's, or the page that takes the message in its place.
        QVERIFY(host.waitLoaded(120000));
        const auto world = QWebEngineScript::ApplicationWorld;
        const QString text = QStringLiteral("document.body ? document.body.textContent : ''");
        if (givenUp) {
            QVERIFY2(host.waitJs(QStringLiteral("(%1).includes('takes too long to lay out')").arg(text), 30000, world),
                     qPrintable(host.js(text, world).toString()));
            // In a renderer of its own: the one laying out the file has ended, and no longer works on it.
            QVERIFY(host.viewer->page()->renderProcessPid() != renderer.pid);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    glim::platform::ProcessInfo now;
                    return !glim::platform::processInfo(renderer.pid, &now) || now.startTime != renderer.startTime;
                },
                20000));
        } else {
            const QString shown = host.js(text, world).toString();
            QCOMPARE(shown.count(QLatin1String("ordinary paragraph")), 5000);
            QVERIFY(!shown.contains(QLatin1String("takes too long")));
        }
    }

    void pipesUnderAPageOrDrawingName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("page") << "pipe.html";
        QTest::newRow("drawing") << "pipe.svg";
        QTest::newRow("markdown") << "pipe.md";
    }
    void pipesUnderAPageOrDrawingName()
    {
        // A pipe is never opened: the reason is what it is, not whether the engine could start, and it goes to the
        // property page rather than to another viewer.
        QFETCH(QString, name);
        const QString path = glimtest::privateRoot() + QStringLiteral("/web/pipes/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is a pipe, not a file"));
        webtest::Host host(path);
        QTRY_VERIFY(host.hasCommand(VCT_StateChange, int(VCV_LoadFailed)));
        QVERIFY(
            host.hasCommand(VCT_ShowToastMsg,
                            QStringLiteral("\"%1\" is a pipe, not a file: there is nothing in it to show.").arg(name)));
        QVERIFY(isRefusedForSize(host.viewer));
    }

    void linksFollowThePolicy()
    {
        webtest::writeFile(QStringLiteral("links/other.txt"), "other");
        const QString path = webtest::writeFile(
            QStringLiteral("links/links.html"),
            "<!DOCTYPE html><html><body style=\"margin:0;font-size:30px\">"
            "<a id=\"file\" href=\"other.txt\" style=\"display:block;height:60px\">file link</a>"
            "<a id=\"dir\" href=\"./\" style=\"display:block;height:60px\">folder link</a>"
            "<a id=\"odd\" href=\"ftp://example.org/x\" style=\"display:block;height:60px\">ftp link</a>"
            "</body></html>");
        webtest::Host host(path);
        QVERIFY(host.waitLoaded());
        QWidget* input = host.viewer->webView()->focusProxy();
        QVERIFY(input);
        const QString other = QFileInfo(path).absolutePath() + QStringLiteral("/other.txt");
        bool previewed = false;
        for (int attempt = 0; attempt < 5 && !previewed; ++attempt) {
            QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 30));
            previewed = QTest::qWaitFor([&] { return host.hasCommand(VCT_LoadViewerWithNewPath, other); }, 5000);
        }
        QVERIFY(previewed);
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 90));
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_RevealInExplorer), 30000);
        QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(40, 150));
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_WiggleWindow), 30000);
        // The page itself never went anywhere.
        QCOMPARE(host.viewer->page()->url(), glim_web::previewUrlForFile(path));
    }

    void zoomComesBackForItsFileOnly()
    {
        const QByteArray html = "<!DOCTYPE html><html><body><p>zoomed</p></body></html>";
        const QString path = webtest::writeFile(QStringLiteral("zoom/zoomed.html"), html);
        const QString other = webtest::writeFile(QStringLiteral("zoom/other.html"), html);
        {
            webtest::Host host(path);
            QVERIFY(host.waitLoaded());
            QVERIFY(qFuzzyCompare(host.viewer->page()->zoomFactor(), 1.0));
            host.viewer->action(HtmlViewerAction::ZoomIn)->trigger();
            host.viewer->action(HtmlViewerAction::ZoomIn)->trigger();
            host.viewer->action(HtmlViewerAction::ZoomOut)->trigger();
            QVERIFY(qFuzzyCompare(host.viewer->page()->zoomFactor(), 1.1));
        }
        webtest::Host again(path);
        QVERIFY(again.waitLoaded());
        QVERIFY(qFuzzyCompare(again.viewer->page()->zoomFactor(), 1.1));
        webtest::Host unrelated(other);
        QVERIFY(unrelated.waitLoaded());
        QVERIFY(qFuzzyCompare(unrelated.viewer->page()->zoomFactor(), 1.0));
    }
};

GLIM_TEST_CLASS(TstHtmlPreview)
#include "tst_htmlpreview.moc"
