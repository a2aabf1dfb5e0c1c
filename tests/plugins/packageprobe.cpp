// A second process for the package tests: runs a journalled transaction, stopping itself with SIGKILL right after a
// chosen flush; recovers a journal and reports what stands; or installs a plug-in ZIP end to end (list, unpack,
// prepare into the install root, commit), optionally killed at a flush of the commit.
//   packageprobe apply <ini> <flush -1..2>
//   packageprobe recover <ini>
//   packageprobe install <ini> <zip> <staging folder> <install root> <flush -1..2>
//   packageprobe state <ini>
// An <ini> of "-" is the main settings store of this environment, found as Glim finds it.
#include "plugins/pluginpackagedeployer.h"
#include "plugins/pluginpackagestore.h"
#include "plugins/pluginzipreader.h"

#include "settings/settingshelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTextStream>

#include <csignal>

namespace {

const QString kRegistry = QStringLiteral("Plugins/registry");

// -1: killed right before the transaction; 1 or 2: right after that flush; 0: not killed.
void killAt(int flush)
{
    // SIGKILL can't be caught, so no destructor runs and no buffered setting is written: what the
    // next process finds is what had reached the disk by then.
    if (flush < 0)
        ::raise(SIGKILL);
    // The hook compares each step with the chosen number, so with 2 the first flush passes and the
    // second ends the process. Callers set it just before applyTransaction, so earlier flushes,
    // such as those of preparing a package, can't trigger it.
    PluginPackageStore::setFlushHook([flush](int step) {
        if (step == flush)
            ::raise(SIGKILL);
    });
}

// Moves three keys in one transaction, so that a kill between flushes would show up as keys that
// disagree. The paths under /r are only recorded; nothing here creates them.
int apply(QSettings& settings, int flush)
{
    PluginPackageStore store(&settings);
    PackageCandidate c;
    c.sessionId = QUuid::createUuid();
    c.path = glim_plugin::PackagePath::withFields(QStringLiteral("/r"), QStringLiteral("/r/new"));
    PendingDeletion d;
    d.taskId = QUuid::createUuid();
    d.original = glim_plugin::PackagePath::withFields(QStringLiteral("/r"), QStringLiteral("/r/gone"));
    // The snapshot covers the same three keys that `after` sets, and is taken before the kill is
    // armed.
    const QVariantMap before =
        store.captureSnapshot({kRegistry, PluginPackageStore::kCandidatesKey, PluginPackageStore::kDeletionsKey});
    const QVariantMap after{{kRegistry, PluginPackageStore::presentEntry(QStringLiteral("new"))},
                            {PluginPackageStore::kCandidatesKey,
                             PluginPackageStore::presentEntry(PluginPackageStore::candidatesToVariant({c}))},
                            {PluginPackageStore::kDeletionsKey,
                             PluginPackageStore::presentEntry(PluginPackageStore::pendingDeletionsToVariant({d, d}))}};
    killAt(flush);
    const PackageTransactionResult r = store.applyTransaction(before, after);
    // This line appears only if the process outlived the transaction; a run killed at a flush ends
    // by the signal, with no output and no exit code of its own.
    QTextStream(stdout) << "applied " << int(r.outcome) << Qt::endl;
    return r.outcome == PackageTransactionOutcome::Committed ? 0 : 1;
}

// Reports the registry as text, since apply stores the plain string "new" there. The exit code is
// 0 whatever the outcome, so a caller has to read the printed line.
int recover(QSettings& settings)
{
    PluginPackageStore store(&settings);
    const PackageTransactionResult r = store.recoverTransaction();
    QTextStream(stdout) << "outcome=" << int(r.outcome) << " registry=" << settings.value(kRegistry).toString()
                        << " candidates=" << store.readCandidates().size()
                        << " deletions=" << store.readPendingDeletions().size()
                        << " journal=" << int(settings.contains(PluginPackageStore::kTransactionKey))
                        << " writable=" << int(store.canWrite()) << Qt::endl;
    return 0;
}

// Looks without asking for recovery, so a journal left by a killed run is reported as journal=1.
// The registry is counted as a list, the form install writes.
int state(QSettings& settings)
{
    PluginPackageStore store(&settings);
    QTextStream(stdout) << "registry=" << settings.value(kRegistry).toList().size()
                        << " candidates=" << store.readCandidates().size()
                        << " deletions=" << store.readPendingDeletions().size()
                        << " journal=" << int(settings.contains(PluginPackageStore::kTransactionKey)) << Qt::endl;
    return 0;
}

// The reader works through signals: the inventory arrives, its handler starts the extraction, and
// the end of that, or a failure at either stage, leaves the event loop with 0 or 1. The rest then
// runs straight through: prepare into the install root, then commit.
int install(QSettings& settings, const QString& zip, const QString& staging, const QString& installRoot, int flush)
{
    QTextStream out(stdout);
    glim_plugin::PluginZipReader reader;
    QString error;
    glim_plugin::ZipInventory inventory;
    QDir().mkpath(staging);
    const QString unpacked = QDir(staging).filePath(QStringLiteral("pkg"));
    QObject::connect(&reader, &glim_plugin::PluginZipReader::failed, [&](const QString& e) {
        error = e;
        QCoreApplication::exit(1);
    });
    QObject::connect(&reader, &glim_plugin::PluginZipReader::inspected, [&](const glim_plugin::ZipInventory& inv) {
        // Kept in a variable of the function, so the inventory outlives this handler while
        // extraction goes on.
        inventory = inv;
        reader.extract(zip, inv, glim_plugin::PackagePath::withFields(staging, unpacked));
    });
    QObject::connect(&reader, &glim_plugin::PluginZipReader::extracted, [] { QCoreApplication::exit(0); });
    reader.readInventory(zip);
    if (QCoreApplication::exec() != 0) {
        out << "failed " << error << Qt::endl;
        return 1;
    }
    SettingsHelper::instance()->setIni("Plugins/install_dir", installRoot);
    PluginPackageStore store(&settings);
    PluginPackageDeployer deployer(&store);
    glim_plugin::PreparedPackage prepared;
    if (!deployer.prepare(QDir(unpacked).filePath(QStringLiteral("plugin.json")), installRoot, {}, &prepared, &error)) {
        out << "failed " << error << Qt::endl;
        return 1;
    }
    // Qt::endl flushes, so the caller gets the package's folder even when the commit is killed
    // next. With flush -1 that is the whole output: a package prepared but never registered.
    out << "prepared " << prepared.packagePath.directory << Qt::endl;
    QList<PackageCandidate> candidates = store.readCandidates();
    // The package stops being a candidate in the same transaction that registers it, so it can't
    // end up as both or as neither. The list is read after prepare, and so holds whatever prepare
    // recorded.
    candidates.removeIf([&](const PackageCandidate& c) { return c.path == prepared.packagePath; });
    const QVariantMap item{{QStringLiteral("schema_version"), 1},
                           {QStringLiteral("id"), prepared.reference.id},
                           {QStringLiteral("package_root"), prepared.reference.packageRoot},
                           {QStringLiteral("manifest_relative_path"), prepared.reference.manifestRelativePath}};
    const QVariantMap before = store.captureSnapshot({kRegistry, PluginPackageStore::kCandidatesKey});
    // The new registry is a list of this one item; entries that stood there before are replaced,
    // not added to.
    const QVariantMap after{{kRegistry, PluginPackageStore::presentEntry(QVariantList{item})},
                            {PluginPackageStore::kCandidatesKey,
                             PluginPackageStore::presentEntry(PluginPackageStore::candidatesToVariant(candidates))}};
    killAt(flush);
    const PackageTransactionResult r = store.applyTransaction(before, after);
    out << "committed " << int(r.outcome) << Qt::endl;
    return r.outcome == PackageTransactionOutcome::Committed ? 0 : 1;
}

} // namespace

