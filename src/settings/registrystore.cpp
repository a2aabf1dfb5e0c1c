/*
 * Presents a registry key as a QSettings store through a custom format whose file is only a
 * marker: the marker's path encodes the key, and the read and write functions turn that path back
 * into the key and work on the hive. Reading flattens subkeys into "group/name" entries; writing
 * splits them again and removes what the map no longer holds. Strings, and types without a
 * registry form of their own, pass through the two text conversions. The functions for single
 * values go straight to the hive, past any open QSettings object.
 */
#include "settings/registrystore.h"

#include "platform/core/locations.h"
#include "platform/registry.h"
#include "settings/settingslog.h"
#include "settings/variantnesting.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSaveFile>
#include <QSize>
#include <QUrl>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;
using glim::platform::RegistryType;
using glim::platform::RegistryValue;

namespace {

const QString kMarkerSuffix = QStringLiteral(".glimreg");
const QString kDefaultValueName = QStringLiteral("Default");

// Marker files live in the private runtime folder: <R>/settings-stores/HKCU/<key segments, percent-encoded>.glimreg.
QString markerRoot()
{
    const std::string runtime = glim::platform::runtimeDir();
    if (runtime.empty())
        return QString();
    return QString::fromStdString(runtime) + QStringLiteral("/settings-stores/HKCU/");
}

// Encoding each segment keeps a slash inside a key name from becoming a folder: "Software\A/B"
// ends in "Software/A%2FB.glimreg". Empty segments are dropped, so a doubled or trailing backslash
// leads to the same marker.
QString markerPathForKey(const QString& keyPath)
{
    QStringList parts;
    for (const QString& segment : keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    return markerRoot() + parts.join(QLatin1Char('/')) + kMarkerSuffix;
}

// Inverse of markerPathForKey. A path outside the marker root or without the suffix gives an empty
// key, which the read and write functions report as a failure.
QString keyForMarkerPath(const QString& fileName)
{
    const QString root = markerRoot();
    const QString abs = QFileInfo(fileName).absoluteFilePath();
    if (root.isEmpty() || !abs.startsWith(root) || !abs.endsWith(kMarkerSuffix))
        return QString();
    const QString rel = abs.mid(root.size(), abs.size() - root.size() - kMarkerSuffix.size());
    QStringList parts;
    for (const QString& segment : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts.append(QUrl::fromPercentEncoding(segment.toLatin1()));
    return parts.join(QLatin1Char('\\'));
}

QString keyOfDevice(QIODevice& device)
{
    // QFileDevice is the common base of QFile and QSaveFile, so the name is found for either;
    // QSaveFile::fileName() gives the final name, not that of its temporary file.
    auto* file = qobject_cast<QFileDevice*>(&device);
    return file ? keyForMarkerPath(file->fileName()) : QString();
}

QString valueNameToSettingsKey(const QString& name)
{
    // writeKeyFrom maps "Default" back to the empty name; both directions must use the same
    // constant.
    return name.isEmpty() ? kDefaultValueName : name;
}

QVariant variantFromRegistry(const RegistryValue& value)
{
    switch (value.type()) {
    case RegistryType::Sz:
    case RegistryType::ExpandSz:
        return variantFromRegistryText(value.toString());
    case RegistryType::MultiSz: {
        QStringList list = value.toStringList();
        for (QString& s : list) {
            // Undoes the "@" doubling that registryFromVariant applies to each element: "@@a"
            // becomes "@a". The list can hold only strings, hence the toString().
            const QVariant v = variantFromRegistryText(s);
            s = v.toString();
        }
        return list;
    }
    case RegistryType::Dword:
        // 0xFFFFFFFF comes back as -1, which undoes the quint32 cast in registryFromVariant.
        return int(quint32(value.toNumber()));
    case RegistryType::Qword:
        return qlonglong(value.toNumber());
    case RegistryType::Binary:
        return value.toBinary();
    }
    return QVariant();
}

// Integers of up to 32 bits become Dword, 64-bit ones Qword and byte arrays Binary; other types
// are stored as text. A bool therefore reads back as the string "true" or "false", which
// QVariant::toBool() understands.
RegistryValue registryFromVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return RegistryValue::string(registryTextFromVariant(v));
    case QMetaType::QStringList: {
        QStringList list = v.toStringList();
        for (QString& s : list)
            s = registryTextFromVariant(s);
        return RegistryValue::multiString(list);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return RegistryValue::dword(quint32(v.toInt()));
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return RegistryValue::qword(quint64(v.toLongLong()));
    case QMetaType::QByteArray:
        return RegistryValue::binary(v.toByteArray());
    default:
        return RegistryValue::string(registryTextFromVariant(v));
    }
}

// Walks the key and its subkeys depth first: the value "version" in the subkey "Others" enters the
// map as "Others/version". A subkey that can't be opened is passed over with all it contains.
void readKeyInto(const RegistryKey& key, const QString& prefix, QSettings::SettingsMap& map)
{
    for (const QString& name : key.valueNames()) {
        const RegistryValue value = key.value(name);
        if (value.type() == RegistryType::Sz || value.type() == RegistryType::ExpandSz) {
            const QString text = value.toString();
            // A rejected value is left out of the map, so QSettings::value() falls back to the
            // caller's default; left to variantFromRegistryText, it would become an entry that
            // exists but is invalid. In the mid() call, 9 is the length of "@Variant(" and 10 adds
            // the closing bracket.
            if (text.startsWith(QLatin1String("@Variant(")) && text.endsWith(QLatin1Char(')')) &&
                !storedVariantWithinDepth(text.mid(9, text.size() - 10).toLatin1())) {
                GLIM_ERROR(lcSettings) << "registry value nested too deeply or unreadable, default used:"
                                       << prefix + name;
                continue;
            }
        }
        if (value.isValid())
            map.insert(prefix + valueNameToSettingsKey(name), variantFromRegistry(value));
    }
    for (const QString& sub : key.subKeys()) {
        const RegistryKey child = RegistryKey::open(key.root(), key.path() + QLatin1Char('\\') + sub);
        if (child.isOpen())
            readKeyInto(child, prefix + sub + QLatin1Char('/'), map);
    }
}

bool readRegistryStore(QIODevice& device, QSettings::SettingsMap& map)
{
    const QString keyPath = keyOfDevice(device);
    if (keyPath.isEmpty())
        return false;
    // Every value is a read of its own: the hive file is read once for all of them.
    const glim::platform::RegistryReadSnapshot snapshot(RegistryRoot::HKCU);
    const RegistryKey key = RegistryKey::open(RegistryRoot::HKCU, keyPath);
    // A key that can't be opened gives an empty map and still counts as success, so a store over a
    // new key simply starts empty.
    if (key.isOpen())
        readKeyInto(key, QString(), map);
    return true;
}

// Brings the key in line with the map: changed values are written, values and subkeys the map no longer holds are
// removed. Only differences touch the hive.
bool writeKeyFrom(RegistryKey& key, const QSettings::SettingsMap& values,
                  const QMap<QString, QSettings::SettingsMap>& groups)
{
    bool ok = true;
    QStringList wanted;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString name = it.key() == kDefaultValueName ? QString() : it.key();
        // Registry names ignore case, so the comparison does too: with "Width" in the map, an
        // existing "width" must not be deleted right after it was written.
        wanted.append(name.toLower());
        const RegistryValue value = registryFromVariant(it.value());
        // The call stands to the left of "&& ok" here and below, so one failure is remembered but
        // doesn't stop the remaining changes.
        if (key.value(name) != value)
            ok = key.setValue(name, value) == 0 && ok;
    }
    for (const QString& name : key.valueNames()) {
        if (!wanted.contains(name.toLower()))
            ok = key.deleteValue(name) == 0 && ok;
    }
    QStringList wantedGroups;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        wantedGroups.append(it.key().toLower());
    // A group without entries in the map has no place in `groups`, so its subkey goes with
    // everything below it.
    for (const QString& sub : key.subKeys()) {
        if (!wantedGroups.contains(sub.toLower()))
            ok = key.deleteSubTree(sub) == 0 && ok;
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        QSettings::SettingsMap childValues;
        QMap<QString, QSettings::SettingsMap> childGroups;
        for (auto v = it.value().cbegin(); v != it.value().cend(); ++v) {
            // Only the first slash splits: within the group "A", the entry "B/C/x" goes to the
            // child group "B" as "C/x", and each level of recursion takes off one more segment.
            const qsizetype slash = v.key().indexOf(QLatin1Char('/'));
            if (slash < 0)
                childValues.insert(v.key(), v.value());
            else
                childGroups[v.key().left(slash)].insert(v.key().mid(slash + 1), v.value());
        }
        RegistryKey child = RegistryKey::create(key.root(), key.path() + QLatin1Char('\\') + it.key());
        ok = child.isOpen() && writeKeyFrom(child, childValues, childGroups) && ok;
    }
    return ok;
}

bool writeRegistryStore(QIODevice& device, const QSettings::SettingsMap& map)
{
    const QString keyPath = keyOfDevice(device);
    if (keyPath.isEmpty())
        return false;
    QSettings::SettingsMap values;
    QMap<QString, QSettings::SettingsMap> groups;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (slash < 0)
            values.insert(it.key(), it.value());
        else
            groups[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    // One rewrite of the hive for the whole map, not one per value.
    glim::platform::RegistryBatch batch(RegistryRoot::HKCU);
    RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, keyPath);
    if (!key.isOpen())
        return false;
    bool ok = writeKeyFrom(key, values, groups) && key.flush() == 0;
    // The batch is committed even after an earlier failure, so the changes that worked are not
    // held back; the caller still gets false.
    ok = batch.commit() == 0 && ok;
    // The marker must stay non-empty, or QSettings would not ask the hive at its next read.
    device.write(keyPath.toUtf8() + '\n');
    return ok;
}

QSettings::Format registryFormat()
{
    // Registered once and kept, because each registerFormat() call uses up one of the few custom
    // formats QSettings offers.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("glimreg"), readRegistryStore, writeRegistryStore);
    return format;
}

// Succeeds only for exactly `count` integers. On failure `out` may already be partly overwritten,
// so it is to be read only after a true result.
bool parseNumbers(const QString& inner, int count, int* out)
{
    const QStringList parts = inner.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QString registryTextFromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QString: {
        const QString s = value.toString();
        // Keeps plain text from being taken for an encoded form: the text "@Size(1 2)" is stored
        // as "@@Size(1 2)", and variantFromRegistryText removes the extra sign.
        return s.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + s : s;
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QRect: {
        const QRect r = value.toRect();
        return QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    case QMetaType::QSize: {
        const QSize s = value.toSize();
        return QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = value.toPoint();
        return QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
    }
    case QMetaType::QByteArray:
        // Latin-1 maps each byte to the character of the same number, so binary data survives the
        // way through a string and back. "@Variant" relies on this as well.
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + QLatin1Char(')');
    default: {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The version is part of the stored form and must equal the one set in
        // variantFromRegistryText; QSettings uses the same one for its own "@Variant" texts.
        out.setVersion(QDataStream::Qt_4_0);
        out << value;
        return QStringLiteral("@Variant(") + QString::fromLatin1(bytes) + QLatin1Char(')');
    }
    }
}

QVariant variantFromRegistryText(const QString& text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    // Must come before the tests for encoded forms: "@@Size(1 2)" would match none of them and
    // come back with both signs.
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    if (!text.endsWith(QLatin1Char(')')))
        return text;
    if (text == QLatin1String("@Invalid()"))
        return QVariant();
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0)
        return text;
    const QString kind = text.left(open);
    // For "@Size(3 4)" the bracket is at 5 and the size is 10, so mid(6, 3) yields "3 4".
    const QString inner = text.mid(open + 1, text.size() - open - 2);
    int n[4] = {};
    if (kind == QLatin1String("@ByteArray"))
        return inner.toLatin1();
    if (kind == QLatin1String("@Rect") && parseNumbers(inner, 4, n))
        return QRect(n[0], n[1], n[2], n[3]);
    if (kind == QLatin1String("@Size") && parseNumbers(inner, 2, n))
        return QSize(n[0], n[1]);
    if (kind == QLatin1String("@Point") && parseNumbers(inner, 2, n))
        return QPoint(n[0], n[1]);
    if (kind == QLatin1String("@Variant")) {
        QByteArray bytes = inner.toLatin1();
        // Needed here although readKeyInto checks too: elements of a multi-string value arrive
        // without that check. Decoding nested variants is recursive, so the depth has to be known
        // first.
        if (!storedVariantWithinDepth(bytes)) {
            GLIM_ERROR(lcSettings) << "registry value nested too deeply or unreadable, default used";
            return QVariant();
        }
        QDataStream in(&bytes, QIODevice::ReadOnly);
        in.setVersion(QDataStream::Qt_4_0);
        QVariant v;
        in >> v;
        if (in.status() == QDataStream::Ok)
            return v;
    }
    // An unknown or malformed form is kept as plain text: "@Rect(1 2)" has two numbers instead of
    // four and comes back unchanged.
    return text;
}

std::unique_ptr<QSettings> openRegistryStore(const QString& keyPath)
{
    const QString marker = markerPathForKey(keyPath);
    // size() is 0 for a missing file as well as an empty one, and QSettings would skip the read
    // function for both, so the marker is filled before the store is opened. Its content is never
    // parsed; the key comes from the path.
    if (!QFileInfo(marker).size()) {
        QDir().mkpath(QFileInfo(marker).absolutePath());
        QSaveFile file(marker);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(keyPath.toUtf8() + '\n');
            file.commit();
        }
    }
    return std::make_unique<QSettings>(marker, registryFormat());
}

