// The hook host program: its command line and exit codes, its single instance, its two answer mappings, how it
// answers requests, and that only the same user reaches its window and mappings.
#include "hooktestsupport.h"

#include "platform/core/processes.h"
#include "platform/core/sharedmapping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>

using namespace glim::platform;
using hooktest::Fake;

namespace {

// A host started by the test itself, so that its exit code can be read.
class Host {
public:
    explicit Host(const QString& runtimeDir = {}) : m_p(hooktest::hostProgram())
    {
        m_p.setOutput(glimtest::TestProgram::Output::CaptureStdout);
        if (!runtimeDir.isEmpty())
            m_p.setEnv(QStringLiteral("GLIM_RUNTIME_DIR"), runtimeDir);
        m_p.start();
    }
    bool waitForExit() { return m_p.waitForExit(10000); }
    int exitCode() const { return m_p.exitedNormally() ? m_p.exitCode() : -1; }
    pid_t pid() const { return pid_t(m_p.pid()); }
    QByteArray output() { return m_p.output(); }

private:
    glimtest::TestProgram m_p;
};

// Owner and mode of a file, "<uid> <octal mode>".
QString ownerAndMode(const QString& path)
{
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return QStringLiteral("<missing>");
    return QStringLiteral("%1 %2").arg(st.st_uid).arg(st.st_mode & 07777, 0, 8);
}

QString shmPath(std::string_view name)
{
    return QStringLiteral("/dev/shm") + QString::fromStdString(SharedMapping::objectName(name));
}

bool writeAnswer(std::string_view name, const std::u16string& text)
{
    auto m = SharedMapping::open(name, glim_hook::kAnswerBytes);
    return m && glim_hook::writeUtf16(static_cast<unsigned char*>(m->data()), glim_hook::kAnswerUnits, text);
}

QString readAnswer(std::string_view name)
{
    auto m = SharedMapping::open(name, glim_hook::kAnswerBytes, SharedMapping::Access::ReadOnly);
    if (!m)
        return QStringLiteral("<missing>");
    return QString::fromStdU16String(
        glim_hook::readUtf16(static_cast<const unsigned char*>(m->data()), glim_hook::kAnswerUnits));
}

} // namespace

class TstHookHost : public QObject {
    Q_OBJECT
    std::unique_ptr<hooktest::HostLock> m_lock;

private slots:
    void initTestCase() { m_lock = std::make_unique<hooktest::HostLock>(); }
    void cleanupTestCase() { m_lock.reset(); }

    void killWithoutHost()
    {
        QCOMPARE(hooktest::runHost({"-kill"}), 1);
        QCOMPARE(findWindow(std::string(glim_hook::kHostClass)), WindowHandle(0));
        QVERIFY(!SharedMapping::open(glim_hook::kMappingPath, 0));
    }

    // Without a host, targets of the other word size cannot be read; those of the library's own still can.
    void otherWordSizeNeedsHost()
    {
        hooktest::HookLibrary lib(64);
        QVERIFY(lib.ok());
        Fake dialog32;
        QVERIFY(dialog32.start("glimfake_filedialog",
                               {"--bits", "32", "--folder", "/d", "--file", "a", "--select", "a", "--activate"}));
        QCOMPARE(lib.dialog(), QStringLiteral("<false>"));
        Fake tool32;
        QVERIFY(tool32.start("glimfake_everything", {"--bits", "32", "--row", "/d", "e", "--select", "0"}));
        QCOMPARE(lib.everything(), QStringLiteral("<false>"));

        // The 32-bit build reads them directly, as it does inside the host.
        hooktest::HookLibrary lib32(32);
        QVERIFY(lib32.ok());
        QVERIFY(dialog32.command("activate"));
        QCOMPARE(lib32.dialog(), QStringLiteral("/d/a"));
        QCOMPARE(lib32.everything(), QStringLiteral("/d/e"));
    }