// Exit codes: 0 done, 1 the command failed, 2 wrong arguments, 3 no settings store. The store is
// chosen before the command is looked at, so even an unknown command opens it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    // Owns the store only when a file was named; with "-" it stays empty and the store belongs to
    // the helper. Declared here so that it outlives the command using it.
    std::unique_ptr<QSettings> own;
    QSettings* main = nullptr;
    if (args.at(2) == QLatin1String("-")) {
        // Glim's own settings folder.
        QCoreApplication::setOrganizationName(QStringLiteral("Tovak"));
        // Both names are set before the helper starts, because Qt derives an application's
        // settings locations from them.
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
        SettingsHelper* helper = SettingsHelper::init(false, 0);
        helper->loadStores();
        main = helper->mainStore();
    } else {
        own = std::make_unique<QSettings>(args.at(2), QSettings::IniFormat);
        main = own.get();
    }
    if (!main)
        return 3;
    QSettings& settings = *main;
    const QString command = args.at(1);
    // The argument count must match exactly, otherwise the call falls through to 2. A flush that
    // is not a number becomes 0, which means no kill.
    if (command == QLatin1String("apply") && args.size() == 4)
        return apply(settings, args.at(3).toInt());
    if (command == QLatin1String("state"))
        return state(settings);
    if (command == QLatin1String("recover"))
        return recover(settings);
    if (command == QLatin1String("install") && args.size() == 7)
        return install(settings, args.at(3), args.at(4), args.at(5), args.at(6).toInt());
    return 2;
}
