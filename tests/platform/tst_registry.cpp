/*
 * Exercises the registry that is kept in files, one JSON hive per root below the emulation root.
 * The cases write through keys and compare with the raw file, or write the raw file and read
 * through keys, so both the calls and the stored form are held fixed. They share the hive folder,
 * the write fault hook and the environment, which is why init() wipes the folder and clears the
 * hook before each case. Batches, snapshots and the lock are tested against other threads and
 * processes, and the classes root against its merged sources.
 */
#include "platform/core/files.h"
#include "platform/core/locations.h"
#include "platform/core/win32error.h"
#include "platform/registry.h"
#include "platform/registryhive.h"
#include "platformprobe.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include <sys/stat.h>

using namespace glim::platform;

// Lets a RegistryValue travel inside a QVariant, which addColumn and QFETCH in the round-trip test
// depend on.
Q_DECLARE_METATYPE(glim::platform::RegistryValue)

namespace {

// Whether the thread of this process with the kernel id `tid` is asleep in the kernel (state S: waiting on a lock).
bool threadSleeps(int tid)
{
    // The folder names under /proc/self/task are kernel thread ids, so the caller has to pass one
    // of those and not a std::thread id.
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')'); // the name in parentheses may hold anything
    // The state letter comes after the closing parenthesis and one space, hence close + 2. In "12
    // (a) b) S 1" the last ')' is at index 8 and the S at 10.
    return close >= 0 && line.mid(close + 2, 1) == "S";
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the hive without going through RegistryKey, so a test sees what is really stored. A
// missing or malformed file gives an empty object.
QJsonObject hiveJson(RegistryRoot root)
{
    return QJsonDocument::fromJson(readAll(registryHivePath(root))).object();
}

// Goes one object level down per path element. A missing step gives an undefined value, whose
// toObject() is empty, so the walk still reaches its end and the caller gets a default such as an
// empty string.
QJsonValue field(const QJsonObject& o, const QStringList& path)
{
    QJsonValue v = o;
    for (const QString& p : path)
        v = v.toObject().value(p);
    return v;
}

// Sets an environment variable for one scope.
class EnvScope {
public:
    // Notes whether the variable was set as well as its value, because an unset variable and an
    // empty one both read as an empty array.
    EnvScope(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    // A variable that wasn't there before is unset again; putting back an empty value would leave
    // it set.
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the scope. A string literal
    // does.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

class TstRegistry : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before every test function and every data row, so no case sees keys left
    // behind by another.
    void init()
    {
        QDir(QString::fromStdString(emulationRoot()) + "/registry").removeRecursively();
        setRegistryWriteFault({});
    }
    // Runs after a failed check too. The hook may refer to a local variable of the test, like the
    // counter in batchWritesTheHiveOnce, so it must not stay installed once the test function has
    // returned.
    void cleanup() { setRegistryWriteFault({}); }

    void valueRoundTrip_data()
    {
        QTest::addColumn<RegistryValue>("value");
        QTest::addColumn<QString>("jsonType");
        QTest::addColumn<QVariant>("variant");
        // Quotes and backslashes have to be escaped in JSON, and ß takes two bytes in UTF-8, so a
        // slip in either step shows in this row.
        QTest::newRow("string") << RegistryValue::string(QString::fromUtf8("\"C:\\Glim\\Glim.exe\" --startup-run ß"))
                                << "REG_SZ" << QVariant(QString::fromUtf8("\"C:\\Glim\\Glim.exe\" --startup-run ß"));
        QTest::newRow("empty string") << RegistryValue::string("") << "REG_SZ" << QVariant(QString(""));
        QTest::newRow("expand string") << RegistryValue::expandString("%USERPROFILE%\\x") << "REG_EXPAND_SZ"
                                       << QVariant(QString("%USERPROFILE%\\x"));
        // The empty string in the middle has to survive. A list that ended at its first empty
        // string, as the native form with a double null at its end does, would lose "c d".
        QTest::newRow("multi string") << RegistryValue::multiString({"a", "", "c d"}) << "REG_MULTI_SZ"
                                      << QVariant(QStringList{"a", "", "c d"});
        // 4294967295 doesn't fit a signed 32-bit int and would turn negative if it passed through
        // one.
        QTest::newRow("dword max") << RegistryValue::dword(0xFFFFFFFFu) << "REG_DWORD" << QVariant(uint(0xFFFFFFFFu));
        QTest::newRow("dword zero") << RegistryValue::dword(0) << "REG_DWORD" << QVariant(uint(0));
        QTest::newRow("qword max") << RegistryValue::qword(~quint64(0)) << "REG_QWORD"
                                   << QVariant(qulonglong(~quint64(0)));
        // 2^53 + 1 = 9007199254740993 is the first whole number a double can't hold; passed
        // through one it would come back as 9007199254740992.
        QTest::newRow("qword above 2^53") << RegistryValue::qword((quint64(1) << 53) + 1) << "REG_QWORD"
                                          << QVariant(qulonglong((quint64(1) << 53) + 1));
        // The length of 5 is given because the data starts with a zero byte, where a plain C
        // string would end.
        QTest::newRow("binary") << RegistryValue::binary(QByteArray("\x00\xff\x10 z", 5)) << "REG_BINARY"
                                << QVariant(QByteArray("\x00\xff\x10 z", 5));
        QTest::newRow("empty binary") << RegistryValue::binary({}) << "REG_BINARY" << QVariant(QByteArray());
    }
    void valueRoundTrip()
    {
        QFETCH(RegistryValue, value);
        QFETCH(QString, jsonType);
        QFETCH(QVariant, variant);
        RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, "Software\\Tovak\\Glim");
        QVERIFY(key.isOpen());
        QCOMPARE(key.setValue("v", value), win32::kSuccess);
        // flush() also returns a failure kept from an earlier call on this key, as missingThings
        // shows.
        QCOMPARE(key.flush(), win32::kSuccess);

        // A fresh handle reads what is on disk.
        const RegistryKey again = RegistryKey::open(RegistryRoot::HKCU, "software\\tovak\\glim");
        RegistryValue back;
        // The value was written as "v" and its key in mixed case, so this read also covers
        // matching that ignores case.
        QCOMPARE(again.read("V", &back), win32::kSuccess);
        QVERIFY(back == value);
        QCOMPARE(back.toVariant(), variant);
        // The whole key path is one JSON name, backslashes included, not a chain of nested
        // objects. Below it come the value's name and then its type and data.
        QCOMPARE(field(hiveJson(RegistryRoot::HKCU), {"Software\\Tovak\\Glim", "v", "type"}).toString(), jsonType);
    }

