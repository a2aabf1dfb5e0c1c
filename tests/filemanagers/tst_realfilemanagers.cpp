// Glim with the real file managers of the desktop, read through their accessibility trees: a file selected with the
// keyboard (xdotool), Space, and the preview shows it; the selection moves and the preview follows. Screenshots go to
// build/screenshots/.
#include "filemanagers/desktopsession.h"
#include "trigger/glimrun.h"

#include "platform/frontfilemanager.h"

#include <glib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>
#include <QUrl>

namespace {

struct Manager {
    QString program;
    QStringList args;  // before the folder
    QStringList env;   // NAME=value
    QStringList setup; // keys typed once its window has the focus (a view to switch to)
    QString next;      // the key that selects the next item
    // The key that selects the sub-folder: Home where folders sort first.
    QString toFolder = QStringLiteral("Home");
    // The view tells every selected item; otherwise (Thunar's icon view) only its status bar names one, and a
    // multi-selection previews nothing.
    bool tellsMany = true;
    // The manager acts on Space itself, and its accessibility tree tells the focused item late: Nautilus (GTK 4).
    bool spaceToggles = false;
    // Its Space reaches Glim as a previewer call (ShowFile on the session bus), not through the key path.
    bool previewerCall = false;
    // Keys typed after a chord to undo what the manager made of it (PCManFM-Qt's filter bar, which it types into).
    QStringList afterChord = {};
    // GIO metadata set on the folder before the manager starts (name, value): the view Caja keeps for a folder,
    // which it applies once the folder has loaded, over a view key typed before that.
    QStringList folderMetadata = {};
};

QList<QPair<const char*, Manager>> managers()
{
    const QString gtk2 = QStringLiteral("GTK_MODULES=gail:atk-bridge");
    Manager thunarList{QStringLiteral("thunar"), {}, {}, {QStringLiteral("ctrl+2")}, QStringLiteral("Down")};
    Manager thunarIcons{QStringLiteral("thunar"), {}, {}, {QStringLiteral("ctrl+1")}, QStringLiteral("Right")};
    thunarIcons.tellsMany = false;
    Manager pcmanfmIcons{
        QStringLiteral("pcmanfm"), {QStringLiteral("--no-desktop")}, {gtk2}, {}, QStringLiteral("Right")};
    Manager pcmanfmList{QStringLiteral("pcmanfm"),
                        {QStringLiteral("--no-desktop")},
                        {gtk2},
                        {QStringLiteral("ctrl+4")},
                        QStringLiteral("Down")};
    // Nautilus sorts folders among the files: "sub dir" is the last item.
    // Its window starts with the keyboard focus in the path bar; Shift+Tab takes it into the view.
    Manager nautilusGrid{QStringLiteral("nautilus"),
                         {QStringLiteral("--new-window")},
                         {},
                         {QStringLiteral("shift+Tab")},
                         QStringLiteral("Right")};
    // Caja (MATE's) opens the file and enters the folder on Space, as Thunar does. It keeps the view last chosen for a
    // folder and switches to it once the folder has loaded: each row stores its own, and types it too.
    Manager cajaIcons{QStringLiteral("caja"),
                      {QStringLiteral("--no-desktop")},
                      {},
                      {QStringLiteral("ctrl+1")},
                      QStringLiteral("Right")};
    Manager cajaList{QStringLiteral("caja"),
                     {QStringLiteral("--no-desktop")},
                     {},
                     {QStringLiteral("ctrl+2")},
                     QStringLiteral("Down")};
    cajaIcons.folderMetadata = {QStringLiteral("metadata::caja-default-view"),
                                QStringLiteral("OAFIID:Caja_File_Manager_Icon_View")};
    cajaList.folderMetadata = {QStringLiteral("metadata::caja-default-view"),
                               QStringLiteral("OAFIID:Caja_File_Manager_List_View")};
    nautilusGrid.toFolder = QStringLiteral("End");
    nautilusGrid.spaceToggles = true;
    nautilusGrid.previewerCall = true;
    // clang-format off
    return {{"thunar detailed view", thunarList},
            {"thunar icon view", thunarIcons},
            {"pcmanfm icon view", pcmanfmIcons},
            {"pcmanfm detailed view", pcmanfmList},
            {"caja icon view", cajaIcons},
            {"caja list view", cajaList},
            {"nautilus grid view", nautilusGrid}};
    // clang-format on
}

// The Qt 5 file managers of KDE and LXQt, with the environment the README asks for.
QList<QPair<const char*, Manager>> qtManagers()
{
    const QStringList alwaysOn{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")};
    // Dolphin sorts folders first and keeps the view mode it was last left in: each row chooses its own. Its compact
    // view lists the items in columns, top to bottom; its icon view in rows, left to right (the folder's four items fit
    // in the first row of the window it opens).
    Manager dolphinCompact{QStringLiteral("dolphin"),
                           {QStringLiteral("--new-window")},
                           alwaysOn,
                           {QStringLiteral("ctrl+2")},
                           QStringLiteral("Down")};
    Manager dolphinDetails{QStringLiteral("dolphin"),
                           {QStringLiteral("--new-window")},
                           alwaysOn,
                           {QStringLiteral("ctrl+3")},
                           QStringLiteral("Down")};
    Manager dolphinIcons{QStringLiteral("dolphin"),
                         {QStringLiteral("--new-window")},
                         alwaysOn,
                         {QStringLiteral("ctrl+1")},
                         QStringLiteral("Right")};
    // PCManFM-Qt has no keys for its views: its icon view, as it starts. Escape closes its filter bar and clears it.
    Manager pcmanfmQtIcons{QStringLiteral("pcmanfm-qt"), {}, alwaysOn, {}, QStringLiteral("Right")};
    pcmanfmQtIcons.afterChord = {QStringLiteral("Escape")};
    // clang-format off
    return {{"dolphin compact view", dolphinCompact},
            {"dolphin details view", dolphinDetails},
            {"dolphin icon view", dolphinIcons},
            {"pcmanfm-qt icon view", pcmanfmQtIcons}};
    // clang-format on
}

// Sockets to process `pid` among what this thread's default GLib loop polls (Qt's event loop runs it): a connection
// of the accessibility reader there would have its replies dispatched by this thread while the reader's thread uses
// them.
int defaultLoopSocketsTo(qint64 pid)
{
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return -1;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    GPollFD fds[256];
    gint timeout = 0;
    const int n = std::min(g_main_context_query(context, G_MAXINT, &timeout, fds, 256), 256);
    g_main_context_release(context);
    int toPid = 0;
    for (int i = 0; i < n; ++i) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(fds[i].fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == pid)
            ++toPid;
    }
    return toPid;
}

void makeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Text typed as a person types it: each key held 70 ms, the next one 60 ms after.
bool typeAtAPersonsPace(const QString& text)
{
    QStringList args;
    for (const QChar c : text) {
        const QString key = c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c);
        args << QStringLiteral("keydown") << key << QStringLiteral("sleep") << QStringLiteral("0.07")
             << QStringLiteral("keyup") << key << QStringLiteral("sleep") << QStringLiteral("0.06");
    }
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// A key pressed as a person presses it: down, held for a tenth of a second, up.
bool pressKey(const QString& key)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), key, QStringLiteral("sleep"),
                                                         QStringLiteral("0.1"), QStringLiteral("keyup"), key}) == 0;
}

// A key held `ms` milliseconds, then let go; `after` milliseconds later the call returns; `before`, a person's pause
// before the key (xdotool's own pauses).
bool pressHeld(const QString& key, int ms, int after = 0, int before = 0)
{
    QStringList args;
    if (before > 0)
        args << QStringLiteral("sleep") << QString::number(before / 1000.0);
    args << QStringLiteral("keydown") << key << QStringLiteral("sleep") << QString::number(ms / 1000.0)
         << QStringLiteral("keyup") << key;
    if (after > 0)
        args << QStringLiteral("sleep") << QString::number(after / 1000.0);
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// Where the window manager stacks an X window (xdotool's decimal id) among its clients, bottom first; -1 when it
// is not among them.
int stackingIndex(const QString& xid)
{
    QByteArray out;
    glimtest::runProgram(QStringLiteral("xprop"),
                         {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}, &out, 5000);
    const QList<QByteArray> ids = out.mid(out.indexOf('#') + 1).split(',');
    for (int i = 0; i < ids.size(); ++i) {
        bool ok = false;
        if (ids[i].trimmed().toULongLong(&ok, 16) == xid.toULongLong() && ok)
            return i;
    }
    return -1;
}

// The window the window manager names active (xdotool's decimal id).
QString activeWindow()
{
    QByteArray out;
    glimtest::runProgram(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &out, 5000);
    return QString::fromLatin1(out.trimmed());
}

// Another program's window to switch to and back from: xmessage's, a program that is not on the accessibility bus (the
// test's own window would not answer the reader while the test waits for xdotool).
class OtherWindow {
public:
    void show()
    {
        if (m_program && m_program->isRunning())
            return;
        m_program = std::make_unique<glimtest::TestProgram>(
            QStringLiteral("xmessage"), QStringList{QStringLiteral("-geometry"), QStringLiteral("300x100+500+400"),
                                                     QStringLiteral("another program")});
        m_program->setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(m_program->start());
        // Xt's programs name no process on their window: found by its class.
        const auto found = [&] {
            QByteArray out;
            glimtest::runProgram(QStringLiteral("xdotool"),
                                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                  QStringLiteral("Xmessage")},
                                 &out, 5000);
            m_xid = QString::fromLatin1(out.split('\n').value(0).trimmed());
            return !m_xid.isEmpty();
        };
        QVERIFY(glimtest::waitUntil(found, 30000));
    }
    void hide() { m_program.reset(); }
    QString xid() const { return m_xid; }

private:
    std::unique_ptr<glimtest::TestProgram> m_program;
    QString m_xid;
};

} // namespace

Q_DECLARE_METATYPE(Manager)

