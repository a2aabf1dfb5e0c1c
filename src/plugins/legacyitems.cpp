/*
 * Turns stored plug-in and control maps into extension records and gives each one an id. Every
 * accepted item passes through the same steps: its fields are cleaned, an identity text is built
 * from them, and an id is either kept or derived from that text. One id registry serves a whole
 * normalising call, plug-ins before controls, so ids are unique across both lists and repeated
 * content is numbered by item order. Restoring a single item runs the same path with a list of one
 * and then overwrites the id and origin.
 */
#include "plugins/legacyitems.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QSet>

namespace {

// The ids handed out during one normalising call. digestContents maps a digest to the identity
// text behind it, which exposes a collision; contentCounts tells how many items had the same
// identity so far.
struct LegacyIdRegistry {
    QSet<QString> usedIds;
    QHash<QString, QByteArray> digestContents;
    QHash<QByteArray, int> contentCounts;
};

// Keeps an item's own id, or reports an error when an earlier item in this call has it. Nothing is
// recorded until both checks have passed, so a refused item leaves no trace in the registry.
bool preserveLegacyId(LegacyIdRegistry& reg, const QString& id, const QByteArray& identity, QStringList& errors)
{
    if (reg.usedIds.contains(id)) {
        errors << QStringLiteral("Duplicate preserved extension_id '%1' detected").arg(id);
        return false;
    }
    const QString digest = legacyIdDigest(identity);
    const auto known = reg.digestContents.constFind(digest);
    if (known != reg.digestContents.constEnd() && *known != identity) {
        errors << QStringLiteral("SHA-256 hash collision detected for ID '%1'").arg(id);
        return false;
    }
    reg.usedIds.insert(id);
    reg.digestContents.insert(digest, identity);
    // Counts the content although the id was not derived from it. A later item with the same
    // content and no id of its own therefore starts at the suffix "_1".
    reg.contentCounts[identity] += 1;
    return true;
}

QString generateLegacyId(LegacyIdRegistry& reg, const QString& kindWord, const QByteArray& identity,
                         QStringList& errors)
{
    const QString digest = legacyIdDigest(identity);
    const QString base = QStringLiteral("legacy.%1.%2").arg(kindWord, digest);
    const auto known = reg.digestContents.constFind(digest);
    if (known != reg.digestContents.constEnd() && *known != identity) {
        errors << QStringLiteral("SHA-256 hash collision detected for ID '%1'").arg(base);
        return {};
    }
    reg.digestContents.insert(digest, identity);
    // A reference into the hash: it must be used up before anything else is inserted into
    // contentCounts, which could move the value.
    int& count = reg.contentCounts[identity];
    const int n = count;
    count += 1;
    // Three equal items get base, base_1 and base_2. If an earlier item already preserved "base_1"
    // as its own id, the loop steps past it to the next free number.
    for (int k = n;; ++k) {
        const QString candidate = k == 0 ? base : QStringLiteral("%1_%2").arg(base, QString::number(k));
        if (!reg.usedIds.contains(candidate)) {
            reg.usedIds.insert(candidate);
            return candidate;
        }
    }
}

// An absent, empty or blank "extension_id" gives an empty text, which assignId takes as a request
// to derive one.
QString preservedId(const QVariantMap& item)
{
    if (!item.contains(QStringLiteral("extension_id")))
        return {};
    return item.value(QStringLiteral("extension_id")).toString().trimmed();
}

bool assignId(LegacyIdRegistry& reg, ExtensionRecord& record, const QString& preserved, const QString& kindWord,
              const QByteArray& identity, QStringList& errors)
{
    if (!preserved.isEmpty()) {
        if (!preserveLegacyId(reg, preserved, identity, errors))
            return false;
        record.id = preserved;
        return true;
    }
    record.id = generateLegacyId(reg, kindWord, identity, errors);
    return !record.id.isEmpty();
}

ExtensionPreviewState legacyPreviewState(const QVariantMap& item)
{
    ExtensionPreviewState state;
    bool ok = false;
    const int v = item.value(QStringLiteral("title_ctrl_visibility")).toInt(&ok);
    // Anything but a readable 1 counts as 0, including a missing value, text that is not a number,
    // or 2.
    state.titleCtrlVisibility = ok && v == 1 ? 1 : 0;
    state.windowSize = windowSizeFromVariant(item.value(QStringLiteral("window_size"))).value_or(WindowSize{});
    return state;
}

} // namespace

