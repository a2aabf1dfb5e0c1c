// The Properties page under X: pictures of it, light and dark (a plug-in selected with its detail, a retained entry,
// a search without result); and its edits reaching real Glim: three property plug-in packages under the install
// folder of the settings folder that Glim reads, one switched off and one dragged to the top on the page and
// confirmed; Glim, started twice, keeps that state and asks the plug-ins for a file in the new order, never the
// switched-off one.
#include "dialogframe.h"
#include "support/settledgrab.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "plugins/extensionreferencestore.h"
#include "plugins/extensionstatekit.h"
#include "plugins/extensionstateservice.h"
#include "plugins/installedpackages.h"
#include "plugins/pluginpackagestore.h"
#include "settings/settingshelper.h"
#include "settingsdialog/capability/capabilitydetailactionswgt.h"
#include "settingsdialog/capability/capabilityitemrole.h"
#include "settingsdialog/properties/propertylistmodel.h"
#include "settingsdialog/properties/settingswndpluginsproperty.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/settingsdlgnavbtn.h"
#include "ui_settingswndpluginsproperty.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace CapabilityItemRole;

namespace {

const QStringList kIds{"prop.alpha", "prop.beta", "prop.gamma"};

QString home(const QString& name)
{
    return QDir::homePath() + QLatin1Char('/') + name;
}

QString installRoot()
{
    return home("plugins");
}

QString argvFile(const QString& id)
{
    return home("argv-" + id + ".txt");
}

QString shotsDir()
{
    const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Three property plug-ins whose program is the fake plug-in of the build: each writes its argv, then its result.
void writeFolder()
{
    QVariantList registry;
    for (const QString& id : kIds) {
        const QString root = installRoot() + "/" + id;
        const QString label = id.mid(5);
        const QJsonObject manifest{
            {"capabilities", QJsonArray{"property"}},
            {"extensions", QJsonArray{"pqr"}},
            {"version", "1.2"},
            {"author", "Acme Tools"},
            {"description", "Reads the " + label + " fields of .pqr files and adds them to the inspector."},
            {"invocations",
             QJsonObject{
                 {"property",
                  QJsonObject{
                      {"result_schema", 1},
                      {"arguments", QJsonArray{"--argv-out", argvFile(id), "--write", "${output_file}.json",
                                               QStringLiteral(R"({"result_schema":1,"data":{"%1":"yes"}})").arg(label),
                                               "${input_file}"}}}}}}};
        QVERIFY(statekit::writePackage(root, id, manifest));
        QVERIFY(statekit::writeFile(root + "/run.sh", "#!/bin/sh\nexec '" GLIM_TESTS_DIR "/glimfake_plugin' \"$@\"\n"));
        QVERIFY(QFile::setPermissions(root + "/run.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // No ordering of their own yet: the registry's order.
        registry << statekit::canonicalItem(id, root);
    }
    // A plug-in whose folder went away: a retained entry.
    registry << statekit::canonicalItem(
        "prop.gone", installRoot() + "/prop.gone",
        {{"display_name", "Gone Property"}, {"capability_hints", QVariantList{int(ExtensionCapability::Property)}}});
    QSettings* ini = SettingsHelper::instance()->mainStore();
    ini->setValue("Others/version", "4.8.0");
    ini->setValue("Plugins/schema", 3);
    ini->setValue("Plugins/install_dir", installRoot());
    ini->setValue("Plugins/registry", registry);
    ini->sync();
}

// The extension state as Glim builds it when it opens the settings.
std::unique_ptr<ExtensionStateService> makeState()
{
    QSettings* store = SettingsHelper::instance()->mainStore();
    const PluginPackageStore packages(store);
    ExtensionServiceContext context;
    context.environment = QProcessEnvironment::systemEnvironment();
    context.installRoot = installRoot();
    context.packageSelection = scanInstalledPackages(installRoot(), ExtensionReferenceStore(store, 0).loadReferences(),
                                                     packages.readPendingDeletions(), packages.readCandidates());
    auto state = std::make_unique<ExtensionStateService>(store, context, 0);
    state->reload(context);
    return state;
}

struct Open {
    SettingsDlg* dlg = nullptr;
    QPointer<BaseDlg> frame;
    std::unique_ptr<ExtensionStateService> state = makeState();
    Open()
    {
        frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->setExtensionServices(state->snapshotResult(), state.get(), state->retainedReferences());
        dlg->retranslateNav();
    }
    ~Open() { delete frame.data(); }
    SettingsWndPluginsProperty* showPage()
    {
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame))
            return nullptr;
        QTest::mousePress(dlg->findChild<SettingsDlgNavBtn*>(QStringLiteral("pushButton_script")), Qt::LeftButton);
        return dlg->propertiesPage();
    }
};

QString keys(const SettingsWndPluginsProperty* page)
{
    QStringList out;
    for (int row = 0; row < page->model()->rowCount(); ++row)
        out << page->model()->index(row).data(ReferenceIdRole).toString();
    return out.join('|');
}

// The programs Glim started for the file, in the order it started them.
QStringList startedPlugins(const QString& log)
{
    QStringList ids;
    for (const QString& line : log.split('\n'))
        if (line.contains("[ProcessBackend] start program:"))
            for (const QString& id : kIds)
                if (line.contains(installRoot() + "/" + id + "/"))
                    ids << id;
    return ids;
}

// Drags a row of the list onto another with the real pointer, through the X server, as a user does: press and
// start dragging; once the drag runs, move over the target; once the target has been told of that position, let go.
// Each step waits for what the previous one caused, so the drop never comes before the target accepted it.
class PointerDrag : public QObject {
public:
    PointerDrag(QListView* list, int from, int onto) : m_list(list)
    {
        m_from = list->viewport()->mapToGlobal(list->visualRect(list->model()->index(from, 0)).center());
        const QRect target = list->visualRect(list->model()->index(onto, 0));
        m_toLocal = QPoint(target.center().x(), target.top() + 3);
        m_to = list->viewport()->mapToGlobal(m_toLocal);
        list->viewport()->installEventFilter(this);
        // Polled from inside the drag's own event loop as well.
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (!m_moved && m_list->findChild<QDrag*>()) {
                m_moved = true;
                xdotool({"mousemove", QString::number(m_to.x()), QString::number(m_to.y())});
            }
        });
        m_poll.start(20);
    }
    bool run()
    {
        // The first move after the press arms the view's drag, the next one starts it (apart: two moves in a row
        // reach the view as one). The second call returns only after the drop; the timer and the filter drive it.
        return step({"mousemove", QString::number(m_from.x()), QString::number(m_from.y()), "mousedown", "1",
                     "mousemove", QString::number(m_from.x()), QString::number(m_from.y() - 12)}) &&
               step({"mousemove", QString::number(m_from.x()), QString::number(m_from.y() - 24)}) &&
               glimtest::waitUntil([this] { return m_released && !m_list->findChild<QDrag*>(); }, 20000);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::DragMove && m_moved && !m_released &&
            (static_cast<QDragMoveEvent*>(event)->position().toPoint() - m_toLocal).manhattanLength() <= 4) {
            m_released = true;
            xdotool({"mouseup", "1"});
        }
        return false;
    }

