/*
 * Turns registry values into JSON and back, and moves whole hives between disk and memory. A
 * change enters through modifyHive, which hands the caller's function either the open batch's copy
 * or a hive freshly loaded under both locks, and passes the result to saveHive. Reads may go
 * through snapshotHive, which keeps one loaded hive per thread and root. The batch and snapshot
 * slots are thread-local and need no lock, while saveHive marks this thread's snapshot stale so
 * that it loads again.
 */
#include "platform/registryhive.h"
#include "platform/platformlog.h"

#include "platform/core/locations.h"
#include "platform/core/win32error.h"
#include "platform/elevation.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>

namespace glim::platform::registry_store {

namespace {

// saveHive calls the hook while holding this mutex, which is not recursive, so a hook must not
// call setWriteFault.
QMutex g_faultMutex;
std::function<bool(RegistryRoot)> g_writeFault;

// One lock per root inside the process; QLockFile guards against the other processes.
QMutex g_rootMutex[4];

// Indexed by the root's enum value, like the mutexes. Null means that this thread has no batch or
// snapshot open; the slots do not own what they point to.
thread_local BatchState* t_batch[4] = {};
thread_local SnapshotState* t_snapshot[4] = {};

} // namespace

QMutex& rootMutex(RegistryRoot root)
{
    return g_rootMutex[static_cast<int>(root)];
}

QString fold(const QString& s)
{
    return s.toCaseFolded();
}

QString normalizePath(const QString& path)
{
    return path.split(kSep, Qt::SkipEmptyParts).join(kSep);
}

// HKCR counts as a machine root too, so modifyHive asks for elevation there even though viewKey
// also reads classes from HKCU.
bool isMachineRoot(RegistryRoot root)
{
    return root != RegistryRoot::HKCU;
}

// ---- values <-> JSON -------------------------------------------------------------------------------------------

QJsonObject encodeValue(const RegistryValue& v)
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), registryTypeName(v.type()));
    switch (v.type()) {
    case RegistryType::Sz:
    case RegistryType::ExpandSz:
        o.insert(QStringLiteral("data"), v.toString());
        break;
    case RegistryType::MultiSz:
        o.insert(QStringLiteral("data"), QJsonArray::fromStringList(v.toStringList()));
        break;
    case RegistryType::Dword:
        o.insert(QStringLiteral("data"), static_cast<qint64>(v.toNumber()));
        break;
    case RegistryType::Qword:
        // JSON numbers are doubles; a decimal string keeps all 64 bits.
        o.insert(QStringLiteral("data"), QString::number(v.toNumber()));
        break;
    case RegistryType::Binary:
        o.insert(QStringLiteral("data"), QString::fromLatin1(v.toBinary().toHex()));
        break;
    }
    return o;
}

