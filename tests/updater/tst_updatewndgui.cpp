// The update window under X, light and dark, at ratio 1 and 1.5: the offer with Markdown release notes, the download
// under way, the package ready and an error. The pictures go to build/screenshots/updatewnd-*.png; the checks are
// what a person would see wrong in them: the wrong theme, notes not rendered, texts or buttons cut off.
#include "support/settledgrab.h"
#include "support/shotcheck.h"
#include "support/testsupport.h"
#include "support/themescope.h"
#include "updater/appupdater.h"
#include "updater/updatewnd.h"

#include "glimwebsite.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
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

    // The window as a build without update hosts shows it: a check with the window and no feed address. It opens
    // centred on its screen, sized to its text, says why there is no update, and offers Install Manually only with a
    // web site to send the user to.
    void shippedErrorWindow()
    {
        const ThemeScope look(0, 1.0);
        QPointer<AppUpdater> u = new AppUpdater(qApp);
        u->setCurrentVersion(QStringLiteral("4.8.0"));
        u->setFeedUrls({});
        u->checkWithUI();
        UpdateWnd* w = u->ui();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE(w->currentPage(), int(UpdateWnd::ResultPage));
        const QImage shot = glimtest::settledGrab(w);
        QVERIFY(glimtest::saveShot(shot, QStringLiteral("updatewnd-shipped-error.png")));
        QVERIFY(glimtest::saveShot(w->screen()->grabWindow(0).toImage(),
                                   QStringLiteral("updatewnd-shipped-error-screen.png")));
        QVERIFY2(w->messageText().contains(QStringLiteral("No update address is configured for this build.")),
                 qPrintable(w->messageText()));
        const QRect area = w->screen()->availableGeometry();
        const QPoint off = w->frameGeometry().center() - area.center();
        QVERIFY2(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2,
                 qPrintable(QStringLiteral("%1,%2 off the centre").arg(off.x()).arg(off.y())));
        QCOMPARE(w->isResultButtonShown(1), glim_site::hasWebSite());
        const QString faults = (glimtest::clippedTexts(w) + glimtest::outsideParents(w) + cutAtBottom(w)).join('\n');
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        w->close();
        QTRY_VERIFY(!u);
    }

    // The ready page as the updater reaches it: from the offer, through the download, at ratio 1 and 1.5.
    void readyWindow_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.5") << 1.5;
    }
    void readyWindow()
    {
        QFETCH(double, ratio);
        const ThemeScope look(0, ratio);
        UpdateWnd w;
        w.setCurrentVersion(QStringLiteral("4.8.0"));
        w.updateDPR(ratio);
        w.showUpdateAvailable(QStringLiteral("4.8.1"), QString::fromUtf8(kNotes), false,
                              QUrl(QStringLiteral("https://glim.example/p.7z")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showDownloading();
        w.updateProgress(1024, 1024);
        w.showReadyToInstall();
        QTRY_VERIFY(w.findChild<QPropertyAnimation*>()->state() != QAbstractAnimation::Running);
        const QImage shot = glimtest::settledGrab(&w);
        QVERIFY(glimtest::saveShot(shot, QStringLiteral("updatewnd-ready-from-offer-%1.png").arg(ratio)));
        QVERIFY(glimtest::saveShot(w.screen()->grabWindow(0).toImage(),
                                   QStringLiteral("updatewnd-ready-from-offer-screen-%1.png").arg(ratio)));
        const QString faults = (glimtest::clippedTexts(&w) + glimtest::outsideParents(&w) + cutAtBottom(&w)).join('\n');
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
    }

private:
    // Buttons whose bottom edge lies below the window's, or a window lower than its layout needs.
    static QStringList cutAtBottom(const QWidget* w)
    {
        QStringList out;
        for (const QPushButton* b : w->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(w) || !b->parentWidget()->isVisible())
                continue;
            const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
            if (!w->rect().contains(r))
                out << QStringLiteral("%1 at %2,%3 %4x%5 leaves the window (%6x%7)")
                           .arg(b->text())
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(w->width())
                           .arg(w->height());
        }
        const QWidget* page = w->findChild<QStackedWidget*>()->currentWidget();
        const int needed = page->layout()->totalHeightForWidth(page->width());
        if (page->height() < needed)
            out << QStringLiteral("page %1 high, its layout needs %2").arg(page->height()).arg(needed);
        return out;
    }
};

GLIM_TEST_CLASS(TestUpdateWndGui)
#include "tst_updatewndgui.moc"
