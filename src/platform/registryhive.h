#pragma once
// The emulated registry's store: one JSON file per root ("hive"), read whole, changed in memory and written back
// under a process lock and a file lock; batches keep a hive locked across several changes of one thread.

#include "platform/core/win32error.h"
#include "platform/registry.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLockFile>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace glim::platform::registry_store {

inline constexpr int kLockWaitMs = 10000;
// A hive holds a few kilobytes; a file larger than this is not read (the root reads as damaged).
inline constexpr qint64 kMaxHiveBytes = 16 * 1024 * 1024;
inline const QChar kSep = QLatin1Char('\\');
inline const QString kClassesPrefix = QStringLiteral("Software\\Classes");

QMutex& rootMutex(RegistryRoot root);
QString fold(const QString& s);
QString normalizePath(const QString& path);
bool isMachineRoot(RegistryRoot root);

QJsonObject encodeValue(const RegistryValue& v);
RegistryValue decodeValue(const QJsonValue& json);

struct Hive {
    QJsonObject keys;                     // stored key path -> object of values
    QHash<QString, QString> explicitKeys; // folded path -> stored path
    // Every key, folded and as stored, in the order indexed: an ancestor that no key names is found by a scan, so
    // indexing costs one pass over the key texts however deep they are.
    QList<QPair<QString, QString>> folded;

    void index()
    {
        explicitKeys.clear();
        folded.clear();
        for (auto it = keys.begin(); it != keys.end(); ++it)
            addToIndex(it.key());
    }

    void addToIndex(const QString& stored)
    {
        const QString f = fold(stored);
        if (!explicitKeys.contains(f))
            explicitKeys.insert(f, stored);
        folded.append({f, stored});
    }

    // The stored spelling of an existing key (explicit, or implied by a descendant: the spelling of the first key
    // indexed below it); null when missing.
    QString resolve(const QString& path) const
    {
        if (path.isEmpty())
            return QString(""); // the root always exists
        const QString f = fold(path);
        const auto e = explicitKeys.constFind(f);
        if (e != explicitKeys.constEnd())
            return *e;
        for (const auto& [fk, stored] : folded) {
            if (fk.size() > f.size() && fk.at(f.size()) == kSep && fk.startsWith(f))
                return stored.left(f.size());
        }
        return {};
    }

    QJsonObject valuesOf(const QString& path) const
    {
        const QString stored = explicitKeys.value(fold(path));
        return stored.isNull() ? QJsonObject() : keys.value(stored).toObject();
    }

    // The stored name of a value of a key, matched case-insensitively; null when missing.
    static QString findValueName(const QJsonObject& values, const QString& name)
    {
        const QString f = fold(name);
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (fold(it.key()) == f)
                return it.key();
        }
        return {};
    }

    // Creates the key and its missing parents as explicit entries; returns the stored path.
    QString create(const QString& path, bool* changed)
    {
        if (path.isEmpty()) {
            if (!keys.contains(QString(""))) {
                keys.insert(QString(""), QJsonObject());
                addToIndex(QString(""));
                *changed = true;
            }
            return QString("");
        }
        const QStringList parts = path.split(kSep);
        QString spelled;
        QString given;
        for (const QString& part : parts) {
            given = given.isEmpty() ? part : given + kSep + part;
            const QString existing = resolve(given);
            spelled = !existing.isNull() ? existing : (spelled.isEmpty() ? part : spelled + kSep + part);
            if (!explicitKeys.contains(fold(given))) {
                keys.insert(spelled, QJsonObject());
                addToIndex(spelled);
                *changed = true;
            }
        }
        return spelled;
    }

    QStringList childNames(const QString& path) const
    {
        // From the index: folding every key anew for each key read made a walk over many keys slow.
        const QString f = fold(path);
        QStringList out;
        for (const auto& [fk, k] : folded) {
            if (k.isEmpty())
                continue;
            QString rest;
            if (f.isEmpty()) {
                rest = k;
            } else {
                if (fk.size() <= f.size() || fk.at(f.size()) != kSep || !fk.startsWith(f))
                    continue;
                rest = k.mid(f.size() + 1);
            }
            const QString child = rest.section(kSep, 0, 0);
            if (!child.isEmpty())
                out << child;
        }
        return out;
    }

    // Removes the key and everything below it; true when anything was there.
    bool removeTree(const QString& path)
    {
        const QString f = fold(path);
        QStringList doomed;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const QString fk = fold(it.key());
            if (fk == f || (fk.size() > f.size() && fk.startsWith(f) && fk.at(f.size()) == kSep))
                doomed << it.key();
        }
        for (const QString& k : doomed)
            keys.remove(k);
        index();
        return !doomed.isEmpty();
    }
};

quint32 loadHive(RegistryRoot root, Hive* hive);
quint32 saveHive(RegistryRoot root, const Hive& hive);
bool ensureHiveFolder();
// Makes saveHive fail for the roots the hook names (tests).
void setWriteFault(std::function<bool(RegistryRoot)> hook);

// The open batch of this thread per root: the hive stays locked and changes go to this copy until the batch ends.
struct BatchState {
    std::unique_ptr<QLockFile> lock;
    Hive hive;
    quint32 status = win32::kSuccess; // a failure to lock or load: every operation of the batch reports it
    bool dirty = false;
    int depth = 0;
};
// This thread's batch slot of a root.
BatchState*& batchSlot(RegistryRoot root);
BatchState* openBatch(RegistryRoot root);

// The open read snapshot of this thread per root: its hive is loaded on the first read and kept until it ends.
struct SnapshotState {
    Hive hive;
    quint32 status = win32::kSuccess;
    bool loaded = false;
    int depth = 0;
};
SnapshotState*& snapshotSlot(RegistryRoot root);
// The hive an open snapshot of this thread holds for root, loaded now if it is not yet (its load's result in
// *status); null when no snapshot of root is open.
const Hive* snapshotHive(RegistryRoot root, quint32* status);

// Runs `change` on a fresh copy of the hive under both locks and writes the result once when it changed something.
// Inside a batch of this thread the change lands in the batch's copy instead.
quint32 modifyHive(RegistryRoot root, const std::function<quint32(Hive&, bool&)>& change);

} // namespace glim::platform::registry_store
