// The desktop's shared places as the user keeps them: with a file of the user's own, or a link to a file elsewhere, at
// every place Glim writes to, the real Glim's start, the settings dialog opening (with "Open with" off and on), its
// Okay with nothing changed and with start-up and "Open with" switched on, leave every place and every link target as
// they were, and what the user asked for and Glim could not do is said on screen.
#include "support/testsupport.h"
#include "support/userplaces.h"
#include "trigger/glimrun.h"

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
        shell_registration::setProgramFolder(m_programs.path());
    }
    void cleanupTestCase() { shell_registration::setProgramFolder(QString()); }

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
        const auto viewer = shell_registration::viewerApplicationEntry();
        const auto preview = shell_registration::previewApplicationEntry();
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
