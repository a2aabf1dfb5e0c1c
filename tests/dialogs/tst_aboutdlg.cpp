// The about dialog: version line, which links may open, the open-source page, its styling by ratio, hover fades,
// the logo's flight and how it closes.
#include "dialogframe.h"
#include "support/testsupport.h"

#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "windows/about/webpages.h"
#include "windows/aboutdlg.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QVariantAnimation>

namespace {
// Each dialog test makes one of these on its stack and works on an initialised but not yet shown
// dialog. The frame is kept in a QPointer because a test may close it: the pointer then turns null
// by itself, while dlg stays a plain pointer and must not be used after that.
struct Open {
    AboutDlg* dlg = nullptr;
    QPointer<BaseDlg> frame;
    // framed() fills dlg through its first argument, so init() can only follow it. The lookups in
    // the tests rely on init() having run, since it renames the links.
    Open()
    {
        frame = framed(&dlg, QStringLiteral("About"));
        dlg->init();
    }
    // Once a test has closed the dialog the frame may already be gone; data() is then null and the
    // delete does nothing.
    ~Open() { delete frame.data(); }
    // Gives null when no child has both this name and this type, and the callers mostly use the
    // result unchecked. T must be named for anything that is not a QLabel. Where several children
    // share a name, only one of them is returned.
    template <class T = QLabel> T* get(const char* name) const { return dlg->findChild<T*>(QLatin1String(name)); }
};

// Six links share one object name after init(), so the start of the tooltip tells them apart. The
// first match in the order of links() wins, so a short start that fits several links gives only
// the first. Callers check for null before they use the result.
QLabel* linkByTip(const AboutDlg* dlg, const QString& tipStart)
{
    for (QLabel* l : dlg->links())
        if (l->toolTip().startsWith(tipStart))
            return l;
    return nullptr;
}
} // namespace

// A test that needs a dialog builds its own Open, so no widget state passes from one test to the
// next; the settings object made in initTestCase() is shared by all of them.
class TestAboutDlg : public QObject {
    Q_OBJECT
private slots:
    // Runs before the first dialog is built. If it fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    void versionLine_data()
    {
        QTest::addColumn<bool>("store");
        QTest::addColumn<bool>("portable");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("line");
        // With no flag set nothing follows the number, not even a space.
        QTest::newRow("installed") << false << false << false << "Version 4.8.0";
        QTest::newRow("portable, admin") << false << true << true << "Version 4.8.0 P+";
        QTest::newRow("store wins over portable") << true << true << false << "Version 4.8.0 U";
        QTest::newRow("store, admin") << true << false << true << "Version 4.8.0 U+";
    }
    void versionLine()
    {
        QFETCH(bool, store);
        QFETCH(bool, portable);
        QFETCH(bool, admin);
        QFETCH(QString, line);
        QCOMPARE(AboutDlg::versionLine(QStringLiteral("4.8.0"), store, portable, admin), line);
    }

