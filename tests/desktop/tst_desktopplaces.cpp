// The desktop's shared places as the user keeps them: with a file of the user's own, or a link to a file elsewhere, at
// every place Glim writes to, the real Glim's start, the settings dialog opening (with "Open with" off and on), its
// Okay with nothing changed and with start-up and "Open with" switched on, leave every place and every link target as
// they were, and what the user asked for and Glim could not do is said on screen.
#include "support/testsupport.h"
#include "support/userplaces.h"
#include "trigger/glimrun.h"

#include "explorers/filemanagermenus.h"
#include "platform/applicationentries.h"
#include "platform/registry.h"
#include "platform/sharedplaces.h"
#include "settings/autorun.h"
#include "settings/registrystore.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/openwithregistrar.h"
#include "settingsdialog/general/settingswndsystemintegration.h"
#include "settingsdialog/general/shellregistration.h"
#include "uikit/themes/materialtoast.h"

#include <QCheckBox>
#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>

using glimtest::UserPlaces;

namespace {

UserPlaces placesOfThisRun(const QString& elsewhere)
{
    return UserPlaces(QDir::homePath(), qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"),
                      elsewhere);
}

void makeProgram(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

bool registrarIdle()
{
    return !OpenWithRegistrar::instance()->isBusy();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Waits until the context-menu requests made so far have been carried out and answered.
bool contextMenuSettled(bool on)
{
    QObject context;
    bool answered = false;
    glim_settings::shell_registration::requestDesktopContextMenu(
        on, &context, [&answered](const explorers::FileManagerActionsOutcome&) { answered = true; });
    return QTest::qWaitFor([&answered] { return answered; }, 60000);
}

// A uca.xml of the user's of about `size` bytes: actions of theirs that show for no file.
QByteArray usersActions(qsizetype size)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n";
    for (int i = 0; out.size() + 200 < size; ++i)
        out += "<action>\n\t<icon></icon>\n\t<name>Mine " + QByteArray::number(i) + "</name>\n\t<unique-id>77-" +
               QByteArray::number(i) +
               "</unique-id>\n\t<command>true %f</command>\n"
               "\t<patterns>*.never</patterns>\n\t<other-files/>\n</action>\n";
    return out + "</actions>\n";
}

} // namespace

class TestDesktopPlaces : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The entries are named after the application: Glim's own names.
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
        QVERIFY(SettingsHelper::init(false, 0));
        for (const char* name : {"GlimViewer", "Glim"})
            makeProgram(m_programs.filePath(QString::fromLatin1(name)));
        glim_settings::shell_registration::setProgramFolder(m_programs.path());
    }
    void cleanupTestCase() { glim_settings::shell_registration::setProgramFolder(QString()); }

    void init()
    {
        SettingsHelper* s = SettingsHelper::instance();
        s->setIni("Others/autostart_use_task", false);
        s->setIni("Others/open_with_viewer", false);
        s->setIni("Others/context_menu_separated", false);
        glim::platform::RegistryKey::deleteTree(glim::platform::RegistryRoot::HKCU, runKeyPath());
    }

    void actions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("action");
        for (const auto& [kind, name] :
             {std::pair{UserPlaces::Kind::OwnFile, "own file"}, std::pair{UserPlaces::Kind::Link, "link"}}) {
            for (const char* action : {"Glim starts", "dialog opens, Open with off", "dialog opens, Open with on",
                                       "Okay unchanged", "Okay after switching on"})
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), QLatin1String(action))))
                    << int(kind) << QString::fromLatin1(action);
        }
    }
    void actions()
    {
        QFETCH(int, kind);
        QFETCH(QString, action);
        QTemporaryDir elsewhere;
        UserPlaces places = placesOfThisRun(elsewhere.path());
        QVERIFY(places.plant(UserPlaces::Kind(kind)));

        if (action == QLatin1String("Glim starts")) {
            // A Run value of this Glim: start-up carries it into the session's autostart where that is Glim's to do.
            QVERIFY(writeUserRegistryString(
                runKeyPath(), QStringLiteral("Glim"),
                quotedCommandLine(QDir::toNativeSeparators(glimtest::binDir() + QStringLiteral("/Glim")),
                                  QStringLiteral("--startup-run"))));
            GlimRun glim;
            QVERIFY2(glim.start(), qPrintable(glim.log().right(3000)));
            QVERIFY(glim.quit());
        } else {
            SettingsHelper::instance()->setIni("Others/open_with_viewer",
                                               action == QLatin1String("dialog opens, Open with on"));
            auto page = std::make_unique<SettingsWndSystemIntegration>();
            QSignalSpy shown(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
            QSignalSpy autostartBack(page.get(), &SettingsWndSystemIntegration::sigAutostartToggled);
            page->init(1.0);
            QTRY_VERIFY_WITH_TIMEOUT(registrarIdle(), 60000);
            QTRY_VERIFY(page->isAutostartSettled());
            if (action == QLatin1String("Okay unchanged")) {
                // The Okay's toast comes once the worker answered; an earlier row's must not stand in for it.
                MaterialToast::showToast(QStringLiteral("-"), nullptr, QRect(0, 0, 800, 600), 1000);
                QCOMPARE(MaterialToast::instance()->shownText(), QStringLiteral("-"));
                page->save();
                // Start-up is off: the user's autostart entry is not Glim's to remove, and the Okay says so.
                QTRY_VERIFY2(MaterialToast::instance()->shownText().contains(QStringLiteral("/autostart/glim.desktop")),
                             qPrintable(MaterialToast::instance()->shownText()));
            }
            if (action == QLatin1String("Okay after switching on")) {
                page->setAutostartChecked(true);
                QTRY_VERIFY(page->isAutostartSettled());
                QCOMPARE(autostartBack.size(), 1); // the General page's box goes back
                QVERIFY(!autostartBack.first().first().toBool());
                QVERIFY(shown.last().first().toString().contains(QStringLiteral("/autostart/glim.desktop")));
                QCheckBox* openWith = page->findChild<QCheckBox*>(QStringLiteral("checkBox_open_with_viewer"));
                openWith->click();
                QTRY_VERIFY_WITH_TIMEOUT(registrarIdle(), 60000);
                QTRY_VERIFY_WITH_TIMEOUT(
                    shown.last().first().toString().contains(QStringLiteral("/applications/GlimViewer.desktop")),
                    20000);
                // GlimViewer's entry could not be written: the switch is off again.
                QVERIFY(!openWith->isChecked());
                QVERIFY(!SettingsHelper::instance()->getIni("Others/open_with_viewer").toBool());
                page->save();
                QTRY_VERIFY_WITH_TIMEOUT(registrarIdle(), 60000);
            }
        }
        const QStringList changed = places.changed();
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
    }

    // The same places free: Glim writes what it owns there, and takes it away again, the defaults as they were.
    void freePlaces()
    {
        QTemporaryDir elsewhere;
        const UserPlaces places = placesOfThisRun(elsewhere.path());
        for (const QString& place : places.places())
            QFile::remove(place);
        SettingsHelper::instance()->setIni("Others/open_with_viewer", true);
        auto page = std::make_unique<SettingsWndSystemIntegration>();
        page->init(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(registrarIdle(), 60000);
        QTRY_VERIFY(page->isAutostartSettled());
        page->setAutostartChecked(true);
        QTRY_VERIFY(page->isAutostartSettled());
        QVERIFY(page->isAutostartOn());
        for (int i : {0, 1, 2})
            QVERIFY2(glim::platform::isGlimEntryFile(glim::platform::readPlace(places.places().at(i))),
                     qPrintable(places.places().at(i)));
        page->setAutostartChecked(false);
        page->findChild<QCheckBox*>(QStringLiteral("checkBox_open_with_viewer"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(registrarIdle(), 60000);
        QTRY_VERIFY(page->isAutostartSettled());
        for (int i : {0, 1, 2})
            QVERIFY2(!QFileInfo::exists(places.places().at(i)), qPrintable(places.places().at(i)));
    }

    // What the System page says of Thunar's menu is what became of it: with the user's uca.xml of 283 KB the entry
    // goes in, and with the file grown to 392 KB it comes out, without a word; a file past what Glim changes is left
    // as it is, and both switches say so.
    void thunarMenuAsThePageSays_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("grown"); // when switched off
        QTest::newRow("283 KB, then 392 KB") << qsizetype(283 * 1000) << qsizetype(392 * 1000);
        QTest::newRow("283 KB, then 1.1 MB") << qsizetype(283 * 1000) << qsizetype(1100 * 1000);
        QTest::newRow("1.1 MB") << qsizetype(1100 * 1000) << qsizetype(1100 * 1000);
    }
    void thunarMenuAsThePageSays()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, grown);
        using explorers::FileManagerMenu;
        const QString uca = explorers::fileManagerActionPath(FileManagerMenu::Thunar);
        QVERIFY(!glimtest::writeTestFile(uca, usersActions(size)).isEmpty());
        const QByteArray id =
            explorers::thunarActionId(glim_settings::shell_registration::contextMenuAction().installation)
                .toUtf8();
        const QString tooLarge = QStringLiteral("Left as it is (too large for Glim to change): ");
        auto page = std::make_unique<SettingsWndSystemIntegration>();
        page->init(1.0);
        QVERIFY(contextMenuSettled(false));
        QSignalSpy shown(page.get(), &SettingsWndSystemIntegration::sigShowInfoText);
        QCheckBox* menu = page->findChild<QCheckBox*>(QStringLiteral("checkBox_context_menu"));
        const auto said = [&shown] {
            QStringList out;
            for (const QList<QVariant>& s : shown)
                out << s.first().toString();
            return out.join(QLatin1Char('\n'));
        };

        menu->click();
        QVERIFY(menu->isChecked());
        QVERIFY(contextMenuSettled(true));
        const bool fits = size < explorers::kMaxThunarActionsBytes;
        QCOMPARE(readAll(uca).contains(id), fits);
        if (fits)
            QVERIFY2(shown.isEmpty(), qPrintable(said()));
        else
            QVERIFY2(said().startsWith(tooLarge) && said().endsWith(QStringLiteral("/Thunar/uca.xml")),
                     qPrintable(said()));

        // The user adds actions of their own at the list's start.
        QByteArray now = readAll(uca);
        if (grown > now.size()) {
            const QByteArray body = usersActions(grown - now.size());
            const qsizetype from = body.indexOf("<action>");
            now.insert(now.indexOf("<action>"), body.mid(from, body.lastIndexOf("</actions>") - from));
            QVERIFY(!glimtest::writeTestFile(uca, now).isEmpty());
        }
        shown.clear();
        menu->click();
        QVERIFY(!menu->isChecked());
        QVERIFY(contextMenuSettled(false));
        if (now.size() <= explorers::kMaxThunarActionsBytes) {
            QVERIFY2(shown.isEmpty(), qPrintable(said()));
            QVERIFY(!readAll(uca).contains(id));
        } else {
            // Glim's action may be in there: what it could not do is said.
            QVERIFY2(said().startsWith(tooLarge), qPrintable(said()));
            QCOMPARE(readAll(uca), now);
        }
        QFile::remove(uca);
    }

    // Requests waiting for their turn hold no pool thread: one job runs, the others wait in the registrar's queue,
    // and the newest is what stays.
    void waitingRequestsHoldNoThread()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        QTRY_VERIFY_WITH_TIMEOUT(registrarIdle() && pool->activeThreadCount() == 0, 60000);
        QSemaphore entered, held;
        std::atomic<bool> holding{true};
        // The first file the first job reads holds it.
        OpenWithRegistrar registrar(nullptr,
                                    glim::platform::SharedPlaces([&](glim::platform::PlaceStep, const QString&) {
                                        if (holding.exchange(false)) {
                                            entered.release();
                                            held.acquire();
                                        }
                                    }));
        const auto viewer = glim_settings::shell_registration::viewerApplicationEntry();
        const auto preview = glim_settings::shell_registration::previewApplicationEntry();
        registrar.request(false, viewer, preview);
        QVERIFY(entered.tryAcquire(1, 60000));
        for (const bool on : {true, false, true})
            registrar.request(on, viewer, preview);
        const int active = pool->activeThreadCount();
        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(!registrar.isBusy(), 60000);
        QCOMPARE(active, 1);
        QVERIFY(glim::platform::isGlimEntryFile(
            glim::platform::readPlace(glim::platform::applicationEntryPath(viewer.id))));
        registrar.request(false, viewer, preview);
        QTRY_VERIFY_WITH_TIMEOUT(!registrar.isBusy(), 60000);
        QVERIFY(!QFileInfo::exists(glim::platform::applicationEntryPath(viewer.id)));
    }

private:
    QTemporaryDir m_programs;
};

GLIM_TEST_CLASS(TestDesktopPlaces)
#include "tst_desktopplaces.moc"
