/*
 * Tests the viewer base class with the helpers around it: attaching a context, naming commands,
 * reading state payloads, reading context properties and registering actions. A probe viewer
 * records what the load step hands to it, so a test can attach a stack-built context and control
 * bar and then compare pointers. Signals and captured log lines show the order of events that the
 * final state alone would hide. Data functions feed their rows to the test of the same name, and
 * each test builds its own objects, so none depends on another having run.
 */
#include "coretestsupport.h"

#include "framework/vieweractionregistry.h"
#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Keeps the arguments and the stored context of loadImpl, so that a test can check them after
// attachViewerContext has returned. The call counter shows that one attach loads once.
class ProbeViewer : public ViewerBase {
public:
    using ViewerBase::ViewerBase;
    QString getViewerName() override { return QStringLiteral("Probe"); }
    QSize getPreferredSize() override { return {1, 1}; }
    void loadImpl(QBoxLayout* content, QHBoxLayout* controlBar) override
    {
        loadCalls++;
        contextAtLoad = context();
        seenContent = content;
        seenBar = controlBar;
        content->addWidget(new QLabel(QStringLiteral("body")));
    }
    int loadCalls = 0;
    ViewerContext* contextAtLoad = nullptr;
    QBoxLayout* seenContent = nullptr;
    QHBoxLayout* seenBar = nullptr;
};

// Missing is never passed to addAction, so it serves as the id the registry does not know.
enum class TestAction : quint8 { ZoomIn, ZoomOut, Toggle, Missing };

} // namespace

class TstViewerBase : public QObject {
    Q_OBJECT
private slots:
    // Fixes the order inside an attach: the Loading command goes out first, then the context is
    // stored, then loadImpl runs. The lambda reads viewer.context() at the moment of the signal,
    // while the probe reads it during the load.
    void attachReportsLoadingFirst()
    {
        ProbeViewer viewer;
        QCOMPARE(viewer.layout()->spacing(), 0);
        QCOMPARE(viewer.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        ViewerContext context("/tmp/a.pdf", "pdf", "PDF", 1, 2.0, {{"wnd_index", 3}});
        QHBoxLayout bar;
        QList<std::pair<int, bool>> seen; // command and whether a context was stored when it came
        connect(&viewer, &ViewerBase::sigCommand, this, [&](int type, const QVariant& data) {
            // Packs command and payload into one number. VCT_StateChange is 0 and VCV_LoadFailed
            // is 2, so that pair would be kept as 0 * 10 + 2 = 2.
            seen.append({type * 10 + data.toInt(), viewer.context() != nullptr});
        });
        QVERIFY(!viewer.context());
        attachViewerContext(&viewer, &bar, &context);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().first, VCT_StateChange * 10 + VCV_Loading);
        // A receiver of the Loading command finds no context yet, so it must not dereference
        // viewer.context() there.
        QCOMPARE(seen.first().second, false);
        QCOMPARE(viewer.loadCalls, 1);
        QCOMPARE(viewer.contextAtLoad, &context);
        QCOMPARE(viewer.seenContent, viewer.layout());
        QCOMPARE(viewer.seenBar, &bar);
        QCOMPARE(viewer.context()->suffix(), QStringLiteral("pdf"));
    }

    // The elapsed time is logged on Loaded and not on LoadFailed. The failure is sent first, so a
    // line written for it would be noticed before the real one arrives.
    void elapsedLine()
    {
        ProbeViewer viewer;
        ViewerContext context("/x", "", "Probe", 0, 1.0, {});
        QHBoxLayout bar;
        coretest::LogCapture log;
        QElapsedTimer around;
        // Started before the attach, so its reading is an upper bound for the time the viewer
        // measures from a later start.
        around.start();
        attachViewerContext(&viewer, &bar, &context);
        emit viewer.sigCommand(VCT_StateChange, int(VCV_LoadFailed));
        QVERIFY(!log.contains("[wnd] [timer] elapsed:"));
        // The payload is the enum itself here and a plain int above; both forms have to be
        // understood.
        emit viewer.sigCommand(VCT_StateChange, QVariant::fromValue(VCV_Loaded));
        const QStringList lines = log.lines().filter("[wnd] [timer] elapsed:");
        QCOMPARE(lines.size(), 1);
        const QStringList parts = lines.first().split(' ');
        QCOMPARE(parts.last(), QStringLiteral("ms"));
        // The line ends in a number and "ms", so the number is the second piece from the end:
        // "elapsed: 12 ms" gives 12.
        const int ms = parts.at(parts.size() - 2).toInt();
        // Counted from the attach: within the time around it (a clock never started reads as years).
        QVERIFY2(ms >= 0 && ms <= around.elapsed(), qPrintable(lines.first()));
        QVERIFY(log.contains("[wnd] [timer] started:"));
    }

