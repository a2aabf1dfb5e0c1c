#pragma once
// The journalled write of the package keys in the main settings store (see PluginPackageStore): the journal with the
// before and after snapshots flushed together with the new values, then its removal; the recovery of a journal a
// stopped run left; and whether, and why, package writes are blocked meanwhile.

#include <QString>
#include <QVariantMap>

#include <QSettings>

#include <functional>
#include <utility>

// How the package store flushes the settings and learns whether that worked. Replaceable so that a failing flush
// can be shown where file modes can't stop a write (a process running as root).
using PackagePersistFn = std::function<QSettings::Status(QSettings&)>;
// Installs a replacement (an empty function puts the plain sync back); returns the previous one.
PackagePersistFn setPackagePersistFn(PackagePersistFn fn);

enum class PackageTransactionOutcome { RolledBack = 0, Committed = 1, RecoveryPending = 2, Failed = 3 };

struct PackageTransactionResult {
    PackageTransactionOutcome outcome = PackageTransactionOutcome::Committed;
    QString message;
    // The numeric outcome, as the start-up reads it (3: recovery blocked).
    int status() const { return int(outcome); }
};

// (present, value) of one snapshot entry; never fails.
std::pair<bool, QVariant> parseSnapshotEntry(const QVariant& entry);

class PackageJournal {
public:
    explicit PackageJournal(QSettings* settings);

    // PluginPackageStore's members of the same names (see there).
    bool canWrite() const;
    QString blockedReason() const;
    PackageTransactionResult recoverTransaction();
    PackageTransactionResult applyTransaction(const QVariantMap& before, const QVariantMap& after);
    QVariantMap captureSnapshot(const QStringList& keys) const;
    static QVariantMap presentEntry(const QVariant& value);
    static void setFlushHook(std::function<void(int)> hook);

private:
    bool persist(QString* error);
    bool clearTransaction(const QVariantMap& journal, QString* error);
    QVariantMap readTransaction(QString* error) const;
    bool applySnapshot(const QVariantMap& snapshot, QString* error);
    void applySnapshotEntry(const QString& key, const QVariant& entry);

    QSettings* m_settings;
    bool m_writable;
};