// What the tests with a real file manager share: the desktop, Glim, the folder shown, the manager started and its
// selection moved with the keyboard.
class RealFileManagerTest : public QObject {
protected:
    // The window manager in the run's session; false, with the reason, without one.
    bool startWindowManager(QString* why)
    {
        [] { QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "runs inside a session bus"); }();
        return m_wm.start(why);
    }

    // Glim switches accessibility on when it starts; file managers started afterwards publish their trees.
    void startGlim()
    {
        QVERIFY2(m_glim.start(), qPrintable(m_glim.output() + m_glim.log().right(3000)));
        QVERIFY2(glimtest::waitUntil([] { return glimtest::accessibilityEnabled(); }, 20000),
                 qPrintable(m_glim.log().right(3000)));
    }

    // Glim is still there, its libatspi connections were dispatched on the reader's thread (not by its event loop),
    // and it quits.
    void finish()
    {
        m_fm.reset();
        QVERIFY2(m_glim.isRunning(), qPrintable(m_glim.log().right(3000)));
        QVERIFY(!m_glim.log().contains(QStringLiteral("libatspi binds its own calls")));
        QVERIFY(m_glim.quit());
    }
    // Glim reads the managers' trees on a thread of its own while its user-interface thread runs: it must still be
    // there after each of them; its preview is put away and the manager closed.
    void afterEach()
    {
        QVERIFY2(m_glim.isRunning(), qPrintable(m_glim.log().right(3000)));
        glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
        QVERIFY(m_glim.waitVisible(false, 10000));
        m_fm.reset();
    }

    // The arrow pressed in the manager once for each name in turn: the preview follows to that item.
    void expectPreviewFollows(const QString& key, const QStringList& names)
    {
        for (const QString& name : names) {
            QVERIFY(glimtest::activate(m_xid));
            const qsizetype mark = m_glim.logSize();
            QVERIFY(glimtest::typeKeys({key}));
            QVERIFY2(m_glim.waitForLog(QStringLiteral("\"%1/%2\" 2").arg(m_folder, name), 15000, mark),
                     qPrintable(m_glim.logSince(mark)));
        }
    }

    // The folder every manager shows, and the program that opens its text files.
    void prepareFolder()
    {
        m_folder = QDir::homePath() + QStringLiteral("/shown");
        // Folders sort first, then the names in this order in every manager.
        makeFile(m_folder + QStringLiteral("/a.txt"), "first file\n");
        makeFile(m_folder + QStringLiteral("/b c.txt"), "a name with a space\n");
        makeFile(m_folder + QStringLiteral("/d \u00e9\u00fc.txt"), "a name that is not ASCII\n");
        makeFile(m_folder + QStringLiteral("/sub dir/inner.txt"), "inside the sub-folder\n");
        makeFile(m_folder + QStringLiteral("/sub dir/more.txt"), "the second file there\n");
        // Both managers open the item under the cursor on Space (their own key binding) while Glim previews it: text
        // files open with a program that shows nothing, so that no window of theirs takes the focus. It notes what
        // it was asked to open.
        const QString data = qEnvironmentVariable("XDG_DATA_HOME"), config = qEnvironmentVariable("XDG_CONFIG_HOME");
        m_opened = QDir::homePath() + QStringLiteral("/opened.txt");
        const QString opener = QDir::homePath() + QStringLiteral("/opener.sh");
        makeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/opened.txt\"\n");
        QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        makeFile(data + QStringLiteral("/applications/glimtest-quiet.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Quiet\nExec=" + opener.toUtf8() +
                     " %f\nMimeType=text/plain;\n");
        makeFile(config + QStringLiteral("/mimeapps.list"),
                 "[Default Applications]\ntext/plain=glimtest-quiet.desktop\n");
        QDir().mkpath(glimtest::buildDir() + QStringLiteral("/screenshots"));
    }

    void startManager(const Manager& m, const QString& folder = {})
    {
        const QString path = glimtest::programPath(m.program);
        if (path.isEmpty())
            QSKIP(qPrintable(m.program + QStringLiteral(" is not installed (scripts/install-deps brings it)")));
        if (!m.folderMetadata.isEmpty())
            QCOMPARE(glimtest::runProgram(QStringLiteral("gio"),
                                          {QStringLiteral("set"), folder.isEmpty() ? m_folder : folder,
                                           m.folderMetadata.value(0), m.folderMetadata.value(1)},
                                          nullptr, 10000),
                     0);
        // Glim has walked the window once within its time (where it reads the window on the key): a file manager
        // just started may be too busy to answer for seconds, and Glim walks it again, less and less often, for about
        // half a minute. A manager whose walk never ended within the wait is started once more.
        QString log;
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_fm = std::make_unique<glimtest::TestProgram>(path,
                                                           m.args + QStringList{folder.isEmpty() ? m_folder : folder});
            m_fm->setOutput(glimtest::TestProgram::Output::Discard);
            for (const QString& kv : m.env)
                m_fm->setEnv(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
            const qsizetype mark = m_glim.logSize();
            QVERIFY(m_fm->start());
            QVERIFY(glimtest::waitUntil([&] { return !(m_xid = glimtest::firstVisibleWindow(m_fm->pid())).isEmpty(); },
                                        30000));
            QVERIFY(glimtest::activate(m_xid));
            const QRegularExpression walked(
                QStringLiteral("walked the window of process %1: [^\\n]*(all of it|bound of (depth|children|objects))")
                    .arg(m_fm->pid()));
            // Glim leaves a manager that asks the previewer to that call and never walks its window. Nautilus's view
            // takes the keyboard only once its items are there (Shift+Tab goes to the side bar before): this
            // process's own reader tells when they are.
            if (m.previewerCall && m.program == QLatin1String("nautilus"))
                QVERIFY(glimtest::waitUntil(
                    [] {
                        return glim::platform::frontFileManagerSelection(2000) &&
                               glim::platform::frontReaderStats().scanned > 0;
                    },
                    30000));
            if (m.previewerCall ||
                glimtest::waitUntil([&] { return walked.match(m_glim.logSince(mark)).hasMatch(); }, 45000)) {
                log.clear();
                break;
            }
            log += m_glim.logSince(mark);
            qWarning().noquote() << m.program << "did not answer Glim's walk in time; started again";
            m_fm.reset();
        }
        QVERIFY2(log.isEmpty(), qPrintable(log));
        m_spaceToggles = m.spaceToggles;
        m_previewerCall = m.previewerCall;
        QVERIFY(glimtest::typeKeys(m.setup));
    }

    // The focus back in the file manager, then its selection moved with the keyboard until `expected` is the
    // selected item: a file manager loads its folder after its window shows (keys typed before are lost), and where
    // a view has no cursor yet its first key only places one. The test's own reader of the front window tells.
    bool selectItem(const QString& key, const QString& expected, const QString& first = QStringLiteral("Home"))
    {
        if (!glimtest::activate(m_xid))
            return false;
        // Home (or `first`), then the next item, then Home again: the first or the second item, whichever is asked
        // for. Once it is seen, a key still on its way gets a second to move the selection away from it. A manager
        // still building its view on a loaded machine (Nautilus beside its indexer on two processors) is given a
        // minute of presses, however few that makes.
        // Each reading here is a dozen calls the manager answers on its interface thread, Glim's own reading on the
        // key among them: read at most every 150 ms, so that a loaded machine's manager is not kept busy by the test.
        QElapsedTimer lastRead;
        QString seen;
        const auto selectedNow = [&] {
            if (!lastRead.isValid() || lastRead.elapsed() >= 150) {
                seen = selected();
                lastRead.start();
            }
            return seen;
        };
        QElapsedTimer pressing;
        pressing.start();
        for (int press = 0; press < 12 || pressing.elapsed() < 60000; ++press) {
            lastRead.invalidate();
            if (glimtest::waitUntil([&] { return selectedNow() == expected; }, 1500) &&
                !glimtest::waitUntil([&] { return selectedNow() != expected; }, 1000))
                return true;
            glimtest::typeKeys({press % 2 == 0 ? first : key});
        }
        const QString last = selected();
        if (last == expected)
            return true;
        // What the screen and the reader showed, for a failure that does not come back when run again.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString file = glimtest::buildDir() + QStringLiteral("/screenshots/filemanager-%1-%2-failed.png")
                                                        .arg(QString::fromLatin1(QTest::currentTestFunction()), tag);
        glimtest::grabScreenArea(QRect(0, 0, 1920, 1080), file);
        qWarning().noquote() << "the selection stayed at" << (last.isEmpty() ? QStringLiteral("nothing") : last)
                             << "instead of" << expected << "; the screen:" << file;
        return false;
    }

    // What the front window has selected (its focused item), as the platform reads it in this process.
    QString selected() const { return selectedAll().value(0); }
    QStringList selectedAll() const
    {
        if (m_readSelection)
            return m_readSelection();
        const auto s = glim::platform::frontFileManagerSelection(2000);
        return s ? s->items : QStringList();
    }

    // Space previews `path` (or, where given, one of `others`). A press that Glim's reader could not answer within its
    // wait (a manager busy building a view; Glim logs it) is made again; so is one where the manager acts on Space
    // itself (Nautilus may toggle the item's selection off before Glim reads it on the key's release; on a loaded
    // machine PCManFM opening the item may show none selected for a moment). Whatever a press previews is one of
    // those asked for.
    void expectTriggerShows(const QString& path, const QStringList& others = {})
    {
        const qsizetype mark = m_glim.logSize();
        bool shown = false;
        for (int press = 0; press < 5 && !shown; ++press) {
            const qsizetype before = m_glim.logSize();
            // A real program on a loaded machine may answer late: typed again, and counted.
            shown = m_glim.typeTrigger([&] { return m_glim.isPreviewVisible() == 1; }, 4000, QStringLiteral("space"),
                                       GlimRun::LateAnswer::TypeAgain);
            const QString said = m_glim.logSince(before);
            if (!m_spaceToggles && !said.contains(QStringLiteral("did not answer within")) &&
                !said.contains(QStringLiteral("nothing selected")))
                break;
        }
        QVERIFY2(shown, qPrintable(m_glim.logSince(mark)));
        // Nautilus asks Glim, the desktop's previewer, itself; the others are read on the key.
        const QRegularExpression trigger(m_previewerCall ? QStringLiteral("previewer call \"([^\"]*)\"")
                                                         : QStringLiteral("trigger \"([^\"]*)\""));
        int triggers = 0;
        for (auto it = trigger.globalMatch(m_glim.logSince(mark)); it.hasNext(); ++triggers) {
            const QString shownPath = it.next().captured(1);
            QVERIFY2(shownPath == path || others.contains(shownPath), qPrintable(m_glim.logSince(mark)));
        }
        QVERIFY2(triggers > 0, qPrintable(m_glim.logSince(mark)));
    }

    // Glim with Ctrl+Space as its trigger, set in the store a first run wrote.
    void startGlimOnCtrlSpace()
    {
        QVERIFY(m_glim.start());
        QVERIFY(m_glim.quit());
        QString store;
        for (QDirIterator it(qEnvironmentVariable("XDG_DATA_HOME"), {QStringLiteral("*.ini")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            if (QSettings(path, QSettings::IniFormat).contains(QStringLiteral("key_ctrl")))
                store = path;
        }
        QVERIFY(!store.isEmpty());
        QSettings(store, QSettings::IniFormat).setValue(QStringLiteral("key_ctrl"), true);
        startGlim();
    }

    // Ctrl+Space pressed in the manager until Glim answers as `answered` tells: a reading that the manager could not
    // answer in time says so, and is made again, after a second press (the manager toggles the item with each) put
    // the selection back to `item`.
    void pressCtrlSpace(const std::function<bool(const QString&)>& answered, const QString& item)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            QVERIFY(glimtest::activate(m_xid));
            const qsizetype mark = m_glim.logSize();
            QVERIFY(pressKey(QStringLiteral("ctrl+space")));
            QVERIFY2(glimtest::waitUntil(
                         [&] {
                             const QString said = m_glim.logSince(mark);
                             return answered(said) || said.contains(QStringLiteral("did not answer within"));
                         },
                         15000),
                     qPrintable(m_glim.logSince(mark)));
            if (answered(m_glim.logSince(mark)))
                return;
            QVERIFY(pressKey(QStringLiteral("ctrl+space")));
            QVERIFY(glimtest::waitUntil([&] { return selected() == item; }, 10000));
        }
        QFAIL("the file manager did not answer");
    }

    // Puts away a preview the key made (the chord that is Glim's trigger previews as the manager acts).
    void hidePreview()
    {
        glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
        QVERIFY(m_glim.waitVisible(false, 10000));
    }

    // Select, Space, the preview shows the file; the selection moves twice (a name with a space, one not in ASCII)
    // and the preview follows; a multi-selection shows its focused item, or nothing where the view names only one.
    void spaceFollows(const Manager& manager)
    {
        startManager(manager);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));

        // Home: the folder "sub dir"; the next item: a.txt.
        QVERIFY(selectItem(manager.next, m_folder + QStringLiteral("/a.txt")));
        // This process's own reader has read the manager: none of its connections is left to the event loop.
        QCOMPARE(defaultLoopSocketsTo(m_fm->pid()), 0);
        expectTriggerShows(m_folder + QStringLiteral("/a.txt"));
        shoot(tag + QStringLiteral("-a"));

        expectPreviewFollows(manager.next, {QStringLiteral("b c.txt"), QStringLiteral("d \u00e9\u00fc.txt")});
        if (QTest::currentTestFailed())
            return;
        shoot(tag + QStringLiteral("-followed"));

        // a.txt and "b c.txt" selected, the cursor on "b c.txt": that one is shown.
        glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
        QVERIFY(m_glim.waitVisible(false, 10000));
        QVERIFY(selectItem(manager.next, m_folder + QStringLiteral("/a.txt")));
        QVERIFY(glimtest::typeKeys({QStringLiteral("shift+") + manager.next}));
        if (manager.tellsMany) {
            QVERIFY(glimtest::waitUntil(
                [&] { return selectedAll().size() == 2 && selected().endsWith(QStringLiteral("/b c.txt")); }, 10000));
            // Where the focus is told late, either selected item (never another).
            expectTriggerShows(m_folder + QStringLiteral("/b c.txt"),
                               manager.spaceToggles ? QStringList{m_folder + QStringLiteral("/a.txt")} : QStringList{});
        } else {
            // Its status bar counts them and names none: the folder, no item, and Space previews nothing.
            QVERIFY(glimtest::waitUntil(
                [&] {
                    const auto s = glim::platform::frontFileManagerSelection(2000);
                    return s && s->folder == m_folder && s->items.isEmpty();
                },
                10000));
            const qsizetype mark = m_glim.logSize();
            QVERIFY2(
                m_glim.typeTrigger([&] { return m_glim.logSince(mark).contains(QStringLiteral("nothing selected")); },
                                   20000, QStringLiteral("space"), GlimRun::LateAnswer::TypeAgain),
                qPrintable(m_glim.logSince(mark)));
            QCOMPARE(m_glim.isPreviewVisible(), 0);
        }
        shoot(tag + QStringLiteral("-multi"));
    }

    // The sub-folder entered with Return, its first item previewed.
    void subFolder(const Manager& manager)
    {
        startManager(manager);
        QVERIFY(selectItem(manager.next, m_folder + QStringLiteral("/sub dir"), manager.toFolder));
        QVERIFY(glimtest::typeKeys({QStringLiteral("Return")}));
        // The sub-folder loads by itself; its first item is selected once it is there.
        const QString inner = m_folder + QStringLiteral("/sub dir/inner.txt");
        QVERIFY(selectItem(manager.next, inner));
        expectTriggerShows(inner);
        shoot(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
              QStringLiteral("-subfolder"));
    }

    // Which chords a manager leaves alone: on a file, whether it opens it in its program; on a folder, whether it
    // enters it; and whether the item stays selected for Glim to read.
    void chords(const Manager& manager, const QStringList& leftAlone)
    {
        startManager(manager);
        const QString a = m_folder + QStringLiteral("/a.txt"), sub = m_folder + QStringLiteral("/sub dir");
        // Not Alt+Space: the window manager takes it for its window menu (openbox here, most others too).
        const QStringList chords{QStringLiteral("space"),          QStringLiteral("shift+space"),
                                 QStringLiteral("ctrl+space"),     QStringLiteral("ctrl+shift+space"),
                                 QStringLiteral("ctrl+alt+space"), QStringLiteral("shift+alt+space")};
        QStringList table, alone;
        for (const QString& chord : chords) {
            QVERIFY(selectItem(manager.next, a));
            QFile::remove(m_opened);
            QVERIFY(glimtest::typeKeys({chord}));
            // A program it starts notes the file at once; one that is not started within seconds is not started.
            const bool opened = glimtest::waitUntil([&] { return QFile::exists(m_opened); }, 3000);
            const bool kept = selected() == a;
            hidePreview();
            undoChord(manager);
            QVERIFY(selectItem(manager.next, sub, manager.toFolder));
            QVERIFY(glimtest::typeKeys({chord}));
            const bool entered = glimtest::waitUntil(
                [&] {
                    const auto s = glim::platform::frontFileManagerSelection(2000);
                    return s && s->folder == sub;
                },
                3000);
            hidePreview();
            undoChord(manager);
            // Caja opens the folder in a window of its own on some chords: that one goes, the first stays.
            const QStringList windows = glimtest::visibleWindows(m_fm->pid());
            const bool newWindow = windows.size() > 1;
            for (const QString& w : windows) {
                if (w.trimmed() != m_xid) {
                    QVERIFY(glimtest::activate(w.trimmed()));
                    QVERIFY(glimtest::typeKeys({QStringLiteral("ctrl+w")}));
                }
            }
            QVERIFY(glimtest::waitUntil([&] { return glimtest::visibleWindows(m_fm->pid()).size() == 1; }, 15000));
            if (entered && !newWindow) {
                // A manager still loading the folder it entered may let the key go by: pressed again until it is back.
                bool back = false;
                for (int press = 0; press < 4 && !back; ++press) {
                    QVERIFY(glimtest::activate(m_xid));
                    QVERIFY(glimtest::typeKeys({QStringLiteral("alt+Up")}));
                    back = glimtest::waitUntil(
                        [&] {
                            const auto s = glim::platform::frontFileManagerSelection(2000);
                            return s && s->folder == m_folder;
                        },
                        8000);
                }
                QVERIFY(back);
            }
            table << QStringLiteral("%1: opens the file %2, enters the folder %3%4, keeps the selection %5")
                         .arg(chord, opened ? "yes" : "no", entered ? "yes" : "no",
                              newWindow ? " (in a new window)" : "", kept ? "yes" : "no");
            std::fprintf(stderr, "%s %s\n", qPrintable(manager.program), qPrintable(table.last()));
            if (!opened && !entered && kept)
                alone << chord;
        }
        // Past the test log's bound of messages, which the readers' debug lines reach: to the output directly.
        std::fprintf(stderr, "%s:\n%s\n", qPrintable(manager.program), qPrintable(table.join(QLatin1Char('\n'))));
        QCOMPARE(alone, leftAlone);
    }
    void undoChord(const Manager& manager)
    {
        if (manager.afterChord.isEmpty())
            return;
        QVERIFY(glimtest::activate(m_xid));
        QVERIFY(glimtest::typeKeys(manager.afterChord));
    }
    void shoot(const QString& name)
    {
        const QString file = glimtest::buildDir() + QStringLiteral("/screenshots/filemanager-%1.png").arg(name);
        QVERIFY(!glimtest::grabScreenArea(QRect(0, 0, 1920, 1080), file).isNull());
    }

    glimtest::WindowManager m_wm;
    GlimRun m_glim;
    QString m_folder;
    QString m_opened; // what the opener of text files was asked to open
    std::unique_ptr<glimtest::TestProgram> m_fm;
    QString m_xid;
    bool m_spaceToggles = false;
    bool m_previewerCall = false;
    // Where the front window's reading names no folder (Nemo's): how this process reads its selection instead.
    std::function<QStringList()> m_readSelection;
};

