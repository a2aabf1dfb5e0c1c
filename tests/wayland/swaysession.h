#pragma once
// A headless sway session of the test's own: its own runtime folder and session bus, run as an unprivileged user
// when the test runs as root (sway and the desktop's programs refuse or misbehave as root), asked through sway's IPC
// socket, and typed on by a virtual keyboard of the test's own that stamps real times.

#include "support/testprogram.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <memory>

#include <mutex>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace glimtest {

inline quint32 monotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return quint32(quint64(ts.tv_sec) * 1000 + quint64(ts.tv_nsec) / 1000000);
}

// A window sway manages.
struct SwayView {
    qint64 pid = 0;
    QString appId; // xdg-shell app id, or the X class through Xwayland
    bool focused = false;
    bool visible = false;
};

class SwaySession {
public:
    ~SwaySession() { stop(); }

    // False with the reason in `why` when the session can't be had here.
    bool start(QString* why)
    {
        const QString sway = QStandardPaths::findExecutable(QStringLiteral("sway"));
        if (sway.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()) {
            *why = QStringLiteral("sway, Xwayland or dbus-run-session is not installed (scripts/install-deps)");
            return false;
        }
        if (::getuid() == 0) {
            const passwd* user = ::getpwnam("nobody");
            if (!user) {
                *why = QStringLiteral("running as root and there is no user nobody to run the session as");
                return false;
            }
            m_uid = user->pw_uid;
            m_gid = user->pw_gid;
        } else {
            m_uid = ::getuid();
            m_gid = ::getgid();
        }
        QByteArray tmpl("/tmp/glimway-XXXXXX");
        if (!::mkdtemp(tmpl.data())) {
            *why = QStringLiteral("no scratch folder");
            return false;
        }
        m_dir = QString::fromLocal8Bit(tmpl);
        for (const char* sub : {"run", "home", "tmp", "glimrun"})
            QDir().mkpath(m_dir + QLatin1Char('/') + QLatin1String(sub));
        QFile conf(m_dir + QStringLiteral("/sway.conf"));
        if (!conf.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("cannot write the sway configuration");
            return false;
        }
        conf.write("output HEADLESS-1 resolution 1280x800\nxwayland enable\n");
        conf.close();
        ::chmod(m_dir.toLocal8Bit().constData(), 0755);
        for (const QString& p :
             {m_dir, m_dir + "/run", m_dir + "/home", m_dir + "/tmp", m_dir + "/glimrun", m_dir + "/sway.conf"})
            [[maybe_unused]] const int rc = ::chown(p.toLocal8Bit().constData(), m_uid, m_gid);
        ::chmod((m_dir + "/run").toLocal8Bit().constData(), 0700);
        ::chmod((m_dir + "/glimrun").toLocal8Bit().constData(), 0700);

        m_sway = std::make_unique<TestProgram>(QStringLiteral("/bin/sh"));
        m_sway->setOutput(TestProgram::Output::Discard);
        m_sway->setArguments(
            asUser({QStringLiteral("dbus-run-session"), QStringLiteral("--"), sway, QStringLiteral("-c"),
                    m_dir + QStringLiteral("/sway.conf")},
                   {QStringLiteral("WLR_BACKENDS=headless"), QStringLiteral("WLR_LIBINPUT_NO_DEVICES=1"),
                    QStringLiteral("WLR_RENDERER=pixman"), QStringLiteral("WLR_HEADLESS_OUTPUTS=1")}));
        if (!m_sway->start()) {
            *why = QStringLiteral("sway did not start");
            return false;
        }
        const bool up = waitUntil(
            [this] {
                const QStringList socks =
                    QDir(m_dir + QStringLiteral("/run")).entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
                if (socks.isEmpty() || !QFile::exists(m_dir + QStringLiteral("/run/wayland-1")))
                    return false;
                m_ipcPath = m_dir + QStringLiteral("/run/") + socks.first();
                return !ipc(4, {}).isEmpty();
            },
            30000);
        if (!up)
            *why = QStringLiteral("sway did not come up");
        return up;
    }