// QByteArray::fromHex skips characters it does not know instead of failing, so damaged text has to
// be caught before it. Empty text passes and gives an empty binary value.
static bool isHex(const QString& s)
{
    if (s.size() % 2 != 0)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

// Data that does not fit its type gives a default-constructed value, never a partly read one: a
// single non-string item rejects a whole MultiSz list.
RegistryValue decodeValue(const QJsonValue& json)
{
    const QJsonObject o = json.toObject();
    RegistryType type;
    if (!registryTypeFromName(o.value(QStringLiteral("type")).toString(), &type))
        return {};
    const QJsonValue data = o.value(QStringLiteral("data"));
    switch (type) {
    case RegistryType::Sz:
    case RegistryType::ExpandSz:
        if (!data.isString())
            return {};
        return type == RegistryType::Sz ? RegistryValue::string(data.toString())
                                        : RegistryValue::expandString(data.toString());
    case RegistryType::MultiSz: {
        if (!data.isArray())
            return {};
        QStringList list;
        for (const QJsonValue& item : data.toArray()) {
            if (!item.isString())
                return {};
            list << item.toString();
        }
        return RegistryValue::multiString(list);
    }
    case RegistryType::Dword: {
        const double d = data.toDouble(-1);
        // The range is checked before the cast because converting a double that does not fit the
        // integer type is undefined. 4294967295 passes, while 4294967296, -1 and 1.5 are refused.
        if (!data.isDouble() || d < 0 || d > 4294967295.0 || std::floor(d) != d)
            return {};
        return RegistryValue::dword(static_cast<quint32>(d));
    }
    case RegistryType::Qword: {
        if (data.isDouble()) {
            const double d = data.toDouble();
            // Up to 2^53 a double holds each whole number exactly. Larger values are accepted only
            // as decimal strings, the form encodeValue writes.
            if (d < 0 || d > 9007199254740992.0 || std::floor(d) != d)
                return {};
            return RegistryValue::qword(static_cast<quint64>(d));
        }
        bool ok = false;
        const quint64 n = data.toString().toULongLong(&ok, 10);
        return ok ? RegistryValue::qword(n) : RegistryValue();
    }
    case RegistryType::Binary: {
        const QString hex = data.toString();
        if (!data.isString() || !isHex(hex))
            return {};
        return RegistryValue::binary(QByteArray::fromHex(hex.toLatin1()));
    }
    }
    return {};
}

// A missing or blank file is an empty hive and a success. On failure *hive is left untouched, so
// look at the result before using it. Wherever keys is replaced, index() has to follow, or lookups
// would answer from the old index.
quint32 loadHive(RegistryRoot root, Hive* hive)
{
    QFile f(registryHivePath(root));
    if (!f.exists()) {
        hive->keys = QJsonObject();
        hive->index();
        return win32::kSuccess;
    }
    // Anything but a regular file (a FIFO would block the open) is no hive.
    if (!QFileInfo(f.fileName()).isFile() || !f.open(QIODevice::ReadOnly)) {
        qCWarning(lcRegistry) << "[registry] cannot read" << f.fileName() << f.errorString();
        return win32::kReadFault;
    }
    // Asking for one byte more than the limit tells a file of exactly the limit, which is
    // accepted, from a larger one without reading the rest.
    const QByteArray bytes = f.read(kMaxHiveBytes + 1);
    if (bytes.size() > kMaxHiveBytes) {
        qCWarning(lcRegistry) << "[registry] hive" << f.fileName() << "is larger than" << kMaxHiveBytes << "bytes";
        return win32::kBadDatabase;
    }
    // Tested before parsing, since the JSON parser reports empty text as an error.
    if (bytes.trimmed().isEmpty()) {
        hive->keys = QJsonObject();
        hive->index();
        return win32::kSuccess;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(lcRegistry) << "[registry] hive" << f.fileName() << "is corrupt:" << err.errorString();
        return win32::kBadDatabase;
    }
    hive->keys = doc.object();
    hive->index();
    return win32::kSuccess;
}

// Takes no lock itself; modifyHive holds both around the load and this call. QSaveFile writes to a
// temporary file and puts it in place on commit, so a failure keeps the old hive. The result of
// write() needs no check because commit() fails after a write error.
quint32 saveHive(RegistryRoot root, const Hive& hive)
{
    QSaveFile f(registryHivePath(root));
    if (!f.open(QIODevice::WriteOnly)) {
        qCWarning(lcRegistry) << "[registry] cannot write" << f.fileName() << f.errorString();
        return win32::kWriteFault;
    }
    f.write(QJsonDocument(hive.keys).toJson(QJsonDocument::Indented));
    {
        QMutexLocker lock(&g_faultMutex);
        // Cancelling makes commit() below return false, so an injected fault takes the same way
        // out as a real one.
        if (g_writeFault && g_writeFault(root))
            f.cancelWriting();
    }
    if (!f.commit()) {
        qCWarning(lcRegistry) << "[registry] cannot write" << f.fileName() << f.errorString();
        return win32::kWriteFault;
    }
    // This thread's snapshot reads what it wrote.
    if (SnapshotState* snapshot = snapshotSlot(root))
        snapshot->loaded = false;
    return win32::kSuccess;
}

bool ensureHiveFolder()
{
    std::string err;
    if (!ensurePrivateDir(emulationRoot() + "/registry", &err)) {
        qCWarning(lcRegistry) << "[registry]" << QString::fromStdString(err);
        return false;
    }
    return true;
}

// Returns a reference so that the slot itself can be set or cleared through it.
BatchState*& batchSlot(RegistryRoot root)
{
    return t_batch[static_cast<int>(root)];
}

BatchState* openBatch(RegistryRoot root)
{
    return batchSlot(root);
}

SnapshotState*& snapshotSlot(RegistryRoot root)
{
    return t_snapshot[static_cast<int>(root)];
}

// A failed load is remembered like a good one: later reads get the same status without another try
// until saveHive clears the loaded flag. The pointer is then non-null but the hive is empty, so
// check *status first.
const Hive* snapshotHive(RegistryRoot root, quint32* status)
{
    SnapshotState* snapshot = snapshotSlot(root);
    if (!snapshot)
        return nullptr;
    if (!snapshot->loaded) {
        // Starts from an empty hive because a failing loadHive would leave the keys of an earlier
        // load in place.
        snapshot->hive = Hive();
        snapshot->status = loadHive(root, &snapshot->hive);
        snapshot->loaded = true;
    }
    *status = snapshot->status;
    return &snapshot->hive;
}

// The function passed in returns a status and sets its second argument when it altered the hive.
// Only success together with that flag leads to a write, so a change that finds nothing to do
// leaves the file alone.
quint32 modifyHive(RegistryRoot root, const std::function<quint32(Hive&, bool&)>& change)
{
    if (isMachineRoot(root) && !isElevated())
        return win32::kAccessDenied;
    // Comes before the locks because a batch already has the hive locked, and asking again from
    // the same thread could not succeed.
    if (BatchState* batch = openBatch(root)) {
        if (batch->status != win32::kSuccess)
            return batch->status;
        // Qt's containers share their data until written to, so this copy costs little when
        // nothing changes.
        Hive copy = batch->hive;
        bool changed = false;
        const quint32 rc = change(copy, changed);
        // A failed change leaves the batch's copy as it was, as it would leave the file.
        if (rc == win32::kSuccess && changed) {
            batch->hive = std::move(copy);
            batch->dirty = true;
        }
        return rc;
    }
    // Threads of this process queue here before competing for the file lock. Being declared first,
    // this guard is released last.
    QMutexLocker guard(&rootMutex(root));
    if (!ensureHiveFolder())
        return win32::kAccessDenied;
    QLockFile lock(registryHivePath(root) + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        qCWarning(lcRegistry) << "[registry] hive" << registryRootName(root) << "stays locked";
        return win32::kLockViolation;
    }
    Hive hive;
    // Loaded only once both locks are held; a hive read earlier could miss another process's
    // change and overwrite it on saving.
    if (const quint32 rc = loadHive(root, &hive))
        return rc;
    bool changed = false;
    const quint32 rc = change(hive, changed);
    if (rc != win32::kSuccess || !changed)
        return rc;
    return saveHive(root, hive);
}

// An empty function switches the fault off, as saveHive tests the hook before calling it.
void setWriteFault(std::function<bool(RegistryRoot)> hook)
{
    QMutexLocker lock(&g_faultMutex);
    g_writeFault = std::move(hook);
}

} // namespace glim::platform::registry_store