class TestRealFileManagers : public RealFileManagerTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString why;
        if (!startWindowManager(&why))
            QSKIP(qPrintable(why));
        startGlim();
        prepareFolder();
    }
    void cleanupTestCase() { finish(); }
    void cleanup() { afterEach(); }

    void spaceInTheFileManager_data()
    {
        QTest::addColumn<Manager>("manager");
        for (const auto& [tag, m] : managers())
            QTest::newRow(tag) << m;
    }
    // Select, Space, the preview shows the file; the selection moves twice (a name with a space, one not in ASCII)
    // and the preview follows; a multi-selection shows its focused item, or nothing where the view names only one.
    void spaceInTheFileManager()
    {
        QFETCH(Manager, manager);
        spaceFollows(manager);
    }

    void subFolderAfterNavigating_data() { spaceInTheFileManager_data(); }
    void subFolderAfterNavigating()
    {
        QFETCH(Manager, manager);
        subFolder(manager);
    }
    // Glim is the desktop's previewer: Nautilus's Space shows the item through its call, with no other previewer
    // window; an arrow key in Glim's window moves Nautilus's selection (SelectionEvent) and the preview follows its
    // next call; Space again hides it.
    void nautilusAsksThePreviewer()
    {
        const auto all = managers();
        const auto it = std::find_if(all.cbegin(), all.cend(), [](const auto& m) { return m.second.previewerCall; });
        QVERIFY(it != all.cend());
        const Manager manager = it->second;
        QVERIFY2(m_glim.log().contains(QStringLiteral("Glim is the desktop's previewer")),
                 qPrintable(m_glim.log().right(3000)));
        startManager(manager);
        QVERIFY(selectItem(manager.next, m_folder + QStringLiteral("/a.txt")));
        const qsizetype spaced = m_glim.logSize();
        expectTriggerShows(m_folder + QStringLiteral("/a.txt"), {m_folder + QStringLiteral("/b c.txt")});
        // No second key path: the key Glim saw in Nautilus's window read nothing.
        QVERIFY2(!m_glim.logSince(spaced).contains(QStringLiteral("trigger \"")), qPrintable(m_glim.logSince(spaced)));
        shoot(QStringLiteral("nautilus-previewer"));
        // The preview shows with Nautilus in front: the selection tracking asks the key path every 400 ms, and the
        // log says once that Nautilus's window is left to its call.
        const QString leftToCall = QStringLiteral("in front: its Space reaches");
        QVERIFY2(m_glim.waitForLog(leftToCall, 10000, spaced), qPrintable(m_glim.logSince(spaced)));
        QVERIFY2(!glimtest::waitUntil([&] { return m_glim.logSince(spaced).count(leftToCall) > 1; }, 2000),
                 qPrintable(m_glim.logSince(spaced)));

        QString glimWindow;
        QVERIFY(glimtest::waitUntil(
            [&] { return !(glimWindow = glimtest::firstVisibleWindow(m_glim.pid())).isEmpty(); }, 10000));
        const QString shown =
            m_glim.log().section(QStringLiteral("previewer call \""), -1).section(QLatin1Char('"'), 0, 0);
        QVERIFY(glimtest::activate(glimWindow));
        const qsizetype mark = m_glim.logSize();
        // The next item in the grid.
        QVERIFY(glimtest::typeKeys({manager.next}));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("SelectionEvent"), 10000, mark), qPrintable(m_glim.logSince(mark)));
        const QRegularExpression next(QStringLiteral("previewer call \"([^\"]*)\""));
        QVERIFY2(glimtest::waitUntil(
                     [&] {
                         const auto m = next.match(m_glim.logSince(mark));
                         return m.hasMatch() && m.captured(1) != shown;
                     },
                     15000),
                 qPrintable(m_glim.logSince(mark)));
        QVERIFY(m_glim.isPreviewVisible() == 1);
        shoot(QStringLiteral("nautilus-previewer-followed"));
        // Space in Glim's window hides it.
        QVERIFY(glimtest::activate(glimWindow));
        QVERIFY(m_glim.typeTriggerUntilVisible(false));
    }

    // Nemo 5.6 calls a previewer name of its own, org.nemo.Preview (ShowFile with the decimal id of its window): Space
    // previews the item through that call, over Nemo's window, and Space again hides it; the key path leaves Nemo's
    // window to that call. Its call tells nothing when its selection moves: the preview follows Nemo's arrows by
    // reading the selection from Nemo's tree in the call's folder, and stops following when Nemo shows another folder
    // (its path bar names no folder Glim can read, so the item is picked with the keys: Home, the sub-folder; the
    // next key, a.txt).
    void nemoAsksThePreviewer_data()
    {
        QTest::addColumn<Manager>("manager");
        QTest::addColumn<bool>("expands"); // Right opens a folder in place, its items below it
        // Nemo keeps the view chosen for a folder: each row chooses its own.
        const Manager icons{QStringLiteral("nemo"), {}, {}, {QStringLiteral("ctrl+1")}, QStringLiteral("Right")};
        const Manager list{QStringLiteral("nemo"), {}, {}, {QStringLiteral("ctrl+2")}, QStringLiteral("Down")};
        QTest::newRow("nemo icon view") << icons << false;
        QTest::newRow("nemo list view") << list << true;
    }
    void nemoAsksThePreviewer()
    {
        QFETCH(Manager, manager);
        QFETCH(bool, expands);
        manager.previewerCall = true;
        // A name of the sub-folder that is also one of the folder's: read as the folder's item, it would preview
        // the wrong file.
        const QString twin = m_folder + QStringLiteral("/sub dir/b c.txt");
        makeFile(twin, "the sub-folder's file of the same name\n");
        const auto removeTwin = qScopeGuard([&] { QFile::remove(twin); });
        startManager(manager);
        const QString a = m_folder + QStringLiteral("/a.txt");
        const QRegularExpression call(QStringLiteral("previewer call \"([^\"]*)\""));
        QString shown;
        const qsizetype start = m_glim.logSize();
        // A window that has just come up may take its first keys before its view has the keyboard.
        for (int attempt = 0; attempt < 5 && shown != a; ++attempt) {
            QVERIFY(glimtest::activate(m_xid));
            const qsizetype mark = m_glim.logSize();
            QVERIFY(glimtest::typeKeys({QStringLiteral("Home"), manager.next, QStringLiteral("space")}));
            glimtest::waitUntil([&] { return call.match(m_glim.logSince(mark)).hasMatch(); }, 10000);
            shown = call.match(m_glim.logSince(mark)).captured(1);
            if (shown != a) {
                glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
                QVERIFY(m_glim.waitVisible(false, 10000));
            }
        }
        QCOMPARE(shown, a);
        QVERIFY(m_glim.waitVisible(true, 15000));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), a, 15000);
        const QString said = m_glim.logSince(start);
        QVERIFY2(said.contains(QStringLiteral("ShowFile from \"%1\"").arg(m_xid)), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("trigger \"")), qPrintable(said));
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        shoot(tag + QStringLiteral("-previewer"));

        // The arrow in Nemo: no call comes, and the preview follows Nemo's selection (a name with a space, one not
        // in ASCII).
        for (const QString& name : {QStringLiteral("b c.txt"), QStringLiteral("d \u00e9\u00fc.txt")}) {
            QVERIFY(glimtest::activate(m_xid));
            const qsizetype mark = m_glim.logSize();
            QVERIFY(glimtest::typeKeys({manager.next}));
            QVERIFY2(m_glim.waitForLog(QStringLiteral("tracking \"%1/%2\"").arg(m_folder, name), 15000, mark),
                     qPrintable(m_glim.logSince(mark)));
            QVERIFY2(!m_glim.logSince(mark).contains(QStringLiteral("previewer call")),
                     qPrintable(m_glim.logSince(mark)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), m_folder + QStringLiteral("/d \u00e9\u00fc.txt"),
                                  15000);
        QVERIFY(m_glim.isPreviewVisible() == 1);
        shoot(tag + QStringLiteral("-followed"));

        // Another program has the preview show a file of its own: that preview is not Nemo's, and Nemo's selection
        // is no longer followed. Space in Nemo asks for its item again, and following starts over.
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere.txt");
        makeFile(elsewhere, "another program's file\n");
        QByteArray utf16;
        for (const QChar c : elsewhere)
            utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        qsizetype mark = m_glim.logSize();
        QCOMPARE(glim::platform::sendMessage(m_glim.previewWindow(), glim::platform::WM_COPYDATA, 0, 5000,
                                             std::string_view(utf16.constData(), size_t(utf16.size())), 2000)
                     .result,
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), elsewhere, 15000);
        QVERIFY(glimtest::activate(m_xid));
        const QString stopped = QStringLiteral("no longer following the caller's selection");
        // Followed still, the preview would go back to Nemo's item.
        glimtest::waitUntil(
            [&] {
                const QString said = m_glim.logSince(mark);
                return said.contains(stopped) || said.contains(QStringLiteral("tracking \""));
            },
            15000);
        QVERIFY2(!m_glim.logSince(mark).contains(QStringLiteral("tracking \"")), qPrintable(m_glim.logSince(mark)));
        QVERIFY2(m_glim.logSince(mark).contains(stopped), qPrintable(m_glim.logSince(mark)));
        mark = m_glim.logSize();
        QVERIFY(glimtest::typeKeys({QStringLiteral("space")}));
        QVERIFY2(
            m_glim.waitForLog(QStringLiteral("following the caller's selection in \"%1\"").arg(m_folder), 15000, mark),
            qPrintable(m_glim.logSince(mark)));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), m_folder + QStringLiteral("/d \u00e9\u00fc.txt"),
                                  15000);

        // Into the sub-folder (Home, Return) with the preview open, and its first item selected there: a name the
        // folder of the call has too, and not followed, since Nemo shows another folder now.
        QVERIFY(glimtest::activate(m_xid));
        mark = m_glim.logSize();
        QVERIFY(glimtest::typeKeys({QStringLiteral("Home")}));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("tracking \"%1/sub dir\"").arg(m_folder), 15000, mark),
                 qPrintable(m_glim.logSince(mark)));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(m_glim.previewWindow()), m_folder + QStringLiteral("/sub dir"), 15000);
        const QString read = QStringLiteral("the previewer's caller read in");
        if (expands) {
            // The sub-folder opened in place and its first item selected: a name the call's folder has too, and not
            // an item of that folder.
            mark = m_glim.logSize();
            QVERIFY(glimtest::typeKeys({QStringLiteral("Right"), manager.next}));
            const auto tracked = [&] { return m_glim.logSince(mark).contains(QStringLiteral("tracking \"")); };
            const qsizetype moved = m_glim.logSize();
            glimtest::waitUntil([&] { return m_glim.logSince(moved).count(read) >= 4 || tracked(); }, 15000);
            QVERIFY2(!tracked(), qPrintable(m_glim.logSince(mark)));
            QVERIFY2(m_glim.logSince(moved).count(read) >= 4, qPrintable(m_glim.logSince(mark)));
            // Back on the sub-folder's row.
            QVERIFY(glimtest::typeKeys({QStringLiteral("Up")}));
        }
        mark = m_glim.logSize();
        QVERIFY(glimtest::typeKeys({QStringLiteral("Return")}));
        // Every tracking tick says so while Nemo shows another folder.
        const QString otherFolder = QStringLiteral("the previewer's caller shows another folder");
        const auto tracked = [&] { return m_glim.logSince(mark).contains(QStringLiteral("tracking \"")); };
        // Nemo has entered it before its first item is selected there.
        glimtest::waitUntil([&] { return m_glim.logSince(mark).contains(otherFolder) || tracked(); }, 15000);
        QVERIFY(glimtest::typeKeys({QStringLiteral("Home")}));
        // Read again and again after the key, and nothing loaded.
        const qsizetype home = m_glim.logSize();
        glimtest::waitUntil([&] { return m_glim.logSince(home).count(otherFolder) >= 4 || tracked(); }, 15000);
        QVERIFY2(!tracked(), qPrintable(m_glim.logSince(mark)));
        QVERIFY2(m_glim.logSince(home).count(otherFolder) >= 4, qPrintable(m_glim.logSince(mark)));
        QCOMPARE(shownPath(m_glim.previewWindow()), m_folder + QStringLiteral("/sub dir"));
        // Back in the call's folder, Space in Nemo asks for the item selected there again: its call hides the
        // preview that shows it.
        mark = m_glim.logSize();
        QVERIFY(glimtest::typeKeys({QStringLiteral("alt+Up")}));
        QVERIFY2(m_glim.waitForLog(QStringLiteral("caller's selection is followed again"), 15000, mark),
                 qPrintable(m_glim.logSince(mark)));
        QVERIFY(glimtest::activate(m_xid));
        QVERIFY(glimtest::typeKeys({QStringLiteral("space")}));
        QVERIFY2(m_glim.waitVisible(false, 15000), qPrintable(m_glim.logSince(start)));
    }

    // Which chords Thunar and PCManFM leave alone: on a file, whether the manager opens it in its program; on a
    // folder, whether it enters it; and whether the item stays selected for Glim to read. What the README advises
    // comes from this table.
    void chordsInTheFileManager_data()
    {
        QTest::addColumn<Manager>("manager");
        QTest::addColumn<QStringList>("leftAlone"); // the chords the manager does nothing with
        for (const auto& [tag, m] : managers()) {
            // Space, Glim's trigger, is taken from their window and never reaches them. Thunar 4.18 opens the file
            // (enters the folder) on Shift+Space as it did on Space; Ctrl+Space takes the item out of the selection in
            // both.
            if (QByteArray(tag) == "thunar detailed view")
                QTest::newRow(tag) << m
                                   << QStringList{QStringLiteral("space"), QStringLiteral("ctrl+shift+space"),
                                                  QStringLiteral("ctrl+alt+space"), QStringLiteral("shift+alt+space")};
            // Caja 1.26 opens the file on Shift+Space, Ctrl+Shift+Space and Shift+Alt+Space, and enters the folder on
            // Ctrl+Shift+Space too.
            else if (QByteArray(tag) == "caja icon view")
                QTest::newRow(tag) << m
                                   << QStringList{QStringLiteral("space"), QStringLiteral("ctrl+space"),
                                                  QStringLiteral("ctrl+alt+space")};
            else if (QByteArray(tag) == "pcmanfm icon view")
                QTest::newRow(tag) << m
                                   << QStringList{QStringLiteral("space"), QStringLiteral("shift+space"),
                                                  QStringLiteral("ctrl+shift+space"), QStringLiteral("ctrl+alt+space"),
                                                  QStringLiteral("shift+alt+space")};
        }
    }
    void chordsInTheFileManager()
    {
        QFETCH(Manager, manager);
        QFETCH(QStringList, leftAlone);
        chords(manager, leftAlone);
    }
};

