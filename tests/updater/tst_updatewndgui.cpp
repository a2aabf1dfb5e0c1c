// The update window under X, light and dark, at ratio 1 and 1.5: the offer with Markdown release notes, the download
// under way, the package ready and an error. The pictures go to build/screenshots/updatewnd-*.png; the checks are
// what a person would see wrong in them: the wrong theme, notes not rendered, texts or buttons cut off.
#include "support/settledgrab.h"
#include "support/shotcheck.h"
#include "support/testsupport.h"
#include "support/themescope.h"
#include "updater/updatewnd.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

namespace {
const char kNotes[] = "## What's new in 4.8.1\n\n"
                      "- Previews of **large PDF files** open faster.\n"
                      "- The text viewer keeps its place when a file grows.\n"
                      "- Fixed: the picture view forgot its zoom after a reload.\n\n"
                      "### Security\n\n"
                      "Downloads are checked against a signed feed. See "
                      "[the release page](https://glim.example/releases/4.8.1) for details.\n\n"
                      "`GlimSetup` updates the installation in place.\n";
} // namespace

class TestUpdateWndGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QGuiApplication::setApplicationDisplayName(QStringLiteral("Glim")); }

    void pages_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<double>("ratio");
        QTest::newRow("light 1") << 0 << 1.0;
        QTest::newRow("light 1.5") << 0 << 1.5;
        QTest::newRow("dark 1") << 1 << 1.0;
        QTest::newRow("dark 1.5") << 1 << 1.5;
    }
    void pages()
    {
        QFETCH(int, theme);
        QFETCH(double, ratio);
        const ThemeScope look(theme, ratio);
        UpdateWnd w;
        w.setCurrentVersion(QStringLiteral("4.8.0"));
        w.updateDPR(ratio);
        w.showUpdateAvailable(QStringLiteral("4.8.1"), QString::fromUtf8(kNotes), false,
                              QUrl(QStringLiteral("https://glim.example/GlimSetup-4.8.1.tar")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        const auto faults = [&](const QImage& shot) {
            QStringList out;
            if (!glimtest::hasContent(shot))
                out << QStringLiteral("empty picture");
            if (glimtest::isDarkPixel(shot.pixel(3, 3)) != (theme == 1))
                out << QStringLiteral("background %1 in the wrong theme").arg(QColor(shot.pixel(3, 3)).name());
            out << glimtest::clippedTexts(&w) << glimtest::outsideParents(&w);
            return out.join(QLatin1Char('\n'));
        };
        const auto save = [&](const QImage& shot, const char* page) {
            return glimtest::saveShot(
                shot,
                QStringLiteral("updatewnd-%1-%2-%3.png").arg(QLatin1String(page), ThemeScope::name(theme)).arg(ratio));
        };

        const QImage offer = glimtest::settledGrab(&w);
        QVERIFY(save(offer, "offer"));
        QVERIFY2(faults(offer).isEmpty(), qPrintable(faults(offer)));
        // The notes are rendered, not shown as Markdown source: a heading, no "##" or "**".
        auto* notes = w.findChild<QTextBrowser*>();
        QVERIFY(notes->toPlainText().contains(QStringLiteral("What's new in 4.8.1")));
        QVERIFY(!notes->toPlainText().contains(QStringLiteral("##")));
        QVERIFY(!notes->toPlainText().contains(QStringLiteral("**")));
        // They read in the window's text size at every ratio, and against their background in either theme.
        QCOMPARE(QFontInfo(notes->document()->defaultFont()).pixelSize(),
                 QFontInfo(w.findChild<QPushButton*>()->font()).pixelSize());
        const QColor paper = notes->viewport()->palette().color(notes->viewport()->backgroundRole());
        const QColor ink = notes->palette().color(QPalette::Text);
        QVERIFY2(std::abs(qGray(paper.rgb()) - qGray(ink.rgb())) > 100, qPrintable(paper.name() + ink.name()));

        w.showDownloading();
        w.updateProgress(512 * 1024, 1024 * 1024);
        QTRY_COMPARE(w.size(), QSize(qRound(300 * ratio), qRound(120 * ratio)));
        // A partly filled bar shimmers: it never settles, the rest of the window does.
        QList<QWidget*> bars;
        for (QProgressBar* bar : w.findChildren<QProgressBar*>())
            bars << bar;
        const QImage downloading = glimtest::settledGrabExcept(&w, bars);
        QVERIFY(save(downloading, "downloading"));
        QVERIFY2(faults(downloading).isEmpty(), qPrintable(faults(downloading)));
        QCOMPARE(w.downloadValue(), 50);

        w.showReadyToInstall();
        const QImage ready = glimtest::settledGrab(&w);
        QVERIFY(save(ready, "ready"));
        QVERIFY2(faults(ready).isEmpty(), qPrintable(faults(ready)));

        // A network error as the feed's reply words it: long, with an address.
        w.showUpdateError(
            QStringLiteral("Error transferring https://updates.glim.example/channel/stable/updates.xml.sig "
                           "- server replied: Service Unavailable"));
        const QImage error = glimtest::settledGrab(&w);
        QVERIFY(save(error, "error"));
        QVERIFY2(faults(error).isEmpty(), qPrintable(faults(error)));
    }
};

GLIM_TEST_CLASS(TestUpdateWndGui)
#include "tst_updatewndgui.moc"
