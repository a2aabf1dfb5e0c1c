#include "restartdeletions.h"

#include "guardedremoval.h"
#include "setuplog.h"
#include "setuputilities.h"

#include "platform/core/win32error.h"
#include "platform/elevation.h"
#include "platform/pendingrenames.h"
#include "platform/registry.h"

#include <QDir>
#include <QHash>

using glim::platform::RegistryBatch;
using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;
using glim::platform::RegistryValue;
namespace win32 = glim::platform::win32;

namespace glim_setup::restart {

namespace {

const QString kOwnKey = QStringLiteral("Software\\Tovak\\GlimSetup");
const QString kOwnValue = QStringLiteral("PendingDeletions");
// Far above what one installation schedules; a longer record is not trusted.
constexpr qsizetype kMaxEntries = 20000;

bool isInsideFolder(const QString& folder, const QString& path)
{
    const QString root = QDir::cleanPath(folder);
    const QString clean = QDir::cleanPath(path);
    return !root.isEmpty() && clean != root && glim_setup::utils::isSafeInstallRoot(root, false) &&
           glim_setup::removal::isInsideWithoutLinks(root, clean);
}

} // namespace

bool scheduleDelete(const QString& installFolder, const QString& path)
{
    if (!isInsideFolder(installFolder, path)) {
        SETUP_ERROR() << "scheduleDelete: refused, not inside an installation folder:" << path;
        return false;
    }
    RegistryBatch batch(RegistryRoot::HKLM);
    RegistryKey own = RegistryKey::create(RegistryRoot::HKLM, kOwnKey);
    if (!own.isOpen())
        return false;
    QStringList entries = own.value(kOwnValue).toStringList();
    entries << QDir::cleanPath(installFolder) << QDir::cleanPath(path);
    if (own.setValue(kOwnValue, RegistryValue::multiString(entries)) != win32::kSuccess ||
        own.flush() != win32::kSuccess)
        return false;
    return glim::platform::scheduleDeleteOnRestart(QDir::cleanPath(path)) && batch.commit() == win32::kSuccess;
}

int applyOwnDeletions()
{
    if (!glim::platform::isElevated())
        return -1;
    RegistryBatch batch(RegistryRoot::HKLM);
    RegistryKey own = RegistryKey::open(RegistryRoot::HKLM, kOwnKey);
    const QStringList entries = own.isOpen() ? own.value(kOwnValue).toStringList() : QStringList();
    QHash<QString, QString> folderOf;
    if (entries.size() <= 2 * kMaxEntries) {
        for (qsizetype i = 0; i + 1 < entries.size(); i += 2)
            folderOf.insert(QDir::cleanPath(entries[i + 1]), entries[i]);
    }
    if (entries.isEmpty())
        return 0; // nothing of the installer's: the list is not touched
    const int done = glim::platform::applyPendingFileRenames([&](const QString& from, const QString& to) {
        if (!to.isEmpty())
            return false; // the installer schedules deletions only
        const auto it = folderOf.constFind(QDir::cleanPath(from));
        if (it == folderOf.constEnd())
            return false;
        if (!isInsideFolder(it.value(), from)) {
            SETUP_ERROR() << "applyOwnDeletions: left alone, no longer inside its installation folder:" << from;
            return false;
        }
        return true;
    });
    if (done >= 0 && own.isOpen()) {
        own.deleteValue(kOwnValue);
        own.flush();
        batch.commit();
    }
    return done;
}

} // namespace glim_setup::restart
