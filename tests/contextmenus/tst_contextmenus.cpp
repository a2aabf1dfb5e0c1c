// "Open with GlimViewer" in the real file managers' context menus: the System page's registration writes each menu's
// entry, the item selected in the manager gets the entry in its context menu (found in the manager's accessibility
// tree once the menu key opened it), and choosing it starts GlimViewer with "--" and that item, a file and a folder
// alike. Switching the registration off takes the entry out of the menu again. Dolphin's and PCManFM-Qt's context
// menus tell the accessibility bus no items, so those two are looked at by hand.
#include "filemanagers/desktopsession.h"
#include "support/testsupport.h"

#include "explorers/filemanagermenus.h"
#include "platform/frontfilemanager.h"
#include "settingsdialog/general/shellregistration.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Manager {
    QString program;
    QStringList args;       // before the folder
    QStringList env;        // NAME=value
    QStringList setup;      // keys typed once its window has the focus
    QStringList menu;       // the menu items chosen in turn; the entry last
    bool readable = true;   // the platform's reader tells its selection (not Nemo's, not Nautilus's)
    bool showsMenus = true; // its open menu's items are told as showing (not GTK 4's)
};

// A stand-in for GlimViewer that notes each argument it gets, one a line.
void makeViewer(const QString& folder, const QString& calls)
{
    const QString path = folder + QStringLiteral("/GlimViewer");
    QVERIFY(!glimtest::writeTestFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                               calls.toUtf8() + "'\n")
                 .isEmpty());
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

bool switchAccessibilityOn()
{
    QDBusMessage set =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().call(set, QDBus::Block, 5000);
    return glimtest::accessibilityEnabled();
}

// The menu items are looked for by a program of the tests' own (glimtest_menuitems): libatspi's caches are not safe
// beside Glim's reader in this process.
int menuItems(const QStringList& args)
{
    const glimtest::ProgramRun run =
        glimtest::runCaptured(glimtest::testsDir() + QStringLiteral("/glimtest_menuitems"), args, {}, 20000);
    return run.finished ? run.exitCode : -1;
}

// Chooses the menu item of that name in the application's open menu (its first action, as a click).
bool chooseMenuItem(qint64 pid, const QString& name, bool mustShow, int timeoutMs = 15000)
{
    const QStringList args{QStringLiteral("choose"), QString::number(pid), name,
                           mustShow ? QStringLiteral("1") : QStringLiteral("0")};
    // Exit 3: the action went out unanswered and may yet be done; choosing it again would open the item twice.
    return glimtest::waitUntil(
        [&] {
            const int got = menuItems(args);
            if (got == 3)
                qInfo("\"%s\" was chosen, its program did not answer in time", qPrintable(name));
            return got == 0 || got == 3;
        },
        timeoutMs);
}

bool entryInMenu(qint64 pid, const QString& name)
{
    return menuItems({QStringLiteral("has"), QString::number(pid), name}) == 0;
}

// A uca.xml of the user's of about `size` bytes: one action of theirs for every item, then as many as fit that show
// for none.
QByteArray usersActions(qsizetype size)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<icon></icon>\n"
                     "\t<name>Mine for all</name>\n\t<unique-id>77-all</unique-id>\n\t<command>true %f</command>\n"
                     "\t<patterns>*</patterns>\n\t<directories/>\n\t<text-files/>\n\t<other-files/>\n</action>\n";
    for (int i = 0; out.size() + 200 < size; ++i)
        out += "<action>\n\t<icon></icon>\n\t<name>Mine " + QByteArray::number(i) + "</name>\n\t<unique-id>77-" +
               QByteArray::number(i) +
               "</unique-id>\n\t<command>true %f</command>\n"
               "\t<patterns>*.never</patterns>\n\t<other-files/>\n</action>\n";
    return out + "</actions>\n";
}

