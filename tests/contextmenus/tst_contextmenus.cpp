// "Open with GlimViewer" in the real file managers' context menus: the System page's registration writes each menu's
// entry, the item selected in the manager gets the entry in its context menu (found in the manager's accessibility
// tree once the menu key opened it), and choosing it starts GlimViewer with "--" and that item, a file and a folder
// alike. Switching the registration off takes the entry out of the menu again. Dolphin's and PCManFM-Qt's context
// menus tell the accessibility bus no items, so those two are looked at by hand.
// GLib names a member "signals": its headers come before Qt's keywords.
#include <atspi/atspi.h>

#include "filemanagers/desktopsession.h"
#include "support/testsupport.h"

#include "platform/filemanageractions.h"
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
    QStringList args;   // before the folder
    QStringList env;    // NAME=value
    QStringList setup;  // keys typed once its window has the focus
    QStringList menu;   // the menu items chosen in turn; the entry last
    bool readable = true;  // the platform's reader tells its selection (not Nemo's, not Nautilus's)
    bool showsMenus = true; // its open menu's items are told as showing (not GTK 4's)
};

void makeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A stand-in for GlimViewer that notes each argument it gets, one a line.
void makeViewer(const QString& folder, const QString& calls)
{
    const QString path = folder + QStringLiteral("/GlimViewer");
    makeFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + calls.toUtf8() + "'\n");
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

struct Unref {
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

// A menu item's text without its keyboard accelerator's mark (KDE adds them of its own).
QString nameOf(AtspiAccessible* a)
{
    gchar* name = atspi_accessible_get_name(a, nullptr);
    QString out = QString::fromUtf8(name ? name : "");
    g_free(name);
    return out.remove(QLatin1Char('&'));
}

bool isShowing(AtspiAccessible* a)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(a);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states)
        g_object_unref(states);
    return showing;
}

// The application of process `pid` on the accessibility bus.
Accessible applicationOf(qint64 pid)
{
    Accessible desktop(atspi_get_desktop(0));
    const int n = desktop ? atspi_accessible_get_child_count(desktop.get(), nullptr) : 0;
    for (int i = 0; i < n && i < 256; ++i) {
        Accessible app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (app && qint64(atspi_accessible_get_process_id(app.get(), nullptr)) == pid)
            return app;
    }
    return {};
}

// Menu items of that name below `a`, a bounded walk; the ones on screen first.
void findMenuItems(AtspiAccessible* a, const QString& name, int depth, int* budget, std::vector<Accessible>* showing,
                   std::vector<Accessible>* hidden)
{
    if (depth > 40 || --*budget < 0)
        return;
    const int n = atspi_accessible_get_child_count(a, nullptr);
    for (int i = 0; i < n && i < 500; ++i) {
        Accessible child(atspi_accessible_get_child_at_index(a, i, nullptr));
        if (!child)
            continue;
        const AtspiRole role = atspi_accessible_get_role(child.get(), nullptr);
        const bool item = role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_MENU;
        if (item && nameOf(child.get()) == name) {
            (isShowing(child.get()) ? showing : hidden)->push_back(std::move(child));
            continue;
        }
        findMenuItems(child.get(), name, depth + 1, budget, showing, hidden);
    }
}

// Chooses the menu item of that name in the application's open menu (its first action, as a click).
bool chooseMenuItem(qint64 pid, const QString& name, bool mustShow, int timeoutMs = 15000)
{
    return glimtest::waitUntil(
        [&] {
            Accessible app = applicationOf(pid);
            if (!app)
                return false;
            std::vector<Accessible> showing, hidden;
            int budget = 20000;
            findMenuItems(app.get(), name, 0, &budget, &showing, &hidden);
            // GTK 4 tells no item of its menus as showing.
            AtspiAccessible* item = !showing.empty() ? showing.front().get()
                                    : (!mustShow && !hidden.empty()) ? hidden.front().get()
                                                                     : nullptr;
            if (!item)
                return false;
            AtspiAction* action = atspi_accessible_get_action_iface(item);
            const bool done = action && atspi_action_do_action(action, 0, nullptr);
            if (action)
                g_object_unref(action);
            return done;
        },
        timeoutMs);
}

bool entryInMenu(qint64 pid, const QString& name)
{
    Accessible app = applicationOf(pid);
    std::vector<Accessible> showing, hidden;
    int budget = 20000;
    if (app)
        findMenuItems(app.get(), name, 0, &budget, &showing, &hidden);
    return !showing.empty() || !hidden.empty();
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
        QVERIFY(atspi_init() >= 0);
        m_calls = m_programs.filePath(QStringLiteral("calls"));
        makeViewer(m_programs.path(), m_calls);
        shell_registration::setProgramFolder(m_programs.path());
        m_entry = shell_registration::contextMenuAction().name;
        m_folder = QDir::homePath() + QStringLiteral("/shown");
        makeFile(m_folder + QStringLiteral("/a file.txt"), "a file\n");
        QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/sub folder")));
    }

    void cleanupTestCase() { shell_registration::setProgramFolder(QString()); }

    void chosenEntryOpensTheSelectedItem_data()
    {
        QTest::addColumn<Manager>("manager");
        const QString gtk2 = QStringLiteral("GTK_MODULES=gail:atk-bridge");
        QTest::newRow("pcmanfm") << Manager{QStringLiteral("pcmanfm"), {QStringLiteral("--no-desktop")}, {gtk2}, {}, {}};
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
        const auto written = glim::platform::writeFileManagerActions(shell_registration::contextMenuAction());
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
            // or, where it can't, until the menu opened on one.
            QString selected;
            bool placed = false;
            for (int press = 0; press < 30 && !placed; ++press) {
                QVERIFY(glimtest::typeKeys({key}));
                placed = !manager.readable || glimtest::waitUntil(
                                                  [&] {
                                                      const auto s = glim::platform::frontFileManagerSelection(2000);
                                                      selected = s ? s->items.value(0) : QString();
                                                      return items.contains(selected);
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
        QVERIFY(glim::platform::removeFileManagerActions(shell_registration::contextMenuAction().installation).done());
        fm.stop();
    }

    // Switched off, a manager started afterwards shows no entry.
    void switchedOffShowsNone()
    {
        const QString program = glimtest::programPath(QStringLiteral("thunar"));
        if (program.isEmpty())
            QSKIP("thunar is not installed (scripts/install-deps brings it)");
        QVERIFY(glim::platform::writeFileManagerActions(shell_registration::contextMenuAction()).done());
        QVERIFY(glim::platform::removeFileManagerActions(shell_registration::contextMenuAction().installation).done());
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