    // Only https pages and mail addresses leave the program.
    void links_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https page") << "https://tovak.org/glim/fwd/release-note.html" << true;
        QTest::newRow("mail") << "mailto:feedback@tovak.org" << true;
        QTest::newRow("http") << "http://tovak.org/" << false;
        // Without a scheme this parses as a relative URL whose path is the host name.
        QTest::newRow("bare host") << "tovak.org" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("mail without address") << "mailto:" << false;
        // Three slashes leave the host empty and make "/x" the path, so the right scheme alone is
        // not enough.
        QTest::newRow("https without host") << "https:///x" << false;
        QTest::newRow("program") << "/usr/bin/xterm" << false;
    }
    void links()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        // Tolerant parsing repairs badly encoded characters but adds no scheme, so the bare host
        // and the program path reach the check without one.
        QCOMPARE(glim_web::isOpenableLink(QUrl(url, QUrl::TolerantMode)), opens);
    }

    void setUp()
    {
        Open o;
        // Only the first two words are compared: "Version 4.8.0 P+" is cut to "Version 4.8.0", so
        // the result does not depend on how the test program is installed or run.
        QCOMPARE(o.get("label_head_text_sub")->text().section(QLatin1Char(' '), 0, 1),
                 QStringLiteral("Version ") + QCoreApplication::applicationVersion());
        QCOMPARE(o.get("label_head_text_sub")->toolTip(),
                 QStringLiteral("https://tovak.org/glim/fwd/release-note.html"));
        // Links: the version line keeps its name; separators and titles are no links.
        QCOMPARE(o.dlg->links().size(), 7);
        // These six and the version line make up the seven links.
        QCOMPARE(o.dlg->findChildren<QLabel*>(QStringLiteral("label_clickable")).size(), 6);
        QCOMPARE(o.dlg->findChildren<QLabel*>(QStringLiteral("label_dot")).size(), 4);
        QCOMPARE(o.dlg->findChildren<QLabel*>(QStringLiteral("label_grp_title")).size(), 2);
        QCOMPARE(o.dlg->findChildren<QFrame*>(QStringLiteral("line")).size(), 4);
        QVERIFY(o.dlg->links().contains(o.get("label_head_text_sub")));
        QVERIFY(linkByTip(o.dlg, QStringLiteral("https://tovak.org")));
        QCOMPARE(o.dlg->findChild<QLabel*>(QStringLiteral("label_clickable"))->cursor().shape(),
                 Qt::PointingHandCursor);
        // The frame is never shown here, so isVisible() would be false for every child; isHidden()
        // tells whether the button itself was hidden.
        QVERIFY(o.get<QPushButton>("pushButton_return_from_foss")->isHidden());
        QCOMPARE(o.frame->shadowColor(), QColor(0xB3, 0xB3, 0xB3));
    }

    void ratios_data()
    {
        QTest::addColumn<double>("r");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("shadow");
        QTest::addColumn<int>("inactive");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("logo");
        QTest::addColumn<int>("titleMargin");
        QTest::newRow("1") << 1.0 << QSize(520, 580) << 30 << 12 << 30 << 150 << 20;
        // Fractions are cut, not rounded: 30 * 1.25 = 37.5 gives 37 and 150 * 1.25 = 187.5 gives
        // 187.
        QTest::newRow("1.25") << 1.25 << QSize(650, 725) << 37 << 15 << 37 << 187 << 25;
        QTest::newRow("1.5") << 1.5 << QSize(780, 870) << 45 << 18 << 45 << 225 << 30;
    }
    void ratios()
    {
        QFETCH(double, r);
        QFETCH(QSize, frame);
        QFETCH(int, shadow);
        QFETCH(int, inactive);
        QFETCH(int, button);
        QFETCH(int, logo);
        QFETCH(int, titleMargin);
        Open o;
        o.dlg->updateDPR(r);
        QCOMPARE(o.frame->maximumSize(), frame);
        QCOMPARE(int(o.frame->shadowLen()), shadow);
        QCOMPARE(int(o.frame->shadowLenInactive()), inactive);
        QCOMPARE(int(o.frame->shadowOffsetY()), 1);
        QCOMPARE(o.get<QPushButton>("pushButton_close")->maximumSize(), QSize(button, button));
        QCOMPARE(o.get("label_head")->pixmap().width(), logo);
        QCOMPARE(o.get<QWidget>("wnd_title_x")->layout()->contentsMargins().left(), titleMargin);
        QCOMPARE(o.get("label_head_text")->font().pixelSize(), int(16 * r));
        // The three link labels share one width, at least as wide as the widest text.
        // (init renamed the links; they are found by their pages.)
        QLabel* designer = linkByTip(o.dlg, glim_web::makerInfo().designerPage);
        QLabel* translator = linkByTip(o.dlg, QStringLiteral("https://tovak.org/glim/fwd/translators.html"));
        QVERIFY(designer && translator);
        const int w = designer->maximumWidth();
        QCOMPARE(translator->maximumWidth(), w);
        // Measured with the font already scaled for this ratio, so the shared width must have
        // grown along with the text.
        QVERIFY(w > translator->fontMetrics().horizontalAdvance(translator->text()));
    }

    // The notices load on the first visit only; the return button shows exactly on that page.
    void fossPage()
    {
        Open o;
        auto* stack = o.get<QStackedWidget>("stackedWidget");
        auto* back = o.get<QPushButton>("pushButton_return_from_foss");
        QLabel* foss = linkByTip(o.dlg, QStringLiteral("Open Source"));
        QVERIFY(foss);
        // A release without a press before it is enough to follow the link.
        QTest::mouseRelease(foss, Qt::RightButton); // any button
        QCOMPARE(stack->currentWidget(), o.get<QWidget>("page_foss"));
        QVERIFY(!back->isHidden());
        auto* browser = o.get<QTextBrowser>("textBrowser_foss");
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Qt -- LGPL v3")));
        QVERIFY(!browser->openExternalLinks());
        // Marks the loaded page: a second load would replace this text, and the last comparison
        // would fail.
        browser->setHtml(QStringLiteral("<p>kept</p>"));
        back->click();
        QCOMPARE(stack->currentWidget(), o.get<QWidget>("page_info"));
        QVERIFY(back->isHidden());
        QTest::mouseRelease(foss, Qt::LeftButton);
        QCOMPARE(browser->toPlainText(), QStringLiteral("kept"));
    }

    // Entering a link underlines it and fades it to the hover colour; leaving fades it back. One fade per label.
    void hover()
    {
        Open o;
        QLabel* link = o.dlg->findChild<QLabel*>(QStringLiteral("label_clickable"));
        const int theme = app_theme::currentTheme();
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(link, &enter);
        // A second Enter while the first fade runs must not add another animation. Fades are
        // children of their label, which is how they are counted.
        QCoreApplication::sendEvent(link, &enter);
        QCOMPARE(link->findChildren<QVariantAnimation*>().size(), 1);
        QVERIFY(link->font().underline());
        // The underline changes at once, but the colour arrives over the length of the fade, so it
        // is waited for.
        QTRY_COMPARE(link->palette().color(QPalette::WindowText), app_theme::getColorForTheme(10, theme));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
        QVERIFY(!link->font().underline());
        QTRY_COMPARE(link->palette().color(QPalette::WindowText), app_theme::getColorForTheme(3, theme));
        // A finished fade has to delete itself, or every hover would leave one more child on the
        // label.
        QTRY_COMPARE(link->findChildren<QVariantAnimation*>().size(), 0);
    }

    // The logo flies once per click and comes home; dragging is off meanwhile.
    void logoFlight()
    {
        Open o;
        o.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.frame));
        auto* logo = o.get("label_head");
        // Copies of a pixmap share the cache key, so an equal key after the flight shows that the
        // very same picture is back, not a redrawn one.
        const qint64 key = logo->pixmap().cacheKey();
        QVERIFY(o.dlg->isLogoIdle());
        // Emits the label's signal by name, because the label is only known as a QLabel here.
        QMetaObject::invokeMethod(logo, "sigClicked");
        QVERIFY(!o.dlg->isLogoIdle());
        // Mouse events pass through the logo during the flight, so another click cannot reach it.
        QVERIFY(logo->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY_WITH_TIMEOUT(o.dlg->isLogoIdle(), 10000);
        QCOMPARE(logo->pixmap().cacheKey(), key);
        QVERIFY(!logo->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // The title row drags the frame (by hand when no window manager takes the move); elsewhere, with another
    // button or while the logo flies, nothing moves.
    void drag_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("flying");
        QTest::addColumn<bool>("moves");
        QTest::newRow("title row, left") << "title" << int(Qt::LeftButton) << false << true;
        QTest::newRow("title row, right") << "title" << int(Qt::RightButton) << false << false;
        QTest::newRow("below the title") << "body" << int(Qt::LeftButton) << false << false;
        QTest::newRow("logo flying") << "title" << int(Qt::LeftButton) << true << false;
    }
    void drag()
    {
        QFETCH(QString, where);
        QFETCH(int, button);
        QFETCH(bool, flying);
        QFETCH(bool, moves);
        Open o;
        o.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.frame));
        if (flying)
            QMetaObject::invokeMethod(o.get("label_head"), "sigClicked");
        QWidget* title = o.get<QWidget>("wnd_title_x");
        // Either the middle of the title row or a point 40 pixels below its lower edge. geometry()
        // is relative to the row's parent but is used as a position in the dialog, which holds
        // while that parent starts at the dialog's origin.
        const QPoint local = where == QLatin1String("title") ? title->geometry().center()
                                                             : title->geometry().bottomLeft() + QPoint(5, 40);
        const QPointF global = o.dlg->mapToGlobal(QPointF(local));
        // Read after the window is exposed, since showing it may still place it elsewhere.
        const QPoint start = o.frame->pos();
        const auto mb = Qt::MouseButton(button);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), global, mb, mb, Qt::NoModifier);
        QCoreApplication::sendEvent(o.dlg, &press);
        // A move has no button of its own; the held one is passed in the buttons state. Local and
        // global positions shift by the same (9, 6).
        QMouseEvent move(QEvent::MouseMove, QPointF(local) + QPointF(9, 6), global + QPointF(9, 6), Qt::NoButton, mb,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(o.dlg, &move);
        // The release reports the starting point again, and the frame must still keep its new
        // place: from (100, 50) it ends at (109, 56).
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), global, mb, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(o.dlg, &release);
        QCOMPARE(o.frame->pos(), moves ? start + QPoint(9, 6) : start);
    }

    void closing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close button") << false;
    }
    void closing()
    {
        QFETCH(bool, escape);
        Open o;
        o.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.frame));
        if (escape)
            QTest::keyClick(o.frame, Qt::Key_Escape);
        else
            o.get<QPushButton>("pushButton_close")->click();
        // The QPointer turns null only when the frame is destroyed, so merely hiding it would fail
        // here. The wait leaves time for a close that does not finish at once.
        QTRY_VERIFY_WITH_TIMEOUT(!o.frame, 5000);
    }
};

GLIM_TEST_CLASS(TestAboutDlg)
#include "tst_aboutdlg.moc"