QStringList calls(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

Q_DECLARE_METATYPE(Manager)

class TestContextMenuEntries : public QObject {
    Q_OBJECT

    glimtest::WindowManager m_wm;
    QTemporaryDir m_programs;
    QString m_folder;
    QString m_calls;
    QString m_entry;

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "runs inside a session bus");
        QString why;
        if (!m_wm.start(&why))
            QSKIP(qPrintable(why));
        QVERIFY(switchAccessibilityOn());
        m_calls = m_programs.filePath(QStringLiteral("calls"));
        makeViewer(m_programs.path(), m_calls);
        glim_settings::shell_registration::setProgramFolder(m_programs.path());
        m_entry = glim_settings::shell_registration::contextMenuAction().name;
        m_folder = QDir::homePath() + QStringLiteral("/shown");
        QVERIFY(!glimtest::writeTestFile(m_folder + QStringLiteral("/a file.txt"), "a file\n").isEmpty());
        QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/sub folder")));
    }

    void cleanupTestCase() { glim_settings::shell_registration::setProgramFolder(QString()); }

    void chosenEntryOpensTheSelectedItem_data()
    {
        QTest::addColumn<Manager>("manager");
        const QString gtk2 = QStringLiteral("GTK_MODULES=gail:atk-bridge");
        QTest::newRow("pcmanfm") << Manager{
            QStringLiteral("pcmanfm"), {QStringLiteral("--no-desktop")}, {gtk2}, {}, {}};
        QTest::newRow("thunar") << Manager{QStringLiteral("thunar"), {}, {}, {}, {}};
        // Nemo's view tells no selection in its tree.
        QTest::newRow("nemo") << Manager{QStringLiteral("nemo"), {}, {}, {}, {}, false};
        // Nautilus's window starts with the focus in its path bar; its entry is in the Scripts submenu.
        QTest::newRow("nautilus") << Manager{QStringLiteral("nautilus"),
                                             {QStringLiteral("--new-window")},
                                             {},
                                             {QStringLiteral("shift+Tab")},
                                             {QStringLiteral("Scripts")},
                                             false,
                                             false};
    }

    void chosenEntryOpensTheSelectedItem()
    {
        QFETCH(Manager, manager);
        const QString program = glimtest::programPath(manager.program);
        if (program.isEmpty())
            QSKIP(qPrintable(manager.program + QStringLiteral(" is not installed (scripts/install-deps brings it)")));
        const auto written =
            explorers::writeFileManagerActions(glim_settings::shell_registration::contextMenuAction());
        QVERIFY2(written.done(), qPrintable(written.problems().join(QLatin1Char('\n'))));
        QFile::remove(m_calls);

        glimtest::TestProgram fm(program, manager.args + QStringList{m_folder});
        fm.setOutput(glimtest::TestProgram::Output::Discard);
        for (const QString& kv : manager.env)
            fm.setEnv(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        QVERIFY(fm.start());
        QString xid;
        QVERIFY(glimtest::waitUntil([&] { return !(xid = glimtest::firstVisibleWindow(fm.pid())).isEmpty(); }, 30000));
        QVERIFY(glimtest::activate(xid));
        QVERIFY(glimtest::typeKeys(manager.setup));

        const QStringList items{m_folder + QStringLiteral("/a file.txt"), m_folder + QStringLiteral("/sub folder")};
        QStringList openedItems;
        for (const QString& key : {QStringLiteral("Home"), QStringLiteral("End")}) {
            QVERIFY(glimtest::activate(xid));
            // A view still loading its folder loses the first keys: pressed again until the reader tells an item,
            // or, where it can't, until the menu opened on one. The item of the round before does not count: read
            // right after the key, the view may not have moved yet.
            QString selected;
            bool placed = false;
            for (int press = 0; press < 30 && !placed; ++press) {
                QVERIFY(glimtest::typeKeys({key}));
                placed =
                    !manager.readable || glimtest::waitUntil(
                                             [&] {
                                                 const auto s = glim::platform::frontFileManagerSelection(2000);
                                                 selected = s ? s->items.value(0) : QString();
                                                 return items.contains(selected) && !openedItems.contains(selected);
                                             },
                                             2000);
            }
            QVERIFY(placed);
            const qsizetype before = calls(m_calls).size();
            const QStringList steps = manager.menu + QStringList{m_entry};
            bool opened = false;
            for (int attempt = 0; attempt < 6 && !opened; ++attempt) {
                QVERIFY(glimtest::typeKeys({QStringLiteral("shift+F10")}));
                opened = chooseMenuItem(fm.pid(), steps.first(), manager.showsMenus, 5000);
                if (!opened)
                    QVERIFY(glimtest::typeKeys({QStringLiteral("Escape"), key}));
            }
            QVERIFY2(opened, qPrintable(steps.first()));
            for (const QString& step : steps.mid(1))
                QVERIFY2(chooseMenuItem(fm.pid(), step, manager.showsMenus), qPrintable(step));
            QVERIFY(glimtest::waitUntil([&] { return calls(m_calls).size() >= before + 2; }, 15000));
            const QStringList got = calls(m_calls).mid(before);
            QCOMPARE(got.value(0), QStringLiteral("--"));
            QVERIFY2(items.contains(got.value(1)), qPrintable(got.join(QLatin1Char('|'))));
            if (manager.readable)
                QCOMPARE(got.value(1), selected);
            openedItems << got.value(1);
        }
        // Home and End: the first and the last item, a file and a folder whichever way the manager sorts.
        openedItems.sort();
        QCOMPARE(openedItems, items);

        // Off: the entry is gone from the menu the manager builds next.
        QVERIFY(explorers::removeFileManagerActions(
                    glim_settings::shell_registration::contextMenuAction().installation)
                    .done());
        fm.stop();
    }

    // Thunar as it reads a large uca.xml of the user's: at 283 KB Glim's entry is in its menu beside the user's own
    // action; grown to 392 KB and switched off, the user's action is there and Glim's is gone.
    void thunarReadsALargeActionsFile()
    {
        const QString program = glimtest::programPath(QStringLiteral("thunar"));
        if (program.isEmpty())
            QSKIP("thunar is not installed (scripts/install-deps brings it)");
        const QString uca = explorers::fileManagerActionPath(explorers::FileManagerMenu::Thunar);
        QVERIFY(!glimtest::writeTestFile(uca, usersActions(283 * 1000)).isEmpty());
        const auto menuShows = [&](const QString& name) {
            glimtest::TestProgram fm(program, {m_folder});
            fm.setOutput(glimtest::TestProgram::Output::Discard);
            if (!fm.start())
                return -1;
            QString xid;
            if (!glimtest::waitUntil([&] { return !(xid = glimtest::firstVisibleWindow(fm.pid())).isEmpty(); },
                                     30000) ||
                !glimtest::activate(xid) || !glimtest::typeKeys({QStringLiteral("Home"), QStringLiteral("shift+F10")}))
                return -1;
            // The menu is up once the user's action is there.
            if (!glimtest::waitUntil([&] { return entryInMenu(fm.pid(), QStringLiteral("Mine for all")); }, 30000))
                return -1;
            const int shows = entryInMenu(fm.pid(), name) ? 1 : 0;
            fm.stop();
            return shows;
        };
        const auto written =
            explorers::writeFileManagerActions(glim_settings::shell_registration::contextMenuAction());
        QVERIFY2(written.done(), qPrintable(written.problems().join(QLatin1Char('\n'))));
        QCOMPARE(menuShows(m_entry), 1);

        QFile f(uca);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray now = f.readAll();
        f.close();
        const QByteArray more = usersActions(392 * 1000 - now.size());
        const qsizetype from = more.indexOf("<action>", more.indexOf("77-all"));
        now.insert(now.indexOf("<action>"), more.mid(from, more.lastIndexOf("</actions>") - from));
        QVERIFY(now.size() > 390 * 1000);
        QVERIFY(!glimtest::writeTestFile(uca, now).isEmpty());
        const auto removed = explorers::removeFileManagerActions(
            glim_settings::shell_registration::contextMenuAction().installation);
        QVERIFY2(removed.done(), qPrintable(removed.problems().join(QLatin1Char('\n'))));
        QCOMPARE(menuShows(m_entry), 0);
        QFile::remove(uca);
    }

    // Switched off, a manager started afterwards shows no entry.
    void switchedOffShowsNone()
    {
        const QString program = glimtest::programPath(QStringLiteral("thunar"));
        if (program.isEmpty())
            QSKIP("thunar is not installed (scripts/install-deps brings it)");
        QVERIFY(
            explorers::writeFileManagerActions(glim_settings::shell_registration::contextMenuAction()).done());
        QVERIFY(explorers::removeFileManagerActions(
                    glim_settings::shell_registration::contextMenuAction().installation)
                    .done());
        glimtest::TestProgram fm(program, {m_folder});
        fm.setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(fm.start());
        QString xid;
        QVERIFY(glimtest::waitUntil([&] { return !(xid = glimtest::firstVisibleWindow(fm.pid())).isEmpty(); }, 30000));
        QVERIFY(glimtest::activate(xid));
        QVERIFY(glimtest::typeKeys({QStringLiteral("Home"), QStringLiteral("shift+F10")}));
        // The menu is up once its other entries are there.
        QVERIFY(glimtest::waitUntil([&] { return entryInMenu(fm.pid(), QStringLiteral("Properties...")); }, 30000));
        QVERIFY(!entryInMenu(fm.pid(), m_entry));
        fm.stop();
    }
};

GLIM_TEST_CLASS(TestContextMenuEntries)
#include "tst_contextmenus.moc"
