#include "platform/pendingrenames.h"

#include "platform/core/win32error.h"
#include "platform/elevation.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace glim::platform {

namespace {

const QString kNtPrefix = QStringLiteral("\\??\\");

QString toNtName(const QString& path)
{
    return kNtPrefix + QDir::cleanPath(path);
}

QString fromNtName(const QString& name)
{
    return name.startsWith(kNtPrefix) ? name.mid(kNtPrefix.size()) : name;
}

bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir().rmdir(path);
}

} // namespace

bool scheduleDeleteOnRestart(const QString& path)
{
    if (path.isEmpty())
        return false;
    RegistryBatch batch(RegistryRoot::HKLM);
    quint32 error = 0;
    RegistryKey key = RegistryKey::create(RegistryRoot::HKLM, QLatin1String(kSessionManagerKey), &error);
    if (!key.isOpen())
        return false;
    QStringList list = key.value(QLatin1String(kPendingRenamesValue)).toStringList();
    list << toNtName(path) << QString();
    if (key.setValue(QLatin1String(kPendingRenamesValue), RegistryValue::multiString(list)) != win32::kSuccess)
        return false;
    return key.flush() == win32::kSuccess && batch.commit() == win32::kSuccess;
}

QStringList pendingDeletions()
{
    const RegistryKey key = RegistryKey::open(RegistryRoot::HKLM, QLatin1String(kSessionManagerKey));
    if (!key.isOpen())
        return {};
    const QStringList list = key.value(QLatin1String(kPendingRenamesValue)).toStringList();
    QStringList out;
    for (qsizetype i = 0; i + 1 < list.size(); i += 2) {
        if (list[i + 1].isEmpty())
            out << fromNtName(list[i]);
    }
    return out;
}

int applyPendingFileRenames()
{
    return applyPendingFileRenames([](const QString&, const QString&) { return true; });
}

int applyPendingFileRenames(const std::function<bool(const QString& from, const QString& to)>& accept)
{
    if (!isElevated())
        return -1;
    RegistryBatch batch(RegistryRoot::HKLM);
    RegistryKey key = RegistryKey::open(RegistryRoot::HKLM, QLatin1String(kSessionManagerKey));
    if (!key.isOpen())
        return 0;
    const RegistryValue value = key.value(QLatin1String(kPendingRenamesValue));
    if (!value.isValid())
        return 0;
    const QStringList list = value.toStringList();
    QStringList kept;
    int done = 0;
    for (qsizetype i = 0; i + 1 < list.size(); i += 2) {
        const QString from = fromNtName(list[i]);
        const QString to = list[i + 1].isEmpty() ? QString() : fromNtName(list[i + 1]);
        if (!accept(from, to)) {
            kept << list[i] << list[i + 1];
            continue;
        }
        const bool ok = to.isEmpty() ? removeEntry(from) : QFile::rename(from, to);
        if (ok)
            ++done;
    }
    if (kept.isEmpty())
        key.deleteValue(QLatin1String(kPendingRenamesValue));
    else
        key.setValue(QLatin1String(kPendingRenamesValue), RegistryValue::multiString(kept));
    key.flush();
    batch.commit();
    return done;
}

} // namespace glim::platform
