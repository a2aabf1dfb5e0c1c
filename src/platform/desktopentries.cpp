#include "platform/desktopentries.h"

#include "platform/platformlog.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace glim::platform {

namespace {

// How long update-desktop-database may run.
constexpr int kCacheToolMs = 10000;

std::mutex g_lock;
std::condition_variable g_idle;
bool g_running = false;
bool g_again = false;

void runCacheTool()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    const QString folder = applicationsFolder();
    if (tool.isEmpty() || !QDir(folder).exists())
        return;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(tool, {QStringLiteral("-q"), folder});
    if (!p.waitForStarted(kCacheToolMs)) {
        qCInfo(lcPlatform) << "update-desktop-database did not start:" << p.errorString();
        return;
    }
    if (!p.waitForFinished(kCacheToolMs)) {
        qCInfo(lcPlatform) << "update-desktop-database did not end within" << kCacheToolMs << "ms";
        p.kill();
        p.waitForFinished(1000);
        return;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qCInfo(lcPlatform).noquote() << "update-desktop-database failed:" << QString::fromUtf8(p.readAll()).left(500);
}

} // namespace

QString desktopEntryEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString desktopEntryUnescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        out += n == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
               : n == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
               : n == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
               : n == QLatin1Char('s') ? QChar(QLatin1Char(' '))
                                       : n;
    }
    return out;
}

QString desktopExecArgument(const QString& arg)
{
    if (arg == QLatin1String("%f") || arg == QLatin1String("%F") || arg == QLatin1String("%u") ||
        arg == QLatin1String("%U"))
        return arg;
    QString out(QLatin1Char('"'));
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

QString applicationsFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/applications");
}

QString applicationEntryPath(const QString& id)
{
    return applicationsFolder() + QLatin1Char('/') + id + QStringLiteral(".desktop");
}

QByteArray applicationEntryText(const ApplicationEntry& entry)
{
    QStringList exec;
    for (const QString& arg : entry.exec)
        exec << desktopExecArgument(arg);
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + desktopEntryEscape(entry.name) + QLatin1Char('\n');
    if (!entry.comment.isEmpty())
        text += QStringLiteral("Comment=") + desktopEntryEscape(entry.comment) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + desktopEntryEscape(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    if (entry.noDisplay)
        text += QStringLiteral("NoDisplay=true\n");
    if (!entry.mimeTypes.isEmpty())
        text += QStringLiteral("MimeType=") + entry.mimeTypes.join(QLatin1Char(';')) + QStringLiteral(";\n");
    return text.toUtf8();
}

bool writeApplicationEntry(const ApplicationEntry& entry)
{
    if (entry.id.isEmpty() || entry.id.contains(QLatin1Char('/')) || entry.exec.isEmpty())
        return false;
    if (!QDir().mkpath(applicationsFolder()))
        return false;
    QSaveFile f(applicationEntryPath(entry.id));
    if (!f.open(QIODevice::WriteOnly) || f.write(applicationEntryText(entry)) < 0 || !f.commit()) {
        qCWarning(lcPlatform) << "the application entry could not be written:" << f.fileName() << f.errorString();
        return false;
    }
    refreshApplicationsCache();
    return true;
}

bool removeApplicationEntry(const QString& id)
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return false;
    const QString path = applicationEntryPath(id);
    if (!QFile::exists(path))
        return true;
    const bool removed = QFile::remove(path);
    refreshApplicationsCache();
    return removed;
}

QStringList mimeTypesForSuffixes(const QStringList& suffixes)
{
    const QMimeDatabase db;
    QSet<QString> types;
    for (QString suffix : suffixes) {
        if (suffix.startsWith(QLatin1Char('.')))
            suffix.remove(0, 1);
        if (suffix.isEmpty())
            continue;
        for (const QMimeType& t : db.mimeTypesForFileName(QStringLiteral("x.") + suffix)) {
            if (t.isValid() && !t.isDefault())
                types.insert(t.name());
        }
    }
    QStringList out(types.cbegin(), types.cend());
    std::sort(out.begin(), out.end());
    return out;
}

void refreshApplicationsCache()
{
    {
        std::lock_guard lock(g_lock);
        if (g_running) {
            g_again = true;
            return;
        }
        g_running = true;
    }
    std::thread([] {
        for (;;) {
            runCacheTool();
            std::lock_guard lock(g_lock);
            if (!g_again) {
                g_running = false;
                g_idle.notify_all();
                return;
            }
            g_again = false;
        }
    }).detach();
}

bool waitForApplicationsCache(int ms)
{
    std::unique_lock lock(g_lock);
    return g_idle.wait_for(lock, std::chrono::milliseconds(ms), [] { return !g_running; });
}

} // namespace glim::platform