// KDE's and LXQt's file managers (Qt 5), one class each so that ctest runs them beside the others: the selection
// previewed and followed, the sub-folder, and the chords each leaves alone.
class QtFileManagerTest : public RealFileManagerTest {
protected:
    void start(const QString& program)
    {
        if (glimtest::programPath(program).isEmpty())
            QSKIP(qPrintable(program + QStringLiteral(" is not installed (scripts/install-deps brings it)")));
        QString why;
        if (!startWindowManager(&why))
            QSKIP(qPrintable(why));
        startGlim();
        prepareFolder();
    }
    // The program's rows; `views` (tag endings) picks some.
    static void rows(const QString& program, const QStringList& views = {})
    {
        QTest::addColumn<Manager>("manager");
        for (const auto& [tag, m] : qtManagers()) {
            const QString t = QString::fromLatin1(tag);
            if (m.program == program &&
                (views.isEmpty() ||
                 std::any_of(views.begin(), views.end(), [&](const QString& v) { return t.endsWith(v); })))
                QTest::newRow(tag) << m;
        }
    }
};

class TestDolphin : public QtFileManagerTest {
    Q_OBJECT
private slots:
    void initTestCase() { start(QStringLiteral("dolphin")); }
    void cleanupTestCase() { finish(); }
    void cleanup() { afterEach(); }
    void spaceInDolphin_data() { rows(QStringLiteral("dolphin")); }
    void spaceInDolphin()
    {
        QFETCH(Manager, manager);
        spaceFollows(manager);
    }
    // The compact and details views only: Dolphin's class is long already.
    void subFolderInDolphin_data()
    {
        rows(QStringLiteral("dolphin"), {QStringLiteral("compact view"), QStringLiteral("details view")});
    }
    void subFolderInDolphin()
    {
        QFETCH(Manager, manager);
        subFolder(manager);
    }
    // Dolphin 22.12 leaves Space, Shift+Space and Shift+Alt+Space alone; Ctrl with Space (alone, with Shift or Alt)
    // takes the item out of the selection.
    void chordsInDolphin()
    {
        chords(qtManagers().first().second,
               {QStringLiteral("space"), QStringLiteral("shift+space"), QStringLiteral("shift+alt+space")});
    }
};