    // Pins the stored form itself. A round trip can't do that, since reader and writer could
    // change together and still agree, while hives already on disk would no longer be readable.
    void documentedJsonEncoding()
    {
        RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, "K");
        // The empty name is the key's default value, and it is stored under an empty JSON name.
        key.setValue("", RegistryValue::string("default"));
        key.setValue("m", RegistryValue::multiString({"x", "y"}));
        key.setValue("d", RegistryValue::dword(7));
        key.setValue("q", RegistryValue::qword(18446744073709551615ull));
        key.setValue("b", RegistryValue::binary(QByteArray("\x01\xAB", 2)));
        const QJsonObject k = hiveJson(RegistryRoot::HKCU).value("K").toObject();
        QCOMPARE(field(k, {"", "data"}).toString(), QStringLiteral("default"));
        QCOMPARE(field(k, {"m", "data"}).toArray().size(), 2);
        QCOMPARE(field(k, {"d", "data"}).toInt(), 7);
        // A QWORD is stored as decimal text, so all 20 digits of 2^64 - 1 are kept.
        QCOMPARE(field(k, {"q", "data"}).toString(), QStringLiteral("18446744073709551615"));
        // Binary data is stored as two lower-case hex digits per byte, so 0x01 0xAB becomes 01ab.
        QCOMPARE(field(k, {"b", "data"}).toString(), QStringLiteral("01ab"));
    }