bool registryKeyHoldsData(const QString& keyPath)
{
    const RegistryKey key = RegistryKey::open(RegistryRoot::HKCU, keyPath);
    if (!key.isOpen())
        return false;
    quint32 subError = 0;
    quint32 valueError = 0;
    const QStringList subs = key.subKeys(&subError);
    const QStringList values = key.valueNames(&valueError);
    // If either listing fails the key counts as holding nothing, even when the other list has
    // names.
    if (subError != 0 || valueError != 0)
        return false;
    return !subs.isEmpty() || !values.isEmpty();
}

QString readUserRegistryString(const QString& keyPath, const QString& name)
{
    const RegistryKey key = RegistryKey::open(RegistryRoot::HKCU, keyPath);
    // An empty result can mean a missing key, a missing value or an empty string;
    // userRegistryValueExists tells whether the value is there.
    return key.isOpen() ? key.value(name).toString() : QString();
}

bool userRegistryValueExists(const QString& keyPath, const QString& name)
{
    const RegistryKey key = RegistryKey::open(RegistryRoot::HKCU, keyPath);
    return key.isOpen() && key.value(name).isValid();
}

bool writeUserRegistryString(const QString& keyPath, const QString& name, const QString& data)
{
    RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, keyPath);
    // The text goes in as it is, without the "@" doubling of the QSettings store, and
    // readUserRegistryString doesn't decode it either.
    return key.isOpen() && key.setValue(name, RegistryValue::string(data)) == 0;
}

bool removeUserRegistryValue(const QString& keyPath, const QString& name)
{
    // Opened, not created: removing a value from a missing key returns false and leaves no empty
    // key behind.
    RegistryKey key = RegistryKey::open(RegistryRoot::HKCU, keyPath);
    return key.isOpen() && key.deleteValue(name) == 0;
}
