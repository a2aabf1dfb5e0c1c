/*
 * Builds the view of one key by asking the hives of its root in order of precedence and collecting
 * their values and child names. For HKCR it then adds a key derived from the MIME database, held
 * apart in synth with only its child names merged in. Each hive comes from this thread's batch,
 * else its snapshot, else a fresh load. Child names are sorted and freed of duplicates last, when
 * the sources have all been added.
 */
#include "platform/registrykeyview.h"

#include "platform/fileassociations.h"
#include "platform/registryhive.h"
#include "platform/thumbnails.h"

#include <QSet>

#include <algorithm>

namespace glim::platform::registry_store {

// Compared with folded path parts, so it has to stay in lower case.
static constexpr const char* kThumbnailProviderCategory = "{e357fccd-a995-4576-b01f-234630154e96}";

// Expects a path relative to the classes root. A result whose exists is false means that nothing
// is made up for this path.
static SynthKey synthesizeClassesKey(const QString& path)
{
    SynthKey k;
    const QStringList parts = path.split(kSep, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return k;
    // A suffix whose type a freedesktop thumbnailer takes has a thumbnail provider, as the shell would register it.
    if (parts.size() >= 2 && parts.size() <= 3 && parts.first().startsWith(QLatin1Char('.')) &&
        fold(parts.at(1)) == QLatin1String("shellex") &&
        (parts.size() == 2 || fold(parts.at(2)) == QLatin1String(kThumbnailProviderCategory))) {
        const QString mime = FileAssociations::mimeTypeForSuffix(parts.first());
        if (mime.isEmpty() || !hasThumbnailer(mime))
            return k;
        k.exists = true;
        if (parts.size() == 2)
            k.subKeys << QString::fromLatin1(kThumbnailProviderCategory);
        else
            k.values << qMakePair(QString(""),
                                  RegistryValue::string(QString::fromLatin1(kFreedesktopThumbnailProviderClsid)));
        return k;
    }
    if (parts.size() == 1 && parts.first().startsWith(QLatin1Char('.'))) {
        const QString mime = FileAssociations::mimeTypeForSuffix(parts.first());
        if (mime.isEmpty())
            return k;
        k.exists = true;
        k.values << qMakePair(QString(""), RegistryValue::string(mime));
        k.values << qMakePair(QStringLiteral("Content Type"), RegistryValue::string(mime));
        const QString perceived = FileAssociations::perceivedType(mime);
        if (!perceived.isEmpty())
            k.values << qMakePair(QStringLiteral("PerceivedType"), RegistryValue::string(perceived));
        return k;
    }
    // The slash in a name such as text/plain is not the registry separator, so the whole type is
    // the first part. Deeper suffix paths not handled above also arrive here.
    if (!FileAssociations::isKnownMimeType(parts.first()))
        return k;
    const QString mime = parts.first();
    // No return here: a type key exists with its description even without a default application,
    // and gains the shell child below only if there is one.
    if (parts.size() == 1) {
        k.exists = true;
        k.values << qMakePair(QString(""), RegistryValue::string(FileAssociations::typeDescription(mime)));
    }
    DefaultApplication app;
    const auto is = [&](int i, const char* name) { return fold(parts.at(i)) == QLatin1String(name); };
    // The size tests guard the at() calls, which need a valid index, and the application lookup
    // comes last so that it runs only for paths of the right shape. text/plain\shell\edit stops
    // here.
    if (parts.size() > 4 || (parts.size() >= 2 && !is(1, "shell")) || (parts.size() >= 3 && !is(2, "open")) ||
        (parts.size() == 4 && !is(3, "command")) || !FileAssociations::defaultApplication(mime, &app))
        return k;
    k.exists = true;
    // Each level names just the next one, as in text/plain, shell, open, command; the last has no
    // child but holds the command line as default value.
    switch (parts.size()) {
    case 1:
        k.subKeys << QStringLiteral("shell");
        break;
    case 2:
        k.subKeys << QStringLiteral("open");
        break;
    case 3:
        k.subKeys << QStringLiteral("command");
        break;
    default:
        k.values << qMakePair(QString(""), RegistryValue::string(FileAssociations::openCommandFromExec(app.exec)));
        break;
    }
    return k;
}

QString classesPath(const QString& path)
{
    return path.isEmpty() ? kClassesPrefix : kClassesPrefix + kSep + path;
}

// The order going in matters: Open, shell, OPEN becomes Open, shell. viewKey appends the user's
// names first, so their spelling wins.
void dedupeNoCase(QStringList* list)
{
    QSet<QString> seen;
    QStringList out;
    for (const QString& s : *list) {
        if (!seen.contains(fold(s))) {
            seen.insert(fold(s));
            out << s;
        }
    }
    std::sort(out.begin(), out.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    *list = out;
}

KeyView viewKey(RegistryRoot root, const QString& rawPath)
{
    KeyView v;
    const QString path = normalizePath(rawPath);
    QList<QPair<RegistryRoot, QString>> sources;
    // The user's classes live in another hive under a prefix: .txt is looked up as
    // Software\Classes\.txt in HKCU before the root's own hive.
    if (root == RegistryRoot::HKCR)
        sources << qMakePair(RegistryRoot::HKCU, classesPath(path));
    sources << qMakePair(root, path);
    for (const auto& [src, srcPath] : sources) {
        // This thread's batch sees its own changes; a snapshot shares one load among many reads.
        Hive loaded;
        const Hive* hive = &loaded;
        quint32 rc = win32::kSuccess;
        if (const BatchState* batch = openBatch(src)) {
            rc = batch->status;
            hive = &batch->hive;
        } else if (const Hive* shared = snapshotHive(src, &rc)) {
            hive = shared;
        } else {
            // Reads without a lock, which works because saveHive replaces the file as a whole.
            rc = loadHive(src, &loaded);
        }
        // One unreadable source fails the whole view. An earlier source may already have set
        // exists and added values, so callers have to test error first.
        if (rc != win32::kSuccess) {
            v.error = rc;
            return v;
        }
        const QString stored = hive->resolve(srcPath);
        if (stored.isNull())
            continue;
        // The first source that has the key decides its spelling. A spelling from HKCU loses the
        // prefix and its separator, so Software\Classes\.txt becomes .txt.
        if (!v.exists)
            v.stored = src == root ? stored : stored.mid(kClassesPrefix.size() + 1);
        v.exists = true;
        // A key that exists only through its descendants adds an empty object here.
        v.values << hive->valuesOf(srcPath);
        v.subKeys << hive->childNames(srcPath);
    }
    if (root == RegistryRoot::HKCR && !path.isEmpty()) {
        v.synth = synthesizeClassesKey(path);
        if (v.synth.exists) {
            // No hive spells this key, so the path is kept as it was asked for.
            if (!v.exists)
                v.stored = path;
            v.exists = true;
            v.subKeys << v.synth.subKeys;
        }
    }
    if (root == RegistryRoot::HKCR && path.isEmpty())
        v.exists = true;
    // childNames repeats a name for each key below it: a\b\c and a\b\d both give b under a.
    dedupeNoCase(&v.subKeys);
    if (!v.exists)
        v.error = win32::kFileNotFound;
    return v;
}

} // namespace glim::platform::registry_store