// PCManFM-Qt 1.2 types every printable key pressed in its view into its filter bar, Space too: the view would show only
// the names with a space and select the first of them before the key comes up. Glim takes the trigger from its window
// while its view has the focus: the filter bar never opens, the item stays selected, and the preview follows the
// arrows.
class TestPcmanfmQt : public QtFileManagerTest {
    Q_OBJECT
private slots:
    void initTestCase() { start(QStringLiteral("pcmanfm-qt")); }
    void cleanupTestCase() { finish(); }
    void cleanup() { afterEach(); }
    void spaceInPcmanfmQt()
    {
        const Manager manager = qtManagers().last().second;
        QCOMPARE(manager.program, QStringLiteral("pcmanfm-qt"));
        startManager(manager);
        const QString a = m_folder + QStringLiteral("/a.txt");
        QVERIFY(selectItem(manager.next, a));
        const qsizetype pressed = m_glim.logSize();
        expectTriggerShows(a);
        // Space never reached the filter bar: a.txt stays selected (the filter would have selected "sub dir"), with no
        // reading from before the key standing in for the selection, while the selection following reads the window.
        const QRegularExpression read(QStringLiteral("file manager in front (read in|answered from)"));
        QVERIFY2(glimtest::waitUntil([&] { return m_glim.logSince(pressed).count(read) >= 3; }, 15000),
                 qPrintable(m_glim.logSince(pressed)));
        QCOMPARE(selected(), a);
        QVERIFY2(!m_glim.logSince(pressed).contains(QStringLiteral("it previews what was selected before")),
                 qPrintable(m_glim.logSince(pressed)));
        QCOMPARE(m_glim.isPreviewVisible(), 1);
        QCOMPARE(shownPath(m_glim.previewWindow()), a);
        expectPreviewFollows(manager.next, {QStringLiteral("b c.txt"), QStringLiteral("d \u00e9\u00fc.txt")});
        if (QTest::currentTestFailed())
            return;
        shoot(QStringLiteral("pcmanfm-qt-followed"));
    }
    // "b c" typed at a person's pace into its filter bar (the first letter opens it): the space is the filter's, which
    // then leaves "b c.txt" alone and selects it, and Glim previews nothing.
    void filterBarGetsItsSpace()
    {
        const Manager manager = qtManagers().last().second;
        startManager(manager);
        QVERIFY(selectItem(manager.next, m_folder + QStringLiteral("/a.txt")));
        const qsizetype mark = m_glim.logSize();
        QVERIFY(typeAtAPersonsPace(QStringLiteral("b c")));
        QVERIFY2(glimtest::waitUntil([&] { return selectedAll() == QStringList{m_folder + QStringLiteral("/b c.txt")}; },
                                     10000),
                 qPrintable(selectedAll().join(QLatin1Char('|')) + QLatin1Char('\n') + m_glim.logSince(mark)));
        shoot(QStringLiteral("pcmanfm-qt-filter-bar"));
        QVERIFY2(!m_glim.logSince(mark).contains(QStringLiteral("trigger \"")), qPrintable(m_glim.logSince(mark)));
        QCOMPARE(m_glim.isPreviewVisible(), 0);
        QVERIFY(glimtest::typeKeys({QStringLiteral("Escape")}));
    }
    // Entered with Return: Space's filter leaves none of the sub-folder's items, and the one selected before is
    // previewed.
    void subFolderInPcmanfmQt() { subFolder(qtManagers().last().second); }
    // Space, Glim's trigger, is taken from PCManFM-Qt 1.2's window; Shift+Space and Shift+Alt+Space go into its
    // filter bar (the first item left is selected), Ctrl with Space (alone, with Shift or Alt) takes the item out of
    // the selection.
    void chordsInPcmanfmQt() { chords(qtManagers().last().second, {QStringLiteral("space")}); }
};

// A new user's first start: the help picture shows, an item is selected in the file manager, and one Space previews
// that item above the file manager. The help picture previews no selection: the selection moving while it shows must
// not load into it (below the file manager, where the next Space would only close it).
class TestFirstStart : public RealFileManagerTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString why;
        if (!startWindowManager(&why))
            QSKIP(qPrintable(why));
        prepareFolder();
    }
    void cleanup()
    {
        m_fm.reset();
        if (m_glim.isRunning())
            QVERIFY(m_glim.quit());
    }

    void firstSpacePreviewsTheSelection_data()
    {
        QTest::addColumn<Manager>("manager");
        for (const auto& [tag, m] : managers()) {
            if (QByteArray(tag) == "thunar detailed view" || QByteArray(tag) == "nautilus grid view")
                QTest::newRow(tag) << m;
        }
    }
    void firstSpacePreviewsTheSelection()
    {
        QFETCH(Manager, manager);
        if (glimtest::programPath(manager.program).isEmpty())
            QSKIP(qPrintable(manager.program + QStringLiteral(" is not installed (scripts/install-deps brings it)")));
        // A first start: no settings kept from an earlier row.
        for (const QString& root :
             {QDir::homePath(), qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME")}) {
            for (QDirIterator it(root, {QStringLiteral("*.ini")}, QDir::Files, QDirIterator::Subdirectories);
                 it.hasNext();)
                QFile::remove(it.next());
        }
        const qsizetype started = m_glim.logSize();
        QVERIFY2(m_glim.start(true), qPrintable(m_glim.logSince(started)));
        QVERIFY2(glimtest::waitUntil([] { return glimtest::accessibilityEnabled(); }, 20000),
                 qPrintable(m_glim.logSince(started)));
        QVERIFY2(m_glim.waitVisible(true, 20000), qPrintable(m_glim.logSince(started)));
        QTRY_VERIFY_WITH_TIMEOUT(shownPath(m_glim.previewWindow()).endsWith(QStringLiteral("/Help.jpg")), 15000);

        startManager(manager);
        const QString a = m_folder + QStringLiteral("/a.txt");
        // Moved to the item and held there a second (selectItem): what follows the selection has had its time.
        QVERIFY(selectItem(manager.next, a));
        const QStringList expected =
            manager.spaceToggles ? QStringList{a, m_folder + QStringLiteral("/b c.txt")} : QStringList{a};
        const qsizetype mark = m_glim.logSize();
        QVERIFY(pressKey(QStringLiteral("space")));
        QString shown;
        const auto previews = [&] {
            shown = m_glim.isPreviewVisible() == 1 ? shownPath(m_glim.previewWindow()) : QString();
            return expected.contains(shown);
        };
        bool ok = glimtest::waitUntil(previews, 15000);
        // A reader that could not answer in time on a loaded machine says so; that press is made again.
        if (!ok && m_glim.logSince(mark).contains(QStringLiteral("did not answer within"))) {
            QVERIFY(pressKey(QStringLiteral("space")));
            ok = glimtest::waitUntil(previews, 15000);
        }
        QVERIFY2(ok, qPrintable(QStringLiteral("shows \"%1\"\n").arg(shown) + m_glim.logSince(started)));
        // Above the file manager.
        QString glimWindow;
        QVERIFY(glimtest::waitUntil(
            [&] { return !(glimWindow = glimtest::firstVisibleWindow(m_glim.pid())).isEmpty(); }, 10000));
        QVERIFY2(glimtest::waitUntil([&] { return stackingIndex(glimWindow) > stackingIndex(m_xid); }, 10000),
                 qPrintable(QStringLiteral("Glim %1 at %2, %3 at %4")
                                .arg(glimWindow)
                                .arg(stackingIndex(glimWindow))
                                .arg(manager.program)
                                .arg(stackingIndex(m_xid))));
        // It stays.
        QVERIFY(!glimtest::waitUntil([&] { return m_glim.isPreviewVisible() != 1; }, 1000));
        shoot(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
              QStringLiteral("-first-start"));
    }
};

