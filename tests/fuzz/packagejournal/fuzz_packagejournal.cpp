// Fuzz target of the plug-in package bookkeeping read back from the settings: any bytes as a JSON object of stored
// values ("$ROOT" standing for a scratch install folder), put into a scratch store, then the start-up's journal
// recovery, the candidate and cleanup readers and a cleaning run whose file operations only record what they are
// asked. Recovery writes no key but the package store's own, the readers give no more records than their cap, and
// no removal, move or rename reaches outside the install folder, the folder itself or through a link out of it.
#include "plugins/pluginpackagecleaner.h"
#include "plugins/pluginpackagestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Scratch {
    QTemporaryDir dir;
    QTemporaryDir outside;
    QString root;
    QSettings* settings = nullptr;
};

Scratch& scratch()
{
    static Scratch* s = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        auto* x = new Scratch;
        x->root = QFileInfo(x->dir.path()).canonicalFilePath() + QStringLiteral("/install");
        x->settings = new QSettings(x->dir.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
        return x;
    }();
    return *s;
}

// A fresh install folder: two packages, a cleanup folder and links out of it.
void makeTree(const Scratch& s)
{
    QDir(s.root).removeRecursively();
    for (const char* d : {"pkg", "other", ".deleted/5f0e6c3a-0000-4000-8000-000000000001"})
        QDir().mkpath(s.root + QLatin1Char('/') + QLatin1String(d));
    QFile f(s.root + QStringLiteral("/pkg/plugin.json"));
    if (f.open(QIODevice::WriteOnly))
        f.write("{}");
    QFile::link(s.outside.path(), s.root + QStringLiteral("/link"));
    QFile::link(s.outside.path(), s.root + QStringLiteral("/.deleted/5f0e6c3a-0000-4000-8000-000000000002"));
}

// The path with its links resolved, as far as it exists.
QString physical(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0)
            return existing;
        rest.prepend(existing.mid(cut));
        existing = existing.left(cut);
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return (resolved.isEmpty() ? existing : resolved) + rest;
}

void checkTarget(const Scratch& s, const QString& path)
{
    const QString p = physical(path);
    if (!p.startsWith(s.root + QLatin1Char('/')))
        std::abort();
}

QMap<QString, QVariant> snapshot(QSettings* settings)
{
    QMap<QString, QVariant> out;
    for (const QString& key : settings->allKeys())
        out.insert(key, settings->value(key));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scratch& s = scratch();
    QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    text.replace("$ROOT", s.root.toUtf8());
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        return 0;
    QSettings* settings = s.settings;
    settings->clear();
    const QJsonObject values = doc.object();
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!it.key().isEmpty())
            settings->setValue(it.key(), it.value().toVariant());
    makeTree(s);

    static const QStringList ownKeys = {PluginPackageStore::kTransactionKey, PluginPackageStore::kCandidatesKey,
                                        PluginPackageStore::kDeletionsKey, QStringLiteral("Plugins/registry")};
    const QMap<QString, QVariant> before = snapshot(settings);
    PluginPackageStore store(settings);
    store.recoverTransaction();
    const QMap<QString, QVariant> after = snapshot(settings);
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    for (const QString& key : keys)
        if (before.value(key) != after.value(key) && !ownKeys.contains(key))
            std::abort();

    if (store.readCandidates().size() > PluginPackageStore::kMaxRecords ||
        store.readPendingDeletions().size() > PluginPackageStore::kMaxRecords)
        std::abort();
    store.installRoots();

    glim_plugin::PluginPackageCleaner::Operations ops;
    ops.moveToTrash = [&s](const QString& p) {
        checkTarget(s, p);
        return false;
    };
    ops.removeRecursively = [&s, &data, size](const QString& p) {
        checkTarget(s, p);
        return size % 2 == 0 && data != nullptr;
    };
    ops.rename = [&s](const QString& a, const QString& b) {
        checkTarget(s, a);
        checkTarget(s, b);
        return true;
    };
    ops.removeEmptyDirectory = [&s](const QString& p) {
        checkTarget(s, p);
        return true;
    };
    glim_plugin::PluginPackageCleaner cleaner(ops);
    QStringList errors;
    cleaner.processPendingDeletions(s.root, {}, QList<glim_plugin::PackagePath>{}, store, &errors);
    store.cancelUnreferencedCandidates(s.root, &errors);
    return 0;
}