    // A bad value doesn't spoil its key: the key opens, its good values read normally, and the
    // error comes only when the bad value itself is read.
    void malformedValuesAreReported()
    {
        // init() removed this folder and no key has been created yet, so it has to be made before
        // a raw hive can be written into it.
        QVERIFY(QDir().mkpath(QString::fromStdString(emulationRoot()) + "/registry"));
        QFile f(registryHivePath(RegistryRoot::HKCU));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // -1 and 4294967296 lie just outside the DWORD range of 0 to 4294967295, "abc" has an odd
        // number of hex digits and so ends in half a byte, and REG_NONE is not a type the reader
        // accepts.
        f.write(R"({"K": {"neg": {"type": "REG_DWORD", "data": -1}, "big": {"type": "REG_DWORD", "data": 4294967296},
                    "hex": {"type": "REG_BINARY", "data": "abc"}, "what": {"type": "REG_NONE", "data": 1},
                    "num": {"type": "REG_QWORD", "data": 42}, "ok": {"type": "REG_SZ", "data": "fine"}}})");
        f.close();
        const RegistryKey key = RegistryKey::open(RegistryRoot::HKCU, "K");
        QVERIFY(key.isOpen());
        // With a null target, read() gives just the result code.
        for (const char* name : {"neg", "big", "hex", "what"})
            QCOMPARE(key.read(name, nullptr), win32::kInvalidData);
        QCOMPARE(key.value("num").toNumber(), quint64(42)); // a small QWORD written by hand as a number
        QCOMPARE(key.value("ok").toString(), QStringLiteral("fine"));
    }

    void keysMatchCaseInsensitivelyAndKeepFirstSpelling()
    {
        QVERIFY(RegistryKey::create(RegistryRoot::HKCU, "Software\\Tovak\\Glim").isOpen());
        RegistryKey child = RegistryKey::create(RegistryRoot::HKCU, "SOFTWARE\\tovak\\GLIM\\Sub");
        QVERIFY(child.isOpen());
        // The part that already existed keeps its stored spelling and only the new last part takes
        // the caller's: SOFTWARE\tovak\GLIM\Sub becomes Software\Tovak\Glim\Sub.
        QCOMPARE(child.path(), QStringLiteral("Software\\Tovak\\Glim\\Sub"));
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, "software\\TOVAK").path(), QStringLiteral("Software\\Tovak"));
        child.setValue("Hidden", RegistryValue::dword(1));
        child.setValue("HIDDEN", RegistryValue::dword(2)); // same value, first spelling kept
        QCOMPARE(child.valueNames(), QStringList{"Hidden"});
        QCOMPARE(child.value("hidden").toNumber(), quint64(2));
        // Creating a key also stores an entry for each ancestor. The second create, spelled
        // differently, adds only Sub and no second Software.
        const QStringList keys = hiveJson(RegistryRoot::HKCU).keys();
        QCOMPARE(keys,
                 (QStringList{"Software", "Software\\Tovak", "Software\\Tovak\\Glim", "Software\\Tovak\\Glim\\Sub"}));
        // Separators are normalised.
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, "\\Software\\\\Tovak\\").path(),
                 QStringLiteral("Software\\Tovak"));
    }

    void missingThings()
    {
        quint32 error = 0;
        QVERIFY(!RegistryKey::open(RegistryRoot::HKCU, "No\\Such", &error).isOpen());
        QCOMPARE(error, win32::kFileNotFound);
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, "No"));
        RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, "K");
        QCOMPARE(key.read("nothing", nullptr), win32::kFileNotFound);
        // value() has no error code to give, so a missing value comes back as an invalid
        // RegistryValue.
        QVERIFY(!key.value("nothing").isValid());
        QCOMPARE(key.deleteValue("nothing"), win32::kFileNotFound);
        // The failure is kept until flush() hands it over, even though the failing call has
        // already returned it.
        QCOMPARE(key.flush(), win32::kFileNotFound);
        QCOMPARE(key.flush(), win32::kSuccess); // reset by the previous flush
        // A default-built key is not open, and writing through it gives an error code.
        RegistryKey closed;
        QCOMPARE(closed.setValue("x", RegistryValue::dword(1)), win32::kInvalidHandle);
        // A default-built RegistryValue has no type to store, so it is refused even though the key
        // is open.
        QCOMPARE(key.setValue("x", RegistryValue()), win32::kInvalidParameter);
    }

    void enumerateAndDelete()
    {
        RegistryKey base = RegistryKey::create(RegistryRoot::HKCU, "Software\\Classes");
        // "*" is an ordinary key name here, not a wildcard. "applications" in the last entry is
        // the same key as "Applications" before it, so Other.exe ends up beside GlimViewer.exe.
        for (const char* sub : {"*\\shell\\GlimSeparated\\command", "Directory\\shell\\GlimSeparated",
                                "Applications\\GlimViewer.exe\\SupportedTypes", "applications\\Other.exe"})
            QVERIFY(RegistryKey::create(RegistryRoot::HKCU, QStringLiteral("Software\\Classes\\") + sub).isOpen());
        base.setValue("b", RegistryValue::string("1"));
        base.setValue("A", RegistryValue::string("2"));
        base.setValue("", RegistryValue::string("3"));
        // Only direct children are listed, each once and in sorted order, whatever order they were
        // created in. Deeper keys such as command don't show.
        QCOMPARE(base.subKeys(), (QStringList{"*", "Applications", "Directory"}));
        QCOMPARE(base.valueNames(), (QStringList{"", "A", "b"}));
        const RegistryKey apps = RegistryKey::open(RegistryRoot::HKCU, "Software\\Classes\\Applications");
        QCOMPARE(apps.subKeys(), (QStringList{"GlimViewer.exe", "Other.exe"}));
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, "").subKeys(), QStringList{"Software"});

        QCOMPARE(base.deleteValue("a"), win32::kSuccess);
        QCOMPARE(base.valueNames(), (QStringList{"", "b"}));

        // A tree goes with everything below it; a missing tree is fine; the root can't go.
        QCOMPARE(RegistryKey::deleteTree(RegistryRoot::HKCU, "software\\classes\\APPLICATIONS\\GlimViewer.exe"),
                 win32::kSuccess);
        // apps was opened before the deletion and shows its effect without being opened again.
        QCOMPARE(apps.subKeys(), QStringList{"Other.exe"});
        QCOMPARE(RegistryKey::deleteTree(RegistryRoot::HKCU, "Software\\Classes\\Applications\\GlimViewer.exe"),
                 win32::kSuccess);
        QCOMPARE(RegistryKey::deleteTree(RegistryRoot::HKCU, ""), win32::kInvalidParameter);
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCU, "Software\\Classes\\Applications\\GlimViewer.exe"));
        // A sibling whose name starts the same is not below it.
        RegistryKey::create(RegistryRoot::HKCU, "Software\\Classes\\DirectoryX");
        QCOMPARE(base.deleteSubTree("Directory"), win32::kSuccess);
        QVERIFY(RegistryKey::exists(RegistryRoot::HKCU, "Software\\Classes\\DirectoryX"));

        // With no subkey: values and subkeys go, the key stays.
        QCOMPARE(base.deleteSubTree(""), win32::kSuccess);
        QVERIFY(RegistryKey::exists(RegistryRoot::HKCU, "Software\\Classes"));
        QVERIFY(base.subKeys().isEmpty());
        QVERIFY(base.valueNames().isEmpty());

        // Writing through a handle whose key was removed fails like Windows.
        QCOMPARE(RegistryKey::deleteTree(RegistryRoot::HKCU, "Software"), win32::kSuccess);
        QCOMPARE(base.setValue("x", RegistryValue::dword(1)), win32::kKeyDeleted);
        // The kept failure comes back here, so a caller that checks only flush() after a run of
        // writes still learns that the key was gone.
        QCOMPARE(base.flush(), win32::kKeyDeleted);
    }

    // A failed write must leave nothing behind: not in the file, not in what later reads return,
    // and not in the folder.
    void writeFaultLeavesFileIntact()
    {
        RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, "Software\\Tovak\\Glim");
        QCOMPARE(key.setValue("keep", RegistryValue::string("old")), win32::kSuccess);
        const QByteArray before = readAll(registryHivePath(RegistryRoot::HKCU));

        // The hook is given the root about to be written, and returning true makes that write fail
        // with kWriteFault.
        setRegistryWriteFault([](RegistryRoot r) { return r == RegistryRoot::HKCU; });
        QCOMPARE(key.setValue("keep", RegistryValue::string("new")), win32::kWriteFault);
        QCOMPARE(key.setValue("other", RegistryValue::dword(1)), win32::kWriteFault);
        QCOMPARE(RegistryKey::deleteTree(RegistryRoot::HKCU, "Software"), win32::kWriteFault);
        // Creating a new key has to write the hive, so it fails as well, and the caller gets a
        // closed key.
        QVERIFY(!RegistryKey::create(RegistryRoot::HKCU, "Software\\New").isOpen());
        QCOMPARE(key.flush(), win32::kWriteFault);
        QCOMPARE(readAll(registryHivePath(RegistryRoot::HKCU)), before);
        // Reading still works during the fault, and it gives the old value because the refused
        // change was not kept in memory.
        QCOMPARE(key.value("keep").toString(), QStringLiteral("old"));
        // Hidden files are listed too, since the name of a temporary or lock file may begin with a
        // dot.
        const QStringList leftovers =
            QDir(QString::fromStdString(emulationRoot()) + "/registry").entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(leftovers, QStringList{"HKCU.json"}); // no temporary or lock file left behind

        setRegistryWriteFault({});
        QCOMPARE(key.setValue("keep", RegistryValue::string("new")), win32::kSuccess);
        QCOMPARE(key.value("keep").toString(), QStringLiteral("new"));
    }

    // Inside a batch, changes by this thread gather in memory and the hive's lock is held until
    // the batch ends. The test counts the writes and starts a second writer that has to wait.
    void batchWritesTheHiveOnce()
    {
        RegistryKey::create(RegistryRoot::HKCU, "Software\\Tovak\\Glim").setValue("old", RegistryValue::dword(1));
        const QByteArray before = readAll(registryHivePath(RegistryRoot::HKCU));
        // Atomic, because the hook runs on the second writer's thread as well as on this one.
        std::atomic<int> writes{0};
        // The hook serves as a counter here: it returns false, so no write fails.
        setRegistryWriteFault([&writes](RegistryRoot r) {
            if (r == RegistryRoot::HKCU)
                ++writes;
            return false;
        });
        std::atomic<bool> otherDone{false};
        // Declared outside the batch's scope because the thread can finish only after the batch
        // has let go of the lock. Joining it inside would wait forever.
        std::thread other;
        {
            // Without a batch, the calls in this scope would rewrite the file 52 times: one key
            // created, 50 values set and one deleted.
            RegistryBatch batch(RegistryRoot::HKCU);
            RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, "Software\\Tovak\\Glim\\Many");
            QVERIFY(key.isOpen());
            for (int i = 0; i < 50; ++i)
                QCOMPARE(key.setValue(QString::number(i), RegistryValue::dword(quint32(i))), win32::kSuccess);
            {
                RegistryBatch inner(RegistryRoot::HKCU); // joins the outer one
                QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak\\Glim").deleteValue("old"),
                         win32::kSuccess);
                // An inner commit reports success without writing the file; the counter is still 0
                // further down.
                QCOMPARE(inner.commit(), win32::kSuccess);
            }
            // This thread sees its changes; the file and other writers wait for the end of the batch.
            QCOMPARE(key.value("49").toNumber(), quint64(49));
            QVERIFY(!RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak\\Glim").value("old").isValid());
            QCOMPARE(key.valueNames().size(), 50);
            QCOMPARE(writes.load(), 0);
            QCOMPARE(readAll(registryHivePath(RegistryRoot::HKCU)), before);
            std::atomic<int> otherTid{0};
            other = std::thread([&otherDone, &otherTid] {
                // The id is published before the write that blocks, so the test can look this
                // thread up in /proc while it waits.
                otherTid = currentThreadId();
                RegistryKey::create(RegistryRoot::HKCU, "Software\\Other").setValue("v", RegistryValue::dword(7));
                otherDone = true;
            });
            // The writer either finishes (wrongly) or goes to sleep in the kernel, waiting for the batch's lock.
            QTRY_VERIFY_WITH_TIMEOUT(otherTid.load() != 0, 10000);
            // otherDone is part of the condition so that a writer that got past the lock ends the
            // wait at once and fails the next check, instead of using up the ten seconds.
            QTRY_VERIFY_WITH_TIMEOUT(otherDone.load() || threadSleeps(otherTid.load()), 10000);
            QVERIFY(!otherDone.load());
        }
        // Once the thread is joined, both of its writes are in the counter and in the file.
        other.join();
        QCOMPARE(writes.load(), 3); // the batch once; the other thread creates its key, then sets the value
        const QJsonObject hive = hiveJson(RegistryRoot::HKCU);
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak\\Glim\\Many").valueNames().size(), 50);
        QVERIFY(!RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak\\Glim").value("old").isValid());
        // Both sets of changes are there, so the waiting thread read the hive after it got the
        // lock. Had it read before, its write would have undone the batch.
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, "Software\\Other").value("v").toNumber(), quint64(7));
        QVERIFY(!hive.isEmpty());
    }

    void batchWriteFaultKeepsTheFileAndSticks()
    {
        RegistryKey::create(RegistryRoot::HKCU, "Software\\Tovak").setValue("keep", RegistryValue::string("old"));
        const QByteArray before = readAll(registryHivePath(RegistryRoot::HKCU));
        setRegistryWriteFault([](RegistryRoot r) { return r == RegistryRoot::HKCU; });
        {
            RegistryBatch batch(RegistryRoot::HKCU);
            RegistryKey key = RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak");
            // This succeeds in spite of the fault because it only changes memory. The failure
            // appears at commit(), so code that uses a batch has to check that result.
            QCOMPARE(key.setValue("keep", RegistryValue::string("new")), win32::kSuccess);
            QCOMPARE(batch.commit(), win32::kWriteFault);
            // What follows can't be written either, and says so.
            QCOMPARE(key.setValue("more", RegistryValue::dword(1)), win32::kWriteFault);
            QCOMPARE(batch.commit(), win32::kWriteFault);
        }
        QCOMPARE(readAll(registryHivePath(RegistryRoot::HKCU)), before);
        setRegistryWriteFault({});
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak").value("keep").toString(),
                 QStringLiteral("old"));

        // A corrupt hive fails every step of a batch and is left alone.
        const QByteArray junk = "{\"Software\": {";
        // The good hive is replaced by JSON cut off in the middle, which can't be parsed.
        QFile f(registryHivePath(RegistryRoot::HKCU));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(junk);
        f.close();
        {
            RegistryBatch batch(RegistryRoot::HKCU);
            quint32 error = 0;
            QVERIFY(!RegistryKey::create(RegistryRoot::HKCU, "Software\\X", &error).isOpen());
            QCOMPARE(error, win32::kBadDatabase);
            // commit() reports the damage even though no change was accepted, so a caller that
            // checks only the commit still finds out.
            QCOMPARE(batch.commit(), win32::kBadDatabase);
        }
        QCOMPARE(readAll(registryHivePath(RegistryRoot::HKCU)), junk);
    }

    // A missing hive counts as empty, but a damaged one has to be an error. If it were taken as
    // empty, the next write would replace everything in it with a nearly empty file.
    void corruptHiveIsNeverOverwritten()
    {
        QVERIFY(QDir().mkpath(QString::fromStdString(emulationRoot()) + "/registry"));
        const QByteArray junk = "{\"Software\": {";
        QFile f(registryHivePath(RegistryRoot::HKCU));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(junk);
        f.close();
        quint32 error = 0;
        QVERIFY(!RegistryKey::open(RegistryRoot::HKCU, "Software", &error).isOpen());
        QCOMPARE(error, win32::kBadDatabase);
        // Opening only reads; creating would write, so this is the call that could destroy the
        // file's content.
        QVERIFY(!RegistryKey::create(RegistryRoot::HKCU, "Software\\X", &error).isOpen());
        QCOMPARE(error, win32::kBadDatabase);
        QCOMPARE(readAll(registryHivePath(RegistryRoot::HKCU)), junk);
        // Other roots are unaffected.
        QVERIFY(RegistryKey::open(RegistryRoot::HKLM, "").isOpen());
    }

    // A hive beyond its size cap is not read (nor overwritten); a deep key implies its ancestors with the first
    // indexed spelling, and indexing it takes one pass.
    void oversizedAndDeepHives()
    {
        QVERIFY(QDir().mkpath(QString::fromStdString(emulationRoot()) + "/registry"));
        QFile f(registryHivePath(RegistryRoot::HKCU));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The padding alone is as long as the cap, so the JSON around it takes the file over. The
        // text is valid JSON that does contain K, which leaves the size as the only reason for
        // refusing it.
        f.write("{\"K\": {}, \"pad\": \"" + QByteArray(registry_store::kMaxHiveBytes, 'x') + "\"}");
        f.close();
        const qint64 written = QFileInfo(f.fileName()).size();
        quint32 error = 0;
        QVERIFY(!RegistryKey::open(RegistryRoot::HKCU, "K", &error).isOpen());
        QCOMPARE(error, win32::kBadDatabase);
        QVERIFY(!RegistryKey::create(RegistryRoot::HKCU, "K\\X", &error).isOpen());
        QCOMPARE(QFileInfo(f.fileName()).size(), written);

        // The entry is 20001 levels deep and nothing is stored for the levels between. Copying the
        // full path of every ancestor would move about 400 million characters, since their lengths
        // grow by 2 up to 40003.
        QString deep = QStringLiteral("Top");
        for (int i = 0; i < 20000; ++i)
            deep += QStringLiteral("\\k");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{deep, QJsonObject{}}, {"TOP\\Other", QJsonObject{}}}).toJson());
        f.close();
        const RegistryKey top = RegistryKey::open(RegistryRoot::HKCU, "top");
        QVERIFY(top.isOpen());
        // QJsonObject keeps its names sorted and 'O' comes before 'o', so TOP\Other is indexed
        // first and its spelling of the shared ancestor wins.
        QCOMPARE(top.path(), QStringLiteral("TOP"));
        // k comes before Other because the order ignores case; by character code the capital O
        // would come first.
        QCOMPARE(top.subKeys(), (QStringList{"k", "Other"}));
        // Below the top level only the deep entry has these keys, so its own spelling is used: Top
        // here, although the ancestor by itself reads as TOP.
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCU, "Top\\K\\k").path(), QStringLiteral("Top\\k\\k"));
    }

    void machineRootsNeedElevation_data()
    {
        QTest::addColumn<int>("root");
        // The root travels as an int, which needs no metatype declaration for QTest.
        QTest::newRow("HKLM") << int(RegistryRoot::HKLM);
        QTest::newRow("HKLM32") << int(RegistryRoot::HKLM32);
        QTest::newRow("HKCR") << int(RegistryRoot::HKCR);
    }
    void machineRootsNeedElevation()
    {
        QFETCH(int, root);
        const auto r = RegistryRoot(root);
        const QString path = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Glim.exe";
        quint32 error = 0;
        // This relies on the test being started without GLIM_EMU_ELEVATED=1 in its environment;
        // with it, the key would be created.
        QVERIFY(!RegistryKey::create(r, path, &error).isOpen());
        QCOMPARE(error, win32::kAccessDenied);
        {
            // The elevation ends with this block, while the key made under it stays in the file
            // for the checks that follow.
            EnvScope elevated("GLIM_EMU_ELEVATED", "1");
            RegistryKey key = RegistryKey::create(r, path, &error);
            QVERIFY(key.isOpen());
            QCOMPARE(key.setValue("", RegistryValue::string("C:\\Glim\\Glim.exe")), win32::kSuccess);
        }
        // Reading needs no elevation; changing does.
        RegistryKey key = RegistryKey::open(r, path);
        QCOMPARE(key.value("").toString(), QStringLiteral("C:\\Glim\\Glim.exe"));
        QCOMPARE(key.setValue("", RegistryValue::string("x")), win32::kAccessDenied);
        QCOMPARE(RegistryKey::deleteTree(r, path), win32::kAccessDenied);
        // Each root is its own file: the 64-bit and 32-bit views don't see each other's keys.
        for (RegistryRoot other : {RegistryRoot::HKCU, RegistryRoot::HKLM, RegistryRoot::HKLM32, RegistryRoot::HKCR}) {
            // Reading creates no hive file. In the HKCR row the user's classes are looked up in
            // HKCU too, and still no file for HKCU may appear.
            QCOMPARE(QFile::exists(registryHivePath(other)), other == r);
            // HKCR is left out of the lookup because it also answers from the user's classes and
            // the MIME database, not just from its own file.
            if (other != r && other != RegistryRoot::HKCR)
                QVERIFY(!RegistryKey::exists(other, path));
        }
    }

    void parseRegistryPath_data()
    {
        QTest::addColumn<QString>("full");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("root");
        QTest::addColumn<QString>("path");
        QTest::newRow("long user") << "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" << true
                                   << int(RegistryRoot::HKCU) << "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
        QTest::newRow("short user") << "hkcu\\Network\\Z" << true << int(RegistryRoot::HKCU) << "Network\\Z";
        QTest::newRow("machine") << "HKEY_LOCAL_MACHINE\\Software\\X" << true << int(RegistryRoot::HKLM)
                                 << "Software\\X";
        // HKLM32 is not a root name Windows knows; here the 32-bit view is a root of its own.
        QTest::newRow("machine 32") << "HKLM32\\Software\\X" << true << int(RegistryRoot::HKLM32) << "Software\\X";
        QTest::newRow("classes") << "HKEY_CLASSES_ROOT\\.txt" << true << int(RegistryRoot::HKCR) << ".txt";
        // A root without a path is valid and gives an empty path, which stands for the root
        // itself.
        QTest::newRow("root only") << "HKCU" << true << int(RegistryRoot::HKCU) << "";
        QTest::newRow("unknown root") << "HKEY_USERS\\x" << false << 0 << "";
        // The root's name has to end at a backslash or at the end of the text, so HKCUX is not
        // read as HKCU.
        QTest::newRow("prefix only") << "HKCUX\\x" << false << 0 << "";
    }
    void parseRegistryPath()
    {
        QFETCH(QString, full);
        QFETCH(bool, ok);
        QFETCH(int, root);
        QFETCH(QString, path);
        RegistryRoot r = RegistryRoot::HKCU;
        QString p;
        // The name is qualified because inside this class the plain one finds the test slot.
        QCOMPARE(glim::platform::parseRegistryPath(full, &r, &p), ok);
        // The outputs are compared only on success, so a caller can't count on what they hold
        // after a failure.
        if (ok) {
            QCOMPARE(int(r), root);
            QCOMPARE(p, path);
        }
    }

    void concurrentWritersLoseNothing()
    {
        // Two processes and two threads of this one write at the same time, one file rewrite per value.
        QProcess a;
        QProcess b;
        // Each process is to add 40 values under its own prefix, a0 to a39 and b0 to b39, to the
        // same key that the threads below write.
        a.start(platformtest::probePath(), {"regwrite", "a", "40"});
        b.start(platformtest::probePath(), {"regwrite", "b", "40"});
        // And two threads of this process.
        std::atomic<int> failures{0};
        const auto writer = [&failures](const QString& prefix) {
            for (int i = 0; i < 40; ++i) {
                RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, "Software\\Race");
                // Failures are counted and checked later on the test's own thread, because a
                // QCOMPARE here would only return from the lambda and not from the test.
                if (key.setValue(prefix + QString::number(i), RegistryValue::dword(quint32(i))) != win32::kSuccess)
                    ++failures;
            }
        };
        std::thread t1(writer, QStringLiteral("c"));
        std::thread t2(writer, QStringLiteral("d"));
        // Both threads are joined before the first check. A failed check returns from the test,
        // and destroying a std::thread that is still joinable ends the program.
        t1.join();
        t2.join();
        QCOMPARE(failures.load(), 0);
        QVERIFY(a.waitForFinished(60000));
        QVERIFY(b.waitForFinished(60000));
        QCOMPARE(a.exitCode(), 0);
        QCOMPARE(b.exitCode(), 0);
        const QStringList names = RegistryKey::open(RegistryRoot::HKCU, "Software\\Race").valueNames();
        // Four writers with 40 values each make 160. A writer that saved a hive it had read before
        // another's write would drop that value, and the count would fall short.
        QCOMPARE(names.size(), 160);
        for (const char* prefix : {"a", "b", "c", "d"})
            QVERIFY(names.contains(QStringLiteral("%1%2").arg(prefix).arg(39)));
    }

    void classesMergeUserEntriesAndMimeDatabase()
    {
        // No entry anywhere: the MIME database answers for the suffix and the type.
        const RegistryKey txt = RegistryKey::open(RegistryRoot::HKCR, ".txt");
        QVERIFY(txt.isOpen());
        QCOMPARE(txt.value("").toString(), QStringLiteral("text/plain"));
        QCOMPARE(txt.value("Content Type").toString(), QStringLiteral("text/plain"));
        // The perceived type is the part of the MIME type before the slash: text for text/plain,
        // image for image/png.
        QCOMPARE(txt.value("PerceivedType").toString(), QStringLiteral("text"));
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCR, ".PNG").value("PerceivedType").toString(),
                 QStringLiteral("image"));
        QVERIFY(!RegistryKey::open(RegistryRoot::HKCR, "text/plain").value("").toString().isEmpty());
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCR, ".no-such-suffix-here"));
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCR, "no/such-type"));

        // The user's classes come first, then the machine file, value by value.
        RegistryKey user = RegistryKey::create(RegistryRoot::HKCU, "Software\\Classes\\.txt");
        user.setValue("PerceivedType", RegistryValue::string("document"));
        {
            EnvScope elevated("GLIM_EMU_ELEVATED", "1");
            RegistryKey machine =
                RegistryKey::create(RegistryRoot::HKCR, ".txt\\ShellEx\\{8895b1c6-b41f-4c1c-a562-0d564250836f}");
            machine.setValue("", RegistryValue::string("{handler}"));
            RegistryKey::create(RegistryRoot::HKCR, ".txt").setValue("", RegistryValue::string("txtfile"));
        }
        // Three sources now answer for one key: PerceivedType comes from the user, the default
        // value from the machine file, and Content Type still from the MIME database.
        QCOMPARE(txt.value("PerceivedType").toString(), QStringLiteral("document"));
        QCOMPARE(txt.value("").toString(), QStringLiteral("txtfile"));
        QCOMPARE(txt.value("Content Type").toString(), QStringLiteral("text/plain"));
        QCOMPARE(txt.subKeys(), QStringList{"ShellEx"});
        // The names are the union of all sources, each listed once, although PerceivedType and the
        // default value exist in two of them.
        QCOMPARE(txt.valueNames(), (QStringList{"", "Content Type", "PerceivedType"}));
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCR, ".txt\\shellex\\{8895B1C6-B41F-4C1C-A562-0D564250836F}")
                     .value("")
                     .toString(),
                 QStringLiteral("{handler}"));
        // Enumerating the root lists the entries of both files, never the whole MIME database.
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCR, "").subKeys(), QStringList{".txt"});
    }

    // A snapshot keeps the hive as first loaded for the thread that made it. The test changes the
    // file underneath and checks who sees the old numbers and who the new ones.
    void readSnapshotLoadsTheHiveOnce()
    {
        RegistryKey::create(RegistryRoot::HKCU, "Software\\Tovak\\Glim").setValue("n", RegistryValue::dword(1));
        RegistryKey::create(RegistryRoot::HKCU, "Software\\Classes\\.txt")
            .setValue("PerceivedType", RegistryValue::string("document"));
        const QString hivePath = registryHivePath(RegistryRoot::HKCU);
        // Another program changes the file behind this process's back.
        const auto rewrite = [&hivePath](quint32 n, const QString& perceived) {
            // Starts from what the file holds now, so other keys are kept. After the damage
            // further down, this is an empty object and a whole new hive is written.
            QJsonObject hive = hiveJson(RegistryRoot::HKCU);
            // insert() replaces the entire key, so the value m set later in this test is gone
            // after the next rewrite.
            hive.insert("Software\\Tovak\\Glim",
                        QJsonObject{{"n", QJsonObject{{"type", "REG_DWORD"}, {"data", qint64(n)}}}});
            hive.insert("Software\\Classes\\.txt",
                        QJsonObject{{"PerceivedType", QJsonObject{{"type", "REG_SZ"}, {"data", perceived}}}});
            QFile f(hivePath);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QJsonDocument(hive).toJson()) > 0;
        };
        // Opens the key anew on every call, so an old number can come only from the snapshot and
        // not from an old handle.
        const auto number = [] {
            return RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak\\Glim").value("n").toNumber();
        };
        const auto perceived = [] {
            return RegistryKey::open(RegistryRoot::HKCR, ".txt").value("PerceivedType").toString();
        };
        // The new thread has no snapshot of its own, so it gives the number in the file at that
        // moment.
        const auto numberElsewhere = [&number] {
            quint64 seen = 0;
            std::thread([&] { seen = number(); }).join();
            return seen;
        };
        {
            const RegistryReadSnapshot snapshot(RegistryRoot::HKCR); // the user's classes come with it
            // Read before the rewrite, so the hive is surely loaded by the time the file changes.
            QCOMPARE(number(), quint64(1));
            QCOMPARE(perceived(), QStringLiteral("document"));
            QVERIFY(rewrite(2, "text"));
            // One load for the whole snapshot; other threads read the file.
            QCOMPARE(number(), quint64(1));
            QCOMPARE(perceived(), QStringLiteral("document"));
            QCOMPARE(numberElsewhere(), quint64(2));
            {
                const RegistryReadSnapshot inner(RegistryRoot::HKCU); // joins
                QCOMPARE(number(), quint64(1));
            }
            // The end of the inner snapshot must not drop the copy held by the outer one;
            // otherwise this would read 2.
            QCOMPARE(number(), quint64(1));
            // This thread's own change is seen at once (made on what the file holds now).
            RegistryKey key = RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak\\Glim");
            // Writing m must not put the old n = 1 back into the file. The change is made on the
            // file's present state, where n is 2, and the snapshot then moves on to that state.
            QCOMPARE(key.setValue("m", RegistryValue::dword(5)), win32::kSuccess);
            QCOMPARE(key.value("m").toNumber(), quint64(5));
            QCOMPARE(number(), quint64(2));
            QCOMPARE(perceived(), QStringLiteral("text"));
            QVERIFY(rewrite(3, "image"));
            // The renewed copy holds just as the first did: the file says 3, this thread still
            // reads 2.
            QCOMPARE(number(), quint64(2));
        }
        // Without a snapshot every read reads the file.
        QCOMPARE(number(), quint64(3));
        QCOMPARE(perceived(), QStringLiteral("image"));
        QVERIFY(rewrite(4, "video"));
        QCOMPARE(number(), quint64(4));
        QCOMPARE(perceived(), QStringLiteral("video"));
        // A damaged file reads as damaged for the whole snapshot.
        {
            // The block closes the file, so the damage is on disk before the snapshot below reads
            // it.
            QFile f(hivePath);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("{ not json");
        }
        {
            const RegistryReadSnapshot snapshot(RegistryRoot::HKCU);
            quint32 error = 0;
            QVERIFY(!RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak\\Glim", &error).isOpen());
            QCOMPARE(error, win32::kBadDatabase);
            // The file is whole again after this, but the snapshot keeps its failed load until it
            // ends. Only then does the read below give 6.
            QVERIFY(rewrite(6, "text"));
            QVERIFY(!RegistryKey::open(RegistryRoot::HKCU, "Software\\Tovak\\Glim").isOpen());
        }
        QCOMPARE(number(), quint64(6));
    }

    void classesDefaultProgramFromMimeApps()
    {
        // missing.desktop is named first, but the test writes no such file, so the next default is
        // used. other.desktop is merely an added association, which does not make it the default.
        const glimtest::DesktopAssociation files = glimtest::writeDesktopAssociation(
            QStringLiteral("glimtest-editor.desktop"),
            "[Desktop Entry]\nType=Application\nName=Test Editor\nExec=/opt/editor --new %F\n",
            "[Added Associations]\ntext/plain=other.desktop;\n"
            "[Default Applications]\ntext/plain=missing.desktop;glimtest-editor.desktop;\n");
        QVERIFY(files.ok());

        // No hive exists at this point; the command is put together from the list and the desktop
        // entry when it is read.
        const RegistryKey command = RegistryKey::open(RegistryRoot::HKCR, "text/plain\\shell\\open\\command");
        QVERIFY(command.isOpen());
        // %F, the desktop entry's field for a list of files, becomes the quoted "%1" of a Windows
        // command, and --new is kept.
        QCOMPARE(command.value("").toString(), QStringLiteral("/opt/editor --new \"%1\""));
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCR, "text/plain").subKeys(), QStringList{"shell"});
        // A subtype without its own default falls back to its parent's.
        QCOMPARE(RegistryKey::open(RegistryRoot::HKCR, "text/x-csrc\\Shell\\Open\\Command").value("").toString(),
                 QStringLiteral("/opt/editor --new \"%1\""));
        // A default program gives the type an open verb and no edit verb.
        QVERIFY(!RegistryKey::exists(RegistryRoot::HKCR, "text/plain\\shell\\edit"));

        QFile::remove(files.mimeAppsList);
        QFile::remove(files.desktopFile);
        // Without the list the entry is gone (the system's own lists may still name another program).
        QVERIFY(RegistryKey::open(RegistryRoot::HKCR, "text/plain\\shell\\open\\command").value("").toString() !=
                QStringLiteral("/opt/editor --new \"%1\""));
    }

    void classesReadOnlyListsThatAreSmallFiles()
    {
        const QByteArray list = "[Default Applications]\ntext/plain=glimtest-lister.desktop;\n";
        const glimtest::DesktopAssociation files = glimtest::writeDesktopAssociation(
            QStringLiteral("glimtest-lister.desktop"),
            "[Desktop Entry]\nType=Application\nName=Test Lister\nExec=/opt/lister %f\n", list);
        QVERIFY(files.ok());
        const QString wanted = QStringLiteral("/opt/lister \"%1\"");
        // Read on a thread of its own: a list that held the reader would otherwise hold the test.
        struct Lookup {
            // Set after command and read before it, so once the test sees true, the plain string
            // is complete and may be read from its thread.
            std::atomic<bool> done{false};
            QString command;
        };
        const auto lookUp = [] {
            // The thread shares ownership of the state. If the lookup hangs, the test can fail and
            // return while the detached thread still has somewhere valid to write.
            auto state = std::make_shared<Lookup>();
            std::thread([state] {
                state->command =
                    RegistryKey::open(RegistryRoot::HKCR, "text/plain\\shell\\open\\command").value("").toString();
                state->done = true;
            }).detach();
            return state;
        };
        const auto writeList = [&files](const QByteArray& bytes) {
            QFile::remove(files.mimeAppsList);
            QFile f(files.mimeAppsList);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };

        // The lookup has to succeed with the ordinary list first, which shows that the later
        // differences come from the file's size and kind.
        auto found = lookUp();
        QTRY_VERIFY_WITH_TIMEOUT(found->done.load(), 10000);
        QCOMPARE(found->command, wanted);

        // The same list grown past a megabyte is not read.
        QVERIFY(writeList(list + "# " + QByteArray(1024 * 1024, 'x') + "\n"));
        // The valid default line is still at the top, before 1048576 filler bytes. A reader that
        // stopped at the limit, instead of refusing the file, would still find the program.
        found = lookUp();
        QTRY_VERIFY_WITH_TIMEOUT(found->done.load(), 10000);
        // Only this program is ruled out, since another list on the system may name a different
        // one.
        QVERIFY(found->command != wanted);

        // A pipe in the list's place is not opened: opening it would wait for a writer.
        QFile::remove(files.mimeAppsList);
        QCOMPARE(::mkfifo(QFile::encodeName(files.mimeAppsList).constData(), 0600), 0);
        found = lookUp();
        // A reader stuck on the pipe never sets done, so the time limit turns it into a failed
        // check.
        QTRY_VERIFY_WITH_TIMEOUT(found->done.load(), 10000);
        QVERIFY(found->command != wanted);
        QFile::remove(files.mimeAppsList);
        QFile::remove(files.desktopFile);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
GLIM_TEST_CLASS(TstRegistry)
#include "tst_registry.moc"
