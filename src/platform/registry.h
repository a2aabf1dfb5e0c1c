#pragma once
// The emulated Windows registry. Each root is one JSON file E/registry/<ROOT>.json (E the emulation root) mapping key
// paths (backslash separated, matched case-insensitively, stored as first written) to their values; docs/
// registry-hive.md gives the format. Every operation reads the file fresh (a changed file is noticed by its identity)
// and every change rewrites it once, atomically, under a lock file, so processes can share a hive.
//
// Results are Windows error codes (win32::kSuccess, kFileNotFound, ...). HKLM, HKLM32 and HKCR are machine-wide and
// only an elevated process may change them (kAccessDenied otherwise). HKCR reads, as on Windows, see the user's
// HKCU\Software\Classes first, then the HKCR file, then the system's MIME database for the suffix keys (".txt"), the
// type keys ("text/plain") and their "shell\open\command" (docs/registry-hive.md lists what is answered).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace glim::platform {

enum class RegistryRoot { HKCU, HKLM, HKLM32, HKCR };
enum class RegistryType { Sz, ExpandSz, MultiSz, Dword, Qword, Binary };

QString registryRootName(RegistryRoot root); // "HKCU", "HKLM", "HKLM32", "HKCR": the hive file's base name
QString registryTypeName(RegistryType type); // "REG_SZ" ...
bool registryTypeFromName(const QString& name, RegistryType* type);

// Splits "HKEY_CURRENT_USER\Software\X" (or "HKCU\Software\X", "HKEY_LOCAL_MACHINE\...", "HKLM\...", "HKLM32\...",
// "HKEY_CLASSES_ROOT\...", "HKCR\...") into root and key path. The 32-bit view has no long name of its own.
bool parseRegistryPath(const QString& fullPath, RegistryRoot* root, QString* keyPath);

class RegistryValue {
public:
    RegistryValue() = default; // invalid: "no such value"
    static RegistryValue string(const QString& text);
    static RegistryValue expandString(const QString& text);
    static RegistryValue multiString(const QStringList& texts);
    static RegistryValue dword(quint32 number);
    static RegistryValue qword(quint64 number);
    static RegistryValue binary(const QByteArray& bytes);

    bool isValid() const { return m_valid; }
    RegistryType type() const { return m_type; }

    // REG_SZ/REG_EXPAND_SZ text (unexpanded), the first string of a REG_MULTI_SZ, a number in decimal; empty for
    // binary data and invalid values.
    QString toString() const;
    QStringList toStringList() const;           // REG_MULTI_SZ, or one string for REG_SZ/REG_EXPAND_SZ
    quint64 toNumber(bool* ok = nullptr) const; // REG_DWORD/REG_QWORD
    QByteArray toBinary() const;                // REG_BINARY
    // QString, QStringList, uint, qulonglong or QByteArray by type, as QSettings reads the native registry.
    QVariant toVariant() const;

    bool operator==(const RegistryValue& other) const;
    bool operator!=(const RegistryValue& other) const { return !(*this == other); }

private:
    static RegistryValue of(RegistryType type, QVariant data);

    RegistryType m_type = RegistryType::Sz;
    QVariant m_data;
    bool m_valid = false;
};

class RegistryKey {
public:
    RegistryKey() = default; // not open

    // Opens an existing key ("" is the root itself). Not open on failure, with the code in *error.
    static RegistryKey open(RegistryRoot root, const QString& path, quint32* error = nullptr);
    // Opens a key, creating it and any missing parents.
    static RegistryKey create(RegistryRoot root, const QString& path, quint32* error = nullptr);
    static bool exists(RegistryRoot root, const QString& path);
    // Removes a key with all its values and subkeys. A missing key is success. The root itself can't be removed.
    static quint32 deleteTree(RegistryRoot root, const QString& path);

    bool isOpen() const { return m_open; }
    RegistryRoot root() const { return m_root; }
    QString path() const { return m_path; } // as stored

    quint32 read(const QString& name, RegistryValue* value) const; // "" is the default value
    RegistryValue value(const QString& name) const;                // invalid when missing or unreadable
    quint32 setValue(const QString& name, const RegistryValue& value);
    quint32 deleteValue(const QString& name); // kFileNotFound when there is no such value
    // Direct subkeys and value names, ordered case-insensitively.
    QStringList subKeys(quint32* error = nullptr) const;
    QStringList valueNames(quint32* error = nullptr) const;
    // RegDeleteTree: with a subkey, removes that subkey; with "", removes this key's values and subkeys and keeps it.
    quint32 deleteSubTree(const QString& subKey);
    // The first failure since the last flush (kSuccess when none); resets it. Changes are on disk already.
    quint32 flush();

private:
    quint32 remember(quint32 status);

    RegistryRoot m_root = RegistryRoot::HKCU;
    QString m_path;
    bool m_open = false;
    quint32 m_pending = 0;
};

// Groups this thread's changes to one root into a single write of its hive, so that writing many values costs one
// rewrite. While it lives the hive stays locked (other processes and threads wait for it), this thread's reads and
// changes of that root see the batch's copy, and commit() or the destructor writes it once. A batch opened while one
// is open joins it; only the outermost one writes. Changes are lost only if the final write fails (reported).
class RegistryBatch {
public:
    explicit RegistryBatch(RegistryRoot root);
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    // Writes what changed so far (the outermost batch only); the first failure, also of locking or loading, sticks.
    quint32 commit();

private:
    RegistryRoot m_root;
};

// Lets this thread's reads of a root share one load of its hive file while it lives, instead of reading and parsing
// the file for every key: for walks over many keys. HKCR's reads take the user's classes from HKCU too, so a snapshot
// of HKCR holds both. This thread's own changes are seen at once; those of other threads and processes from the next
// snapshot on. A snapshot opened while one of the root is open joins it.
class RegistryReadSnapshot {
public:
    explicit RegistryReadSnapshot(RegistryRoot root);
    ~RegistryReadSnapshot();
    RegistryReadSnapshot(const RegistryReadSnapshot&) = delete;
    RegistryReadSnapshot& operator=(const RegistryReadSnapshot&) = delete;

private:
    RegistryRoot m_roots[2];
    int m_count = 0;
};

// Fault injection for tests: while set, a write of the hive file of a root for which the hook returns true fails
// at its commit (the file keeps its previous content) and the operation reports kWriteFault.
void setRegistryWriteFault(std::function<bool(RegistryRoot)> hook);

// The hive file of a root (E/registry/<ROOT>.json).
QString registryHivePath(RegistryRoot root);

} // namespace glim::platform
