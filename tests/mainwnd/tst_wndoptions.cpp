// The window options record and the context built from it; the inspector button's glyph and remark mark; a viewer's
// request to open a program with the default application.
#include "framework/viewercontext.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "testviewer.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwnd.h"
#include "uikit/themes/apptheme.h"
#include "windows/wndoptions.h"

#include <QFile>
#include <QFont>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestWndOptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }

    void identity_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<bool>("main");
        QTest::addColumn<bool>("mainOrReceiver");
        QTest::newRow("main") << 0 << false << true << true;
        QTest::newRow("separated") << 3 << false << false << false;
        QTest::newRow("receiver") << 1 << true << false << true;
    }
    void identity()
    {
        QFETCH(int, index);
        QFETCH(bool, receiver);
        QFETCH(bool, main);
        QFETCH(bool, mainOrReceiver);
        WndOptions o(42, quint16(index));
        o.setReceiverWnd(receiver);
        QCOMPARE(o.isMainWnd(), main);
        QCOMPARE(o.isMainOrReceiverWnd(), mainOrReceiver);
        QCOMPARE(o.owner(), glim::platform::WindowHandle(42));
    }

    void freshContextAndReset()
    {
        WndOptions o(0, 2);
        std::unique_ptr<ViewerContext> c(o.toViewerContext());
        QCOMPARE(c->theme(), -1);
        QCOMPARE(c->devicePixelRatio(), 1.0);
        QVERIFY(!c->property("size_max_viewer", QSize(1, 1)).toSize().isValid());
        QVERIFY(!c->property("size_min_viewer").toSize().isValid());
        QVERIFY(c->path().isEmpty() && c->suffix().isEmpty() && c->viewerType().isEmpty());

        o.setPaths({"/p", "/r", "/c", "txt", "Text"});
        o.setMinViewerSize(QSize(10, 20));
        o.setTheme(1);
        o.setProperties({{"extra", 5}, {"wnd_index", 9}});
        QWidget marker;
        o.addWndWidget(&marker);
        c.reset(o.toViewerContext());
        QCOMPARE(c->path(), QString("/p"));
        QCOMPARE(c->viewerType(), QString("Text"));
        QCOMPARE(c->property("size_min_viewer").toSize(), QSize(10, 20));
        QCOMPARE(c->property("extra").toInt(), 5);
        // An extra property named like a typed one replaces it.
        QCOMPARE(c->property("wnd_index").toInt(), 9);

        o.resetPaths();
        QVERIFY(o.path().isEmpty() && o.requestedPath().isEmpty() && o.containerPath().isEmpty());
        QVERIFY(o.suffix().isEmpty() && o.viewerType().isEmpty());
        QVERIFY(o.hasWndWidget(&marker));
        QCOMPARE(o.minViewerSize(), QSize(10, 20));
        QCOMPARE(o.theme(), 1);
    }

    void viewerPointerEmptiesItself()
    {
        WndOptions o(0, 0);
        auto* w = new QWidget;
        o.setViewer(w);
        QCOMPARE(o.viewer(), w);
        delete w;
        QCOMPARE(o.viewer(), nullptr);
    }

    void inspectorButtonMark()
    {
        InspectorButton b;
        QFont f = app_theme::iconFont(22);
        b.setFont(f);
        b.resize(32, 32);
        QCOMPARE(b.focusPolicy(), Qt::NoFocus);
        b.setText(QString());
        b.setRemarkMark(true);
        const QImage img = b.renderGlyphImage();
        QVERIFY(!img.isNull());
        // The mark sits above and right of the centre, in the accent colour.
        const double s = QFontInfo(b.font()).pixelSize();
        bool accent = false;
        const QColor want = app_theme::getColor(1);
        const QPoint centre(int(16 + 0.36 * s), int(16 - 0.35 * s));
        for (int dy = -3; dy <= 3 && !accent; ++dy)
            for (int dx = -3; dx <= 3 && !accent; ++dx) {
                const QColor c = img.pixelColor(centre.x() + dx, centre.y() + dy);
                accent = qAbs(c.red() - want.red()) < 30 && qAbs(c.blue() - want.blue()) < 30 && c.alpha() > 200;
            }
        QVERIFY(accent);
        // Nothing to draw at a zero size.
        b.resize(0, 0);
        QVERIFY(b.renderGlyphImage().isNull());
    }

    // A viewer may ask to open a document; a program or a desktop entry is not started that way.
    void openByDefaultRefusesPrograms()
    {
        QTemporaryDir dir;
        const QString marker = dir.path() + "/started";
        const QString entry = dir.path() + "/evil.desktop";
        QFile f(entry);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=x\nExec=touch " + marker.toUtf8() + "\n");
        f.close();
        const QString script = dir.path() + "/run.sh";
        QFile s(script);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("#!/bin/sh\ntouch " + marker.toUtf8() + "\n");
        s.close();
        s.setPermissions(s.permissions() | QFileDevice::ExeUser);

        WndOptions o(0, 0);
        MainWnd w(&o);
        w.init();
        QSignalSpy hide(&w, &MainWnd::sig2ExHideWnd);
        QSignalSpy waggle(&w, &MainWnd::sig2ExWaggleWnd);
        w.openWithDefaultApp(entry);
        w.openWithDefaultApp(script);
        // Each request answers once, with a hide when it opened or a wiggle when it did not, and the choice (and
        // any start) is made before the answer: two wiggles say both were refused.
        QTRY_COMPARE(waggle.count(), 2);
        QCOMPARE(hide.count(), 0);
        QVERIFY(!QFile::exists(marker));
    }
};

GLIM_TEST_CLASS(TestWndOptions)
#include "tst_wndoptions.moc"
