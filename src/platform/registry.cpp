#include "platform/registry.h"
#include "platform/platformlog.h"

#include "platform/core/locations.h"
#include "platform/core/win32error.h"
#include "platform/elevation.h"
#include "platform/fileassociations.h"
#include "platform/thumbnails.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <memory>

namespace glim::platform {

namespace {

constexpr int kLockWaitMs = 10000;
const QChar kSep = QLatin1Char('\\');
const QString kClassesPrefix = QStringLiteral("Software\\Classes");

QMutex g_faultMutex;
std::function<bool(RegistryRoot)> g_writeFault;

// One lock per root inside the process; QLockFile guards against the other processes.
QMutex g_rootMutex[4];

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

bool isHex(const QString& s)
{
    if (s.size() % 2 != 0)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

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
        if (!data.isDouble() || d < 0 || d > 4294967295.0 || std::floor(d) != d)
            return {};
        return RegistryValue::dword(static_cast<quint32>(d));
    }
    case RegistryType::Qword: {
        if (data.isDouble()) {
            const double d = data.toDouble();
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

// ---- one hive file in memory -----------------------------------------------------------------------------------

struct Hive {
    QJsonObject keys;                     // stored key path -> object of values
    QHash<QString, QString> explicitKeys; // folded path -> stored path
    QHash<QString, QString> prefixes;     // folded path -> stored spelling, for every key and each of its ancestors

    void index()
    {
        explicitKeys.clear();
        prefixes.clear();
        for (auto it = keys.begin(); it != keys.end(); ++it)
            addToIndex(it.key());
    }

    void addToIndex(const QString& stored)
    {
        const QString f = fold(stored);
        if (!explicitKeys.contains(f))
            explicitKeys.insert(f, stored);
        qsizetype at = -1;
        while ((at = stored.indexOf(kSep, at + 1)) >= 0) {
            const QString prefix = stored.left(at);
            const QString fp = fold(prefix);
            if (!prefixes.contains(fp))
                prefixes.insert(fp, prefix);
        }
        if (!prefixes.contains(f))
            prefixes.insert(f, stored);
    }

    // The stored spelling of an existing key (explicit, or implied by a descendant); null when missing.
    QString resolve(const QString& path) const
    {
        if (path.isEmpty())
            return QString(""); // the root always exists
        const QString f = fold(path);
        const auto e = explicitKeys.constFind(f);
        if (e != explicitKeys.constEnd())
            return *e;
        return prefixes.value(f);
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
        const QString f = fold(path);
        QStringList out;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            const QString& k = it.key();
            if (k.isEmpty())
                continue;
            QString rest;
            if (f.isEmpty()) {
                rest = k;
            } else {
                const QString fk = fold(k);
                if (fk.size() <= f.size() || !fk.startsWith(f) || fk.at(f.size()) != kSep)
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

quint32 loadHive(RegistryRoot root, Hive* hive)
{
    QFile f(registryHivePath(root));
    if (!f.exists()) {
        hive->keys = QJsonObject();
        hive->index();
        return win32::kSuccess;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcRegistry) << "[registry] cannot read" << f.fileName() << f.errorString();
        return win32::kReadFault;
    }
    const QByteArray bytes = f.readAll();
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
        if (g_writeFault && g_writeFault(root))
            f.cancelWriting();
    }
    if (!f.commit()) {
        qCWarning(lcRegistry) << "[registry] cannot write" << f.fileName() << f.errorString();
        return win32::kWriteFault;
    }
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

// The open batch of this thread per root: the hive stays locked and changes go to this copy until the batch ends.
struct BatchState {
    std::unique_ptr<QLockFile> lock;
    Hive hive;
    quint32 status = win32::kSuccess; // a failure to lock or load: every operation of the batch reports it
    bool dirty = false;
    int depth = 0;
};
thread_local BatchState* t_batch[4] = {};

BatchState* openBatch(RegistryRoot root)
{
    return t_batch[static_cast<int>(root)];
}

// Runs `change` on a fresh copy of the hive under both locks and writes the result once when it changed something.
// Inside a batch of this thread the change lands in the batch's copy instead.
quint32 modifyHive(RegistryRoot root, const std::function<quint32(Hive&, bool&)>& change)
{
    if (isMachineRoot(root) && !isElevated())
        return win32::kAccessDenied;
    if (BatchState* batch = openBatch(root)) {
        if (batch->status != win32::kSuccess)
            return batch->status;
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
    QMutexLocker guard(&rootMutex(root));
    if (!ensureHiveFolder())
        return win32::kAccessDenied;
    QLockFile lock(registryHivePath(root) + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        qCWarning(lcRegistry) << "[registry] hive" << registryRootName(root) << "stays locked";
        return win32::kLockViolation;
    }
    Hive hive;
    if (const quint32 rc = loadHive(root, &hive))
        return rc;
    bool changed = false;
    const quint32 rc = change(hive, changed);
    if (rc != win32::kSuccess || !changed)
        return rc;
    return saveHive(root, hive);
}

// ---- HKCR: the user's classes, the machine's file, then the MIME database -----------------------------------------

constexpr const char* kThumbnailProviderCategory = "{e357fccd-a995-4576-b01f-234630154e96}";

struct SynthKey {
    bool exists = false;
    QList<QPair<QString, RegistryValue>> values;
    QStringList subKeys;
};

SynthKey synthesizeClassesKey(const QString& path)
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
    if (!FileAssociations::isKnownMimeType(parts.first()))
        return k;
    const QString mime = parts.first();
    if (parts.size() == 1) {
        k.exists = true;
        k.values << qMakePair(QString(""), RegistryValue::string(FileAssociations::typeDescription(mime)));
    }
    DefaultApplication app;
    const auto is = [&](int i, const char* name) { return fold(parts.at(i)) == QLatin1String(name); };
    if (parts.size() > 4 || (parts.size() >= 2 && !is(1, "shell")) || (parts.size() >= 3 && !is(2, "open")) ||
        (parts.size() == 4 && !is(3, "command")) || !FileAssociations::defaultApplication(mime, &app))
        return k;
    k.exists = true;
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

// A read-only view of one key across the sources of its root.
struct KeyView {
    quint32 error = win32::kSuccess;
    bool exists = false;
    QString stored;
    QList<QJsonObject> values; // in order of precedence
    QStringList subKeys;
    SynthKey synth;
};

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
    if (root == RegistryRoot::HKCR)
        sources << qMakePair(RegistryRoot::HKCU, classesPath(path));
    sources << qMakePair(root, path);
    for (const auto& [src, srcPath] : sources) {
        Hive hive;
        const BatchState* batch = openBatch(src);
        const quint32 rc = batch ? batch->status : loadHive(src, &hive);
        if (batch && rc == win32::kSuccess)
            hive = batch->hive;
        if (rc != win32::kSuccess) {
            v.error = rc;
            return v;
        }
        const QString stored = hive.resolve(srcPath);
        if (stored.isNull())
            continue;
        if (!v.exists)
            v.stored = src == root ? stored : stored.mid(kClassesPrefix.size() + 1);
        v.exists = true;
        v.values << hive.valuesOf(srcPath);
        v.subKeys << hive.childNames(srcPath);
    }
    if (root == RegistryRoot::HKCR && !path.isEmpty()) {
        v.synth = synthesizeClassesKey(path);
        if (v.synth.exists) {
            if (!v.exists)
                v.stored = path;
            v.exists = true;
            v.subKeys << v.synth.subKeys;
        }
    }
    if (root == RegistryRoot::HKCR && path.isEmpty())
        v.exists = true;
    dedupeNoCase(&v.subKeys);
    if (!v.exists)
        v.error = win32::kFileNotFound;
    return v;
}

} // namespace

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
    QMutexLocker lock(&g_faultMutex);
    g_writeFault = std::move(hook);
}

// ---- RegistryValue ----------------------------------------------------------------------------------------------

RegistryValue RegistryValue::string(const QString& text)
{
    RegistryValue v;
    v.m_type = RegistryType::Sz;
    v.m_data = text;
    v.m_valid = true;
    return v;
}

RegistryValue RegistryValue::expandString(const QString& text)
{
    RegistryValue v = string(text);
    v.m_type = RegistryType::ExpandSz;
    return v;
}

RegistryValue RegistryValue::multiString(const QStringList& texts)
{
    RegistryValue v;
    v.m_type = RegistryType::MultiSz;
    v.m_data = texts;
    v.m_valid = true;
    return v;
}

RegistryValue RegistryValue::dword(quint32 number)
{
    RegistryValue v;
    v.m_type = RegistryType::Dword;
    v.m_data = QVariant::fromValue<quint64>(number);
    v.m_valid = true;
    return v;
}

RegistryValue RegistryValue::qword(quint64 number)
{
    RegistryValue v = dword(0);
    v.m_type = RegistryType::Qword;
    v.m_data = QVariant::fromValue<quint64>(number);
    return v;
}

RegistryValue RegistryValue::binary(const QByteArray& bytes)
{
    RegistryValue v;
    v.m_type = RegistryType::Binary;
    v.m_data = bytes;
    v.m_valid = true;
    return v;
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
    if (m_type == RegistryType::Sz || m_type == RegistryType::ExpandSz)
        return {m_data.toString()};
    return {};
}

quint64 RegistryValue::toNumber(bool* ok) const
{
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
        changed = hive.removeTree(path);
        return win32::kSuccess;
    });
}

quint32 RegistryKey::remember(quint32 status)
{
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
    for (const QJsonObject& values : v.values) {
        const QString stored = Hive::findValueName(values, name);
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
        QString stored = hive.explicitKeys.value(fold(path));
        if (stored.isNull()) {
            // Classes keys may live only in the user's classes or the MIME database; a write lands in the HKCR file.
            if (root != RegistryRoot::HKCR && hive.resolve(path).isNull())
                return win32::kKeyDeleted;
            stored = hive.create(path, &changed);
        }
        QJsonObject values = hive.keys.value(stored).toObject();
        const QString existing = Hive::findValueName(values, name);
        const QString valueName = existing.isNull() ? name : existing;
        const QJsonObject encoded = encodeValue(value);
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
        const QString stored = hive.explicitKeys.value(fold(path));
        if (stored.isNull())
            return win32::kFileNotFound;
        QJsonObject values = hive.keys.value(stored).toObject();
        const QString existing = Hive::findValueName(values, name);
        if (existing.isNull())
            return win32::kFileNotFound;
        values.remove(existing);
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
    dedupeNoCase(&names);
    return names;
}

quint32 RegistryKey::deleteSubTree(const QString& subKey)
{
    if (!m_open)
        return remember(win32::kInvalidHandle);
    const QString sub = normalizePath(subKey);
    if (!sub.isEmpty())
        return remember(deleteTree(m_root, m_path.isEmpty() ? sub : m_path + kSep + sub));
    if (m_path.isEmpty())
        return remember(win32::kInvalidParameter);
    const QString path = m_path;
    return remember(modifyHive(m_root, [&](Hive& hive, bool& changed) {
        if (hive.resolve(path).isNull())
            return win32::kKeyDeleted;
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
    BatchState*& slot = t_batch[static_cast<int>(root)];
    if (slot) {
        ++slot->depth;
        return;
    }
    auto* batch = new BatchState;
    batch->depth = 1;
    rootMutex(root).lock();
    if (!ensureHiveFolder()) {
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
    BatchState* batch = t_batch[static_cast<int>(m_root)];
    if (!batch)
        return win32::kInvalidHandle;
    if (batch->status != win32::kSuccess)
        return batch->status;
    if (batch->depth > 1 || !batch->dirty)
        return win32::kSuccess;
    const quint32 rc = saveHive(m_root, batch->hive);
    if (rc == win32::kSuccess)
        batch->dirty = false;
    else
        batch->status = rc; // the file keeps its previous content; so must every later step of the batch
    return rc;
}

RegistryBatch::~RegistryBatch()
{
    BatchState*& slot = t_batch[static_cast<int>(m_root)];
    if (!slot)
        return;
    if (slot->depth > 1) {
        --slot->depth;
        return;
    }
    commit();
    BatchState* batch = slot;
    slot = nullptr;
    batch->lock.reset();
    delete batch;
    rootMutex(m_root).unlock();
}

quint32 RegistryKey::flush()
{
    const quint32 status = m_pending;
    m_pending = win32::kSuccess;
    return status;
}

} // namespace glim::platform
