// The control bar's opener buttons of plug-in Control actions: built from the extension records in the settings for
// the shown path, with the "More" overflow menu, names, tooltips and icons; running one starts its program with the
// expanded arguments; the result hides the window, or shows the error and wiggles it.
#include "support/testsupport.h"

#include "../plugins/fakecontrolprogram.h"
#include "plugins/extensionstateservice.h"
#include "uikit/widgets/tooltipmenu.h"
#include "windows/controlbar.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Builds a record in the user_control_v1 shape. The last character of the id doubles as the
// ordering number, so ids must end in a digit: "r3" gives 3, "k1" gives 1, and a non-digit would
// give 0. The extension is fixed to txt, which fits the note.txt that Bar creates and not
// image.png.
QVariantMap userControl(const QString& id, const QString& exe, const QStringList& args, const QString& displayName = {},
                        const QVariantMap& control = {})
{
    QVariantMap item{{"schema_version", 3},
                     {"execution_contract", "user_control_v1"},
                     {"id", id},
                     {"display_name", displayName},
                     {"capability_ordering", QVariantMap{{"2", id.right(1).toInt()}}},
                     {"user_control_action",
                      QVariantMap{{"executable", exe}, {"arguments", args}, {"extensions", QStringList{"txt"}}}},
                     {"capability_hints", QVariantList{2}}};
    // Without options the "control" key is left out altogether, so such a record runs with the
    // default of closing after success.
    if (!control.isEmpty())
        item["control"] = control;
    return item;
}

// One control bar in a window of its own, over the extension records of a private settings file.
struct Bar {
    // Declaration order matters here. The store is initialised from a path inside dir, and members
    // are destroyed in reverse, so the service, which holds a pointer to the store, goes before
    // the store, the options outlive the window, and the folder is removed last.
    QTemporaryDir dir;
    QSettings store{dir.filePath("main.ini"), QSettings::IniFormat};
    WndOptions options{1, 1};
    QWidget window;
    ControlBar* bar = nullptr;
    std::unique_ptr<ExtensionStateService> service;
    // A bare QObject is enough as a viewer, since the bar takes it just to make a container for
    // it. A test that needs another container in front passes a second object.
    QObject viewer;
    QString file;

    // The steps depend on each other: the records must be in the store before the service
    // refreshes, and the path, the extension state and the container must be set before updateData
    // builds the buttons. The tests read openerButtons right after construction, with no event
    // loop in between.
    explicit Bar(const QVariantList& items)
    {
        store.setValue("Plugins/registry", items);
        service = std::make_unique<ExtensionStateService>(&store, ExtensionServiceContext{}, 1);
        service->refresh();
        file = dir.filePath("note.txt");
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write("x\n");
        options.setPath(file);
        window.resize(400, 300);
        bar = new ControlBar(&options, &window);
        bar->initUI();
        bar->setExtensionState(service.get());
        bar->createContainer4Viewer(&viewer);
        bar->updateData();
        window.show();
    }
    // Swaps the stored records and reloads the service without calling updateData, so a test can
    // trigger an action whose record has since been removed.
    void refresh(const QVariantList& items)
    {
        store.setValue("Plugins/registry", items);
        service->refresh();
    }
    QHBoxLayout* containerLayout() const { return qobject_cast<QHBoxLayout*>(bar->getVisibleContainerWgt()->layout()); }
    // Finds the action of a record by its zero-based position, wherever it ended up. Up to three
    // records have a button each. With more, the third button is "More", so positions 0 and 1 are
    // buttons and the rest are menu entries: of six records, position 4 is menu entry 2, "Action
    // 5". A position past the end gives null.
    QAction* actionAt(int index) const
    {
        const QList<QToolButton*> buttons = bar->openerButtons();
        // The overflow menu is a child of the last button. When there is none the pointer stays
        // null, and the lookup below uses the buttons alone.
        TooltipMenu* menu = buttons.isEmpty() ? nullptr : buttons.last()->findChild<TooltipMenu*>();
        if (!menu || index < 2)
            return buttons.value(index) ? buttons.value(index)->defaultAction() : nullptr;
        return menu->actions().value(index - 2);
    }
};

} // namespace