// Ctrl+Space as Glim's trigger in Thunar, pressed on a file as a person presses it (what the README says of it).
// Thunar would toggle the item's selection as the chord goes down; the chord, Glim's trigger now, is taken from its
// window: the first press previews the item, the second closes the preview, the third previews it again, and the item
// stays selected throughout.
class TestThunarCtrlSpace : public RealFileManagerTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString why;
        if (!startWindowManager(&why))
            QSKIP(qPrintable(why));
        if (glimtest::programPath(QStringLiteral("thunar")).isEmpty())
            QSKIP("thunar is not installed (scripts/install-deps brings it)");
        prepareFolder();
        startGlimOnCtrlSpace();
    }
    void cleanupTestCase()
    {
        m_fm.reset();
        QVERIFY2(m_glim.isRunning(), qPrintable(m_glim.log().right(3000)));
        QVERIFY(m_glim.quit());
    }

    void threePressesOnAFile()
    {
        const Manager thunar = managers().first().second;
        QCOMPARE(thunar.program, QStringLiteral("thunar"));
        startManager(thunar);
        const QString a = m_folder + QStringLiteral("/a.txt");
        QVERIFY(selectItem(thunar.next, a));
        for (const bool shows : {true, false, true}) {
            QVERIFY(glimtest::activate(m_xid));
            const qsizetype mark = m_glim.logSize();
            QVERIFY(pressKey(QStringLiteral("ctrl+space")));
            QVERIFY2(m_glim.waitVisible(shows, 15000), qPrintable(m_glim.logSince(mark)));
            QVERIFY2(!m_glim.logSince(mark).contains(QStringLiteral("did not answer within")),
                     qPrintable(m_glim.logSince(mark)));
            if (shows)
                QCOMPARE(shownPath(m_glim.previewWindow()), a);
            QCOMPARE(selectedAll(), QStringList{a});
        }
    }
};

// Ctrl+Space made Glim's trigger in Dolphin 22.12, which takes the item out of the selection as the chord goes down:
// the first press previews the item selected before it, and the preview stays while nothing is selected; the second
// press puts the item back in the selection and hides the preview, as the trigger pressed again does.
class TestDolphinCtrlSpace : public QtFileManagerTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (glimtest::programPath(QStringLiteral("dolphin")).isEmpty())
            QSKIP("dolphin is not installed (scripts/install-deps brings it)");
        QString why;
        if (!startWindowManager(&why))
            QSKIP(qPrintable(why));
        prepareFolder();
        startGlimOnCtrlSpace();
    }
    void cleanupTestCase() { finish(); }

    void twoPressesOnAFile()
    {
        const Manager dolphin = qtManagers().first().second;
        QCOMPARE(dolphin.program, QStringLiteral("dolphin"));
        startManager(dolphin);
        const QString a = m_folder + QStringLiteral("/a.txt");
        QVERIFY(selectItem(dolphin.next, a));
        const QString shown = QStringLiteral("trigger \"%1\"").arg(a);
        pressCtrlSpace([&](const QString& said) { return said.contains(shown); }, a);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(m_glim.waitVisible(true, 15000));
        QVERIFY(glimtest::waitUntil([&] { return selectedAll().isEmpty(); }, 10000));
        QCOMPARE(shownPath(m_glim.previewWindow()), a);

        pressCtrlSpace([&](const QString& said) { return said.contains(shown); }, QString());
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY2(m_glim.waitVisible(false, 15000), qPrintable(m_glim.log().right(3000)));
        QCOMPARE(selectedAll(), QStringList{a});
    }
};

// Thunar, Caja, PCManFM and PCManFM-Qt act on Space themselves (they open the item, enter the folder, or type it into
// a filter bar): Glim takes the trigger from their window while their view has the focus, so that the file manager
// never sees a press Glim acts on, the one that closes the preview included. Their text fields still get every key.
// The rounds are three classes, each its own test within its own time-out: ten rounds of five file managers take
// minutes each on a loaded machine.
class TriggerTakenTest : public RealFileManagerTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString why;
        if (!startWindowManager(&why))
            QSKIP(qPrintable(why));
        startGlim();
        prepareFolder();
        // Eight text files: Home selects the first, End the last.
        m_eight = QDir::homePath() + QStringLiteral("/eight");
        for (int i = 1; i <= 8; ++i)
            makeFile(m_eight + QStringLiteral("/file %1.txt").arg(i), "a text file\n");
        m_defaults = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
        // This process's own reader follows where the file managers' focus goes, as Glim's does for them. Its
        // readings are not logged: thousands of them would bury a failure's reason in the test's output.
        QLoggingCategory::setFilterRules(QStringLiteral("glim.platform.debug=false"));
        glim::platform::setFrontFocusListener({}, [](const QString&) { return true; });
    }
    void cleanupTestCase()
    {
        glim::platform::setFrontFocusListener({});
        finish();
        QLoggingCategory::setFilterRules(QString());
    }
    void cleanup()
    {
        afterEach();
        useOpener(QStringLiteral("glimtest-quiet.desktop"));
    }

