// The Viewers page in the settings dialog under Xvfb, light and dark: Local with a usable plug-in, one whose files
// are gone and a reference that could not be resolved; a plug-in's README rendered; the catalog; and the Tasks view
// after a failed installation. The pictures go to build/screenshots.
#include "dialogs/dialogframe.h"
#include "dialogs/extensiontestkit.h"
#include "support/settledgrab.h"
#include "support/testsupport.h"

#include "settings/settingshelper.h"
#include "settingsdialog/capability/settingswndpluginsdetail.h"
#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/viewers/plugincatalog.h"
#include "settingsdialog/viewers/pluginlistdelegates.h"
#include "settingsdialog/viewers/settingswndplugins.h"
#include "settingsdialog/viewers/settingswndpluginsavailable.h"
#include "settingsdialog/viewers/settingswndpluginslocal.h"
#include "ui_settingswndplugins.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

namespace {

// mkpath builds missing parents and succeeds when the folder already exists, so the picture code
// can call this before every save. QImage::save creates no folders itself, and in a fresh build
// tree it would fail without this step.
QString shotsDir()
{
    const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The text mixes a heading, bold, italic, a list and a link. The word "acme" has to stay in it,
// because the README check looks for it in the label.
const char* kReadme = "# Acme viewer\n\nShows **acme** files with a *preview* of their pages.\n\n"
                      "- fast\n- small\n\nSee [the project](https://example.org/acme).\n";

// Looks at the descendants of the given widget, not at an effect on the widget itself. An effect
// that is attached counts even if it is idle, and a widget without children gives true.
bool noFades(QWidget* top)
{
    const QList<QWidget*> all = top->findChildren<QWidget*>();
    return std::none_of(all.cbegin(), all.cend(), [](QWidget* w) { return w->graphicsEffect(); });
}

} // namespace

class TestViewersPageGui : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the rows below; if it fails, they are skipped.
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
        QVERIFY(SettingsHelper::init(false, 0));
    }

    // The number goes unchanged to the theme setters and is compared with 1 for the style and the
    // expected brightness. The derived name ends each picture's file name, so the dark row does
    // not overwrite the light one.
    void screenshots_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    // One walk through a single dialog: every step starts from the selection and view that the
    // step before it left, so moving a block changes what later pictures show.
    void screenshots()
    {
        QFETCH(int, theme);
        const QString themeName = theme == 1 ? QStringLiteral("dark") : QStringLiteral("light");
        // QApplication takes ownership in setStyle, so there is no delete here. The pointer stays
        // usable for applyTheme until another style is set at the end.
        auto* style = new MaterialStyle();
        QApplication::setStyle(style);
        style->applyTheme(theme == 1 ? MaterialStyle::Dark : MaterialStyle::Light);
        app_theme::setCurrentTheme(theme);
        setReadmeRenderedPreference(true);
        // The callable owns a copy of the document, so it does not depend on this function's
        // locals. The first entry offers 1.2.0 of a plug-in installed below as 1.0.0, which makes
        // it upgradable, and the third carries no version in its name.
        glim_settings_plugin::catalog::setCatalogSource(
            [doc =
                 QByteArray(QJsonDocument(QJsonArray{QJsonArray{"Acme Viewer-1.2.0", "acme acm", "Pages of acme files.",
                                                                "https://example.org/acme-1.2.0.zip", QString(64, 'a')},
                                                     QJsonArray{"Markdown Slides-0.4", "mds",
                                                                "Slides from Markdown, one per heading.",
                                                                "https://example.org/mds.zip", QString(64, 'b')},
                                                     QJsonArray{"Old Tool", "old", "An older converter.",
                                                                "https://example.org/old.zip", QString(64, 'c')}})
                                .toJson())] { return doc; });

        extkit::Store store;
        const QString root = store.installRoot + "/acme.view";
        // Name and version are matched against the catalog later: raising 1.0.0 to 1.2.0 here
        // would remove the upgrade that the Available check expects.
        QVERIFY(statekit::writePackage(root, "acme.view",
                                       QJsonObject{{"name", "Acme Viewer"},
                                                   {"version", "1.0.0"},
                                                   {"description", "Previews acme files."},
                                                   {"author", "Acme"}}));
        QVERIFY(statekit::writeFile(root + "/README.md", kReadme));
        // A plug-in that runs a Windows script, with a description of megabytes.
        const QString scriptRoot = store.installRoot + "/acme.script";
        // The repeated sentence has 25 characters, so 160000 copies make a description of
        // 4,000,000 characters, which the detail has to cut.
        QVERIFY(statekit::writePackage(
            scriptRoot, "acme.script",
            QJsonObject{{"name", "Acme Script"},
                        {"version", "2.0"},
                        {"command", "run.cmd"},
                        {"description", QStringLiteral("A very long description. ").repeated(160000)}}));
        // The command's file exists, so a missing script is not what the later Disabled state is
        // about.
        QVERIFY(statekit::writeFile(scriptRoot + "/run.cmd", "@echo off\r\n"));
        // Four references, two of them without a package on disk. Those two must still get a row,
        // which is why the model is expected to hold 4.
        store.settings->setValue(
            "Plugins/registry",
            QVariantList{statekit::canonicalItem("acme.view", root), statekit::canonicalItem("acme.script", scriptRoot),
                         statekit::canonicalItem("acme.gone", store.installRoot + "/acme.gone",
                                                 {{"capability_hints", QVariantList{0}}}),
                         statekit::legacyItem("old.dll", statekit::legacyData("dll", "Old Viewer", "/nonexistent"))});
        // sync writes the pending values out before the service reloads, so the reload does not
        // depend on when the settings would be flushed by themselves.
        store.settings->sync();
        store.service->reload(store.context());

        SettingsDlg* dlg = nullptr;
        QPointer<BaseDlg> frame = framed(&dlg, QStringLiteral("Settings"));
        // The dialog gets the service as a bare pointer, so the store has to outlive it. The frame
        // is deleted at the end of the function, before the store goes out of scope.
        dlg->setExtensionServices(store.service->snapshotResult(), store.service.get(),
                                  store.service->retainedReferences());
        dlg->retranslateNav();
        dlg->updateTheme(theme);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame));
        QTest::mousePress(dlg->findChild<QWidget*>(QStringLiteral("pushButton_plugins")), Qt::LeftButton);
        SettingsWndPlugins* page = dlg->viewersPage();
        QVERIFY(page);
        QCOMPARE(page->localModel()->rowCount(), 4);

        // The check macros return from this lambda, not from the test: a failed picture is
        // recorded and the walk goes on with the next step.
        auto shot = [&](const QString& what) {
            // A grab draws a page that is still fading in as nothing: wait for the fades to end first.
            QTRY_VERIFY_WITH_TIMEOUT(noFades(frame), 10000);
            const QImage image = glimtest::settledGrab(frame);
            QVERIFY(!image.isNull());
            QVERIFY(image.save(shotsDir() + QStringLiteral("/viewers-%1-%2.png").arg(what, themeName)));
            // Drawn in the theme asked for: the right-hand frame's background.
            const QPoint inFrame = page->form()->frame_right->mapTo(frame, QPoint(4, 4));
            // mapTo gives logical coordinates while the image is addressed in device pixels: at a
            // ratio of 2 the point (104, 54) is read at (208, 108). A grey value below 128 counts
            // as dark.
            QCOMPARE(qGray(image.pixel(inFrame * image.devicePixelRatio())) < 128, theme == 1);
        };
        // Finds the row by its id, since the order of the list is not fixed here. An unknown id
        // leaves the selection as it was, and callers wait for the pane to follow.
        auto select = [&](const QString& id) {
            for (int r = 0; r < page->localModel()->rowCount(); ++r)
                if (page->localModel()
                        ->item(r)
                        ->data(glim_settings_plugin::plugin_list::RowMapRole)
                        .toMap()
                        .value("extension_id") == id)
                    page->form()->tableView->setCurrentIndex(page->localModel()->index(r, 0));
        };
        select("acme.view");
        QTRY_COMPARE(page->localPanel()->record().value("extension_id").toString(), QString("acme.view"));
        shot("local");
        select("acme.gone");
        shot("local-retained");
        select("old.dll");
        // Its program is looked for on a worker; the pane follows the answer.
        QTRY_VERIFY(!page->localPanel()->isAvailable());
        shot("local-unavailable");
        // Shown off with the reason, its description cut to a readable size.
        select("acme.script");
        QTRY_COMPARE(page->localPanel()->record().value("extension_id").toString(), QString("acme.script"));
        QCOMPARE(page->localPanel()->detailPanel()->detail().stateText, QString("Disabled"));
        // value(0) yields an empty pair when there are no rows, so a lost reason fails the check
        // instead of reading past the end of the list.
        QVERIFY(page->localPanel()->detailPanel()->detail().infoRows.value(0).second.contains("cmd.exe"));
        const auto rows = page->localPanel()->detailPanel()->detail().infoRows;
        QCOMPARE(rows.value(1).first, QString("Description"));
        QVERIFY(rows.value(1).second.size() <= 4001);
        shot("local-windows-script");

        // The README of the selected plug-in, opened and rendered.
        select("acme.view");
        SettingsWndPluginsDetail* detail = page->localPanel()->detailPanel();
        // The README arrives some time after the selection, so the test waits for it before it
        // opens the section.
        QTRY_VERIFY(detail->readmeState().loaded);
        auto* disclosure = detail->findChild<QWidget*>(QStringLiteral("button_readme"));
        QVERIFY(disclosure);
        QTest::mouseClick(disclosure, Qt::LeftButton);
        QTRY_VERIFY(detail->readmeState().expanded && detail->readmeState().rendered);
        auto* readme = detail->findChild<QLabel*>(QStringLiteral("label_readme"));
        QTRY_VERIFY(readme && readme->text().contains("acme"));
        // Scrolled to the README.
        auto* area = detail->findChild<QScrollArea*>(QStringLiteral("scrollArea_detail"));
        QVERIFY(area);
        // The range stays 0 until the content is taller than the view. Scrolling earlier would be
        // clamped to 0 and the picture would show the top.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        // This picture is dropped; it is taken first so that the maximum read next belongs to a
        // settled layout.
        QVERIFY(glimtest::settledGrab(frame).width() > 0);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        shot("readme");

        page->form()->pushButton_tab_avail->click();
        QTRY_VERIFY(page->availableModel()->rowCount() == 3);
        shot("available");
        // The test selects nothing in this list, so the state belongs to the entry the page shows
        // by itself.
        QCOMPARE(page->availablePanel()->detailPanel()->detail().stateText, QString("Upgradable"));

        // A failed installation in the Tasks view.
        SettingsHelper::instance()->setIni("Plugins/install_dir", store.installRoot);
        const QString broken = store.dir.filePath("Broken Package.zip");
        // The first four bytes are the signature of a ZIP entry, but no archive follows, so the
        // file passes for a ZIP only by its start.
        QVERIFY(statekit::writeFile(broken, "PK\x03\x04 but not a package"));
        // True means that the import was accepted, not that it worked; the outcome is there once
        // the page is no longer busy.
        QVERIFY(page->importArchive(broken, Viewers));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isInstallBusy(), 20000);
        page->form()->pushButton_nav_tasks->click();
        QCOMPARE(page->form()->stackedWidget->currentWidget(), page->form()->page_available_tasks);
        shot("tasks");

        // The dialog goes while the store, the style and the catalog source it used still exist.
        // The style, theme and source are global to the process and are reset for whatever runs
        // next.
        delete frame;
        QApplication::setStyle(QStringLiteral("Fusion"));
        app_theme::setCurrentTheme(0);
        glim_settings_plugin::catalog::setCatalogSource({});
    }
};

GLIM_TEST_CLASS(TestViewersPageGui)
#include "tst_viewerspagegui.moc"
