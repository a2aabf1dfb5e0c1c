// The Controls page under X: pictures of a custom action being edited, a plug-in control, a retained entry and a
// search without result, light and dark; and its changes reaching real programs. Driven here over the settings
// folder GlimViewer reads, the page adds a custom action for a program that writes its argv, for "txt", switches
// "Open with default application" off and navigation on, and is confirmed; GlimViewer then shows the action's button
// (and no open-with button) for a .txt, and a click runs the program with the file's path as one argument.
#include "controlstestkit.h"
#include "dialogframe.h"
#include "support/settledgrab.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/xwindows.h"

#include "settings/settingshelper.h"
#include "settingsdialog/capability/capabilityargumentseditor.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "settingsdialog/settingsdlg.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "windows/controlbar.h"
#include "windows/wndoptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QToolButton>

using namespace controlstest;

namespace {
QString shotsDir()
{
    const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

bool noFades(QWidget* top)
{
    const QList<QWidget*> all = top->findChildren<QWidget*>();
    return std::none_of(all.cbegin(), all.cend(), [](QWidget* w) { return w->graphicsEffect(); });
}

bool hasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

struct Framed {
    SettingsDlg* dlg = nullptr;
    QPointer<BaseDlg> frame;
    Framed()
    {
        frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
    }
    ~Framed() { delete frame.data(); }
};

// The GlimViewer window's picture once two grabs in a row agree.
QImage settledWindow(const QString& xid)
{
    QImage last;
    QImage now;
    glimtest::waitUntil(
        [&] {
            now = QGuiApplication::primaryScreen()->grabWindow(xid.toULongLong()).toImage();
            const bool same = hasContent(now) && now == last;
            last = now;
            return same;
        },
        20000);
    return now;
}

// The buttons of a control bar's left half: the bar is the bottom band of the window, its buttons are flat, so a
// button is a run of columns whose middle band holds ink (an icon) against the bar's own background (its left
// margin). Thin runs (the separators) are left out.
QList<QRect> barButtons(const QImage& window, int barHeight)
{
    QList<QRect> out;
    const int top = window.height() - barHeight;
    const int middle = top + barHeight / 2;
    const QColor background = window.pixelColor(3, middle);
    auto inked = [&](int x) {
        for (int y = middle - barHeight / 4; y <= middle + barHeight / 4; ++y) {
            const QColor c = window.pixelColor(x, y);
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                    qAbs(c.blue() - background.blue()) >
                24)
                return true;
        }
        return false;
    };
    int start = -1;
    int last = -1;
    const int end = window.width() / 2;
    for (int x = 0; x <= end; ++x) {
        const bool in = x < end && inked(x);
        if (in) {
            if (start < 0)
                start = x;
            last = x;
        } else if (start >= 0 && (x - last > 3 || x == end)) {
            if (last - start + 1 >= barHeight / 3)
                out << QRect(start, top, last - start + 1, barHeight);
            start = -1;
        }
    }
    return out;
}

// The window once its bar holds at least `count` buttons (an icon may be drawn after a pause long enough for two
// grabs to agree), or as it settled after the time-out.
QImage settledBar(const QString& xid, int count)
{
    QImage shot;
    glimtest::waitUntil(
        [&] {
            shot = settledWindow(xid);
            return barButtons(shot, 36).size() >= count;
        },
        20000);
    return shot;
}

} // namespace

class TestControlsPageGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The folders GlimViewer itself reads: the same organisation and application name.
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
        QVERIFY(SettingsHelper::init(false, 0));
        QVERIFY(SettingsHelper::instance()->mainStore());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void screenshots()
    {
        QFETCH(int, theme);
        auto* style = new MaterialStyle();
        QApplication::setStyle(style);
        style->applyTheme(theme == 1 ? MaterialStyle::Dark : MaterialStyle::Light);
        app_theme::setCurrentTheme(theme);
        Registry registry;
        QWidget window;
        window.resize(900, 620);
        auto* page = new SettingsWndPluginsControl(&window);
        page->resize(window.size());
        page->init(1.0);
        page->updateTheme(theme);
        page->setServices(registry.records(), registry.service.get(), registry.retained());
        window.setPalette(QApplication::palette());
        window.setAutoFillBackground(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString themeName = theme == 1 ? QStringLiteral("dark") : QStringLiteral("light");
        auto shoot = [&](const QString& state) {
            const QImage shot = glimtest::settledGrab(&window);
            QVERIFY(hasContent(shot));
            QVERIFY(shot.save(shotsDir() + QStringLiteral("/controlspage-%1-%2.png").arg(state, themeName)));
            const QRgb middle = shot.pixel(shot.width() * 3 / 4, shot.height() - 8);
            QCOMPARE(qGray(middle) < 128, theme == 1);
        };

        // A custom action being edited: a program chosen, formats and a note typed.
        QVERIFY(page->addFromFile(QStringLiteral("/usr/local/bin/render-report.sh")));
        SettingsWndControlsDetail* editor = page->editorManager()->shownEditor();
        QVERIFY(editor);
        QTest::keyClicks(editor->formatsEditor()->inputLine(), QStringLiteral("txt md"));
        QTest::keyClick(editor->formatsEditor()->inputLine(), Qt::Key_Return);
        QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("lineEdit_note")),
                         QStringLiteral("Weekly report"));
        QCOMPARE(page->editorManager()->entries().size(), 2);
        shoot(QStringLiteral("custom-action"));

        select(page, QStringLiteral("canonical:acme.share"));
        shoot(QStringLiteral("plugin-control"));
        select(page, QStringLiteral("retained:gone.plugin"));
        shoot(QStringLiteral("retained"));
        page->findChild<QLineEdit*>(QStringLiteral("lineEdit_action_search"))
            ->setText(QStringLiteral("nothing-like-it"));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("label_detail_empty_title"))->text(),
                 QStringLiteral("No results"));
        shoot(QStringLiteral("search-without-result"));

        QApplication::setStyle(QStringLiteral("Fusion"));
        app_theme::setCurrentTheme(0);
    }

    // A Windows script chosen with Add: the dialog's message bar says why at once, whole in its tool tip, and keeps
    // it until the user dismisses it.
    void windowsScriptRefusedInTheDialog()
    {
        auto* style = new MaterialStyle();
        QApplication::setStyle(style);
        style->applyTheme(MaterialStyle::Light);
        app_theme::setCurrentTheme(0);
        Registry registry;
        Framed o;
        o.dlg->setExtensionServices(registry.service->snapshotResult(), registry.service.get(),
                                    registry.service->retainedReferences());
        o.dlg->updateTheme(0);
        o.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.frame));
        o.dlg->loadControlsPage(true);
        SettingsWndPluginsControl* page = o.dlg->controlsPage();
        QVERIFY(page);
        const int rows = page->findChild<QListView*>(QStringLiteral("listView_actions"))->model()->rowCount();
        SettingsWndPluginsControl::setOpenFileFunction(
            [](QWidget*, const QString&, const QString&) { return QStringLiteral("/opt/tools/setup.bat"); });
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("pushButton_add_action")), Qt::LeftButton);
        SettingsWndPluginsControl::setOpenFileFunction({});
        QCOMPARE(page->findChild<QListView*>(QStringLiteral("listView_actions"))->model()->rowCount(), rows);
        auto* msg = o.dlg->findChild<QLabel*>(QStringLiteral("label_msg"));
        auto* close = o.dlg->findChild<QLabel*>(QStringLiteral("label_msg_close"));
        QVERIFY(msg && close);
        QVERIFY2(msg->toolTip().contains(QStringLiteral("\"setup.bat\" is a Windows script")),
                 qPrintable(msg->toolTip()));
        QVERIFY(!close->text().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(noFades(o.frame), 10000);
        const QImage shot = glimtest::settledGrab(o.frame);
        QVERIFY(hasContent(shot));
        QVERIFY(shot.save(shotsDir() + QStringLiteral("/controlspage-windows-script-refused.png")));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(msg->text().isEmpty());
        QVERIFY(close->text().isEmpty());
        QApplication::setStyle(QStringLiteral("Fusion"));
    }

    void customActionRunsInGlimViewer()
    {
        SettingsHelper* settings = SettingsHelper::instance();
        const QString docs = QDir::homePath() + QStringLiteral("/docs");
        QDir().mkpath(docs);
        // Blanks and shell characters in the name: one argument, and nothing is run by a shell.
        const QString text = docs + QStringLiteral("/my notes; touch pwned $(touch pwned2).txt");
        for (const QString& f : {text, docs + QStringLiteral("/other.txt")}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("some words\n");
        }
        const QString argvOut = glimtest::privateRoot() + QStringLiteral("/argv.txt");
        const QString program = glimtest::testsDir() + QStringLiteral("/glimfake_plugin");
        QVERIFY(QFileInfo(program).isExecutable());

        // Before: the default bar of a .txt, open-with and reveal, no action.
        int before = -1;
        {
            glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {QStringLiteral("--"), text});
            viewer.setOutput(glimtest::TestProgram::Output::Forward);
            QVERIFY(viewer.start());
            QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true, {}, 20000));
            QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains(QStringLiteral("onLoaded end")), 20000);
            const QString xid = glimtest::firstVisibleWindow(viewer.pid());
            const QImage shot = settledBar(xid, 2);
            QVERIFY(shot.save(shotsDir() + QStringLiteral("/controlspage-viewer-before.png")));
            before = int(barButtons(shot, 36).size());
            viewer.stop();
        }
        QCOMPARE(before, 2);

        {
            ExtensionStateService service(settings->mainStore(), ExtensionServiceContext{}, 0);
            service.refresh();
            Framed o;
            o.dlg->setExtensionServices(service.snapshotResult(), &service, service.retainedReferences());
            o.frame->show();
            QVERIFY(QTest::qWaitForWindowExposed(o.frame));
            o.dlg->loadControlsPage(true);
            SettingsWndPluginsControl* page = o.dlg->controlsPage();
            QVERIFY(page);
            SettingsWndPluginsControl::setOpenFileFunction(
                [&program](QWidget*, const QString&, const QString&) { return program; });
            QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("pushButton_add_action")), Qt::LeftButton);
            SettingsWndPluginsControl::setOpenFileFunction({});
            SettingsWndControlsDetail* editor = page->editorManager()->shownEditor();
            QVERIFY(editor);
            QCOMPARE(editor->executable(), program);
            QLineEdit* args = editor->argumentsEditor()->lineEdit();
            args->setFocus();
            args->selectAll();
            QTest::keyClicks(args, QStringLiteral("--argv-out \"%1\" ${input_file}").arg(argvOut));
            QCOMPARE(editor->arguments(),
                     (QStringList{QStringLiteral("--argv-out"), argvOut, QStringLiteral("${input_file}")}));
            QTest::keyClicks(editor->formatsEditor()->inputLine(), QStringLiteral("txt"));
            QTest::keyClick(editor->formatsEditor()->inputLine(), Qt::Key_Return);
            QCOMPARE(editor->extensions(), QStringList{QStringLiteral("txt")});
            QCOMPARE(page->editorManager()->entries().size(), 1);

            auto toggle = [page](const QString& rowId) {
                select(page, rowId);
                QCheckBox* box = page->footer()->enabledCheckBox();
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            };
            toggle(QStringLiteral("builtin:open_with_default"));
            toggle(QStringLiteral("builtin:same_type_navigation"));
            QTest::mouseClick(o.dlg->findChild<QPushButton*>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!o.frame, 10000);
        }

        QSettings written(settings->mainStore()->fileName(), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("Controls/open_with_default_btn")).toBool(), false);
        QCOMPARE(written.value(QStringLiteral("Controls/reveal_in_explorer_btn")).toBool(), true);
        QCOMPARE(written.value(QStringLiteral("Controls/same_type_nav_btn")).toBool(), true);
        bool stored = false;
        for (const QVariant& item : written.value(QStringLiteral("Plugins/registry")).toList()) {
            const QVariantMap action = item.toMap().value(QStringLiteral("user_control_action")).toMap();
            if (action.value(QStringLiteral("executable")).toString() != program)
                continue;
            stored = true;
            QCOMPARE(action.value(QStringLiteral("extensions")).toStringList(), QStringList{QStringLiteral("txt")});
            QCOMPARE(action.value(QStringLiteral("arguments")).toStringList(),
                     (QStringList{QStringLiteral("--argv-out"), argvOut, QStringLiteral("${input_file}")}));
        }
        QVERIFY(stored);

        // After: reveal and the action's button; a click runs the program with the file as one argument.
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {QStringLiteral("--"), text});
        viewer.setOutput(glimtest::TestProgram::Output::Forward);
        QVERIFY(viewer.start());
        QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true, {}, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains(QStringLiteral("opener buttons")), 20000);
        const QString xid = glimtest::firstVisibleWindow(viewer.pid());
        const QImage shot = settledBar(xid, 2);
        QVERIFY(shot.save(shotsDir() + QStringLiteral("/controlspage-viewer-after.png")));
        const QList<QRect> buttons = barButtons(shot, 36);
        QCOMPARE(buttons.size(), 2); // reveal, then the custom action
        const QRect geometry = glimtest::windowGeometry(xid);
        QVERIFY(!geometry.isEmpty());
        const QPoint at = geometry.topLeft() + buttons.last().center();
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                    QStringLiteral("click"), QStringLiteral("1")}),
                 0);
        // The program writes its arguments in one go, after its start.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(argvOut).size() > 0, 20000);
        QFile out(argvOut);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QStringList argv = QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(argv.mid(1), (QStringList{QStringLiteral("--argv-out"), argvOut, text}));
        QVERIFY(!QFile::exists(docs + QStringLiteral("/pwned")) && !QFile::exists(QDir::currentPath() + "/pwned2"));
        viewer.stop();

        // The navigation switch reaches a main window's bar in this process, which reads the same settings.
        WndOptions options{0, 0};
        options.setPath(text);
        QWidget host;
        host.resize(400, 200);
        auto* bar = new ControlBar(&options, &host);
        bar->initUI();
        bar->updateData();
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(bar->openWithDefaultButton()->isHidden());
        QVERIFY(!bar->revealButton()->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(bar->nextButton() && bar->nextButton()->isVisible(), 10000);
    }
};

GLIM_TEST_CLASS(TestControlsPageGui)
#include "tst_controlspagegui.moc"