protected:
    // As a person presses the keys, ten rounds of Space held 80 ms, then Space again to close, each after one of: Home
    // or End held 80 ms 150 ms before (the item moves), no key at all, or a switch to another window and back with no
    // key (the window manager's activation, or Alt+Tab). Each round previews the item selected and closes it; the file
    // manager opens nothing, with the opener that only notes what it was asked to open and with a real editor (which
    // would come to the front). The very first Space after the manager started is counted apart: the window's focus
    // is known before any key. Dolphin leaves Space alone; it previews the same from its kept selection.
    // Dolphin's rows or the others': a file manager started in the session after Dolphin's (PCManFM-Qt, PCManFM) was
    // at times not read for a minute, so Dolphin has a session of its own.
    // `only`, where given: those managers' rows instead.
    void roundsData(std::initializer_list<const char*> befores, bool dolphin = false,
                    const QList<QPair<const char*, Manager>>& only = {})
    {
        QTest::addColumn<Manager>("manager");
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("before");
        const bool hasEditor = !glimtest::programPath(QStringLiteral("mousepad")).isEmpty();
        for (const auto& [tag, m] : only.isEmpty() ? managers() + qtManagers() : only) {
            const QByteArray t(tag);
            if (only.isEmpty() && (m.program == QLatin1String("dolphin")) != dolphin)
                continue;
            if (only.isEmpty() && t != "thunar detailed view" && t != "caja icon view" && t != "pcmanfm icon view" &&
                t != "pcmanfm-qt icon view" && t != "dolphin compact view")
                continue;
            const bool qt = m.program == QLatin1String("pcmanfm-qt") || m.program == QLatin1String("dolphin");
            for (const char* before : befores) {
                QTest::newRow(t + ", " + before + ", the opener that notes") << m << false << QString::fromLatin1(before);
                if (hasEditor && !qt && QByteArray(before) == "home or end")
                    QTest::newRow(t + ", " + before + ", a text editor") << m << true << QString::fromLatin1(before);
            }
        }
    }
    void rounds()
    {
        QFETCH(Manager, manager);
        QFETCH(bool, editor);
        QFETCH(QString, before);
        if (editor)
            useEditorThatNotes();
        QFile::remove(m_opened);
        const qsizetype started = m_glim.logSize();
        startManager(manager, m_eight);
        const QString first = m_eight + QStringLiteral("/file 1.txt"), last = m_eight + QStringLiteral("/file 8.txt");
        QVERIFY(selectItem(QStringLiteral("End"), first));
        if (before != QLatin1String("home or end"))
            m_other.show();
        int previews = 0, closed = 0, late = 0, firstShown = -1;
        QStringList missed;
        const bool switches = before.endsWith(QLatin1String("back"));
        for (int round = 0; round < 10; ++round) {
            QVERIFY(glimtest::activate(m_xid));
            const bool moves = before == QLatin1String("home or end") || round == 0;
            const bool toLast = moves ? round % 2 == 0 : round == 0;
            const QString expected = moves ? (toLast ? last : first) : last;
            if (moves && round > 0)
                QVERIFY(pressHeld(toLast ? QStringLiteral("End") : QStringLiteral("Home"), 80, 150));
            else if (round == 0 && !selectItem(QStringLiteral("Home"), last, QStringLiteral("End")))
                QFAIL("the last item was not selected");
            if (switches) {
                // Away to another program's window and back, no key in the manager's window meanwhile.
                QVERIFY(glimtest::activate(m_other.xid()));
                QVERIFY(glimtest::waitUntil([&] { return activeWindow() == m_other.xid(); }, 10000));
                if (before == QLatin1String("alt+tab back"))
                    QVERIFY(glimtest::typeKeys({QStringLiteral("alt+Tab")}));
                else
                    QVERIFY(glimtest::activate(m_xid));
                QVERIFY(glimtest::waitUntil([&] { return activeWindow() == m_xid; }, 10000));
            }
            const qsizetype mark = m_glim.logSize();
            QVERIFY(pressHeld(QStringLiteral("space"), 80, 0, switches ? 300 : 0));
            const bool shown = glimtest::waitUntil(
                [&] { return m_glim.isPreviewVisible() == 1 && shownPath(m_glim.previewWindow()) == expected; }, 10000);
            late += int(m_glim.logSince(mark).count(QStringLiteral("did not answer within")));
            if (round == 0)
                firstShown = shown ? 1 : 0;
            if (!shown) {
                missed << QStringLiteral("round %1: %2").arg(round).arg(m_glim.logSince(mark).right(1500));
                hidePreview();
                continue;
            }
            ++previews;
            // The person sees the preview, then presses Space again.
            const qsizetype closing = m_glim.logSize();
            QVERIFY(pressHeld(QStringLiteral("space"), 80, 0, 300));
            if (m_glim.waitVisible(false, 10000)) {
                ++closed;
            } else {
                missed << QStringLiteral("round %1, closing: %2").arg(round).arg(m_glim.logSince(closing).right(1500));
                hidePreview();
            }
            late += int(m_glim.logSince(closing).count(QStringLiteral("did not answer within")));
            // No Space reached the window: the item stays selected (PCManFM-Qt's filter bar would select another).
            // The test's own reading may come back empty on a loaded machine; it is read until it names an item.
            QString now;
            if (!glimtest::waitUntil([&] { return (now = selected()) == expected; }, 5000))
                missed << QStringLiteral("round %1: %2 selected").arg(round).arg(now);
        }
        m_other.hide();
        // Whatever the file manager was asked to open is noted before the item opened last: one opened now by Return,
        // with the opener that only notes, once every Space has been answered by Glim's own trigger line.
        // Where the manager calls the previewer, each preview opened is its call, and Glim's key path read nothing.
        if (manager.previewerCall) {
            QVERIFY2(m_glim.logSince(started).count(QStringLiteral("previewer call \"")) >= previews,
                     qPrintable(m_glim.logSince(started).right(3000)));
            QVERIFY2(!m_glim.logSince(started).contains(QStringLiteral("trigger \"")),
                     qPrintable(m_glim.logSince(started).right(3000)));
        } else {
            QVERIFY2(m_glim.logSince(started).count(QStringLiteral("trigger \"")) >= previews + closed,
                     qPrintable(m_glim.logSince(started).right(3000)));
        }
        useOpener(QStringLiteral("glimtest-quiet.desktop"));
        QVERIFY(glimtest::activate(m_xid));
        QVERIFY(selectItem(QStringLiteral("End"), first));
        QVERIFY(glimtest::typeKeys({QStringLiteral("Return")}));
        QVERIFY2(glimtest::waitUntil([&] { return openedFiles().contains(first); }, 30000), "Return opened nothing");
        QStringList openings = openedFiles();
        openings.removeAll(first);
        std::fprintf(stderr,
                     "%s%s, %s: the first Space %s; %d of 10 previews of the item selected, %d closed by Space, %d "
                     "openings by the file manager, %d presses answered late\n",
                     qPrintable(manager.program), editor ? " (a text editor opens text)" : "", qPrintable(before),
                     firstShown == 1 ? "previewed" : "previewed nothing", previews, closed, int(openings.size()), late);
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QLatin1Char('\n'))));
        QCOMPARE(openings, QStringList());
        QVERIFY2(!m_glim.logSince(started).contains(QStringLiteral("it previews what was selected before")),
                 "a press reached the file manager");
        QCOMPARE(firstShown, 1);
        QCOMPARE(previews, 10);
        QCOMPARE(closed, 10);
        shoot(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(u','));
    }

    // The file manager's text fields get every key, Space included: a name with spaces typed in its rename field (a
    // dialog in Thunar and PCManFM, in place in Caja), a path with a space typed whole in its location bar, and a
    // type-ahead search with a space in its view. Nothing opens, and Glim previews nothing.
    void textFieldsData()
    {
        QTest::addColumn<Manager>("manager");
        for (const auto& [tag, m] : managers()) {
            const QByteArray t(tag);
            if (t == "thunar detailed view" || t == "caja list view" || t == "pcmanfm detailed view")
                QTest::newRow(tag) << m;
        }
    }
    void textFields()
    {
        QFETCH(Manager, manager);
        const QString fields = QDir::homePath() + QStringLiteral("/fields");
        QDir(fields).removeRecursively();
        makeFile(fields + QStringLiteral("/a.txt"), "to be renamed\n");
        makeFile(fields + QStringLiteral("/b c.txt"), "found by its name\n");
        makeFile(fields + QStringLiteral("/sub dir/inner.txt"), "inside\n");
        QFile::remove(m_opened);
        startManager(manager, fields);
        const qsizetype mark = m_glim.logSize();
        // In a text field of the window, or in a dialog of its own.
        const auto typing = [&] {
            const auto focus = glim::platform::frontFocus();
            QByteArray out;
            glimtest::runProgram(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &out, 5000);
            return out.trimmed() != m_xid.toLatin1() || focus.kind == glim::platform::FrontFocus::Kind::TextField;
        };
        const auto type = [](const QString& text) {
            return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                                 QStringLiteral("60"), text}) == 0;
        };

        // Rename: F2, the whole name replaced by one with spaces.
        QVERIFY(selectItem(manager.next, fields + QStringLiteral("/a.txt")));
        QVERIFY(pressHeld(QStringLiteral("F2"), 60));
        QVERIFY2(glimtest::waitUntil(typing, 10000), "no rename field came");
        QVERIFY(glimtest::typeKeys({QStringLiteral("ctrl+a")}));
        QVERIFY(type(QStringLiteral("new name with spaces.txt")));
        QVERIFY(glimtest::typeKeys({QStringLiteral("Return")}));
        QVERIFY2(glimtest::waitUntil(
                     [&] { return QFile::exists(fields + QStringLiteral("/new name with spaces.txt")); }, 10000),
                 qPrintable(QDir(fields).entryList().join(QLatin1Char('|'))));
        QVERIFY(!QFile::exists(fields + QStringLiteral("/a.txt")));

        // The location bar: a path with a space, typed whole, is where the window goes.
        QVERIFY(glimtest::activate(m_xid));
        QVERIFY(glimtest::waitUntil([&] { return !typing(); }, 10000));
        QVERIFY(glimtest::typeKeys({QStringLiteral("ctrl+l")}));
        QVERIFY2(glimtest::waitUntil(typing, 10000), "no location bar came");
        QVERIFY(glimtest::typeKeys({QStringLiteral("ctrl+a")}));
        QVERIFY(type(fields + QStringLiteral("/sub dir")));
        QVERIFY(glimtest::typeKeys({QStringLiteral("Return")}));
        QVERIFY2(glimtest::waitUntil(
                     [&] {
                         const auto s = glim::platform::frontFileManagerSelection(2000);
                         return s && s->folder == fields + QStringLiteral("/sub dir");
                     },
                     15000),
                 qPrintable(m_glim.logSince(mark)));

        // Back, and a type-ahead search with a space in the view: it finds "b c.txt". A loaded manager may still
        // be settling the folder it went to and let the key pass: pressed again, as a person would.
        const auto folderNow = [] {
            const auto s = glim::platform::frontFileManagerSelection(2000);
            return s ? s->folder : QString();
        };
        bool back = false;
        for (int press = 0; press < 3 && !back; ++press) {
            // Only while it still shows the sub-folder: a press that did go up is not repeated.
            if (press > 0 && folderNow() != fields + QStringLiteral("/sub dir"))
                break;
            QVERIFY(glimtest::activate(m_xid));
            QVERIFY(glimtest::typeKeys({QStringLiteral("alt+Up")}));
            back = glimtest::waitUntil([&] { return folderNow() == fields; }, 5000);
        }
        QVERIFY2(back || glimtest::waitUntil([&] { return folderNow() == fields; }, 10000), qPrintable(folderNow()));
        QVERIFY(selectItem(manager.next, fields + QStringLiteral("/sub dir")));
        QVERIFY(typeAtAPersonsPace(QStringLiteral("b c")));
        QVERIFY2(glimtest::waitUntil([&] { return selected() == fields + QStringLiteral("/b c.txt"); }, 10000),
                 qPrintable(selected()));
        shoot(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
              QStringLiteral("-type-ahead"));
        QVERIFY(glimtest::typeKeys({QStringLiteral("Escape")}));
        QVERIFY2(!m_glim.logSince(mark).contains(QStringLiteral("trigger \"")), qPrintable(m_glim.logSince(mark)));
        QCOMPARE(m_glim.isPreviewVisible(), 0);

        // Whatever the manager was asked to open is noted before the item Return opens now.
        const QString opened = fields + QStringLiteral("/b c.txt");
        QVERIFY(selectItem(manager.next, opened));
        QVERIFY(glimtest::typeKeys({QStringLiteral("Return")}));
        QVERIFY2(glimtest::waitUntil([&] { return openedFiles().contains(opened); }, 30000), "Return opened nothing");
        QCOMPARE(openedFiles(), QStringList{opened});
    }

    QStringList openedFiles() const
    {
        QFile f(m_opened);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void useOpener(const QString& entry)
    {
        QFile f(m_defaults);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Default Applications]\ntext/plain=" + entry.toUtf8() + "\n");
    }
    // A real editor opens text files, and each opening is noted first.
    void useEditorThatNotes()
    {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        const QString script = QDir::homePath() + QStringLiteral("/editor.sh");
        makeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/opened.txt\"\nexec mousepad \"$@\"\n");
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        makeFile(data + QStringLiteral("/applications/glimtest-editor.desktop"),
                 "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + script.toUtf8() +
                     " %f\nMimeType=text/plain;\n");
        useOpener(QStringLiteral("glimtest-editor.desktop"));
    }

    QString m_eight;

private:
    QString m_defaults;
    OtherWindow m_other;
};

// Home or End before Space, and the text fields.
class TestTriggerTaken : public TriggerTakenTest {
    Q_OBJECT
private slots:
    void spaceGoesToGlimAlone_data() { roundsData({"home or end"}); }
    void spaceGoesToGlimAlone() { rounds(); }
    void textFieldsGetTheirSpace_data() { textFieldsData(); }
    void textFieldsGetTheirSpace() { textFields(); }

    // Glim stopped (as Ctrl+Z or a debugger stops it) while it holds the trigger on Thunar's view: Space held as a
    // person holds it reaches Thunar, which opens the item; going on, Glim does not act on that press late, and its
    // next Space is Glim's again.
    void stoppedGlimLeavesSpaceToTheWindow()
    {
        const auto all = managers();
        const auto it = std::find_if(all.cbegin(), all.cend(), [](const auto& m) { return m.second.program == "thunar"; });
        if (it == all.cend())
            QSKIP("thunar is not installed (scripts/install-deps brings it)");
        startManager(it->second, m_eight);
        const QString first = m_eight + QStringLiteral("/file 1.txt");
        QVERIFY(selectItem(QStringLiteral("End"), first));
        // Glim holds the trigger there: Space previews, Space closes.
        QVERIFY(pressHeld(QStringLiteral("space"), 80));
        QVERIFY(glimtest::waitUntil([&] { return shownPath(m_glim.previewWindow()) == first; }, 10000));
        QVERIFY(pressHeld(QStringLiteral("space"), 80, 0, 300));
        QVERIFY(m_glim.waitVisible(false, 10000));
        QFile::remove(m_opened);

        // Held by its descriptor: the signals reach this Glim or, once it has ended, nobody.
        const glim::platform::HeldProcess glim = glimtest::holdFound(m_glim.pid(), QStringLiteral("Glim"));
        QVERIFY(glimtest::stopProcess(glim));
        const auto resume = qScopeGuard([&glim] { glim.signal(SIGCONT); });
        QVERIFY(glimtest::activate(m_xid));
        QVERIFY(pressHeld(QStringLiteral("space"), 80));
        QVERIFY2(glimtest::waitUntil([&] { return openedFiles().contains(first); }, 15000),
                 "Space did not reach Thunar while Glim was stopped");
        const qsizetype resumed = m_glim.logSize();
        QVERIFY(glim.signal(SIGCONT));

        // The next Space is Glim's; the first trigger line after going on is that one's, none for the press missed.
        QVERIFY(glimtest::activate(m_xid));
        QVERIFY(selectItem(QStringLiteral("End"), first));
        const QString before = m_glim.logSince(resumed);
        QVERIFY2(!before.contains(QStringLiteral("trigger \"")), qPrintable(before.left(6000)));
        QVERIFY(pressHeld(QStringLiteral("space"), 80));
        QVERIFY2(glimtest::waitUntil([&] { return shownPath(m_glim.previewWindow()) == first; }, 15000),
                 qPrintable(m_glim.logSince(resumed).right(3000)));
        QVERIFY(pressHeld(QStringLiteral("space"), 80, 0, 300));
        QVERIFY(m_glim.waitVisible(false, 10000));
    }
};