    // While a host runs, every other start ends at once with -1 (255 here) and leaves the running one as it was;
    // "-kill" is matched exactly. Then "-kill" ends it with 0 and removes its window and mappings.
    void singleInstanceAndKill()
    {
        Host host;
        const WindowHandle window = hooktest::waitForHost(true);
        QVERIFY(window != 0);
        QCOMPARE(windowPid(window), host.pid());
        QTRY_VERIFY_WITH_TIMEOUT(writeAnswer(glim_hook::kMappingPath, u"/kept"), 20000);

        const QList<QStringList> others{{}, {"-KILL"}, {"-kill2"}, {"--kill"}, {"extra", "-kill"}};
        for (const QStringList& args : others) {
            QByteArray out;
            QCOMPARE(hooktest::runHost(args, &out), 255);
            QVERIFY2(out.isEmpty(), out.constData());
        }
        QCOMPARE(findWindow(std::string(glim_hook::kHostClass)), window);
        QCOMPARE(readAnswer(glim_hook::kMappingPath), QStringLiteral("/kept"));
        QCOMPARE(readAnswer(glim_hook::kMappingPathEverything), QString());

        QCOMPARE(hooktest::runHost({"-kill"}), 1);
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
        QCOMPARE(findWindow(std::string(glim_hook::kHostClass)), WindowHandle(0));
        QCOMPARE(readAnswer(glim_hook::kMappingPath), QStringLiteral("<missing>"));
        QCOMPARE(readAnswer(glim_hook::kMappingPathEverything), QStringLiteral("<missing>"));
    }

