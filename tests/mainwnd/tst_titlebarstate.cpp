// The title bar after a load: Shift's close-all mode is taken from the last input when the bar shows and asked of
// the window system only once the pointer comes over the bar, or at a click; the file name is elided to the label's
// current width and font, also when a later call brings the same name at a new width or with a new font.
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "testviewer.h"
#include "uikit/themes/apptheme.h"
#include "windows/mainwnd.h"
#include "windows/mainwndtitlebar.h"
#include "windows/titlebaractions.h"
#include "windows/wndoptions.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A main window shown at the given size, with two separated windows to count under Shift.
struct Window {
    WndOptions options{0, 0};
    MainWnd wnd{&options};
    bool exposed = false;
    explicit Window(QSize size = {800, 600})
    {
        wnd.init();
        wnd.resize(size);
        wnd.show();
        exposed = QTest::qWaitForWindowExposed(&wnd);
        // The pointer rests over the page, away from the title bar, as it does when a preview opens.
        QCursor::setPos(wnd.mapToGlobal(QPoint(size.width() / 2, size.height() / 2)));
        QObject::connect(&wnd, &MainWnd::sigGetSubWndCount, &wnd, [](quint16& count) { count = 2; });
    }
    MainWndTitleBar* title() const { return wnd.findChild<MainWndTitleBar*>(); }
    QString expectedTitle(const QString& name) const
    {
        const QLabel* label = title()->label();
        return label->fontMetrics().elidedText(name, Qt::ElideMiddle, label->width());
    }
};

} // namespace

class TestTitleBarState : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<ViewerManager> m_viewers;
    int m_queries = 0;
    Qt::KeyboardModifiers m_serverModifiers;

    QString file(const QString& name) { return testViewerFile(m_dir, name); }

    static bool load(MainWnd& wnd, const QString& path)
    {
        QSignalSpy after(&wnd, &MainWnd::sig2ExAfterLoaded);
        wnd.loadPath(path);
        return after.count() == 1 || after.wait(5000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        SettingsHelper::instance()->setIni(QLatin1String("loading_delay_ms"), 0);
        m_viewers = std::make_unique<ViewerManager>(nullptr);
        QVERIFY(registerTestViewer("TitleOk", {"title"}, 10, TestViewer::Outcome::Loaded));
        TitleBarActions::setModifierQuery([this] {
            ++m_queries;
            return m_serverModifiers;
        });
    }
    void cleanupTestCase() { TitleBarActions::setModifierQuery({}); }

    void shiftAskedWhenTheUserComes_data()
    {
        QTest::addColumn<bool>("shiftOnServer");
        QTest::newRow("Shift held elsewhere") << true;
        QTest::newRow("no Shift") << false;
    }
    void shiftAskedWhenTheUserComes()
    {
        QFETCH(bool, shiftOnServer);
        m_serverModifiers = shiftOnServer ? Qt::ShiftModifier : Qt::NoModifier;
        m_queries = 0;
        Window w;
        QVERIFY(w.exposed);
        QPushButton* sep = w.wnd.titleButton("pushButton_sep");
        QVERIFY(sep);
        QVERIFY(load(w.wnd, file("a.title")));
        QVERIFY(w.title()->isVisible() && sep->isVisible());
        // Shown on the way to the first frame: no question to the server, and no input has brought Shift.
        QCOMPARE(m_queries, 0);
        const QString plain = sep->text();
        QVERIFY(plain != QString(app_theme::indexGlyph(2)));

        // The pointer comes over the bar: now the server is asked, once, and its Shift turns the button into the
        // count of the windows it would close.
        const QPointF at(w.title()->width() / 2.0, w.title()->height() / 2.0);
        QEnterEvent enter(at, w.title()->mapTo(&w.wnd, at), w.title()->mapToGlobal(at));
        QCoreApplication::sendEvent(w.title(), &enter);
        QCOMPARE(m_queries, 1);
        QCOMPARE(sep->text(), shiftOnServer ? QString(app_theme::indexGlyph(2)) : plain);

        // A click asks again and closes the separated windows with Shift, separates without it.
        QSignalSpy closeAll(&w.wnd, &MainWnd::sigCloseAllSubWnds);
        QSignalSpy separate(&w.wnd, &MainWnd::sigSeparateWnd);
        sep->click();
        QVERIFY(m_queries > 1);
        QCOMPARE(closeAll.count(), shiftOnServer ? 1 : 0);
        QCOMPARE(separate.count(), shiftOnServer ? 0 : 1);
    }

    void titleElidedToTheLabel_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("secondWidth"); // 0: the same window width
        QTest::addColumn<int>("fontGrowth");  // pixels added to the label's font before the second load
        const QString longName = QString(90, QLatin1Char('n')) + QStringLiteral("-middle-") + QString(90, 'm');
        QTest::newRow("narrower window") << longName << longName << 420 << 0;
        QTest::newRow("wider window") << longName << longName << 1400 << 0;
        QTest::newRow("other name, same width") << longName << QStringLiteral("short") << 0 << 0;
        QTest::newRow("larger font, same width") << longName << longName << 0 << 8;
    }
    void titleElidedToTheLabel()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, secondWidth);
        QFETCH(int, fontGrowth);
        Window w({900, 600});
        QVERIFY(w.exposed);
        QVERIFY(load(w.wnd, file(first + ".title")));
        QVERIFY(w.title()->isVisible());
        const QString firstName = first + ".title";
        QTRY_COMPARE(w.wnd.titleText(), w.expectedTitle(firstName));
        QVERIFY(w.wnd.titleText() != firstName); // elided at all

        if (secondWidth > 0)
            w.wnd.resize(secondWidth, 600);
        if (fontGrowth > 0) {
            QFont f = w.title()->label()->font();
            f.setPixelSize(f.pixelSize() + fontGrowth);
            w.title()->label()->setFont(f);
        }
        QVERIFY(load(w.wnd, file(second + ".title")));
        const QString secondName = second + ".title";
        QTRY_COMPARE(w.title()->width(), w.wnd.width());
        QTRY_COMPARE(w.wnd.titleText(), w.expectedTitle(secondName));
    }
};

GLIM_TEST_CLASS(TestTitleBarState)
#include "tst_titlebarstate.moc"
