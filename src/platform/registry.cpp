/*
 * Implements the registry's values, keys, batches and snapshots on top of hives held as JSON
 * objects. Reads ask viewKey for a fresh view of the key; changes pass a callback to modifyHive,
 * which edits the hive and reports through `changed` whether there is something to write. A
 * RegistryKey holds only a root, a path and a pending status, so a key deleted after opening is
 * noticed at the next call. Batches and snapshots live in a slot per root with a depth count, so
 * nested ones share the outermost state. A batch holds its root's mutex for its whole life and
 * must end on the thread that began it.
 */
#include "platform/registry.h"
#include "platform/platformlog.h"

#include "platform/core/locations.h"
#include "platform/core/win32error.h"
#include "platform/registryhive.h"
#include "platform/registrykeyview.h"

#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <memory>

namespace glim::platform {

using namespace registry_store;

// ---- names ------------------------------------------------------------------------------------------------------

QString registryRootName(RegistryRoot root)
{
    switch (root) {
    case RegistryRoot::HKCU:
        return QStringLiteral("HKCU");
    case RegistryRoot::HKLM:
        return QStringLiteral("HKLM");
    case RegistryRoot::HKLM32:
        return QStringLiteral("HKLM32");
    case RegistryRoot::HKCR:
        return QStringLiteral("HKCR");
    }
    return {};
}

QString registryTypeName(RegistryType type)
{
    switch (type) {
    case RegistryType::Sz:
        return QStringLiteral("REG_SZ");
    case RegistryType::ExpandSz:
        return QStringLiteral("REG_EXPAND_SZ");
    case RegistryType::MultiSz:
        return QStringLiteral("REG_MULTI_SZ");
    case RegistryType::Dword:
        return QStringLiteral("REG_DWORD");
    case RegistryType::Qword:
        return QStringLiteral("REG_QWORD");
    case RegistryType::Binary:
        return QStringLiteral("REG_BINARY");
    }
    return {};
}

// Inverts registryTypeName by trying each type, so the names are spelled in one place; a new type
// must be added to the array too. The match is case-sensitive: "reg_sz" gives false and leaves
// *type untouched.
bool registryTypeFromName(const QString& name, RegistryType* type)
{
    static const RegistryType all[] = {RegistryType::Sz,    RegistryType::ExpandSz, RegistryType::MultiSz,
                                       RegistryType::Dword, RegistryType::Qword,    RegistryType::Binary};
    for (RegistryType t : all) {
        if (registryTypeName(t) == name) {
            if (type)
                *type = t;
            return true;
        }
    }
    return false;
}

bool parseRegistryPath(const QString& fullPath, RegistryRoot* root, QString* keyPath)
{
    static const QPair<const char*, RegistryRoot> names[] = {
        {"HKEY_CURRENT_USER", RegistryRoot::HKCU},
        {"HKCU", RegistryRoot::HKCU},
        {"HKEY_LOCAL_MACHINE", RegistryRoot::HKLM},
        {"HKLM32", RegistryRoot::HKLM32},
        {"HKLM", RegistryRoot::HKLM},
        {"HKEY_CLASSES_ROOT", RegistryRoot::HKCR},
        {"HKCR", RegistryRoot::HKCR},
    };
    // The whole first component is compared, so "HKLM32" is not taken for "HKLM" whatever the
    // order of the table. For "HKLM\Software\X" the head has 4 characters, and the rest from
    // position 4, "\Software\X", goes to normalizePath.
    const QString head = fullPath.section(kSep, 0, 0);
    for (const auto& [name, r] : names) {
        if (head.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            if (root)
                *root = r;
            if (keyPath)
                *keyPath = normalizePath(fullPath.mid(head.size()));
            return true;
        }
    }
    return false;
}

QString registryHivePath(RegistryRoot root)
{
    return QString::fromStdString(emulationRoot()) + QStringLiteral("/registry/") + registryRootName(root) +
           QStringLiteral(".json");
}

void setRegistryWriteFault(std::function<bool(RegistryRoot)> hook)
{
    registry_store::setWriteFault(std::move(hook));
}

// ---- RegistryValue ----------------------------------------------------------------------------------------------

RegistryValue RegistryValue::of(RegistryType type, QVariant data)
{
    // The one place that makes a value valid. It doesn't check that the data fits the type; the
    // factories below pair them, and the getters rely on that pairing.
    RegistryValue v;
    v.m_type = type;
    v.m_data = std::move(data);
    v.m_valid = true;
    return v;
}

RegistryValue RegistryValue::string(const QString& text)
{
    return of(RegistryType::Sz, text);
}

RegistryValue RegistryValue::expandString(const QString& text)
{
    return of(RegistryType::ExpandSz, text);
}

RegistryValue RegistryValue::multiString(const QStringList& texts)
{
    return of(RegistryType::MultiSz, texts);
}

RegistryValue RegistryValue::dword(quint32 number)
{
    // Widened to 64 bits so that both number types are read back with the same value<quint64>().
    // toVariant narrows it to uint again, which loses nothing because the number came in as 32
    // bits.
    return of(RegistryType::Dword, QVariant::fromValue<quint64>(number));
}

RegistryValue RegistryValue::qword(quint64 number)
{
    return of(RegistryType::Qword, QVariant::fromValue<quint64>(number));
}

RegistryValue RegistryValue::binary(const QByteArray& bytes)
{
    return of(RegistryType::Binary, bytes);
}

QString RegistryValue::toString() const
{
    if (!m_valid)
        return {};
    switch (m_type) {
    case RegistryType::Sz:
    case RegistryType::ExpandSz:
        return m_data.toString();
    case RegistryType::MultiSz:
        // value(0) gives an empty string for an empty list, where indexing would be out of range.
        return m_data.toStringList().value(0);
    case RegistryType::Dword:
    case RegistryType::Qword:
        return QString::number(m_data.value<quint64>());
    case RegistryType::Binary:
        return {};
    }
    return {};
}

QStringList RegistryValue::toStringList() const
{
    if (!m_valid)
        return {};
    if (m_type == RegistryType::MultiSz)
        return m_data.toStringList();
    // An empty text still gives a list of one, empty, string; an empty list means another type or
    // an invalid value.
    if (m_type == RegistryType::Sz || m_type == RegistryType::ExpandSz)
        return {m_data.toString()};
    return {};
}

quint64 RegistryValue::toNumber(bool* ok) const
{
    // Text is not parsed: a REG_SZ "42" gives 0 with *ok false. Only *ok tells a stored 0 from a
    // value that is no number.
    const bool isNumber = m_valid && (m_type == RegistryType::Dword || m_type == RegistryType::Qword);
    if (ok)
        *ok = isNumber;
    return isNumber ? m_data.value<quint64>() : 0;
}

QByteArray RegistryValue::toBinary() const
{
    return m_valid && m_type == RegistryType::Binary ? m_data.toByteArray() : QByteArray();
}

QVariant RegistryValue::toVariant() const
{
    if (!m_valid)
        return {};
    switch (m_type) {
    case RegistryType::Sz:
    case RegistryType::ExpandSz:
        return m_data.toString();
    case RegistryType::MultiSz:
        return m_data.toStringList();
    case RegistryType::Dword:
        return static_cast<uint>(m_data.value<quint64>());
    case RegistryType::Qword:
        return static_cast<qulonglong>(m_data.value<quint64>());
    case RegistryType::Binary:
        return m_data.toByteArray();
    }
    return {};
}

bool RegistryValue::operator==(const RegistryValue& other) const
{
    if (m_valid != other.m_valid)
        return false;
    // Two invalid values are equal. The types are compared as well because the data alone can
    // match: dword(5) differs from qword(5), and a REG_SZ from a REG_EXPAND_SZ with the same text.
    return !m_valid || (m_type == other.m_type && toVariant() == other.toVariant());
}

// ---- RegistryKey ------------------------------------------------------------------------------------------------

RegistryKey RegistryKey::open(RegistryRoot root, const QString& path, quint32* error)
{
    const KeyView v = viewKey(root, path);
    if (error)
        *error = v.error;
    RegistryKey k;
    if (v.error != win32::kSuccess)
        return k;
    k.m_root = root;
    // Keeps the stored spelling, not the caller's: opening "software\x" where "Software\X" was
    // written gives a key whose path() is "Software\X".
    k.m_path = v.stored;
    k.m_open = true;
    return k;
}

RegistryKey RegistryKey::create(RegistryRoot root, const QString& rawPath, quint32* error)
{
    const QString path = normalizePath(rawPath);
    QString stored;
    const quint32 rc = modifyHive(root, [&](Hive& hive, bool& changed) {
        stored = hive.create(path, &changed);
        // The root needs no entry of its own until it holds values.
        if (path.isEmpty())
            changed = false;
        return win32::kSuccess;
    });
    if (error)
        *error = rc;
    RegistryKey k;
    // The status of the whole change decides, not the callback's own success; `stored` is used
    // only after this check.
    if (rc != win32::kSuccess)
        return k;
    k.m_root = root;
    k.m_path = stored;
    k.m_open = true;
    return k;
}

bool RegistryKey::exists(RegistryRoot root, const QString& path)
{
    return viewKey(root, path).exists;
}

quint32 RegistryKey::deleteTree(RegistryRoot root, const QString& rawPath)
{
    const QString path = normalizePath(rawPath);
    if (path.isEmpty())
        return win32::kInvalidParameter;
    return modifyHive(root, [&](Hive& hive, bool& changed) {
        // Whether something was removed affects only `changed`, so deleting a missing key succeeds
        // without marking the hive as changed.
        changed = hive.removeTree(path);
        return win32::kSuccess;
    });
}

quint32 RegistryKey::remember(quint32 status)
{
    // Only the first failure is kept, and a later success doesn't clear it: after success,
    // kFileNotFound, kAccessDenied, flush() returns kFileNotFound. The status is passed through so
    // that callers can return it directly.
    if (status != win32::kSuccess && m_pending == win32::kSuccess)
        m_pending = status;
    return status;
}

quint32 RegistryKey::read(const QString& name, RegistryValue* value) const
{
    if (!m_open)
        return win32::kInvalidHandle;
    const KeyView v = viewKey(m_root, m_path);
    if (v.error != win32::kSuccess)
        return v.error;
    // The layers are searched in order and the first one holding the name wins, even when its
    // value is malformed: that gives kInvalidData and no later layer is tried.
    for (const QJsonObject& values : v.values) {
        const QString stored = Hive::findValueName(values, name);
        // The test is for null, not empty, because "" is the name of the default value and a valid
        // match.
        if (stored.isNull())
            continue;
        const RegistryValue decoded = decodeValue(values.value(stored));
        if (!decoded.isValid()) {
            qCWarning(lcRegistry) << "[registry] malformed value" << name << "under" << m_path;
            return win32::kInvalidData;
        }
        if (value)
            *value = decoded;
        return win32::kSuccess;
    }
    // Synthesized values come last, so a stored value of the same name hides them.
    for (const auto& [synthName, synthValue] : v.synth.values) {
        if (fold(synthName) == fold(name)) {
            if (value)
                *value = synthValue;
            return win32::kSuccess;
        }
    }
    return win32::kFileNotFound;
}

RegistryValue RegistryKey::value(const QString& name) const
{
    RegistryValue v;
    return read(name, &v) == win32::kSuccess ? v : RegistryValue();
}

quint32 RegistryKey::setValue(const QString& name, const RegistryValue& value)
{
    if (!m_open)
        return remember(win32::kInvalidHandle);
    if (!value.isValid())
        return remember(win32::kInvalidParameter);
    const QString path = m_path;
    const RegistryRoot root = m_root;
    return remember(modifyHive(m_root, [&](Hive& hive, bool& changed) {
        // explicitKeys leads from the case-folded path to the stored spelling, and is null when
        // the key has no entry of its own. Outside HKCR such a path must at least resolve,
        // otherwise the key was deleted since it was opened; one that resolves is given an entry
        // by create.
        QString stored = hive.explicitKeys.value(fold(path));
        if (stored.isNull()) {
            // Classes keys may live only in the user's classes or the MIME database; a write lands in the HKCR file.
            if (root != RegistryRoot::HKCR && hive.resolve(path).isNull())
                return win32::kKeyDeleted;
            stored = hive.create(path, &changed);
        }
        QJsonObject values = hive.keys.value(stored).toObject();
        // Reuses the stored spelling of the name: setting "size" where "Size" exists updates
        // "Size" instead of adding a second value that differs only in case.
        const QString existing = Hive::findValueName(values, name);
        const QString valueName = existing.isNull() ? name : existing;
        const QJsonObject encoded = encodeValue(value);
        // Setting a value to what it already holds doesn't mark the hive as changed. `values` is a
        // copy, so an edit counts only once it is inserted back under the key.
        if (values.value(valueName).toObject() != encoded) {
            values.insert(valueName, encoded);
            hive.keys.insert(stored, values);
            changed = true;
        }
        return win32::kSuccess;
    }));
}

quint32 RegistryKey::deleteValue(const QString& name)
{
    if (!m_open)
        return remember(win32::kInvalidHandle);
    const QString path = m_path;
    return remember(modifyHive(m_root, [&](Hive& hive, bool& changed) {
        // Looks only at the key's entry in this root's own hive. An HKCR value that a read takes
        // from the user's classes or the MIME database gives kFileNotFound here, and remember
        // keeps that for flush().
        const QString stored = hive.explicitKeys.value(fold(path));
        if (stored.isNull())
            return win32::kFileNotFound;
        QJsonObject values = hive.keys.value(stored).toObject();
        const QString existing = Hive::findValueName(values, name);
        if (existing.isNull())
            return win32::kFileNotFound;
        values.remove(existing);
        // Removing the last value leaves an empty object, so the key itself stays.
        hive.keys.insert(stored, values);
        changed = true;
        return win32::kSuccess;
    }));
}

QStringList RegistryKey::subKeys(quint32* error) const
{
    if (!m_open) {
        if (error)
            *error = win32::kInvalidHandle;
        return {};
    }
    const KeyView v = viewKey(m_root, m_path);
    if (error)
        *error = v.error;
    return v.subKeys;
}

QStringList RegistryKey::valueNames(quint32* error) const
{
    if (!m_open) {
        if (error)
            *error = win32::kInvalidHandle;
        return {};
    }
    const KeyView v = viewKey(m_root, m_path);
    if (error)
        *error = v.error;
    QStringList names;
    for (const QJsonObject& values : v.values)
        names << values.keys();
    for (const auto& entry : v.synth.values)
        names << entry.first;
    // A name can come from several layers, perhaps in different case, and must be listed once.
    dedupeNoCase(&names);
    return names;
}

quint32 RegistryKey::deleteSubTree(const QString& subKey)
{
    if (!m_open)
        return remember(win32::kInvalidHandle);
    const QString sub = normalizePath(subKey);
    // For the key "Software\X" and the subkey "Y" this deletes "Software\X\Y". For the root it
    // deletes just "Y", since joining would put a separator in front.
    if (!sub.isEmpty())
        return remember(deleteTree(m_root, m_path.isEmpty() ? sub : m_path + kSep + sub));
    if (m_path.isEmpty())
        return remember(win32::kInvalidParameter);
    const QString path = m_path;
    return remember(modifyHive(m_root, [&](Hive& hive, bool& changed) {
        if (hive.resolve(path).isNull())
            return win32::kKeyDeleted;
        // The spelling has to be taken before removeTree, after which the path may no longer
        // resolve. The key then goes back as an empty object and into the index, so it survives
        // without its values and subkeys.
        const QString stored = hive.resolve(path);
        changed = hive.removeTree(path);
        hive.keys.insert(stored, QJsonObject());
        hive.addToIndex(stored);
        changed = true;
        return win32::kSuccess;
    }));
}

RegistryBatch::RegistryBatch(RegistryRoot root) : m_root(root)
{
    // A reference into the slot, so that the assignment at the end publishes the batch. A nested
    // batch finds the slot filled and only raises the depth, taking no lock again.
    BatchState*& slot = batchSlot(root);
    if (slot) {
        ++slot->depth;
        return;
    }
    auto* batch = new BatchState;
    batch->depth = 1;
    // The mutex comes before the lock file: it orders the threads of this process, the file orders
    // processes. It stays held when a later step fails, because the destructor unlocks it in any
    // case.
    rootMutex(root).lock();
    if (!ensureHiveFolder()) {
        // A constructor returns no status, so a failure is stored in the batch, which is published
        // all the same; commit() returns it and writes nothing.
        batch->status = win32::kAccessDenied;
    } else {
        batch->lock = std::make_unique<QLockFile>(registryHivePath(root) + QStringLiteral(".lock"));
        if (!batch->lock->tryLock(kLockWaitMs)) {
            qCWarning(lcRegistry) << "[registry] hive" << registryRootName(root) << "stays locked";
            batch->status = win32::kLockViolation;
        } else {
            batch->status = loadHive(root, &batch->hive);
        }
    }
    slot = batch;
}

quint32 RegistryBatch::commit()
{
    BatchState* batch = batchSlot(m_root);
    if (!batch)
        return win32::kInvalidHandle;
    if (batch->status != win32::kSuccess)
        return batch->status;
    // A nested batch gets success here without a write: its changes reach the disk when the
    // outermost batch commits.
    if (batch->depth > 1 || !batch->dirty)
        return win32::kSuccess;
    const quint32 rc = saveHive(m_root, batch->hive);
    // Clearing `dirty` keeps the destructor from writing the same content again after an explicit
    // commit().
    if (rc == win32::kSuccess)
        batch->dirty = false;
    else
        batch->status = rc; // the file keeps its previous content; so must every later step of the batch
    return rc;
}

RegistryBatch::~RegistryBatch()
{
    BatchState*& slot = batchSlot(m_root);
    if (!slot)
        return;
    if (slot->depth > 1) {
        --slot->depth;
        return;
    }
    // Has to run before the slot is cleared, because commit() finds the batch through it, and
    // while both locks are held. The result is dropped here, so a caller who needs it calls
    // commit() first.
    commit();
    BatchState* batch = slot;
    slot = nullptr;
    // Released in the reverse order of locking: the lock file, then the mutex.
    batch->lock.reset();
    delete batch;
    rootMutex(m_root).unlock();
}

RegistryReadSnapshot::RegistryReadSnapshot(RegistryRoot root)
{
    // HKCR fills both elements of m_roots, any other root only the first, and m_count tells the
    // destructor how many depths to lower.
    m_roots[m_count++] = root;
    if (root == RegistryRoot::HKCR)
        m_roots[m_count++] = RegistryRoot::HKCU;
    for (int i = 0; i < m_count; ++i) {
        SnapshotState*& slot = snapshotSlot(m_roots[i]);
        if (!slot)
            slot = new SnapshotState;
        ++slot->depth;
    }
}

RegistryReadSnapshot::~RegistryReadSnapshot()
{
    for (int i = 0; i < m_count; ++i) {
        SnapshotState*& slot = snapshotSlot(m_roots[i]);
        // For an HKCR snapshot inside an HKCU one, HKCU has depth 2 and HKCR 1. When the inner one
        // ends, HKCR's state is deleted while HKCU's drops to 1 and stays for the outer one.
        if (slot && --slot->depth == 0) {
            delete slot;
            slot = nullptr;
        }
    }
}

quint32 RegistryKey::flush()
{
    // Taken before the reset, so each failure is reported by one flush() and a second call in a
    // row returns kSuccess.
    const quint32 status = m_pending;
    m_pending = win32::kSuccess;
    return status;
}

} // namespace glim::platform
