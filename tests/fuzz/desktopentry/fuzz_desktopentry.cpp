// Fuzz target of the desktop-entry reader: any bytes as a key file. What it reads is written back and read again the
// same; Exec's argument vector comes back through setExec; the same bytes as the session's mimeapps.list and as the
// applications folder's cache are read without a crash and the default for a type is answered.
#include "platform/desktopentry.h"
#include "platform/mimeapps.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace glim::platform;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("etc"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("sys"))));
        return QDir().mkpath(dir.filePath(QStringLiteral("config"))) &&
               QDir().mkpath(dir.filePath(QStringLiteral("data/applications")));
    }();
    if (!ready)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<DesktopEntry> entry = DesktopEntry::parse(bytes)) {
        const std::optional<DesktopEntry> again = DesktopEntry::parse(entry->toBytes());
        if (!again || again->groups() != entry->groups())
            std::abort();
        for (const QString& group : entry->groups()) {
            if (again->keys(group) != entry->keys(group))
                std::abort();
            for (const QString& key : entry->keys(group)) {
                if (again->rawValue(key, group) != entry->rawValue(key, group))
                    std::abort();
            }
        }
        const QStringList argv = entry->exec();
        if (!argv.isEmpty()) {
            DesktopEntry e;
            e.setExec(argv);
            if (DesktopEntry::parse(e.toBytes())->exec() != argv)
                std::abort();
        }
        DesktopEntry copy = *entry;
        const QString name = entry->value(QStringLiteral("Name"));
        copy.setValue(QStringLiteral("Name"), name);
        if (DesktopEntry::parse(copy.toBytes())->value(QStringLiteral("Name")) != name)
            std::abort();
    }
    write(dir.filePath(QStringLiteral("config/mimeapps.list")), bytes);
    write(dir.filePath(QStringLiteral("data/applications/mimeinfo.cache")), bytes);
    const MimeApps apps = MimeApps::load();
    apps.defaultFor(QStringLiteral("text/plain"));
    return 0;
}