    // The library starts the host beside itself without waiting for it; a start while one runs ends at once, and no
    // started process is left behind as the caller's child.
    void libraryStartsHost()
    {
        hooktest::HookLibrary lib(64);
        QVERIFY2(lib.ok(), qPrintable(lib.lib.errorString()));
        QCOMPARE(lib.initHelperProcess(), 1);
        const WindowHandle window = hooktest::waitForHost(true);
        QVERIFY(window != 0);
        const pid_t hostPid = windowPid(window);
        QCOMPARE(lib.initHelperProcess(), 1); // returns once the second host program runs
        // The second host ends at once: no host process but the first is left.
        const auto otherHosts = [hostPid] {
            int n = 0;
            for (const ProcessInfo& p : listProcesses())
                n += p.name == "glimhookhelper" && p.pid != hostPid;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(otherHosts(), 0, 30000);
        QCOMPARE(findWindow(std::string(glim_hook::kHostClass)), window);
        for (const ProcessInfo& p : listProcesses())
            QVERIFY2(p.parentPid != ::getpid() || p.name != "glimhookhelper", qPrintable(QString::number(p.pid)));

        QCOMPARE(hooktest::runHost({"-kill"}), 1);
        QCOMPARE(hooktest::waitForHost(false), WindowHandle(0));
        hooktest::ensureGone(hostPid);
        QVERIFY(!isOwnProcess(hostPid));
    }

    void requests_data()
    {
        QTest::addColumn<quint64>("dwData");
        QTest::addColumn<int>("dialogBits"); // 0: no dialog in front
        QTest::addColumn<qint64>("result");
        QTest::addColumn<QString>("dialogAnswer"); // EXPLORER_MAPPING_PATH afterwards
        QTest::addColumn<QString>("everythingAnswer");
        QTest::addColumn<QString>("output"); // the host's line for the request
        QTest::newRow("unknown request") << quint64(42) << 32 << qint64(0) << "/old dlg"
                                         << "/old ev"
                                         << "";
        QTest::newRow("32-bit dialog") << quint64(3815) << 32 << qint64(1) << "/d/a.txt"
                                       << "/old ev"
                                       << "/d/a.txt";
        QTest::newRow("64-bit dialog: the host does not ask itself") << quint64(3815) << 64 << qint64(0) << ""
                                                                     << "/old ev"
                                                                     << "error dlg";
        QTest::newRow("no file-search tool") << quint64(5183) << 32 << qint64(0) << "/old dlg"
                                             << ""
                                             << "error ev";
        QTest::newRow("nothing in front") << quint64(3815) << 0 << qint64(0) << ""
                                          << "/old ev"
                                          << "error dlg";
    }

    void requests()
    {
        QFETCH(quint64, dwData);
        QFETCH(int, dialogBits);
        QFETCH(qint64, result);
        QFETCH(QString, dialogAnswer);
        QFETCH(QString, everythingAnswer);
        QFETCH(QString, output);
        Host host;
        const WindowHandle window = hooktest::waitForHost(true);
        QVERIFY(window != 0);
        // The host shows its window a moment before it makes the answer mappings.
        QTRY_VERIFY_WITH_TIMEOUT(writeAnswer(glim_hook::kMappingPath, u"/old dlg"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(writeAnswer(glim_hook::kMappingPathEverything, u"/old ev"), 20000);
        Fake dialog;
        if (dialogBits)
            QVERIFY(dialog.start("glimfake_filedialog", {"--bits", QString::number(dialogBits), "--folder", "/d",
                                                         "--file", "a.txt", "--select", "a.txt", "--activate"}));

        const SendResult r = sendMessage(window, WM_COPYDATA, 0, dwData, {}, 5000);
        QVERIFY2(r.ok(), r.errorText.c_str());
        QCOMPARE(r.result, result);
        QCOMPARE(readAnswer(glim_hook::kMappingPath), dialogAnswer);
        QCOMPARE(readAnswer(glim_hook::kMappingPathEverything), everythingAnswer);

        QCOMPARE(hooktest::runHost({"-kill"}), 1);
        QVERIFY(host.waitForExit());
        const QByteArray out = host.output();
        if (output.isEmpty())
            QVERIFY2(out.isEmpty(), out.constData());
        else
            QCOMPARE(QString::fromUtf8(out).split(u'\n').first(), output);
    }

    // The window and the mappings are private to the user: 0700 folders, 0600 socket and objects; and a request
    // from another user is refused even when the socket is made reachable for it.
    void onlyTheSameUser()
    {
        QTemporaryDir scratchParent(QStringLiteral("/tmp/glimhook-XXXXXX"));
        QVERIFY(scratchParent.isValid());
        const QString runtime = scratchParent.path() + QStringLiteral("/run");
        Host host(runtime);
        const QString windows = runtime + QStringLiteral("/windows");
        QString sock;
        QTRY_VERIFY_WITH_TIMEOUT(!(sock = QDir(windows).entryList({"*.sock"}, QDir::System).value(0)).isEmpty(), 10000);
        sock = windows + u'/' + sock;
        // Its mappings are made right after its window.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shmPath(glim_hook::kMappingPath)) &&
                                     QFile::exists(shmPath(glim_hook::kMappingPathEverything)),
                                 10000);
        const QString uid = QString::number(::getuid());
        QCOMPARE(ownerAndMode(runtime), uid + " 700");
        QCOMPARE(ownerAndMode(windows), uid + " 700");
        QCOMPARE(ownerAndMode(sock), uid + " 600");
        QCOMPARE(ownerAndMode(shmPath(glim_hook::kMappingPath)), uid + " 600");
        QCOMPARE(ownerAndMode(shmPath(glim_hook::kMappingPathEverything)), uid + " 600");

        const passwd* nobody = ::getpwnam("nobody");
        if (::getuid() == 0 && nobody) {
            const QString raw = glimtest::testsDir() + QStringLiteral("/glimfake_rawwire");
            for (const QString& d : {scratchParent.path(), runtime, windows})
                QCOMPARE(::chmod(d.toLocal8Bit().constData(), 0711), 0);
            QCOMPARE(::chmod(sock.toLocal8Bit().constData(), 0666), 0);
            QProcess p;
            p.start("setpriv",
                    {QStringLiteral("--reuid=%1").arg(nobody->pw_uid), QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                     "--clear-groups", raw, sock, "request", "1", "0", "0"}); // WM_DESTROY
            QVERIFY(p.waitForFinished(30000));
            const QByteArray asOther = p.readAllStandardOutput();
            if (p.exitCode() != 126 && p.exitCode() != 127 && !asOther.isEmpty()) {
                QCOMPARE(asOther, QByteArray("connected\nclosed\n"));
                // Nothing marks a refusal: a request of our own answered after it shows the host has handled the
                // refused one and still runs (one that acted on it would be gone).
                QProcess own;
                own.start(raw, {sock, "request", "0", "0", "0"});
                QVERIFY(own.waitForFinished(30000));
                const QByteArray ownAnswer = own.readAllStandardOutput();
                QVERIFY2(ownAnswer.startsWith("connected\nreply "), ownAnswer.constData());
                QVERIFY(isOwnProcess(host.pid())); // still running
            }
        }
        glimtest::TestProgram kill(hooktest::hostProgram(), {"-kill"});
        kill.setEnv(QStringLiteral("GLIM_RUNTIME_DIR"), runtime);
        QVERIFY(kill.start());
        QVERIFY(kill.waitForExit(10000));
        QCOMPARE(kill.exitCode(), 1);
        QVERIFY(host.waitForExit());
        QCOMPARE(host.exitCode(), 0);
    }
};

GLIM_TEST_CLASS(TstHookHost)
#include "tst_hookhost.moc"