    // From now on, the times windows map at (sway's "new" window events), on CLOCK_MONOTONIC, read on a thread of
    // its own so that a busy test doesn't delay them.
    bool watchMappings()
    {
        m_watchFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray path = m_ipcPath.toLocal8Bit();
        if (m_watchFd < 0 || size_t(path.size()) >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        if (::connect(m_watchFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return false;
        const QByteArray payload("[\"window\"]");
        QByteArray msg("i3-ipc");
        const quint32 header[2] = {quint32(payload.size()), 2}; // SUBSCRIBE
        msg.append(reinterpret_cast<const char*>(header), sizeof header);
        msg.append(payload);
        if (::write(m_watchFd, msg.constData(), size_t(msg.size())) != msg.size())
            return false;
        m_watcher = std::thread([this] {
            QByteArray in;
            char buf[65536];
            for (;;) {
                const ssize_t n = ::read(m_watchFd, buf, sizeof buf);
                if (n <= 0)
                    return;
                const quint32 now = monotonicMs();
                in.append(buf, n);
                while (in.size() >= 14) {
                    quint32 len = 0;
                    std::memcpy(&len, in.constData() + 6, sizeof len);
                    if (quint32(in.size()) < 14 + len)
                        break;
                    const QJsonObject event = QJsonDocument::fromJson(in.mid(14, len)).object();
                    in.remove(0, 14 + len);
                    if (event.value(QStringLiteral("change")).toString() != QLatin1String("new"))
                        continue;
                    SwayView v;
                    collect(event.value(QStringLiteral("container")).toObject(), v);
                    std::lock_guard lock(m_mappedLock);
                    m_mapped.append({v, now});
                }
            }
        });
        return true;
    }
    // The first time a window that `matches` mapped at or after `since` (CLOCK_MONOTONIC ms); -1 when none did.
    qint64 mappedAfter(const std::function<bool(const SwayView&)>& matches, quint32 since)
    {
        std::lock_guard lock(m_mappedLock);
        for (const auto& [v, t] : m_mapped) {
            if (matches(v) && qint32(t - since) >= 0)
                return t;
        }
        return -1;
    }

    void stop()
    {
        if (m_watcher.joinable()) {
            ::shutdown(m_watchFd, SHUT_RDWR);
            m_watcher.join();
        }
        if (m_watchFd >= 0)
            ::close(m_watchFd);
        m_watchFd = -1;
        if (!m_sway)
            return;
        for (const SwayView& v : views())
            endWithSession(v.pid);
        ipc(0, QByteArrayLiteral("exit"));
        m_sway->waitForExit(15000);
        m_sway.reset();
        // The session's programs go with their display; whatever is still there is ended, held since it was named.
        for (const glim::platform::HeldProcess& program : m_programs)
            program.signal(SIGKILL);
        if (!m_dir.isEmpty())
            QDir(m_dir).removeRecursively();
    }

    // A program of the session that is ended with it, should the display's end not end it.
    // Opened at once: a pid the session has just named.
    void endWithSession(qint64 pid)
    {
        m_programs.push_back(glim::platform::HeldProcess::found(pid_t(pid), [](pid_t) { return true; }));
    }
    QString dir() const { return m_dir; }
    QString home() const { return m_dir + QStringLiteral("/home"); }
    uid_t uid() const { return m_uid; }

    // Makes `path` (under the session's folder) the session user's.
    void giveToUser(const QString& path) const
    {
        [[maybe_unused]] const int rc = ::chown(path.toLocal8Bit().constData(), m_uid, m_gid);
    }

    // The arguments for /bin/sh that run `command` as the session's user in a clean environment with `env` added.
    QStringList asUser(const QStringList& command, const QStringList& env = {}) const
    {
        QStringList args{QStringLiteral("-c"), QStringLiteral("exec \"$@\""), QStringLiteral("sh")};
        if (::getuid() == 0)
            args << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(m_uid)
                 << QStringLiteral("--regid=%1").arg(m_gid) << QStringLiteral("--clear-groups");
        args << QStringLiteral("env") << QStringLiteral("-i") << QStringLiteral("PATH=/usr/bin:/bin")
             << QStringLiteral("HOME=") + home() << QStringLiteral("XDG_RUNTIME_DIR=") + m_dir + QStringLiteral("/run")
             << QStringLiteral("TMPDIR=") + m_dir + QStringLiteral("/tmp") << env << command;
        return args;
    }

    // Runs a shell command line inside the session (its display, Xwayland's display and its bus).
    bool exec(const QString& commandLine) { return ipcSucceeded(ipc(0, "exec " + commandLine.toUtf8())); }
    bool command(const QString& command) { return ipcSucceeded(ipc(0, command.toUtf8())); }

    QList<SwayView> views()
    {
        QList<SwayView> out;
        const QJsonDocument tree = QJsonDocument::fromJson(ipc(4, {}));
        collect(tree.object(), &out);
        return out;
    }

    // One sway IPC message (type 0 run command, 4 get tree); the reply's payload, empty on failure.
    QByteArray ipc(quint32 type, const QByteArray& payload)
    {
        QLocalSocket s;
        s.connectToServer(m_ipcPath);
        if (!s.waitForConnected(2000))
            return {};
        QByteArray msg("i3-ipc");
        quint32 header[2] = {quint32(payload.size()), type};
        msg.append(reinterpret_cast<const char*>(header), sizeof header);
        msg.append(payload);
        s.write(msg);
        if (!s.waitForBytesWritten(2000))
            return {};
        QByteArray in;
        while (in.size() < 14) {
            if (!s.waitForReadyRead(5000))
                return {};
            in += s.readAll();
        }
        quint32 len = 0;
        std::memcpy(&len, in.constData() + 6, sizeof len);
        if (len > 64 * 1024 * 1024)
            return {};
        while (quint32(in.size()) < 14 + len) {
            if (!s.waitForReadyRead(5000))
                return {};
            in += s.readAll();
        }
        return in.mid(14, len);
    }

private:
    static bool ipcSucceeded(const QByteArray& reply)
    {
        const QJsonArray results = QJsonDocument::fromJson(reply).array();
        return !results.isEmpty() && results.first().toObject().value(QStringLiteral("success")).toBool();
    }

    static void collect(const QJsonObject& node, SwayView& v)
    {
        v.pid = node.value(QStringLiteral("pid")).toInteger();
        v.appId = node.value(QStringLiteral("app_id")).toString();
        if (v.appId.isEmpty())
            v.appId =
                node.value(QStringLiteral("window_properties")).toObject().value(QStringLiteral("class")).toString();
        v.focused = node.value(QStringLiteral("focused")).toBool();
        v.visible = node.value(QStringLiteral("visible")).toBool();
    }
    static void collect(const QJsonObject& node, QList<SwayView>* out)
    {
        if (node.contains(QStringLiteral("pid"))) {
            SwayView v;
            collect(node, v);
            out->append(v);
        }
        for (const char* key : {"nodes", "floating_nodes"}) {
            for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
                collect(child.toObject(), out);
        }
    }

    QString m_dir;
    QString m_ipcPath;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::unique_ptr<TestProgram> m_sway;
    std::vector<glim::platform::HeldProcess> m_programs;
    int m_watchFd = -1;
    std::thread m_watcher;
    std::mutex m_mappedLock;
    QList<QPair<SwayView, quint32>> m_mapped;
};

} // namespace glimtest
