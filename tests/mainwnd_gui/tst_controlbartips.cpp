// The control bar's plug-in buttons under X, in a window that never takes the focus (as a preview window): each
// button shows its plug-in's picture or its name's letter, and hovering one shows its name. The window with the tip
// goes to build/screenshots.
#include "support/testsupport.h"

#include "../plugins/fakecontrolprogram.h"
#include "plugins/extensionstateservice.h"
#include "windows/controlbar.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

namespace {

// An older control action with a picture of its own.
QVariantMap withIcon(const QString& id, const QString& exe, const QString& icon)
{
    const QVariantMap data{{"path", exe},
                           {"arguments", QStringList{"${input_file}"}},
                           {"extensions", QStringList{"txt"}},
                           {"icon_path", icon}};
    return {{"schema_version", 2},
            {"execution_contract", "legacy"},
            {"id", id},
            {"legacy_payload", QVariantMap{{"source", "controls_actions"}, {"source_index", 0}, {"data", data}}}};
}

// A control without a picture, so its button has to fall back to the name's letter. The id must
// end in a digit, which becomes its place in the order: "c2" gives 2 and "c3" gives 3, while a
// letter would give 0.
QVariantMap userControl(const QString& id, const QString& exe, const QString& name)
{
    return {{"schema_version", 3},
            {"execution_contract", "user_control_v1"},
            {"id", id},
            {"display_name", name},
            {"capability_ordering", QVariantMap{{"2", id.right(1).toInt()}}},
            {"user_control_action",
             QVariantMap{{"executable", exe}, {"arguments", QStringList{}}, {"extensions", QStringList{"txt"}}}},
            {"capability_hints", QVariantList{2}}};
}

} // namespace

// Builds a real ControlBar over a registry written to a temporary settings file, then reads its
// buttons and hovers one with a simulated mouse move.
class TestControlBarTips : public QObject {
    Q_OBJECT
private slots:
    void tipsOverAnUnfocusedWindow()
    {
        QTemporaryDir dir;
        const QString program = fakecontrol::writeProgram(dir.path(), "sketch");
        QImage blue(32, 32, QImage::Format_ARGB32);
        // One flat colour, so that the centre pixel is the same at whatever size the icon is
        // drawn; the check below looks for exactly this blue.
        blue.fill(QColor(0x19, 0x76, 0xD2));
        const QString icon = dir.filePath("icon.png");
        QVERIFY(blue.save(icon));
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        // The checks go by position: the first button is the one with the picture, the second
        // "Print" and the third "Upload". The entries have to be in the store before refresh() is
        // called.
        store.setValue("Plugins/registry",
                       QVariantList{withIcon("c1", program, icon), userControl("c2", program, "Print"),
                                    userControl("c3", program, "Upload")});
        ExtensionStateService service(&store, ExtensionServiceContext{}, 1);
        service.refresh();
        const QString file = dir.filePath("note.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        f.close();

        WndOptions options(1, 1);
        options.setPath(file);
        // Declared after the options and the service, so the window and the bar it owns are
        // destroyed before the objects the bar was given pointers to.
        QWidget window;
        // Set before the window is shown. Both isActiveWindow() checks, before and after the
        // hover, depend on it.
        window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        window.resize(420, 120);
        auto* layout = new QVBoxLayout(&window);
        auto* bar = new ControlBar(&options, &window);
        bar->initUI();
        bar->setExtensionState(&service);
        QObject viewer;
        bar->createContainer4Viewer(&viewer);
        layout->addStretch();
        for (QWidget* w : bar->getBarWidgets())
            layout->addWidget(w);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bar->updateData();
        // All three entries name txt, the suffix of note.txt, so each is expected to have a
        // button.
        const QList<QToolButton*> buttons = bar->openerButtons();
        QCOMPARE(buttons.size(), 3);
        QVERIFY(!window.isActiveWindow());

        // The plug-in's own picture arrives from a worker; the others keep their letters' badges.
        QTRY_COMPARE(buttons.at(0)->defaultAction()->icon().pixmap(24, 24).toImage().pixelColor(12, 12),
                     QColor(0x19, 0x76, 0xD2));
        QVERIFY(!buttons.at(1)->defaultAction()->icon().isNull());
        QCOMPARE(buttons.at(1)->defaultAction()->text(), QString("P"));
        QCOMPARE(buttons.at(2)->defaultAction()->text(), QString("U"));

        // The tip comes only after the style's wake-up delay, hence the wait that follows instead
        // of a direct check.
        QTest::mouseMove(buttons.at(1), buttons.at(1)->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
        // The name must be a line of its own with more text after it; a tip of just "Print" would
        // fail.
        QVERIFY2(QToolTip::text().startsWith("Print\n"), qPrintable(QToolTip::text()));
        QVERIFY(!window.isActiveWindow());

        // The tip is a window of its own and may reach past the frame, so the picture is taken
        // from the screen, with 260 pixels more to the right and 80 more below.
        const QRect area = window.frameGeometry().adjusted(0, 0, 260, 80);
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        const QString shots = glimtest::buildDir() + "/screenshots";
        // QImage::save() does not create folders, so the folder has to exist first.
        QDir().mkpath(shots);
        QVERIFY(shot.save(shots + "/controlbar-plugin-buttons-tip.png"));
    }
};

GLIM_TEST_CLASS(TestControlBarTips)
#include "tst_controlbartips.moc"