// No key before Space.
class TestTriggerTakenNoKey : public TriggerTakenTest {
    Q_OBJECT
private slots:
    void spaceGoesToGlimAlone_data() { roundsData({"no key"}); }
    void spaceGoesToGlimAlone() { rounds(); }
};

// Dolphin in every case, in a session of its own.
class TestTriggerTakenDolphin : public TriggerTakenTest {
    Q_OBJECT
private slots:
    void spaceGoesToGlimAlone_data() { roundsData({"home or end", "no key", "a switch back", "alt+tab back"}, true); }
    void spaceGoesToGlimAlone() { rounds(); }
};

// Back to the window with no key: the window manager's activation, and Alt+Tab.
class TestTriggerTakenSwitchBack : public TriggerTakenTest {
    Q_OBJECT
private slots:
    void spaceGoesToGlimAlone_data() { roundsData({"a switch back", "alt+tab back"}); }
    void spaceGoesToGlimAlone() { rounds(); }
};

// Plays another previewer (GNOME's Sushi, say) on the run's bus: it holds Nautilus's previewer name and keeps the URIs
// it is asked to show.
class OtherPreviewer : public QDBusVirtualObject {
public:
    QStringList shown;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (message.member() == QLatin1String("ShowFile") && !message.arguments().isEmpty())
            shown << message.arguments().first().toString();
        connection.send(message.createReply());
        return true;
    }
};

// Another previewer held Nautilus's name when Glim started: Nautilus's Space goes to it alone (Glim's key path leaves
// Nautilus's window to its call, no second preview); once it quits, Glim has the name and the next Space is Glim's.
class TestPreviewerHandover : public RealFileManagerTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString why;
        if (!startWindowManager(&why))
            QSKIP(qPrintable(why));
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerVirtualObject(QString::fromLatin1(kPreviewerPath), &m_other));
        QVERIFY(bus.registerService(QString::fromLatin1(kPreviewerName)));
        startGlim();
        QVERIFY2(
            m_glim.waitForLog(QStringLiteral("is owned by process %1").arg(QCoreApplication::applicationPid()), 20000),
            qPrintable(m_glim.log().right(3000)));
        prepareFolder();
    }
    void cleanupTestCase()
    {
        QVERIFY2(m_glim.isRunning(), qPrintable(m_glim.log().right(3000)));
        QVERIFY(m_glim.quit());
    }

    void nautilusLeftToTheOtherPreviewer()
    {
        const auto all = managers();
        const auto it = std::find_if(all.cbegin(), all.cend(), [](const auto& m) { return m.second.previewerCall; });
        QVERIFY(it != all.cend());
        const Manager manager = it->second;
        startManager(manager);
        const QString a = m_folder + QStringLiteral("/a.txt");
        QVERIFY(selectItem(manager.next, a));
        const qsizetype mark = m_glim.logSize();
        QVERIFY(glimtest::typeKeys({QStringLiteral("space")}));
        QTRY_VERIFY_WITH_TIMEOUT(!m_other.shown.isEmpty(), 15000);
        QCOMPARE(m_other.shown.first(), QString::fromUtf8(QUrl::fromLocalFile(a).toEncoded()));
        // Glim saw the key and left Nautilus's window to its call.
        QVERIFY2(m_glim.waitForLog(QStringLiteral("nautilus in front: its Space reaches the desktop's previewer"),
                                   15000, mark),
                 qPrintable(m_glim.logSince(mark)));
        QVERIFY2(!m_glim.logSince(mark).contains(QStringLiteral("trigger \"")), qPrintable(m_glim.logSince(mark)));
        QCOMPARE(m_glim.isPreviewVisible(), 0);

        // The other previewer quits: the name goes to Glim, waiting for it, and Nautilus's next Space is Glim's.
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.unregisterService(QString::fromLatin1(kPreviewerName)));
        QTRY_COMPARE_WITH_TIMEOUT(bus.interface()->servicePid(QString::fromLatin1(kPreviewerName)).value(),
                                  uint(m_glim.pid()), 10000);
        QVERIFY(selectItem(manager.next, a));
        expectTriggerShows(a, {m_folder + QStringLiteral("/b c.txt")});
        shoot(QStringLiteral("nautilus-previewer-handed-over"));
    }

private:
    static constexpr const char* kPreviewerName = "org.gnome.NautilusPreviewer";
    static constexpr const char* kPreviewerPath = "/org/gnome/NautilusPreviewer";
    OtherPreviewer m_other;
};

GLIM_TEST_CLASS(TestRealFileManagers)
GLIM_TEST_CLASS(TestTriggerTaken)
GLIM_TEST_CLASS(TestTriggerTakenNoKey)
GLIM_TEST_CLASS(TestTriggerTakenSwitchBack)
GLIM_TEST_CLASS(TestTriggerTakenDolphin)
GLIM_TEST_CLASS(TestPreviewerHandover)
GLIM_TEST_CLASS(TestFirstStart)
GLIM_TEST_CLASS(TestThunarCtrlSpace)
GLIM_TEST_CLASS(TestDolphin)
GLIM_TEST_CLASS(TestPcmanfmQt)
GLIM_TEST_CLASS(TestDolphinCtrlSpace)

// Nautilus and Nemo call Glim, the desktop's previewer, on Space: the same rounds, with Space the manager's own and
// its call Glim's only way in (Glim's key path leaves their windows alone). Nemo's window names no folder the reader
// can read: this process reads its selection as Glim reads a previewer's caller.
class PreviewerCallTest : public TriggerTakenTest {
    Q_OBJECT
protected:
    static QList<QPair<const char*, Manager>> callManagers()
    {
        const auto all = managers();
        const auto it = std::find_if(all.cbegin(), all.cend(), [](const auto& m) { return m.second.previewerCall; });
        // Nemo sorts by name and keeps the view chosen for a folder: its icon view, as it starts.
        Manager nemo{QStringLiteral("nemo"), {}, {}, {QStringLiteral("ctrl+1")}, QStringLiteral("Right")};
        nemo.previewerCall = true;
        return {{it->first, it->second}, {"nemo icon view", nemo}};
    }
    void callRounds()
    {
        QFETCH(Manager, manager);
        readCallerIn(manager, QDir::homePath() + QStringLiteral("/eight"));
        rounds();
    }
    void readCallerIn(const Manager& manager, const QString& folder)
    {
        m_followed = 0;
        m_readSelection = {};
        if (manager.program == QLatin1String("nemo"))
            m_readSelection = [this, folder] { return callerSelection(folder); };
    }

private:
    // The manager's selection in `folder`, read as the previewer's caller: its program found by its connection on the
    // session bus.
    QStringList callerSelection(const QString& folder)
    {
        if (!m_fm)
            return {};
        if (m_followed != m_fm->pid()) {
            QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
            const QStringList names = bus->registeredServiceNames().value();
            const auto it = std::find_if(names.cbegin(), names.cend(), [&](const QString& name) {
                return name.startsWith(QLatin1Char(':')) && bus->servicePid(name).value() == uint(m_fm->pid());
            });
            if (it == names.cend())
                return {};
            glim::platform::followPreviewerCaller({*it, m_xid.toULongLong(), folder});
            m_followed = m_fm->pid();
        }
        QObject context;
        std::optional<std::optional<glim::platform::FileManagerSelection>> answer;
        glim::platform::readPreviewerCaller(
            &context, [&](std::optional<glim::platform::FileManagerSelection> s) { answer = std::move(s); });
        glimtest::waitUntil([&] { return answer.has_value(); }, 3000);
        return answer && *answer ? (*answer)->items : QStringList();
    }

    qint64 m_followed = 0; // the process whose window is read as the caller
};

// Home or End before Space, and no key; and a space typed into their type-ahead search.
class TestPreviewerCallRounds : public PreviewerCallTest {
    Q_OBJECT
private slots:
    void spaceAsksGlimAlone_data() { roundsData({"home or end", "no key"}, false, callManagers()); }
    void spaceAsksGlimAlone() { callRounds(); }

    // "b c" typed as a person types into the view starts Nautilus's search (its window's title names the text
    // searched) and Nemo's type-ahead (it selects the first name that starts with the text): "bc.txt", the same
    // letters without the space, is what a lost space finds. Glim previews nothing, and nothing opens.
    void typeAheadGetsItsSpace_data()
    {
        QTest::addColumn<Manager>("manager");
        for (const auto& [tag, m] : callManagers())
            QTest::newRow(tag) << m;
    }
    void typeAheadGetsItsSpace()
    {
        QFETCH(Manager, manager);
        const QString typed = QDir::homePath() + QStringLiteral("/typed");
        for (const char* name : {"a.txt", "b c.txt", "bc.txt"})
            makeFile(typed + QLatin1Char('/') + QLatin1String(name), "a text file\n");
        QFile::remove(m_opened);
        readCallerIn(manager, typed);
        startManager(manager, typed);
        QVERIFY(selectItem(manager.next, typed + QStringLiteral("/a.txt")));
        const qsizetype mark = m_glim.logSize();
        QVERIFY(typeAtAPersonsPace(QStringLiteral("b c")));
        if (manager.program == QLatin1String("nautilus")) {
            const auto title = [&] {
                QByteArray out;
                glimtest::runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), m_xid}, &out, 5000);
                return QString::fromUtf8(out.trimmed());
            };
            QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("Search for \u201cb c\u201d"), 10000);
        } else {
            const QString found = typed + QStringLiteral("/b c.txt");
            QString now;
            QVERIFY2(glimtest::waitUntil([&] { return (now = selected()) == found; }, 10000), qPrintable(now));
            QVERIFY2(!glimtest::waitUntil([&] { return (now = selected()) != found; }, 1000), qPrintable(now));
        }
        shoot(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
              QStringLiteral("-type-ahead"));
        QVERIFY(glimtest::typeKeys({QStringLiteral("Escape")}));
        const QString said = m_glim.logSince(mark);
        QVERIFY2(!said.contains(QStringLiteral("previewer call \"")) && !said.contains(QStringLiteral("trigger \"")),
                 qPrintable(said));
        QCOMPARE(m_glim.isPreviewVisible(), 0);
        QVERIFY(!QFile::exists(m_opened));
    }
};

// Back to the window with no key: the window manager's activation, and Alt+Tab.
class TestPreviewerCallSwitchBack : public PreviewerCallTest {
    Q_OBJECT
private slots:
    void spaceAsksGlimAlone_data() { roundsData({"a switch back", "alt+tab back"}, false, callManagers()); }
    void spaceAsksGlimAlone() { callRounds(); }
};

GLIM_TEST_CLASS(TestPreviewerCallRounds)
GLIM_TEST_CLASS(TestPreviewerCallSwitchBack)
#include "tst_realfilemanagers.moc"