QStringList normalizeLegacyExtensionList(const QStringList& list)
{
    QStringList out;
    for (const QString& entry : list) {
        QString s = entry.trimmed().toLower();
        // The dot goes after trimming, so " .PDF" becomes "pdf". One dot is dropped, which leaves
        // ".tar.gz" as "tar.gz"; a lone "." becomes empty and is left out.
        if (s.startsWith(QLatin1Char('.')))
            s.remove(0, 1);
        if (!s.isEmpty() && !out.contains(s))
            out << s;
    }
    return out;
}

// Splits off a prefix, resolves the remaining parts on a stack and joins both again.
// "C:\Tools\.\x\..\Conv.exe" has the prefix "C:/", keeps "Tools" and "Conv.exe", and gives
// "c:/tools/conv.exe". The result feeds derived ids, so a change in any rule here changes the ids
// of the items it touches.
QString normalizeLegacyPathKey(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString prefix;
    bool absolute = false;
    // Must be tested before the single slash, or a network path would lose one of its two leading
    // slashes and be taken for a rooted one.
    if (p.startsWith(QLatin1String("//"))) {
        prefix = QStringLiteral("//");
        p = p.mid(2);
        absolute = true;
    } else if (p.size() >= 2 && p.at(1) == QLatin1Char(':') && p.at(0).isLetter()) {
        // "C:x" is relative to the drive's current folder, so without a slash after the colon the
        // path does not count as absolute and leading ".." parts are kept.
        prefix = p.left(2);
        p = p.mid(2);
        if (p.startsWith(QLatin1Char('/'))) {
            prefix += QLatin1Char('/');
            absolute = true;
        }
    } else if (p.startsWith(QLatin1Char('/'))) {
        prefix = QStringLiteral("/");
        absolute = true;
    }
    QStringList kept;
    for (const QString& part : p.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." removes the part before it. At the top of an absolute path it is dropped, so
            // "/../a" gives "/a"; in a relative path it stays, so "../../a" is unchanged.
            if (!kept.isEmpty() && kept.last() != QLatin1String(".."))
                kept.removeLast();
            else if (!absolute)
                kept << part;
            continue;
        }
        kept << part;
    }
    QString cleaned = prefix + kept.join(QLatin1Char('/'));
    // A path that cancels itself out, such as "a/..", becomes "." and so differs from an empty
    // text, which stayed empty above.
    if (cleaned.isEmpty())
        cleaned = QStringLiteral(".");
    return cleaned.toLower();
}

// Writes the element count, then each element with its length in UTF-8 bytes: "pdf" and "doc" give
// "2:3:pdf:3:doc", and an empty list gives "0". The lengths keep a colon inside an element from
// making two different lists look alike.
QByteArray legacyCanonicalList(const QStringList& list)
{
    QByteArray out = QByteArray::number(list.size());
    for (const QString& element : list) {
        const QByteArray bytes = element.toUtf8();
        out += ':' + QByteArray::number(bytes.size()) + ':' + bytes;
    }
    return out;
}

// Both parts carry their byte length, so "name" with the value "ab" becomes "4:name:2:ab".
QByteArray legacyCanonicalField(const QByteArray& key, const QByteArray& value)
{
    return QByteArray::number(key.size()) + ':' + key + ':' + QByteArray::number(value.size()) + ':' + value;
}

// Joins the fields in a fixed order. The order, the key names and the presence of each field are
// all part of the digest, so changing one of them would change every derived id. An empty value is
// still written, as in "11:legacy_type:0:".
QByteArray legacyIdentityBytes(const QString& sourceKind, const QString& legacyType, const QString& name,
                               const QString& entryKey, const QString& pathKey, const QByteArray& extensions,
                               const QByteArray& arguments)
{
    return legacyCanonicalField("source_kind", sourceKind.toUtf8()) +
           legacyCanonicalField("legacy_type", legacyType.toUtf8()) + legacyCanonicalField("name", name.toUtf8()) +
           legacyCanonicalField("entry", entryKey.toUtf8()) + legacyCanonicalField("path", pathKey.toUtf8()) +
           legacyCanonicalField("extensions", extensions) + legacyCanonicalField("arguments", arguments);
}