    void commandNames_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "VCT_StateChange";
        QTest::newRow("3") << 3 << "VCT_AppendProperty";
        QTest::newRow("12") << 12 << "VCT_LoadSeparated";
        QTest::newRow("13") << 13 << "VCT_LoadViewerWithContext";
        // 999 has a name while 14 has none, so the names do not form one unbroken range, and a
        // check against the highest value would not be enough.
        QTest::newRow("999") << 999 << "VCT_Reserved_Max";
        QTest::newRow("14") << 14 << "Unknown";
        QTest::newRow("-1") << -1 << "Unknown";
    }
    void commandNames()
    {
        QFETCH(int, value);
        QFETCH(QString, name);
        QCOMPARE(viewCommandName(value), name);
    }

    void stateValues_data()
    {
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<int>("state");
        // A payload may come as an int, as the enum or as numeric text. One that cannot be read as
        // a number gives 0, as QVariant::toInt does, and raises no error.
        QTest::newRow("int 1") << QVariant(1) << 1;
        QTest::newRow("enum") << QVariant::fromValue(VCV_LoadFailed) << 2;
        QTest::newRow("text 2") << QVariant(QStringLiteral("2")) << 2;
        QTest::newRow("invalid") << QVariant() << 0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("x")) << 0;
    }
    void stateValues()
    {
        QFETCH(QVariant, payload);
        QFETCH(int, state);
        QCOMPARE(int(toStateChangeValue(payload)), state);
        // QMetaType::fromName finds only registered names, so this fails if the enum is not
        // registered under exactly this spelling.
        QCOMPARE(QMetaType::fromName("ViewCommandValue_StateChange"),
                 QMetaType::fromType<ViewCommandValue_StateChange>());
    }

    void contextAccessors()
    {
        const ViewerContext empty("", "", "", 0, 1.0, {});
        // With no properties stored, both sizes are invalid (a QSize is valid only if neither side
        // is negative), the window index is 0 and the main window flag is false.
        QCOMPARE(viewerContextSizeMax(&empty), QSize(-1, -1));
        QVERIFY(!viewerContextSizeMin(&empty).isValid());
        QCOMPARE(viewerContextWndIndex(&empty), 0);
        QVERIFY(!viewerContextIsMainWnd(&empty));
        QCOMPARE(empty.property("x", 7).toInt(), 7);
        const ViewerContext full("/p", "txt", "Text", 1, 1.5,
                                 {{"size_max_viewer", QSize(800, 600)}, {"is_main_wnd", true}, {"wnd_index", 4}});
        QCOMPARE(viewerContextSizeMax(&full), QSize(800, 600));
        QVERIFY(viewerContextIsMainWnd(&full));
        QCOMPARE(viewerContextWndIndex(&full), 4);
        QCOMPARE(full.devicePixelRatio(), 1.5);
        QCOMPARE(full.viewerType(), QStringLiteral("Text"));
    }

    void actions()
    {
        QWidget owner;
        // A QPointer turns null once its object is deleted, which is how the end of the replaced
        // action is seen.
        QPointer<QAction> first;
        {
            // Lives in an inner block so that it is destroyed before owner, which lets the last
            // check look at a widget that is still alive.
            ViewerActionRegistry<TestAction> reg(&owner);
            first = reg.addAction(TestAction::ZoomIn, QStringLiteral("Ctrl+="), QStringLiteral("In"), false);
            coretest::LogCapture log;
            QAction* second = reg.addAction(TestAction::ZoomIn, QString(), QStringLiteral("In2"), false);
            QVERIFY(log.contains("Action ID already exists, replacing:"));
            QCOMPARE(reg.action(TestAction::ZoomIn), second);
            // The replaced action leaves the widget at once, so its Ctrl+= no longer competes, but
            // the object itself is deleted later.
            QVERIFY(!owner.actions().contains(first.data()));
            QVERIFY(second->shortcut().isEmpty());
            QCoreApplication::processEvents();
            // Calling processEvents outside a running event loop does not carry out deferred
            // deletes, so they are flushed explicitly before the pointer is checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!first);

            QAction* zoomOut = reg.addAction(TestAction::ZoomOut, QStringLiteral("Ctrl+-"), "Out", false);
            QCOMPARE(zoomOut->shortcut(), QKeySequence(QStringLiteral("Ctrl+-")));
            QCOMPARE(zoomOut->shortcutContext(), Qt::WindowShortcut);

            // An unknown id: an enabled, unbound button that does nothing.
            coretest::LogCapture log2;
            std::unique_ptr<QToolButton> loose(reg.createButton(TestAction::Missing, "?", QString()));
            QVERIFY(log2.contains("No Action found for ID, cannot create button:"));
            QVERIFY(loose->isEnabled());
            QVERIFY(!loose->isCheckable());
            QVERIFY(loose->toolTip().isEmpty());
            QCOMPARE(loose->focusPolicy(), Qt::NoFocus);
            QVERIFY(loose->autoRaise());

            // Enabled state follows; checked state follows both ways.
            zoomOut->setEnabled(false);
            // Made while the action is disabled, to show that the starting state is copied as well
            // as later changes. An empty tooltip argument falls back to the action's text, "Out".
            std::unique_ptr<QToolButton> outBtn(reg.createButton(TestAction::ZoomOut, "-", QString()));
            QVERIFY(!outBtn->isEnabled());
            QCOMPARE(outBtn->toolTip(), QStringLiteral("Out"));
            zoomOut->setEnabled(true);
            QVERIFY(outBtn->isEnabled());

            QAction* toggle = reg.addAction(TestAction::Toggle, QString(), "T", true);
            toggle->setChecked(true);
            std::unique_ptr<QToolButton> tBtn(reg.createButton(TestAction::Toggle, "T", "tip"));
            QVERIFY(tBtn->isCheckable());
            QVERIFY(tBtn->isChecked());
            QCOMPARE(tBtn->toolTip(), QStringLiteral("tip"));
            toggle->setChecked(false);
            QVERIFY(!tBtn->isChecked());
            QSignalSpy triggered(toggle, &QAction::triggered);
            tBtn->click();
            // One click must trigger the action once. If button and action each flipped the state,
            // it would go from false to true and back to false.
            QCOMPARE(triggered.count(), 1);
            QVERIFY(toggle->isChecked());
            QVERIFY(tBtn->isChecked());

            reg.addKeypadZoomShortcuts(TestAction::ZoomIn, TestAction::ZoomOut);
            const auto shortcuts = owner.findChildren<QShortcut*>();
            QCOMPARE(shortcuts.size(), 2);
            QCOMPARE(shortcuts.at(0)->key(), QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus)));
            QCOMPARE(shortcuts.at(0)->context(), Qt::WidgetWithChildrenShortcut);
            QSignalSpy zoomIn(reg.action(TestAction::ZoomIn), &QAction::triggered);
            // Emitting the signal directly needs no visible or focused window. The action reached
            // is the second ZoomIn, the one without a shortcut of its own.
            emit shortcuts.at(0)->activated();
            QCOMPARE(zoomIn.count(), 1);
            // An id without an action adds no shortcut, so the count stays at 2.
            reg.addKeypadShortcut(TestAction::Missing, Qt::Key_Plus);
            QCOMPARE(owner.findChildren<QShortcut*>().size(), 2);
        }
        // The registry took its actions with it.
        QVERIFY(owner.actions().isEmpty());
    }
};

GLIM_TEST_CLASS(TstViewerBase)
#include "tst_viewerbase.moc"