private:
    static void xdotool(const QStringList& args) { QProcess::startDetached(QStringLiteral("/usr/bin/xdotool"), args); }
    static bool step(const QStringList& args)
    {
        glimtest::TestProgram program(QStringLiteral("/usr/bin/xdotool"), args);
        program.setOutput(glimtest::TestProgram::Output::Discard);
        return program.start() && program.waitForExit(20000) && program.exitCode() == 0;
    }

    QListView* m_list;
    QPoint m_from;
    QPoint m_to;
    QPoint m_toLocal;
    QTimer m_poll;
    bool m_moved = false;
    bool m_released = false;
};

struct StoredState {
    QHash<QString, ExtensionRegistryReference> refs;
    StoredState()
    {
        QSettings ini(SettingsHelper::instance()->mainStore()->fileName(), QSettings::IniFormat);
        for (const ExtensionRegistryReference& r : ExtensionReferenceStore(&ini, 0).loadReferences())
            refs.insert(r.id, r);
    }
    QString describe() const
    {
        QStringList out;
        for (const QString& id : kIds)
            out << QStringLiteral("%1:%2:%3")
                       .arg(id)
                       .arg(refs.value(id).enabled)
                       .arg(refs.value(id).capabilityOrdering.value(ExtensionCapability::Property, -1));
        return out.join(' ');
    }
};

} // namespace

class TestPropertyPageGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The folders Glim itself reads: the same organisation and application name.
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
        QVERIFY(SettingsHelper::init(false, 0));
        QVERIFY(SettingsHelper::instance()->mainStore());
        writeFolder();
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
        const QString suffix = theme == 1 ? QStringLiteral("dark") : QStringLiteral("light");
        {
            Open o;
            o.dlg->updateTheme(theme);
            SettingsWndPluginsProperty* page = o.showPage();
            QVERIFY(page);
            QCOMPARE(keys(page), QStringLiteral("prop.alpha|prop.beta|prop.gamma|prop.gone"));

            page->selectProperty("prop.beta");
            QVERIFY(page->footer()->isEnabledChecked());
            const QImage detail = glimtest::settledGrab(o.frame);
            QVERIFY(detail.save(shotsDir() + "/propertypage-detail-" + suffix + ".png"));
            // Drawn in the theme asked for: the empty part of the list.
            QWidget* viewport = page->form()->listView_properties->viewport();
            const QPoint empty =
                viewport->mapTo(o.frame.data(), QPoint(viewport->width() / 2, viewport->height() - 10));
            QCOMPARE(qGray(detail.pixel(empty)) < 128, theme == 1);

            page->selectProperty("prop.gone");
            QVERIFY(!page->footer()->enabledCheckBox()->isEnabled());
            QVERIFY(glimtest::settledGrab(o.frame).save(shotsDir() + "/propertypage-retained-" + suffix + ".png"));

            page->form()->lineEdit_property_search->setText(QStringLiteral("no such plug-in"));
            QVERIFY(!page->form()->listView_properties->currentIndex().isValid());
            QVERIFY(glimtest::settledGrab(o.frame).save(shotsDir() + "/propertypage-noresult-" + suffix + ".png"));
        }
        QApplication::setStyle(QStringLiteral("Fusion"));
        app_theme::setCurrentTheme(0);
    }

    void editsSurviveARestartOfGlim()
    {
        {
            Open o;
            SettingsWndPluginsProperty* page = o.showPage();
            QVERIFY(page);
            QListView* list = page->form()->listView_properties;
            QCOMPARE(keys(page), QStringLiteral("prop.alpha|prop.beta|prop.gamma|prop.gone"));
            // Switched off with the footer's box.
            page->selectProperty("prop.beta");
            QCheckBox* box = page->footer()->enabledCheckBox();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            QVERIFY(!box->isChecked());
            // Dragged to the top with the pointer.
            QVERIFY(PointerDrag(list, 2, 0).run());
            QTRY_COMPARE_WITH_TIMEOUT(keys(page), QStringLiteral("prop.gamma|prop.alpha|prop.beta|prop.gone"), 10000);
            QTest::mouseClick(o.dlg->findChild<QPushButton*>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!o.frame, 10000);
        }
        const QString expected = QStringLiteral("prop.alpha:1:1 prop.beta:0:2 prop.gamma:1:0");
        QCOMPARE(StoredState().describe(), expected);

        const QString file = home("files/sample.pqr");
        QVERIFY(statekit::writeFile(file, "sample"));
        qsizetype seen = 0;
        for (int run = 1; run <= 2; ++run) {
            for (const QString& id : kIds)
                QFile::remove(argvFile(id));
            glimtest::TestProgram glim(QStringLiteral("Glim"), {file});
            glim.setOutput(glimtest::TestProgram::Output::Discard);
            QVERIFY(glim.start());
            QVERIFY2(glimtest::waitUntil(
                         [&] { return QFile::exists(argvFile("prop.gamma")) && QFile::exists(argvFile("prop.alpha")); },
                         30000),
                     qPrintable(glim.log().mid(seen).right(3000)));
            const QString log = glim.log().mid(seen);
            seen += log.size();
            // The inspector asked the plug-ins in the new order, and not the switched-off one.
            QCOMPARE(startedPlugins(log), (QStringList{"prop.gamma", "prop.alpha"}));
            QVERIFY(!QFile::exists(argvFile("prop.beta")));
            QVERIFY(QFile(argvFile("prop.gamma")).open(QIODevice::ReadOnly));
            glim.stop();
            // Glim's own write-back at start kept the user's state.
            QCOMPARE(StoredState().describe(), expected);
        }
    }
};

GLIM_TEST_CLASS(TestPropertyPageGui)
#include "tst_propertypagegui.moc"