class TestOpenerButtons : public QObject {
    Q_OBJECT
private:
    // Holds the fake program and the argument files it writes. It lives as long as the test
    // object, so a program still running after its test has ended finds its folder in place.
    QTemporaryDir m_dir;
    QString m_program;

private slots:
    // Qt Test runs this once before the test functions and skips them all if it fails, so they can
    // rely on m_program being set.
    void initTestCase()
    {
        m_program = fakecontrol::writeProgram(m_dir.path());
        QVERIFY(!m_program.isEmpty());
    }

    // Up to three records the widgets equal the records. Beyond that there are two action buttons
    // and "More", and the menu takes the rest: four records give 2 + 1 widgets and 4 - 2 = 2
    // entries.
    void buttonsAndMoreMenu_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("menuEntries");
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("one") << 1 << 1 << 0;
        QTest::newRow("three") << 3 << 3 << 0;
        QTest::newRow("four") << 4 << 3 << 2;
        QTest::newRow("six") << 6 << 3 << 4;
    }
    void buttonsAndMoreMenu()
    {
        QFETCH(int, records);
        QFETCH(int, buttons);
        QFETCH(int, menuEntries);
        QVariantList items;
        for (int i = records; i >= 1; --i) // stored in reverse: the Control ordering decides
            items << userControl(QString("r%1").arg(i), m_program, {}, QString("Action %1").arg(i));
        Bar b(items);
        const QList<QToolButton*> widgets = b.bar->openerButtons();
        QCOMPARE(widgets.size(), buttons);
        // The list from openerButtons must match what the user sees, so each widget is compared
        // with the one at the same place in the layout.
        for (int i = 0; i < widgets.size(); ++i)
            QCOMPARE(b.containerLayout()->itemAt(i)->widget(), widgets.at(i));
        const bool overflow = records > 3;
        if (overflow) {
            QToolButton* more = widgets.last();
            QCOMPARE(more->text(), QString(QChar(0xE913)));
            QCOMPARE(more->toolTip(), QString("More"));
            QVERIFY(!more->defaultAction());
            const QList<TooltipMenu*> menus = more->findChildren<TooltipMenu*>();
            QCOMPARE(menus.size(), 1);
            QCOMPARE(menus.first()->actions().size(), menuEntries);
            QCOMPARE(menus.first()->actions().first()->text(), QString("Action 3"));
        }
        // The tooltip opens with the name and a blank line, and actionAt hides whether the action
        // sits on a button or in the menu, so one loop checks the order across both.
        for (int i = 0; i < records; ++i)
            QVERIFY(b.actionAt(i)->toolTip().startsWith(QString("Action %1\n\n").arg(i + 1)));

        // Another file without applicable actions: the widgets of the previous one are gone.
        b.options.setPath(b.dir.filePath("image.png"));
        // The picture file does not exist on disk. Its extension alone decides that no txt record
        // applies.
        b.bar->updateData();
        QVERIFY(b.bar->openerButtons().isEmpty());
    }

    void namesTooltipsAndIcons()
    {
        QTemporaryDir dir;
        QImage red(8, 8, QImage::Format_ARGB32);
        red.fill(Qt::red);
        const QString icon = dir.filePath("icon.png");
        QVERIFY(red.save(icon));
        // Eighty characters, with different halves, so the shortened tooltip shows which end each
        // kept part comes from: 31 from the start, three dots, and 30 from the end.
        const QString longArg = QString("L").repeated(40) + QString("R").repeated(40);
        // The record is turned into the older form because the icon path is given in its legacy
        // data. With no display name, the name comes from the program's file name less its last
        // suffix: run.tool.exe becomes run.tool.
        QVariantMap withIcon = userControl("r1", "/opt/tools/run.tool.exe", {longArg, "${screenshot}"});
        withIcon["schema_version"] = 2;
        withIcon["execution_contract"] = "legacy";
        withIcon.remove("user_control_action");
        withIcon.remove("capability_hints");
        withIcon["legacy_payload"] =
            QVariantMap{{"source", "controls_actions"},
                        {"source_index", 0},
                        {"data", QVariantMap{{"path", "/opt/tools/run.tool.exe"},
                                             {"arguments", QStringList{longArg, "${screenshot}"}},
                                             {"extensions", QStringList{"txt"}},
                                             {"icon_path", icon}}}};
        // The copy changes nothing but the id and the icon path, so both records carry the
        // ordering number 1.
        QVariantMap relativeIcon = withIcon;
        relativeIcon["id"] = "r2";
        // toMap returns copies, so the changed inner map has to be put back level by level, or the
        // record would keep the first icon path.
        QVariantMap data = relativeIcon["legacy_payload"].toMap();
        QVariantMap inner = data["data"].toMap();
        inner["icon_path"] = "icon.png";
        data["data"] = inner;
        relativeIcon["legacy_payload"] = data;
        // The current folder belongs to the whole process. It is restored before the first check
        // after the change, since a failing check leaves the function at once.
        const QString oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir.path()); // a relative icon path is ignored even where it exists
        Bar b({withIcon, relativeIcon});
        QDir::setCurrent(oldCurrent);
        QCOMPARE(b.bar->openerButtons().size(), 2);
        // The tip lists the name, a blank line, the program path and then one argument per line.
        // Placeholders appear unexpanded, as ${screenshot} does here.
        const QString tip = b.actionAt(0)->toolTip();
        QCOMPARE(tip, QString("run.tool\n\n/opt/tools/run.tool.exe\n") + QString("L").repeated(31) + "..." +
                          QString("R").repeated(30) + "\n${screenshot}");
        // The picture is read off the user-interface thread; until then, and without one, a badge of the name.
        QTRY_COMPARE(b.actionAt(0)->icon().pixmap(8, 8).toImage().pixelColor(4, 4), QColor(Qt::red));
        const QImage shown1 = b.actionAt(1)->icon().pixmap(8, 8).toImage();
        // The null test comes first because a null image has no pixel to read.
        QVERIFY(shown1.isNull() || shown1.pixelColor(4, 4) != QColor(Qt::red));
    }

    // Buttons without a picture differ by their names' letters, and the window shows their tips unfocused.
    void lettersAndTipsWithoutFocus()
    {
        // The leading blanks of the second name must be skipped: its letter is "B", not a space.
        Bar b({userControl("r1", m_program, {}, "alpha tool"), userControl("r2", m_program, {}, "  beta")});
        const QList<QToolButton*> buttons = b.bar->openerButtons();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons.at(0)->defaultAction()->text(), QString("A"));
        QCOMPARE(buttons.at(1)->defaultAction()->text(), QString("B"));
        const QImage a = buttons.at(0)->defaultAction()->icon().pixmap(24, 24).toImage();
        const QImage b2 = buttons.at(1)->defaultAction()->icon().pixmap(24, 24).toImage();
        QVERIFY(!a.isNull() && !b2.isNull());
        QVERIFY(a != b2);
        QVERIFY(buttons.at(0)->toolTip().startsWith(QString("alpha tool\n")));
        QVERIFY(b.window.testAttribute(Qt::WA_AlwaysShowToolTips));
    }

    // Each kind of record runs its program with the expanded arguments, one argv element each.
    void runsProgramPerRecordKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("user control") << "user";
        QTest::newRow("older control action") << "legacy";
        QTest::newRow("canonical package") << "canonical";
    }
    // The three record kinds describe the same program and arguments in different layouts, so one
    // expected argument list serves them all, apart from the working folder.
    void runsProgramPerRecordKind()
    {
        QFETCH(QString, kind);
        QTemporaryDir pkg;
        // A file per kind, removed beforehand, keeps the wait below from reading the arguments of
        // an earlier run.
        const QString out = m_dir.filePath("argv-" + kind);
        QFile::remove(out);
        // The started program inherits this process's environment, so the variable must be set
        // before the action is triggered.
        qputenv("GLIM_ARGV_OUT", out.toLocal8Bit());
        // One placeholder stands alone and one is embedded in text, so both forms of expansion are
        // covered.
        const QStringList args{"--open", "${input_file}", "x=${input_file}"};
        QVariantMap item;
        if (kind == "user") {
            item = userControl("k1", m_program, args);
        } else if (kind == "legacy") {
            // The extension is written in capitals while the shown file ends in .txt, so this row
            // also checks that matching ignores case.
            item = {{"schema_version", 2},
                    {"execution_contract", "legacy"},
                    {"id", "k1"},
                    {"legacy_payload", QVariantMap{{"source", "controls_actions"},
                                                   {"source_index", 0},
                                                   {"data", QVariantMap{{"name", "Legacy"},
                                                                        {"path", m_program},
                                                                        {"arguments", args},
                                                                        {"extensions", QStringList{"TXT"}}}}}}};
        } else {
            // The command in the manifest is relative, so the program has to lie inside the
            // package folder that the record names as its root.
            QDir(pkg.path()).mkpath("bin");
            QFile::copy(m_program, pkg.filePath("bin/tool"));
            QFile m(pkg.filePath("plugin.json"));
            QVERIFY(m.open(QIODevice::WriteOnly));
            m.write(QJsonDocument(QJsonObject{{"schema_version", 1},
                                              {"id", "acme.k1"},
                                              {"name", "Acme"},
                                              {"backend", "process"},
                                              {"capabilities", QJsonArray{"control"}},
                                              {"extensions", QJsonArray{"txt"}},
                                              {"command", "bin/tool"},
                                              {"arguments", QJsonArray::fromStringList(args)}})
                        .toJson());
            // Closing writes out the buffered manifest, which has to be complete before Bar's
            // service reads it.
            m.close();
            item = {{"schema_version", 2},
                    {"execution_contract", "canonical_v1"},
                    {"id", "acme.k1"},
                    {"manifest_reference",
                     QVariantMap{{"package_root", pkg.path()}, {"manifest_relative_path", "plugin.json"}}}};
        }
        Bar b({item});
        QCOMPARE(b.bar->openerButtons().size(), 1);
        // A name with blanks and shell characters stays one argument.
        const QString odd = b.dir.filePath("my note; rm -rf ~ &.txt");
        // The temporary QFile creates an empty file and closes it at the end of the statement.
        QFile(odd).open(QIODevice::WriteOnly);
        b.options.setPath(odd);
        b.bar->updateData();
        QSignalSpy hide(b.bar, &ControlBar::sigHideMainWnd);
        b.bar->openerButtons().first()->defaultAction()->trigger();
        // Checked before the event loop runs again, so the outcome of the start cannot have been
        // delivered yet and the run still counts as pending.
        QCOMPARE(b.bar->pendingControls().size(), 1);
        const QStringList argv = fakecontrol::waitForArgv(out);
        // The program reports its working folder first. For a package that is the package root
        // with links resolved, for the other kinds the folder of the shown file.
        const QString cwd = kind == "canonical" ? QFileInfo(pkg.path()).canonicalFilePath() : b.dir.path();
        QCOMPARE(argv, (QStringList{cwd, "--open", odd, "x=" + odd}));
        // Close after success is the default: the window hides.
        QTRY_COMPARE_WITH_TIMEOUT(hide.size(), 1, 5000);
        QVERIFY(b.bar->pendingControls().isEmpty());
    }

    void resultsFollowTheWindowState()
    {
        Bar b({userControl("r1", m_program, {}, "Keep", QVariantMap{{"close_after_success", false}}),
               userControl("r2", m_program, {}, "Close"), userControl("r3", "/nonexistent/tool", {}, "Broken")});
        qputenv("GLIM_ARGV_OUT", m_dir.filePath("argv-state").toLocal8Bit());
        QSignalSpy hide(b.bar, &ControlBar::sigHideMainWnd);
        QSignalSpy toast(b.bar, &ControlBar::sigToastMessage);
        QSignalSpy wiggle(b.bar, &ControlBar::sigWiggleMainWnd);

        // A start's outcome is posted to the bar's handler; a marker posted after it runs once it was handled.
        const auto settle = [&b] {
            bool handled = false;
            QMetaObject::invokeMethod(
                b.bar, [&handled] { handled = true; }, Qt::QueuedConnection);
            // On a timeout this macro returns from the lambda alone: the test is marked as failed
            // but carries on after settle().
            QTRY_VERIFY_WITH_TIMEOUT(handled, 10000);
        };

        // Close after success switched off by the user: the window stays.
        b.actionAt(0)->trigger();
        QCOMPARE(b.bar->pendingControls().size(), 1);
        settle();
        QVERIFY(b.bar->pendingControls().isEmpty());
        QCOMPARE(hide.size(), 0);

        // The window prepares another load before the result arrives: nothing is delivered.
        b.actionAt(1)->trigger();
        // This forgets the waiting run without undoing the start. The record would close the
        // window by default, so an unchanged hide count shows that its result was dropped.
        b.bar->clearPendingControls();
        settle();
        QCOMPARE(hide.size(), 0);

        // A failed start: the error as a toast, and a wiggle.
        b.actionAt(2)->trigger();
        QVERIFY(wiggle.wait(5000));
        // The toast is counted without a further wait, so it has to be sent no later than the
        // wiggle.
        QCOMPARE(toast.size(), 1);
        // Just the beginning is compared, since the text after the colon is the reason for the
        // failure.
        QVERIFY(toast.first().first().toString().startsWith("failed to start '/nonexistent/tool': "));

        // The same failure while another container is visible: only the log line.
        b.actionAt(2)->trigger();
        QObject other;
        // Making a container for another viewer brings that one to the front. It happens before
        // events are processed, so the failure arrives when the button's own container is hidden;
        // both counts stay at 1 from the failure before.
        b.bar->createContainer4Viewer(&other);
        settle();
        QCOMPARE(toast.size(), 1);
        QCOMPARE(wiggle.size(), 1);
    }

    void refusedRuns()
    {
        Bar b({userControl("r1", m_program, {"${screenshot}"}, "Shot"), userControl("r2", m_program, {}, "Plain")});
        QSignalSpy toast(b.bar, &ControlBar::sigToastMessage);
        QSignalSpy wiggle(b.bar, &ControlBar::sigWiggleMainWnd);
        // No viewer is set at this point either, so the message below also shows that loading is
        // checked before the view.
        b.options.setLoading(true);
        b.actionAt(0)->trigger();
        QCOMPARE(toast.size(), 1);
        QCOMPARE(toast.last().first().toString(), QString("Loading, please try again shortly."));
        QVERIFY(b.bar->pendingControls().isEmpty());
        // An action that needs no screenshot runs while the window is loading.
        qputenv("GLIM_ARGV_OUT", m_dir.filePath("argv-loading").toLocal8Bit());
        b.actionAt(1)->trigger();
        QCOMPARE(b.bar->pendingControls().size(), 1);
        QVERIFY(!fakecontrol::waitForArgv(m_dir.filePath("argv-loading")).isEmpty());
        // Drops the run of "Plain", so that its success cannot hide the window and the later
        // checks for an empty list hold.
        b.bar->clearPendingControls();
        b.options.setLoading(false);
        b.actionAt(0)->trigger();
        QCOMPARE(toast.last().first().toString(), QString("No current view to capture."));
        // A widget that was never shown counts as not visible, which separates this refusal from
        // having no viewer at all.
        QWidget hidden;
        b.options.setViewer(&hidden);
        b.actionAt(0)->trigger();
        QCOMPARE(toast.last().first().toString(), QString("The current view is not visible."));
        QVERIFY(b.bar->pendingControls().isEmpty());

        // The record was removed from the settings after the buttons were built.
        QAction* plain = b.actionAt(1);
        b.refresh({userControl("r1", m_program, {"${screenshot}"}, "Shot")});
        plain->trigger();
        // The refusals above gave toasts without a wiggle, so this first wiggle belongs to the
        // vanished record.
        QCOMPARE(wiggle.size(), 1);
        QVERIFY(b.bar->pendingControls().isEmpty());
    }

    // The extension state goes: the handler over its records, the buttons built from them and the runs waiting for
    // a result go with it, and nothing is built again.
    void stateGoneTakesButtonsAndRuns()
    {
        Bar b({userControl("r1", m_program, {}, "One"), userControl("r2", m_program, {}, "Two")});
        qputenv("GLIM_ARGV_OUT", m_dir.filePath("argv-gone").toLocal8Bit());
        QVERIFY(b.bar->controlHandler());
        QCOMPARE(b.bar->openerButtons().size(), 2);
        // QPointer turns null when the button is deleted. It is checked with no event loop after
        // the reset, so the button must be deleted directly rather than later.
        const QPointer<QToolButton> button = b.bar->openerButtons().first();
        b.actionAt(1)->trigger();
        QCOMPARE(b.bar->pendingControls().size(), 1);
        // Destroys the service while the bar is still alive. The checks that follow run at once,
        // so the bar has to let go of everything during the destruction itself.
        b.service.reset();
        QVERIFY(!b.bar->controlHandler());
        QVERIFY(button.isNull());
        QVERIFY(b.bar->openerButtons().isEmpty());
        QVERIFY(b.bar->pendingControls().isEmpty());
        b.bar->updateData();
        QVERIFY(b.bar->openerButtons().isEmpty());
    }
};

GLIM_TEST_CLASS(TestOpenerButtons)
#include "tst_openerbuttons.moc"
