// The property inspector as the main window uses it: its window over the preview with the dimmed backdrop, the
// toggle key, the pin, the file facts loaded off the UI thread, and the sections the window adds.
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "ui/inspector/inspectorcontroller.h"
#include "ui/wndoptions.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each test builds its own options and controller on the stack, the options first, so that the
// pointer given to the controller stays valid until the controller is destroyed. The settings are
// shared by all tests.
class TestInspector : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(SettingsHelper::init(false, 0)); }
    // Runs after every data row, so a key stored by toggleKeyFollowsTheSetting does not reach the
    // tests that follow.
    void cleanup() { SettingsHelper::instance()->setIni("Keyboard/property", QStringLiteral("Ctrl+I")); }

    void pinnedOnlyInTheMainWindow_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("init");
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("destroy");
        QTest::addColumn<bool>("checked");
        QTest::newRow("main, pinned") << 0 << true << true << false << true;
        QTest::newRow("main, not pinned") << 0 << true << false << false << false;
        // The pin value has no effect in this row: without initWindow() the button is not touched.
        QTest::newRow("before the window exists") << 0 << false << true << false << false;
        QTest::newRow("window destroyed") << 0 << true << true << true << false;
        QTest::newRow("separated window") << 3 << true << true << false << false;
    }
    void pinnedOnlyInTheMainWindow()
    {
        QFETCH(int, index);
        QFETCH(bool, init);
        QFETCH(bool, pin);
        QFETCH(bool, destroy);
        QFETCH(bool, checked);
        WndOptions o(1, quint16(index));
        InspectorController c(&o);
        if (init) {
            c.initWindow();
            // isHidden() tells whether the button itself was hidden. isVisible() would be false
            // for either index, as the window is not on screen yet.
            QCOMPARE(c.pinButton()->isHidden(), index != 0);
            // For index 3 the hidden button is checked too, yet isPropertyButtonChecked() must
            // stay false: the answer depends on the window kind as well as on the button.
            c.pinButton()->setChecked(pin);
        }
        // The window is deleted behind the controller's back, so the controller has to notice that
        // it is gone instead of keeping a dangling pointer.
        if (destroy)
            delete c.window();
        QCOMPARE(c.isPropertyButtonChecked(), checked);
        // Without its window every window operation is harmless.
        if (destroy || !init) {
            // showWindow() reports the missing window through its result; the three calls after it
            // only have to return.
            QVERIFY(!c.showWindow(QRect(0, 0, 300, 200)));
            c.updateShortcuts();
            c.updateDPR(2.0);
            c.hideAndClear();
        }
    }

    void toggleKeyFollowsTheSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("default") << "Ctrl+I" << QKeySequence(Qt::CTRL | Qt::Key_I);
        QTest::newRow("changed") << "Alt+P" << QKeySequence(Qt::ALT | Qt::Key_P);
        // An empty setting means no shortcut at all, not a return to Ctrl+I.
        QTest::newRow("empty") << "" << QKeySequence();
    }
    void toggleKeyFollowsTheSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QKeySequence, keys);
        WndOptions o(1, 0);
        InspectorController c(&o);
        c.initWindow();
        // The setting changes after initWindow(), so the new key can only come from
        // updateShortcuts() reading it again.
        SettingsHelper::instance()->setIni("Keyboard/property", setting);
        c.updateShortcuts();
        QCOMPARE(c.toggleAction()->shortcut(), keys);
        // Qt triggers a shortcut only for an action that belongs to a widget, so the right key
        // sequence alone would not be enough.
        QVERIFY(c.window()->actions().contains(c.toggleAction()));
    }

    void windowOverThePreview_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::newRow("large area") << QRect(100, 50, 1200, 900);
        // The window must fit whole even into 120 by 60 pixels.
        QTest::newRow("small area") << QRect(10, 20, 120, 60);
    }
    void windowOverThePreview()
    {
        QFETCH(QRect, area);
        WndOptions o(1, 0);
        InspectorController c(&o);
        c.initWindow();
        // The options have no path here and the row comes with an empty one; it is the row counted
        // after the window closes.
        c.appendFileProperty4Viewer(QString(), {{"Lines", "12"}});
        QVERIFY(c.showWindow(area));
        QVERIFY(c.isWindowVisible());
        QVERIFY(c.isBackdropVisible());
        const QRect w = c.window()->geometry();
        QVERIFY2(area.contains(w),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(w.x()).arg(w.y()).arg(w.width()).arg(w.height())));
        // One pixel of difference is allowed because QRect::center() rounds to whole pixels: an
        // area from x = 100 to 1299 has its centre at 699, not 699.5.
        QVERIFY(qAbs(w.center().x() - area.center().x()) <= 1 && qAbs(w.center().y() - area.center().y()) <= 1);
        // The toggle key closes the window and its backdrop; the properties stay.
        c.toggleAction()->trigger();
        QVERIFY(!c.isWindowVisible());
        QVERIFY(!c.isBackdropVisible());
        QCOMPARE(c.viewerRows().size(), 1);
        // Hide-and-clear empties the document as well.
        QVERIFY(c.showWindow(area));
        // Created after the second showWindow(), the spy counts only what hideAndClear() emits:
        // one signal for the whole clearing.
        QSignalSpy changed(&c, &InspectorController::sigDocumentChanged);
        c.hideAndClear();
        QVERIFY(!c.isWindowVisible() && !c.isBackdropVisible());
        QVERIFY(c.sections().isEmpty());
        QCOMPARE(changed.size(), 1);
    }

    void windowKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closesPreview");
        QTest::addColumn<bool>("staysVisible");
        // The controller only asks for the close through sigClosePreview. Nothing but the spy
        // listens here, so the window and its backdrop stay.
        QTest::newRow("Escape closes the preview") << int(Qt::Key_Escape) << true << true;
        QTest::newRow("Space puts the window away") << int(Qt::Key_Space) << false << false;
        QTest::newRow("other keys do nothing") << int(Qt::Key_A) << false << true;
    }
    void windowKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, closesPreview);
        QFETCH(bool, staysVisible);
        WndOptions o(1, 0);
        InspectorController c(&o);
        c.initWindow();
        QSignalSpy close(&c, &InspectorController::sigClosePreview);
        QVERIFY(c.showWindow(QRect(0, 0, 600, 400)));
        // The key goes straight to the window, so the result does not depend on which widget has
        // the focus.
        QTest::keyClick(c.window(), Qt::Key(key));
        QCOMPARE(close.size(), closesPreview ? 1 : 0);
        QCOMPARE(c.isWindowVisible(), staysVisible);
        QCOMPARE(c.isBackdropVisible(), staysVisible);
    }

    // The facts of the shown file come from the thread pool and name what the file stands for.
    void fileFacts_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("onCloud");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain file") << "" << false << false << QStringList{"Path", "Size", "Type", "Modified"};
        // The test makes no such archive; its path is only expected back as the value of the
        // Source row.
        QTest::newRow("archive entry") << "/tmp/pack.zip" << false << false
                                       << QStringList{"Path", "Source", "Size", "Type", "Modified"};
        QTest::newRow("copy of itself") << "" << true << false
                                        << QStringList{"Path", "Source", "Size", "Type", "Modified"};
        QTest::newRow("online only") << "" << false << true
                                     << QStringList{"Path", "Size", "Type", "Modified", "Availability"};
    }
    void fileFacts()
    {
        QFETCH(QString, container);
        QFETCH(bool, copy);
        QFETCH(bool, onCloud);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
        // Closing writes the three bytes out before another thread reads the file's facts.
        f.close();
        WndOptions o(1, 0);
        o.setPath(path);
        o.setContainerPath(container);
        o.setCopyOfSource(copy);
        o.setOnCloud(onCloud);
        InspectorController c(&o);
        // The viewer's row is added before the file's facts load, so the order checked at the end
        // comes from the sections and not from the order of arrival.
        c.appendFileProperty4Viewer(path, {{"Lines", "1"}});
        c.asyncLoad();
        // asyncLoad() returns before the facts are there; the macro keeps the event loop running
        // until they arrive.
        QTRY_VERIFY(!c.fileRows().isEmpty());
        QStringList got;
        for (const auto& row : c.fileRows())
            got << row.first;
        QCOMPARE(got, names);
        // Source follows Path, so it is row 1 whenever a container is set.
        if (!container.isEmpty())
            QCOMPARE(c.fileRows().at(1).second, container);
        // The file's facts come first in the document, before the viewer's rows.
        QVERIFY(c.documentText().startsWith(QStringLiteral("Path: ")));
        QVERIFY(c.documentText().endsWith(QStringLiteral("Lines: 1")));
    }

    // A load overtaken by another path or by a clear never lands.
    void staleLoadDropped_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("path changed") << false;
        QTest::newRow("cleared") << true;
    }
    void staleLoadDropped()
    {
        QFETCH(bool, clear);
        QTemporaryDir dir;
        WndOptions o(1, 0);
        // The directory exists, so the load has a real path to read and an empty result is not due
        // to a missing file.
        o.setPath(dir.path());
        InspectorController c(&o);
        // No event loop runs between this call and the clear or the path change, so a result
        // posted to this thread cannot land before them.
        c.asyncLoad();
        if (clear)
            c.hideAndClear();
        else
            o.setPath(dir.filePath(QStringLiteral("other")));
        // That nothing arrives cannot be polled for, so a fixed wait runs the event loop and gives
        // a late result its chance to land.
        QTest::qWait(300);
        QVERIFY(c.fileRows().isEmpty());
    }

    void extendedRows_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("rows");
        QTest::newRow("the shown file") << "/shown" << 2;
        // An empty path stands for the file now shown, so its rows are accepted.
        QTest::newRow("no path given") << "" << 2;
        QTest::newRow("a file no longer shown") << "/old" << 0;
        QTest::newRow("same letters, other case") << "/SHOWN" << 0;
    }
    void extendedRows()
    {
        QFETCH(QString, path);
        QFETCH(int, rows);
        WndOptions o(1, 0);
        o.setPath(QStringLiteral("/shown"));
        InspectorController c(&o);
        c.appendExtendedProperties(path, {{"MD5", "00"}, {"SHA-1", "11"}}, inspector::ItemKind::Digest);
        // An empty list must neither wipe the two digest rows nor add a second section: the counts
        // stay at 2 rows and 1 section.
        c.appendExtendedProperties(path, {}, inspector::ItemKind::Digest);
        QCOMPARE(c.extendedRows().size(), rows);
        if (rows) {
            QCOMPARE(c.sections().size(), 1);
            QCOMPARE(c.sections().constFirst().section, inspector::SectionKind::Extended);
            QCOMPARE(c.sections().constFirst().kind, inspector::ItemKind::Digest);
        }
    }

    void pluginRowsReset()
    {
        WndOptions o(1, 0);
        InspectorController c(&o);
        // The title "PDF" becomes a heading line above its rows in the document text, hence
        // "PDF\nPages: 3" below.
        c.appendDocumentProperties(inspector::SectionKind::Plugin, inspector::ItemKind::Plain, {{"Pages", "3"}},
                                   QStringLiteral("PDF"), {});
        c.appendFileProperty4Viewer(QString(), {{"Lines", "1"}});
        QCOMPARE(c.pluginRows().size(), 1);
        QVERIFY(c.documentText().contains(QStringLiteral("PDF\nPages: 3")));
        // The reset takes away the plugin's rows alone; the viewer's "Lines" row has to survive
        // it.
        c.resetPluginProperties();
        QVERIFY(c.pluginRows().isEmpty());
        QCOMPARE(c.viewerRows().size(), 1);
    }
};

GLIM_TEST_CLASS(TestInspector)
#include "tst_inspector.moc"