// Gives 64 lower-case hexadecimal digits, the part of a derived id that depends on content.
QString legacyIdDigest(const QByteArray& identity)
{
    return QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex());
}

// Works through the plug-ins and then the controls with one shared registry. An item that cannot
// be used is skipped with a warning or an error and does not stop the others, so a caller must
// look at the lists as well as at the records.
LegacyNormalizeResult normalizeLegacyItem(const QList<QVariantMap>& plugins, const QList<QVariantMap>& controls)
{
    LegacyNormalizeResult result;
    LegacyIdRegistry reg;
    for (int i = 0; i < plugins.size(); ++i) {
        const QVariantMap& item = plugins.at(i);
        const QString type = item.value(QStringLiteral("type")).toString().trimmed().toLower();
        const QString entry = item.value(QStringLiteral("entry")).toString().trimmed();
        const QString path = item.value(QStringLiteral("path")).toString().trimmed();
        ExtensionRecord r;
        r.executionContract = ExecutionContract::Legacy;
        LegacyOrigin origin{LegacySource::PluginsLocal, i, 0};
        r.name = item.value(QStringLiteral("name")).toString();
        r.version = item.value(QStringLiteral("version")).toString();
        r.author = item.value(QStringLiteral("author")).toString();
        r.description = item.value(QStringLiteral("description")).toString();
        r.releaseDate = item.value(QStringLiteral("releaseDate")).toString();
        r.appMinVersion = item.value(QStringLiteral("appMinVersion")).toString();
        r.extensions = normalizeLegacyExtensionList(item.value(QStringLiteral("formats")).toStringList());
        // An item without the key counts as enabled; a caller that wants it off must write false.
        r.state.enabled = item.value(QStringLiteral("enabled"), true).toBool();
        r.state.addedAt = item.value(QStringLiteral("addedAt")).toLongLong();
        r.state.packageRoot = item.contains(QStringLiteral("package_root"))
                                  ? item.value(QStringLiteral("package_root")).toString().trimmed()
                                  : path;
        const ExtensionPreviewState preview = legacyPreviewState(item);
        const QString command = QDir(path).absoluteFilePath(entry);
        const QStringList args = item.value(QStringLiteral("args")).toStringList();
        const QByteArray extensionsList = legacyCanonicalList(r.extensions);
        const QByteArray argsList = legacyCanonicalList(args);
        const QString preserved = preservedId(item);
        // The extension decides only when the type is blank. An item with another type and a
        // ".dll" entry is not taken for a library.
        const bool dll = type == QLatin1String("dll") ||
                         (type.isEmpty() && entry.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive));
        // Runs before any id is assigned, so a skipped item uses up neither an id nor a number.
        if (!dll && type != QLatin1String("convert")) {
            result.warnings
                << QStringLiteral("Skipping unknown legacy plugin type '%1' at index %2").arg(type, QString::number(i));
            continue;
        }
        r.state.previewState = preview;
        ExtensionInvocation inv;
        inv.command = command;
        inv.entry = entry;
        inv.ordering = item.value(QStringLiteral("ordering")).toInt();
        if (dll) {
            r.backend = ExtensionBackend::Dll;
            const QVariant roles = item.value(QStringLiteral("roles"));
            const QStringList roleList = roles.toStringList();
            if (!roleList.isEmpty()) {
                // Unknown roles cause a warning each and nothing more: Preview is inserted after
                // the loop in any case.
                for (const QString& role : roleList) {
                    if (role.trimmed().toLower() == QLatin1String("viewer"))
                        r.capabilities.insert(ExtensionCapability::Preview);
                    else
                        result.warnings
                            << QStringLiteral("Unknown legacy DLL role '%1' in plugin '%2'").arg(role, r.name);
                }
                r.capabilities.insert(ExtensionCapability::Preview);
            } else {
                result.warnings << QStringLiteral(
                                       "Legacy DLL plugin '%1' has missing roles; assuming Preview for compatibility")
                                       .arg(r.name);
                r.capabilities.insert(ExtensionCapability::Preview);
            }
            origin.kind = 2;
            inv.arguments = args;
        } else {
            r.backend = ExtensionBackend::Process;
            r.capabilities = {ExtensionCapability::Preview};
            origin.kind = 1;
            if (item.contains(QStringLiteral("no_cache")))
                inv.noCache = item.value(QStringLiteral("no_cache")).toBool();
            // The two markers become the noCache flag and are removed from the arguments. This can
            // turn a stored "no_cache" of false into true, but not the other way round.
            for (const QString& a : args) {
                if (a == QLatin1String("${no_cache}") || a == QLatin1String("*GLIM_NO_CACHE*"))
                    inv.noCache = true;
                else
                    inv.arguments << a;
            }
        }
        // The identity uses the resolved type word, so an item with no type and a ".dll" entry
        // matches one that says "dll". It takes the raw argument list, markers included. Version,
        // author and the enabled flag are left out, so changing them keeps the id, while a change
        // of name, path, formats or arguments gives a new one.
        const QByteArray identity = legacyIdentityBytes(
            QStringLiteral("plugins_local"), dll ? QStringLiteral("dll") : QStringLiteral("convert"), r.name,
            normalizeLegacyPathKey(entry), normalizeLegacyPathKey(path), extensionsList, argsList);
        if (!assignId(reg, r, preserved, QStringLiteral("plugin"), identity, result.errors))
            continue;
        r.invocations.insert(ExtensionCapability::Preview, inv);
        r.legacyOrigin = origin;
        result.records << r;
    }
    for (int j = 0; j < controls.size(); ++j) {
        const QVariantMap& item = controls.at(j);
        ExtensionRecord r;
        r.executionContract = ExecutionContract::Legacy;
        r.legacyOrigin = LegacyOrigin{LegacySource::ControlsActions, j, 0};
        r.name = item.value(QStringLiteral("name")).toString();
        r.iconPath = item.value(QStringLiteral("icon_path")).toString();
        r.backend = ExtensionBackend::Process;
        r.capabilities = {ExtensionCapability::Control};
        r.extensions = normalizeLegacyExtensionList(item.value(QStringLiteral("extensions")).toStringList());
        ExtensionInvocation inv;
        inv.command = item.value(QStringLiteral("path")).toString();
        inv.arguments = item.value(QStringLiteral("arguments")).toStringList();
        inv.ordering = item.value(QStringLiteral("ordering")).toInt();
        // A control has no type and no entry, so both go in empty and its command stands as the
        // path. The different source kind keeps it apart from a plug-in with the same values.
        const QByteArray identity = legacyIdentityBytes(
            QStringLiteral("controls_actions"), QString(), r.name, QString(), normalizeLegacyPathKey(inv.command),
            legacyCanonicalList(r.extensions), legacyCanonicalList(inv.arguments));
        if (!assignId(reg, r, preservedId(item), QStringLiteral("control"), identity, result.errors))
            continue;
        r.invocations.insert(ExtensionCapability::Control, inv);
        result.records << r;
    }
    return result;
}

LegacyNormalizeResult restoreLegacyRecord(LegacySource source, const QVariantMap& data, QStringView id, int sourceIndex)
{
    if (source == LegacySource::None) {
        LegacyNormalizeResult none;
        none.errors << QStringLiteral("Legacy restore requires a source.");
        return none;
    }
    // Any source other than PluginsLocal is treated as a control action here. An item of unknown
    // type gives a warning and no record, so an empty list of errors does not prove that a record
    // came back.
    LegacyNormalizeResult result =
        source == LegacySource::PluginsLocal ? normalizeLegacyItem({data}, {}) : normalizeLegacyItem({}, {data});
    for (ExtensionRecord& r : result.records) {
        // The given id is set after normalising and is not checked for duplicates here, as the
        // registry of that call is gone.
        if (!id.isEmpty())
            r.id = id.toString();
        // Starts from the origin the normaliser set, so its kind survives. The index is replaced
        // because a list of one item yields 0.
        LegacyOrigin origin = r.legacyOrigin.value_or(LegacyOrigin{});
        origin.source = source;
        origin.sourceIndex = sourceIndex;
        r.legacyOrigin = origin;
    }
    return result;
}
