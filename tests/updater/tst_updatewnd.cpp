// The update window: each page with its size at a ratio and the buttons of the result page, escaped error texts and
// the links it lets out.
#include "support/testsupport.h"
#include "updater/updatewnd.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>

// The windows here are created but not shown, so the tests read sizes, hidden flags and document
// content and need nothing on screen.
class TestUpdateWnd : public QObject {
    Q_OBJECT
private slots:
    void pages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("page");
        QTest::addColumn<QSize>("size");
        // Each character belongs to the button of the same index. Pages other than the result page
        // use an empty string, so the loop over the buttons does not run for them.
        QTest::addColumn<QString>("resultButtons"); // install, install manually, close: 1 shown, 0 hidden
        QTest::newRow("checking") << "checking" << 1.0 << int(UpdateWnd::CheckingPage) << QSize(300, 120) << "";
        QTest::newRow("downloading") << "downloading" << 1.0 << int(UpdateWnd::DownloadingPage) << QSize(300, 120)
                                     << "";
        QTest::newRow("offer") << "offer" << 1.0 << int(UpdateWnd::AvailablePage) << QSize(600, 550) << "";
        // Sizes are the base size times the ratio: 600 x 550 at 1.5 gives 900 x 825.
        QTest::newRow("offer at 1.5") << "offer" << 1.5 << int(UpdateWnd::AvailablePage) << QSize(900, 825) << "";
        QTest::newRow("up to date") << "uptodate" << 1.0 << int(UpdateWnd::ResultPage) << QSize(300, 120) << "001";
        QTest::newRow("error") << "error" << 1.0 << int(UpdateWnd::ResultPage) << QSize(300, 120) << "011";
        QTest::newRow("ready at 1.25") << "ready" << 1.25 << int(UpdateWnd::ResultPage) << QSize(375, 150) << "100";
    }
    void pages()
    {
        QFETCH(QString, operation);
        QFETCH(double, ratio);
        QFETCH(int, page);
        QFETCH(QSize, size);
        QFETCH(QString, resultButtons);
        UpdateWnd w;
        // The ratio is set before a page is shown, so the later page switch has to apply it.
        w.updateDPR(ratio);
        // Start from another page, so that every operation has to switch.
        if (operation == QLatin1String("checking"))
            w.showUpToDate();
        else
            w.showChecking();
        if (operation == QLatin1String("checking"))
            w.showChecking();
        else if (operation == QLatin1String("downloading"))
            w.showDownloading();
        else if (operation == QLatin1String("offer"))
            w.showUpdateAvailable(QStringLiteral("4.8.1"), QStringLiteral("# Notes"), false, QUrl());
        else if (operation == QLatin1String("uptodate"))
            w.showUpToDate();
        else if (operation == QLatin1String("error"))
            w.showUpdateError(QStringLiteral("Download verification failed."));
        else
            w.showReadyToInstall();
        QCOMPARE(w.currentPage(), page);
        QCOMPARE(w.size(), size);
        // The minimum does not depend on the page: even the large offer page may shrink to 300 x
        // 120 times the ratio.
        QCOMPARE(w.minimumSize(), QSize(qRound(300 * ratio), qRound(120 * ratio)));
        for (int i = 0; i < resultButtons.size(); ++i)
            QCOMPARE(w.isResultButtonShown(i), resultButtons.at(i) == QLatin1Char('1'));
        // Fonts and bars follow the ratio.
        const auto labels = w.findChildren<QLabel*>();
        // An empty list would let the loop below pass without checking a single label.
        QVERIFY(!labels.isEmpty());
        for (const QLabel* l : labels) {
            // Word-wrapped plain-text labels use 14 pixels as their base and the others 12. The
            // product is cut off, not rounded: at 1.25, 14 gives 17.5 and so 17, while 12 gives
            // 15.
            const int expected = l->wordWrap() && l->textFormat() == Qt::PlainText ? int(14 * ratio) : int(12 * ratio);
            QCOMPARE(l->font().pixelSize(), expected);
        }
        for (const QProgressBar* b : w.findChildren<QProgressBar*>())
            QCOMPARE(b->height(), int(24 * ratio));
    }

    // Without a page to send the user to, the error page offers no Install Manually and a portable copy's offer no
    // Install Update; each stays off whatever page comes next.
    void installOffered_data()
    {
        QTest::addColumn<bool>("installUpdate");
        QTest::addColumn<bool>("installManually");
        QTest::newRow("both") << true << true;
        QTest::newRow("no download page, installed") << true << false;
        QTest::newRow("no download page, portable") << false << false;
    }
    void installOffered()
    {
        QFETCH(bool, installUpdate);
        QFETCH(bool, installManually);
        UpdateWnd w;
        // The choice is made once, before any page is shown, and has to hold through all the page
        // changes below.
        w.setInstallOffered(installUpdate, installManually);
        // The second round comes back to the same pages after the ready page, and would show a
        // button that a page change had switched on again.
        for (int round = 0; round < 2; ++round) {
            w.showUpdateError(QStringLiteral("Download verification failed."));
            QCOMPARE(w.isResultButtonShown(1), installManually);
            w.showUpdateAvailable(QStringLiteral("4.8.1"), QString(), false, QUrl());
            // The offer page has no accessor, so it is found as the parent of the text browser
            // that shows the notes.
            const QWidget* offer = w.findChild<QTextBrowser*>()->parentWidget();
            // Just direct children are searched, which keeps out buttons nested in other widgets
            // of the page.
            const QList<QPushButton*> buttons = offer->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
            const auto install = std::find_if(buttons.cbegin(), buttons.cend(), [](const QPushButton* b) {
                return b->text() == QLatin1String("Install Update");
            });
            QVERIFY(install != buttons.cend());
            // The window is not on screen, so isVisible() would be false for each button.
            // isHidden() tells whether the button itself was switched off.
            QCOMPARE(!(*install)->isHidden(), installUpdate);
            w.showReadyToInstall();
            // Install Manually belongs to the error page, so it is off here even in the row that
            // offers it.
            QVERIFY(!w.isResultButtonShown(1));
        }
    }

    // An error text is shown as it is: markup in it never becomes a link.
    void errorTextEscaped()
    {
        UpdateWnd w;
        w.showUpdateError(QStringLiteral("<a href=\"file:///etc/passwd\">open</a> & more"));
        // Both special characters are tested: "<" has to become "&lt;" and a bare "&" has to
        // become "&amp;".
        QVERIFY2(w.messageText().contains(QStringLiteral("&lt;a href=")), qPrintable(w.messageText()));
        QVERIFY(w.messageText().contains(QStringLiteral("&amp; more")));
        QVERIFY(!w.messageText().contains(QStringLiteral("<a ")));
    }

    // The notes come from the network: a picture they name is never read, not even a local file. The document is
    // laid out, which is when pictures are asked for.
    void notesReadNoFile_data()
    {
        QTest::addColumn<bool>("html");
        QTest::addColumn<QString>("notes");
        // arg() fills in both places marked %1, so the same file is named once as a bare path and
        // once as a file address.
        QTest::newRow("html picture") << true << "<p>New</p><img src=\"%1\"><img src=\"file://%1\">";
        QTest::newRow("markdown picture") << false << "# New\n\n![shot](%1) ![shot](file://%1)";
        QTest::newRow("style sheet")
            << true << "<html><head><link rel=\"stylesheet\" href=\"%1\"></head><body><p>New</p></body></html>";
    }
    void notesReadNoFile()
    {
        QFETCH(bool, html);
        QFETCH(QString, notes);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("shot.png"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The picture really exists and can be read, so an empty resource later means that it was
        // not loaded, not that it was missing.
        QVERIFY(image.save(picture));
        UpdateWnd w;
        w.showUpdateAvailable(QStringLiteral("5.0"), notes.arg(picture), html, QUrl());
        auto* browser = w.findChild<QTextBrowser*>();
        QVERIFY(browser);
        QTextDocument* doc = browser->document();
        // Setting a width and asking for the size forces the layout, which an unshown window would
        // not otherwise need.
        doc->setTextWidth(400);
        QVERIFY(doc->size().height() > 0);
        // The text has to survive: dropping the notes altogether would also avoid the picture, but
        // would not pass here.
        QVERIFY(doc->toPlainText().contains(QStringLiteral("New")));
        for (const QString& url : {picture, QStringLiteral("file://") + picture}) {
            const QVariant loaded = doc->resource(QTextDocument::ImageResource, QUrl(url));
            // A resource may be held as raw bytes, a pixmap or an image, so all three forms have
            // to be empty.
            QVERIFY2(loaded.value<QByteArray>().isEmpty() && loaded.value<QPixmap>().isNull() &&
                         loaded.value<QImage>().isNull(),
                     qPrintable(url));
        }
    }

    // Tables nested past any notes' need are shown as the plain text they came as, not imported and laid out.
    void deeplyNestedNotesShowAsText()
    {
        UpdateWnd w;
        // The tags are left open, which HTML import tolerates, so the depth of 40 is what decides
        // and not the missing ends.
        const QString nested = QStringLiteral("<table><tr><td>").repeated(40) + QStringLiteral("Deep");
        w.showUpdateAvailable(QStringLiteral("5.0"), nested, true, QUrl());
        auto* browser = w.findChild<QTextBrowser*>();
        QVERIFY(browser);
        // An imported table would be a child frame of the root frame, so an empty list shows that
        // none was built.
        QVERIFY(browser->document()->rootFrame()->childFrames().isEmpty());
        // The text equals the source with its tags, so the reader still sees the whole notes.
        QCOMPARE(browser->toPlainText(), nested);
        // Three levels are within the limit. Using the same window also shows that the plain-text
        // fallback does not stick to the next notes.
        const QString shallow = QStringLiteral("<table><tr><td>").repeated(3) + QStringLiteral("Shallow");
        w.showUpdateAvailable(QStringLiteral("5.0"), shallow, true, QUrl());
        // The outer table alone is a direct child of the root; the two others are nested inside
        // it.
        QCOMPARE(browser->document()->rootFrame()->childFrames().size(), 1);
        // Tables bring empty paragraphs around them, which trimmed() takes away.
        QCOMPARE(browser->toPlainText().trimmed(), QStringLiteral("Shallow"));
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://glim.example/notes" << true;
        QTest::newRow("http") << "http://glim.example/notes" << true;
        // QUrl turns the scheme into lower case when it parses the address, so this one is the
        // same as "https".
        QTest::newRow("upper-case scheme") << "HTTPS://glim.example/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        // A relative link has no scheme, and there is no base address that would make it a web
        // page.
        QTest::newRow("relative") << "notes/4.9.html" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "ms-settings:windowsupdate" << false;
        // The scheme is allowed but the host is empty, so the scheme alone is not enough to open a
        // link.
        QTest::newRow("no host") << "https:///x" << false;
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QCOMPARE(UpdateWnd::isOpenableLink(QUrl(link)), opens);
    }
};

GLIM_TEST_CLASS(TestUpdateWnd)
#include "tst_updatewnd.moc"
