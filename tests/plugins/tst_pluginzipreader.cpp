// Looking inside plug-in ZIPs and unpacking them through 7-Zip: entry-name rules, refused archives, the output
// limits, lying sizes, modes of the written files, cancelling in each phase, the checks off the reader's thread and a
// missing 7-Zip.
#include "support/testsupport.h"
#include "ziptestkit.h"

#include "plugins/pluginzipreader.h"

#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

using glim_plugin::PluginZipReader;
using glim_plugin::ZipEntry;
using glim_plugin::ZipInventory;

namespace {

// The command names bin/tool, which is what makes extractionWritesPrivateModes expect that one
// file to be executable. Inspection does not look for the command among the entries:
// checksOffTheReaderThread accepts an archive with this manifest that holds no bin/tool.
const QByteArray kManifest = R"({"schema_version":1,"id":"demo","name":"Demo","command":"bin/tool"})";

// What one request came to. ok needs exactly one success signal and no failure, so a cancelled or
// timed-out request shows as ok false with an empty error; a test that compares error alone would
// take it for a success.
struct Outcome {
    bool ok = false;
    QString error;
    ZipInventory inventory;
    // Filled by inspect() alone; extract() leaves it, and the inventory, at their defaults.
    int cancelled = 0;
};

// Runs one listing to its end and gathers the signals into an Outcome. The spies are connected
// before the request is made, so a signal sent from inside readInventory() itself is counted too.
// Because they are local, they see this request's signals and none from an earlier one on the same
// reader.
Outcome inspect(PluginZipReader& reader, const QString& zip)
{
    QSignalSpy inspected(&reader, &PluginZipReader::inspected);
    QSignalSpy failed(&reader, &PluginZipReader::failed);
    QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
    reader.readInventory(zip);
    // The QTRY macros end with a plain return when they fail, which a function returning Outcome
    // can't hold, so the wait sits in a lambda. After a timeout the test is already marked as
    // failed and the helper goes on, returning ok false.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(inspected.size() + failed.size() + cancelled.size() > 0, 60000); }();
    Outcome o;
    o.ok = inspected.size() == 1 && failed.isEmpty();
    o.error = failed.isEmpty() ? QString() : failed.first().first().toString();
    // Read only after ok, since first() on an empty spy has nothing to return.
    if (o.ok)
        o.inventory = inspected.first().first().value<ZipInventory>();
    o.cancelled = int(cancelled.size());
    return o;
}

// Unpacks inv into dir, which lies in root. It watches for extracted and failed but not for
// cancelled: a cancelled extraction would keep it waiting the whole 60 seconds, so the tests that
// cancel one set up spies of their own.
Outcome extract(PluginZipReader& reader, const QString& zip, const ZipInventory& inv, const QString& root,
                const QString& dir)
{
    QSignalSpy extracted(&reader, &PluginZipReader::extracted);
    QSignalSpy failed(&reader, &PluginZipReader::failed);
    reader.extract(zip, inv, glim_plugin::PackagePath::withFields(root, dir));
    [&] { QTRY_VERIFY_WITH_TIMEOUT(extracted.size() + failed.size() > 0, 60000); }();
    Outcome o;
    o.ok = extracted.size() == 1 && failed.isEmpty();
    o.error = failed.isEmpty() ? QString() : failed.first().first().toString();
    return o;
}

// QFileInfo also reports the rights of the current user in separate bits. Masking down to owner,
// group and other leaves a value that can be compared with a plain combination of those flags, and
// that shows any group or other right left on a file.
int modeOf(const QString& path)
{
    return int(QFileInfo(path).permissions() &
               (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                QFileDevice::ExeOther));
}

} // namespace

// Lets the list travel in a QVariant, as addColumn and QFETCH need. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(QList<ziptest::Entry>)

class TestPluginZipReader : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row. The program path is static,
    // shared by all readers, so a script set by one test would otherwise answer in the next;
    // fewRunsForManyFiles and others count on getting the real 7-Zip here.
    void cleanup() { PluginZipReader::setProgramPath({}); }

    // Each row gives a name and either the normalised relative path it turns into or the exact
    // message that refuses it, never both.
    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("relative"); // empty: refused
        QTest::addColumn<QString>("error");
        const QString unsafe = QStringLiteral("ZIP entry contains an unsafe path component: %1");
        const QString absolute = QStringLiteral("ZIP entry is absolute: %1");
        QTest::newRow("dot slash") << "./a/b"
                                   << "a/b"
                                   << "";
        QTest::newRow("double slash") << "a//b"
                                      << "a/b"
                                      << "";
        // Backslashes count as separators and come out as slashes. That is also why the UNC name
        // further down is refused as absolute: it begins with a separator once converted.
        QTest::newRow("backslashes") << "a\\b\\c.txt"
                                     << "a/b/c.txt"
                                     << "";
        // The device rule compares the whole base name, with one digit after com or lpt. So com10,
        // a bare lpt and console are ordinary names, while com3.log below is refused.
        QTest::newRow("com10 is a name") << "com10/lpt/console"
                                         << "com10/lpt/console"
                                         << "";
        // A dot component is dropped at the very start of a name, as in "./a/b", but refused
        // anywhere later.
        QTest::newRow("inner dot") << "a/./b"
                                   << "" << unsafe.arg("a/./b");
        QTest::newRow("parent") << "../x"
                                << "" << unsafe.arg("../x");
        QTest::newRow("trailing parent") << "x/.."
                                         << "" << unsafe.arg("x/..");
        // With two letters before the colon this is no drive, so the component check refuses it.
        // One letter and a colon, as in a:b or C:x, is caught earlier as an absolute name and gets
        // the other message.
        QTest::newRow("colon") << "ab:c"
                               << "" << unsafe.arg("ab:c");
        QTest::newRow("drive-like") << "a:b"
                                    << "" << absolute.arg("a:b");
        QTest::newRow("question mark") << "q?"
                                       << "" << unsafe.arg("q?");
        QTest::newRow("pipe") << "a|b"
                              << "" << unsafe.arg("a|b");
        // Windows drops dots and spaces from the end of a name, so "dir." and "dir" would be the
        // same folder there. The rule holds for folders inside the path as well as for the last
        // component.
        QTest::newRow("trailing dot") << "dir./f"
                                      << "" << unsafe.arg("dir./f");
        QTest::newRow("trailing space") << "f "
                                        << "" << unsafe.arg("f ");
        QTest::newRow("device with suffix") << "dir/com3.log"
                                            << "" << unsafe.arg("dir/com3.log");
        QTest::newRow("device upper") << "NUL"
                                      << "" << unsafe.arg("NUL");
        // The suffix is cut at the first dot, giving Con, which is reserved in any letter case.
        // Cut at the last dot it would be Con.tar and would pass.
        QTest::newRow("device two suffixes") << "Con.tar.gz"
                                             << "" << unsafe.arg("Con.tar.gz");
        QTest::newRow("clock") << "x/clock$"
                               << "" << unsafe.arg("x/clock$");
        QTest::newRow("slash") << "/x"
                               << "" << absolute.arg("/x");
        QTest::newRow("unc") << "\\\\server\\share"
                             << "" << absolute.arg("\\\\server\\share");
        QTest::newRow("drive") << "C:x"
                               << "" << absolute.arg("C:x");
        // A name that isn't valid UTF-16 (an inventory handed straight to the extraction) is checked all the same.
        const QString lone = QStringLiteral("a") + QChar(0xd800) + QStringLiteral(":b");
        QTest::newRow("lone surrogate and colon") << lone << "" << unsafe.arg(lone);
        QTest::newRow("lone surrogate and drive")
            << QStringLiteral("C:") + QChar(0xd800) << "" << absolute.arg(QStringLiteral("C:") + QChar(0xd800));
        // Dropping the leading "./" leaves nothing, which has a message of its own, without the
        // name.
        QTest::newRow("only dot slash") << "./"
                                        << ""
                                        << "ZIP entry has an empty path.";
        QTest::newRow("line feed") << "a\nb"
                                   << ""
                                   << "ZIP entry has an invalid name.";
        // Depth and length bounds, so that nothing is created for a path the file system refuses half-way.
        const QString tooDeep = QStringLiteral("ZIP entry path is too deep or too long: %1");
        // 64 components of one letter and 63 slashes make 127 bytes, far below the path's byte
        // limit, so depth alone decides this row and the next. The refusal quotes the first 120
        // characters of the name followed by three dots.
        const QString deepest = QStringList(PluginZipReader::kMaxEntryDepth, "d").join('/');
        QTest::newRow("64 levels") << deepest << deepest << "";
        QTest::newRow("65 levels") << deepest + "/f"
                                   << "" << tooDeep.arg(deepest.left(120) + "...");
        // A name exactly at the limit passes; the "a" put in front in the next row makes it one
        // byte too long. Both have a depth of one and stay well below the limit for the whole
        // path.
        const QString segment(PluginZipReader::kMaxSegmentBytes, QChar(u'n'));
        QTest::newRow("255-byte segment") << segment << segment << "";
        QTest::newRow("256-byte segment") << "a" + segment << "" << tooDeep.arg(("a" + segment).left(120) + "...");
        // Two-byte characters count twice.
        const QString wide(128, QChar(0xe9));
        // U+00E9 takes two bytes in UTF-8, so 128 of them are 256 bytes, one over the limit of
        // 255. The message is still shortened by characters, not bytes: it keeps 120 of them.
        QTest::newRow("256 bytes in 128 characters") << wide << "" << tooDeep.arg(wide.left(120) + "...");
        // 1024 / 16 gives 64 components of 15 letters, 960 bytes, and 63 slashes bring it to 1023.
        // One more x reaches 1024 and passes, two go over. Depth stays at its limit of 64 and the
        // longest component at 17 bytes, so the total length is what decides.
        const QString longest = QStringList(PluginZipReader::kMaxEntryPathBytes / 16, QString(15, 'x')).join('/');
        QTest::newRow("1024-byte path") << longest + "x" << longest + "x"
                                        << ""; // 64 segments of 15, 63 slashes
        QTest::newRow("1025-byte path") << longest + "xy"
                                        << "" << tooDeep.arg(longest.left(120) + "...");
    }
    // Checks both outputs each time: a refused name must leave the relative path empty, and an
    // accepted one must leave the message empty.
    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, relative);
        QFETCH(QString, error);
        QString got;
        QString message;
        QCOMPARE(PluginZipReader::validateEntryName(name, &got, &message), !relative.isEmpty());
        QCOMPARE(got, relative);
        QCOMPARE(message, error);
    }

    // Size claims of the listing are capped before anything is unpacked: each entry and the whole archive.
    void sizeCaps_data()
    {
        QTest::addColumn<QList<quint64>>("sizes");
        QTest::addColumn<QString>("error");
        // The rows are built from the reader's own constant, so they follow it if it changes. The
        // two total rows also fix a relation: the total cap has to be exactly four times the entry
        // cap.
        const quint64 entry = PluginZipReader::kMaxEntryBytes;
        QTest::newRow("entry at its cap") << QList<quint64>{entry} << "";
        QTest::newRow("entry over its cap")
            << QList<quint64>{entry + 1} << "ZIP entry exceeds maximum allowed size: f0";
        // Four entries at the cap add up to the total cap exactly and pass. A fifth of one byte,
        // small in itself, tips the sum over in the next row, so that refusal can't come from the
        // entry cap.
        QTest::newRow("total at its cap") << QList<quint64>{entry, entry, entry, entry} << "";
        QTest::newRow("total over its cap")
            << QList<quint64>{entry, entry, entry, entry, 1} << "ZIP archive exceeds maximum allowed total size.";
    }
    // Goes straight to parseInventory() with made-up listing text, so no 7-Zip runs and no file of
    // the claimed size has to exist.
    void sizeCaps()
    {
        QFETCH(QList<quint64>, sizes);
        QFETCH(QString, error);
        // The manifest is listed with size 0 so that it adds nothing to the sum; the total is then
        // just what the row gives.
        QByteArray listing = "----------\nPath = plugin.json\nSize = 0\n\n";
        for (int i = 0; i < sizes.size(); ++i)
            listing += "Path = f" + QByteArray::number(i) + "\nSize = " + QByteArray::number(sizes.at(i)) + "\n\n";
        ZipInventory inventory;
        QString message;
        QCOMPARE(PluginZipReader::parseInventory(listing, &inventory, &message), error.isEmpty());
        QCOMPARE(message, error);
        // An accepted listing holds the row's entries and the manifest. A refused one must come
        // back with no entries at all, even those read before the offending one.
        QCOMPARE(inventory.entries.size(), error.isEmpty() ? sizes.size() + 1 : 0);
    }

    // Archives made on disk, listed by the real 7-Zip.
    void inspection_data()
    {
        QTest::addColumn<QList<ziptest::Entry>>("entries");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<QString>("root");
        using E = ziptest::Entry;
        const QString unsafe = QStringLiteral("ZIP entry contains an unsafe path component: %1");
        // The folder that holds the manifest becomes the package root, provided all other entries
        // lie in it. With the manifest at the top, as in the next row, the root is empty and any
        // number of folders may stand beside it.
        QTest::newRow("rooted package") << QList<E>{{"P/", {}}, {"P/plugin.json", kManifest}, {"P/bin/tool", "x"}} << ""
                                        << "P";
        QTest::newRow("top-level manifest") << QList<E>{{"plugin.json", kManifest}, {"a/x", "1"}, {"b/y", "2"}} << ""
                                            << "";
        QTest::newRow("parent name") << QList<E>{{"plugin.json", kManifest}, {"../evil", "x"}} << unsafe.arg("../evil")
                                     << "";
        QTest::newRow("absolute name") << QList<E>{{"plugin.json", kManifest}, {"/etc/x", "x"}}
                                       << "ZIP entry is absolute: /etc/x"
                                       << "";
        QTest::newRow("device name") << QList<E>{{"plugin.json", kManifest}, {"aux.txt", "x"}} << unsafe.arg("aux.txt")
                                     << "";
        // Destinations are compared without letter case, since both would be one file on a file
        // system that ignores it. The later of the two is the one named.
        QTest::newRow("case duplicates") << QList<E>{{"plugin.json", kManifest}, {"A/x.txt", "1"}, {"a/X.txt", "2"}}
                                         << "Duplicate ZIP destination: a/X.txt"
                                         << "";
        // The third field is the Unix mode in octal, file type included: 0120000 marks a link,
        // 010000 a FIFO and 020000 a character device, with the permission bits below. The type is
        // read from the listing, so these are refused before anything is unpacked.
        QTest::newRow("posix link mode") << QList<E>{{"plugin.json", kManifest}, {"l", "target", 0120777}}
                                         << "ZIP link entries (symlinks or reparse points) are not supported."
                                         << "";
        QTest::newRow("fifo mode") << QList<E>{{"plugin.json", kManifest}, {"f", "", 010644}}
                                   << "ZIP special file entries (FIFOs, sockets or devices) are not supported."
                                   << "";
        QTest::newRow("device mode") << QList<E>{{"plugin.json", kManifest}, {"d", "", 020644}}
                                     << "ZIP special file entries (FIFOs, sockets or devices) are not supported."
                                     << "";
        // A manifest counts at any depth and in any letter case, so this one in docs makes a
        // second.
        QTest::newRow("two manifests") << QList<E>{{"plugin.json", kManifest}, {"docs/Plugin.JSON", kManifest}}
                                       << "ZIP archive contains multiple plugin manifests."
                                       << "";
        QTest::newRow("no manifest") << QList<E>{{"x.txt", "1"}} << "ZIP archive does not contain plugin.json."
                                     << "";
        QTest::newRow("file beside root") << QList<E>{{"P/plugin.json", kManifest}, {"README.txt", "1"}}
                                          << "ZIP archive has an ambiguous package root."
                                          << "";
        // Unlike the duplicate check, the root check minds letter case: p/x does not lie in P, and
        // the archive then has two top folders.
        QTest::newRow("root in other case")
            << QList<E>{{"P/plugin.json", kManifest}, {"p/x", "1"}} << "ZIP archive has an ambiguous package root."
            << "";
        // This is valid JSON, so the parser has no fault to report and its text reads "no error
        // occurred". It is refused because a manifest has to be an object.
        QTest::newRow("manifest is an array")
            << QList<E>{{"plugin.json", "[1]"}} << "Invalid plugin.json in ZIP archive: no error occurred"
            << "";
        // The fourth field sets how long the file is, here one byte past the limit; the one byte
        // of data is repeated to fill it.
        QTest::newRow("manifest over 4 MiB") << QList<E>{{"plugin.json", " ", 0, 4 * 1024 * 1024 + 1}}
                                             << "Plugin manifest exceeds maximum allowed size (4 MiB)."
                                             << "";
        // Two braces and 4 MiB less two spaces make exactly the limit, and trailing spaces are
        // still valid JSON. The row also shows that inspection asks for an object but not for any
        // of its keys.
        QTest::newRow("manifest exactly 4 MiB is listed")
            << QList<E>{{"plugin.json", QByteArray("{}") + QByteArray(4 * 1024 * 1024 - 2, ' ')}} << ""
            << "";
        // With the manifest already in the list, kMaxEntries more files give one entry too many.
        // They are empty, which keeps the archive small.
        QList<E> many{{"plugin.json", kManifest}};
        for (int i = 0; i < PluginZipReader::kMaxEntries; ++i)
            many.append({QStringLiteral("f%1").arg(i), {}});
        QTest::newRow("over 10000 entries") << many << "ZIP archive contains too many entries."
                                            << "";
    }
    void inspection()
    {
        QFETCH(QList<ziptest::Entry>, entries);
        QFETCH(QString, error);
        QFETCH(QString, root);
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QVERIFY(ziptest::makeZip(zip, entries));
        PluginZipReader reader;
        const Outcome o = inspect(reader, zip);
        // The message is compared before ok, so a failing row prints what the reader said and not
        // just true against false.
        QCOMPARE(o.error, error);
        QCOMPARE(o.ok, error.isEmpty());
        if (o.ok)
            QCOMPARE(o.inventory.rootFolder, root);
    }

    // Here the zip program makes the archives, since they need a stored link and encrypted data.
    // With -y it stores the link itself; without it, as in the second row, it follows the link and
    // stores a copy of the file, so encryption is the one thing left to refuse.
    void storedLinkAndEncryption_data()
    {
        QTest::addColumn<QStringList>("zipArgs");
        QTest::addColumn<QString>("error");
        QTest::newRow("zip -y link") << QStringList{"-qry"}
                                     << "ZIP link entries (symlinks or reparse points) are not supported.";
        QTest::newRow("zip -P") << QStringList{"-qr", "-P", "secret"} << "Encrypted ZIP entries are not supported.";
    }
    void storedLinkAndEncryption()
    {
        QFETCH(QStringList, zipArgs);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("P"));
        QFile m(dir.filePath("P/plugin.json"));
        QVERIFY(m.open(QIODevice::WriteOnly));
        m.write(kManifest);
        // Closed before zip runs, so that the bytes are on disk and not still in QFile's buffer.
        m.close();
        QVERIFY(QFile::link("plugin.json", dir.filePath("P/alias")));
        QVERIFY(ziptest::run("zip", zipArgs + QStringList{"p.zip", "P"}, dir.path()));
        PluginZipReader reader;
        QCOMPARE(inspect(reader, dir.filePath("p.zip")).error, error);
    }

    // Files get modes chosen by the reader, whatever the archive says: the owner's rights alone,
    // with execute added for folders and for the manifest's command. The archive's modes are
    // picked to contradict this, helper being 0777 and tool having no execute bit.
    void extractionWritesPrivateModes()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QVERIFY(ziptest::makeZip(zip, {{"MyPlugin/", {}, 040777},
                                       {"MyPlugin/plugin.json", kManifest, 0100666},
                                       {"MyPlugin/bin/tool", "#!/bin/sh\n", 0100644},
                                       {"MyPlugin/bin/helper", "x", 0100777},
                                       {"MyPlugin/empty/", {}, 040755},
                                       {"MyPlugin/zero", {}}}));
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        QCOMPARE(listed.inventory.manifestPath, QStringLiteral("MyPlugin/plugin.json"));
        const QString pkg = dir.filePath("stage/pkg");
        // The stage folder has to exist beforehand; pkg inside it is left for the extraction to
        // create.
        QVERIFY(QDir().mkpath(dir.filePath("stage")));
        const Outcome done = extract(reader, zip, listed.inventory, dir.filePath("stage"), pkg);
        QVERIFY2(done.ok, qPrintable(done.error));
        // The root folder MyPlugin is dropped on the way out: MyPlugin/bin/tool lands at
        // pkg/bin/tool. Its script line is 10 bytes long.
        QCOMPARE(QFileInfo(pkg + "/bin/tool").size(), 10);
        QVERIFY(QFileInfo(pkg + "/zero").isFile());
        // An entry for an empty folder creates nothing; folders come into being for the files
        // inside them. An empty file such as zero is written all the same.
        QVERIFY(!QFileInfo::exists(pkg + "/empty"));
        const int rw = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const int rwx = rw | int(QFileDevice::ExeOwner);
        QCOMPARE(modeOf(pkg + "/plugin.json"), rw);
        QCOMPARE(modeOf(pkg + "/bin/helper"), rw); // the archive's mode does not apply
        QCOMPARE(modeOf(pkg + "/bin/tool"), rwx);  // the manifest's command
        QCOMPARE(modeOf(pkg + "/bin"), rwx);
        QCOMPARE(modeOf(pkg), rwx);
    }

    // A 3,000-level path: refused from the listing, and from an inventory handed straight to the extraction before
    // a single folder is made.
    void deepPathCreatesNothing()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        const QString deep = QStringList(3000, "d").join('/') + "/f.txt";
        QVERIFY(ziptest::makeZip(zip, {{"plugin.json", kManifest}, {deep, "x"}}));
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip);
        // The message quotes just the start of a long name, so the test compares the beginning.
        QVERIFY(listed.error.startsWith("ZIP entry path is too deep or too long: d/d/d/"));

        // Built by hand to get round the listing's checks: extract() takes any inventory, so it
        // has to check the names again itself. The manifest entry is truthful, which leaves the
        // deep path as the one reason to refuse.
        ZipInventory inventory;
        inventory.manifestPath = "plugin.json";
        ZipEntry manifest;
        manifest.archivePath = manifest.relativePath = "plugin.json";
        manifest.size = quint64(kManifest.size());
        ZipEntry entry;
        entry.archivePath = entry.relativePath = deep;
        entry.size = 1;
        inventory.entries = {manifest, entry};
        QVERIFY(QDir().mkpath(dir.filePath("stage")));
        const Outcome done = extract(reader, zip, inventory, dir.filePath("stage"), dir.filePath("stage/pkg"));
        QVERIFY(done.error.startsWith("ZIP entry path is too deep or too long: d/d/d/"));
        // An empty stage means that not even pkg was made. Names are therefore checked for the
        // whole inventory first, before the files ahead of the deep one are written.
        QVERIFY(QDir(dir.filePath("stage")).isEmpty());
    }

    // A 500-file package through the real 7-Zip takes three runs: the listing, the manifest, and one for all files.
    void fewRunsForManyFiles()
    {
        QTemporaryDir dir;
        QList<ziptest::Entry> entries{{"P/", {}}, {"P/plugin.json", kManifest}, {"P/bin/tool", "#!/bin/sh\n"}};
        // 498 files spread over d0 to d9, fifty to a folder, with the manifest and the tool making
        // 500. File i holds its number repeated i times: f0 is empty and f497 has 1491 bytes. With
        // lengths and contents that differ, a cut at the wrong place in the shared output would
        // show.
        for (int i = 0; i < 498; ++i)
            entries.append({QStringLiteral("P/d%1/f%2.txt").arg(i / 50).arg(i), QByteArray::number(i).repeated(i)});
        const QString zip = dir.filePath("p.zip");
        QVERIFY(ziptest::makeZip(zip, entries));
        const QString runs = dir.filePath("runs");
        // The script notes each run in a file and then becomes the real 7-Zip with the same
        // arguments. programPath() is evaluated as an argument, before setProgramPath() takes
        // effect, so it still names the real program and the script doesn't call itself.
        PluginZipReader::setProgramPath(ziptest::makeStandIn(
            dir.path(),
            QStringLiteral("echo run >> '%1'\nexec '%2' \"$@\"").arg(runs, PluginZipReader::programPath())));
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        const Outcome done = extract(reader, zip, listed.inventory, dir.path(), dir.filePath("pkg"));
        QVERIFY2(done.ok, qPrintable(done.error));
        QFile log(runs);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count('\n'), 3);
        // Samples from both ends and the middle: the empty file, the shortest one with data, one
        // in d4 and the last one in d9.
        for (int i : {0, 1, 249, 497}) {
            QFile f(dir.filePath(QStringLiteral("pkg/d%1/f%2.txt").arg(i / 50).arg(i)));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray::number(i).repeated(i));
        }
    }

    // A stand-in prints a listing and writes more or fewer bytes than it listed.
    void lyingSize_data()
    {
        QTest::addColumn<QString>("listedSize");
        QTest::addColumn<int>("written");
        QTest::addColumn<bool>("ok");
        QTest::newRow("exact") << "5" << 5 << true;
        QTest::newRow("more than listed") << "3" << 5 << false;
        // 7-Zip can end with exit code 0 although the entry asked for isn't there, so the exit
        // code proves nothing and the count of bytes has to be compared with the listed size.
        QTest::newRow("fewer than listed (missing entry exits 0)") << "5" << 0 << false;
        QTest::newRow("no size line, data") << "" << 1 << false;
        // Without a Size line the entry counts as 0 bytes, so an empty output fits, while one byte
        // in the row above is already too many.
        QTest::newRow("no size line, empty") << "" << 0 << true;
    }
    void lyingSize()
    {
        QFETCH(QString, listedSize);
        QFETCH(int, written);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString sizeLine = listedSize.isEmpty() ? QString() : QStringLiteral("Size = %1\\n").arg(listedSize);
        // The listing gives no CRC, so data is fetched in a run of its own with its name as the
        // last argument. The loop over the arguments leaves that name in $last, by which the
        // script tells the manifest from the data.
        PluginZipReader::setProgramPath(ziptest::makeStandIn(
            dir.path(),
            QStringLiteral("if [ \"$1\" = l ]; then printf 'x\\n----------\\nPath = plugin.json\\nSize = "
                           "2\\n\\nPath = data\\n%1\\n'; exit 0; fi\n"
                           "for last; do :; done\n"
                           "if [ \"$last\" = plugin.json ]; then printf '{}'; else head -c %2 /dev/zero; fi")
                .arg(sizeLine)
                .arg(written)));
        // The script never opens the archive, but the reader refuses a path that doesn't exist, so
        // an empty file has to be there.
        QFile zip(dir.filePath("p.zip"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.close();
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip.fileName());
        // The listing is accepted in all rows, since a false size can't be seen until the bytes
        // arrive.
        QVERIFY2(listed.ok, qPrintable(listed.error));
        const Outcome done = extract(reader, zip.fileName(), listed.inventory, dir.path(), dir.filePath("pkg"));
        QCOMPARE(done.ok, ok);
        if (!ok)
            QCOMPARE(done.error, QStringLiteral("ZIP extraction failed or size mismatch for data"));
    }

    // Files with a listed CRC share one 7-Zip run after the listing and the manifest's own; its output is cut at the
    // listed sizes and every piece must match its CRC, so sizes that lie but add up still fail, for the entry whose
    // bytes are wrong, and so does a manifest piece that differs from what the manifest's run gave.
    void sharedRunCutAtListedSizes_data()
    {
        QTest::addColumn<QString>("crcA");
        QTest::addColumn<QString>("crcB");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("error");
        // Cut at the listed sizes 2, 3 and 2, the output gives "{}", "abc" and "de", and each
        // piece matches its checksum.
        QTest::newRow("sizes and checksums true") << "352441C2"
                                                  << "7D90298B"
                                                  << "{}abcde"
                                                  << "";
        // The output and its length are the same as above, but the listed checksums don't fit the
        // pieces abc and de. The first entry that fails is the one named, hence a.
        QTest::newRow("sizes lie but add up") << "ED82CD11"
                                              << "EFDA7A5A"
                                              << "{}abcde"
                                              << "ZIP extraction failed or size mismatch for a";
        QTest::newRow("second checksum wrong") << "352441C2"
                                               << "EFDA7A5A"
                                               << "{}abcde"
                                               << "ZIP extraction failed or size mismatch for b";
        // The piece has the right length and stays valid JSON, yet it isn't the "{}" that the
        // listing's checksum and the manifest's own run stand for.
        QTest::newRow("manifest piece wrong") << "352441C2"
                                              << "7D90298B"
                                              << "[]abcde"
                                              << "ZIP extraction failed or size mismatch for plugin.json";
        // The extra f comes after the last piece is full, so it is charged to the last entry. In
        // the next row the output stops after two of a's three bytes, so a is the one named.
        QTest::newRow("more than listed") << "352441C2"
                                          << "7D90298B"
                                          << "{}abcdef"
                                          << "ZIP extraction failed or size mismatch for b";
        QTest::newRow("fewer than listed") << "352441C2"
                                           << "7D90298B"
                                           << "{}ab"
                                           << "ZIP extraction failed or size mismatch for a";
        QTest::newRow("no manifest piece") << "352441C2"
                                           << "7D90298B"
                                           << "{"
                                           << "ZIP extraction failed or size mismatch for plugin.json";
    }
    void sharedRunCutAtListedSizes()
    {
        QFETCH(QString, crcA);
        QFETCH(QString, crcB);
        QFETCH(QString, whole);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // The script logs its argument count and uses it to choose an answer. With seven it was
        // given an entry's name and prints the manifest; with one fewer no entry was named, and it
        // prints the whole archive's bytes in listing order.
        PluginZipReader::setProgramPath(ziptest::makeStandIn(
            dir.path(),
            QStringLiteral("echo \"$#\" >> '%1'\n"
                           "if [ \"$1\" = l ]; then printf -- '----------\\nPath = plugin.json\\nSize = 2\\n"
                           "CRC = A3A6BF43\\n\\nPath = a\\nSize = 3\\nCRC = %2\\n\\nPath = b\\nSize = 2\\n"
                           "CRC = %3\\n'; exit 0; fi\n"
                           "if [ $# = 7 ]; then printf '{}'; else printf '%4'; fi")
                .arg(dir.filePath("runs"), crcA, crcB, whole)));
        QFile zip(dir.filePath("p.zip"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.close();
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip.fileName());
        QVERIFY2(listed.ok, qPrintable(listed.error));
        const Outcome done = extract(reader, zip.fileName(), listed.inventory, dir.path(), dir.filePath("pkg"));
        QCOMPARE(done.error, error);
        // Argument counts: 7 the listing, 7 the manifest, 6 the whole archive, in this order.
        QFile log(dir.filePath("runs"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Proves that a and b came out of one run. Had each been fetched alone, there would be
        // another 7 for each in place of the single 6.
        QCOMPARE(log.readAll(), QByteArray("7\n7\n6\n"));
        if (error.isEmpty()) {
            QFile a(dir.filePath("pkg/a"));
            QVERIFY(a.open(QIODevice::ReadOnly));
            QCOMPARE(a.readAll(), QByteArray("abc"));
            QCOMPARE(QFileInfo(dir.filePath("pkg/b")).size(), 2);
        }
    }

    // A link or a folder already lying at a file's destination is never written through; the file the link points to
    // keeps its bytes.
    void occupiedDestination_data()
    {
        QTest::addColumn<QString>("occupant");
        QTest::addColumn<QString>("error");
        QTest::newRow("link") << "link"
                              << "Reparse points are not allowed in a package path.";
        // The %1 is filled in by the test with the full path of the destination, which isn't known
        // here. The link's message has no such place and is compared as it stands.
        QTest::newRow("folder") << "folder"
                                << "Unable to create extraction output: %1";
    }
    void occupiedDestination()
    {
        QFETCH(QString, occupant);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        // The new content is as long as the old, three bytes, so the size of the outside file
        // would not give away a write through the link; the test reads its bytes.
        QVERIFY(ziptest::makeZip(zip, {{"plugin.json", kManifest}, {"bin/tool", "#!/bin/sh\n"}, {"data", "new"}}));
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        const QString pkg = dir.filePath("pkg");
        const QString outside = dir.filePath("outside");
        QVERIFY(QDir().mkpath(pkg));
        QFile old(outside);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        if (occupant == "link")
            QVERIFY(QFile::link(outside, pkg + "/data"));
        else
            QVERIFY(QDir().mkpath(pkg + "/data"));
        // pkg exists already and holds the occupant. That alone is no obstacle; the refusal comes
        // from what lies at pkg/data.
        const Outcome done = extract(reader, zip, listed.inventory, dir.path(), pkg);
        QCOMPARE(done.error, error.arg(pkg + "/data"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
    }

    // Listing and manifest output held to 16 MiB and 4 MiB; a size equal to a limit passes.
    void outputLimits_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("error");
        const qint64 listing = PluginZipReader::kMaxListingBytes;
        const qint64 manifest = PluginZipReader::kMaxManifestBytes;
        QTest::newRow("listing at limit") << "l" << listing << "";
        QTest::newRow("listing over") << "l" << listing + 1 << "ZIP inventory output exceeded maximum allowed size.";
        QTest::newRow("manifest at limit") << "x" << manifest << "";
        QTest::newRow("manifest over") << "x" << manifest + 1
                                       << "Plugin manifest output exceeded maximum allowed size.";
    }
    void outputLimits()
    {
        QFETCH(QString, phase);
        QFETCH(qint64, bytes);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QByteArray head = "----------\nPath = plugin.json\nSize = 2\n\n";
        // One phase at a time is stretched to the row's size. The other keeps its natural length,
        // the bare listing head or the two bytes "{}", so its padding comes to zero.
        const qint64 listingBytes = phase == "l" ? bytes : qint64(head.size());
        const qint64 manifestBytes = phase == "x" ? bytes : 2;
        // The padding has to mean nothing where it lands, so that size is all that can be refused:
        // line feeds in the listing are blank lines, and spaces after "{}" are still valid JSON.
        // The listing claims 2 bytes for the manifest throughout, and inspection doesn't hold the
        // longer output against it.
        PluginZipReader::setProgramPath(ziptest::makeStandIn(
            dir.path(),
            QStringLiteral("if [ \"$1\" = l ]; then printf -- '%1'; head -c %2 /dev/zero | tr '\\0' '\\n'; exit 0; fi\n"
                           "printf '{}'; head -c %3 /dev/zero | tr '\\0' ' '")
                .arg(QString::fromLatin1(head).replace("\n", "\\n"))
                .arg(listingBytes - head.size())
                .arg(manifestBytes - 2)));
        QFile zip(dir.filePath("p.zip"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.close();
        PluginZipReader reader;
        QCOMPARE(inspect(reader, zip.fileName()).error, error);
    }

    // Cancel while 7-Zip runs in each phase: exactly one cancelled, no failed; the reader is usable again.
    void cancelInEachPhase_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::newRow("listing") << "listing";
        QTest::newRow("manifest") << "manifest";
        QTest::newRow("extraction") << "extraction";
    }
    void cancelInEachPhase()
    {
        QFETCH(QString, phase);
        QTemporaryDir dir;
        // The script creates this file just before it blocks. Waiting for it puts the cancel in
        // the middle of the wanted run, not before the process has started. The exec makes sleep
        // take the shell's place, so killing the process leaves no sleeping child behind.
        const QString marker = dir.filePath("running");
        // Blocks (and leaves a marker) in the phase asked for, answers at once in the others.
        PluginZipReader::setProgramPath(ziptest::makeStandIn(
            dir.path(), QStringLiteral("for last; do :; done\n"
                                       "if [ \"$1\" = l ]; then p=listing; elif [ \"$last\" = plugin.json ]; then "
                                       "p=manifest; else p=extraction; fi\n"
                                       "if [ $p = %1 ]; then touch '%2'; exec sleep 60; fi\n"
                                       "case $p in listing) printf -- '----------\\nPath = plugin.json\\nSize = 2\\n\\n"
                                       "Path = data\\nSize = 1\\n';; manifest) printf '{}';; *) printf x;; esac")
                            .arg(phase, marker)));
        QFile zip(dir.filePath("p.zip"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.close();
        PluginZipReader reader;
        QSignalSpy inspected(&reader, &PluginZipReader::inspected);
        QSignalSpy failed(&reader, &PluginZipReader::failed);
        QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
        reader.readInventory(zip.fileName());
        // Unpacking needs an inventory, so the listing and the manifest have to go through first.
        // In the other two phases the first request is the one that blocks.
        if (phase == "extraction") {
            QTRY_COMPARE_WITH_TIMEOUT(inspected.size(), 1, 20000);
            reader.extract(zip.fileName(), inspected.first().first().value<ZipInventory>(),
                           glim_plugin::PackagePath::withFields(dir.path(), dir.filePath("pkg")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        reader.cancel();
        // Not waited for: the killed run's end reports it.
        QCOMPARE(cancelled.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 20000);
        QVERIFY(failed.isEmpty());
        reader.cancel(); // idle: nothing more
        // Checked at once, without waiting, since a cancel on an idle reader would have to report
        // from within the call.
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(failed.isEmpty());
    }

    // A cancel right after the unpacking started ends it (once the killed run has ended), and the reader unpacks the
    // archive again after.
    void cancelWhileUnpacking()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QVERIFY(
            ziptest::makeZip(zip, {{"plugin.json", kManifest}, {"bin/tool", "#!/bin/sh\n"}, {"a", "x", 0, 600000}}));
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        QSignalSpy extracted(&reader, &PluginZipReader::extracted);
        QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
        QSignalSpy failed(&reader, &PluginZipReader::failed);
        reader.extract(zip, listed.inventory, glim_plugin::PackagePath::withFields(dir.path(), dir.filePath("pkg")));
        // No event is handled between the two calls, so the cancel reaches an extraction that has
        // been asked for but has had no chance to report anything.
        reader.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 20000);
        QVERIFY(extracted.isEmpty());
        const Outcome again = inspect(reader, zip);
        QVERIFY2(again.ok, qPrintable(again.error));
        // A fresh destination, so whatever the cancelled attempt may have left in pkg plays no
        // part.
        const Outcome done = extract(reader, zip, again.inventory, dir.path(), dir.filePath("pkg2"));
        QVERIFY2(done.ok, qPrintable(done.error));
        QCOMPARE(QFileInfo(dir.filePath("pkg2/a")).size(), 600000);
        // The spies from before the cancel are still connected. They saw the second extraction
        // succeed and nothing further from the first, neither a late success nor a failure.
        QCOMPARE(extracted.size(), 1);
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(failed.isEmpty());
    }

    // A new listing asked for while a cancelled run is still ending starts once it has ended.
    void restartWhileEnding()
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath("running");
        // The marker makes just the first listing block. Later calls, the one for the manifest
        // among them, print the listing text, which is not JSON and so leads to the failure
        // awaited at the end.
        PluginZipReader::setProgramPath(ziptest::makeStandIn(
            dir.path(), QStringLiteral("if [ \"$1\" = l ] && [ ! -e '%1' ]; then touch '%1'; exec sleep 60; fi\n"
                                       "printf -- '----------\\nPath = plugin.json\\nSize = 2\\n\\n'")
                            .arg(marker)));
        QFile zip(dir.filePath("p.zip"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.close();
        PluginZipReader reader;
        QSignalSpy failed(&reader, &PluginZipReader::failed);
        QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
        reader.readInventory(zip.fileName());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        reader.cancel();
        reader.readInventory(zip.fileName());
        // The killed process hasn't been seen to end yet, so the second request neither reports
        // the cancel early nor starts beside it. It waits, and the old run's cancelled comes
        // first.
        QCOMPARE(cancelled.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 20000);
        // The second listing runs: it gets as far as the manifest, which this stand-in can't give.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY2(failed.first().first().toString().startsWith("Invalid plugin.json in ZIP archive"),
                 qPrintable(failed.first().first().toString()));
    }

    // The listing and the manifest are checked on a pool thread, never the reader's. With one check held there, a
    // cancel ends the inspection at once, a new request starts afresh, and a reader destroyed meanwhile goes without
    // waiting for it; the held check's late answer (this manifest is not JSON) is heard by no one.
    void checksOffTheReaderThread_data()
    {
        QTest::addColumn<int>("held"); // the check held: 1 the listing, 2 the manifest
        QTest::addColumn<QString>("then");
        for (const int held : {1, 2})
            for (const char* then : {"cancel", "new request", "destroy"})
                QTest::addRow("%s during the %s check", then, held == 1 ? "listing" : "manifest")
                    << held << QString::fromLatin1(then);
    }
    void checksOffTheReaderThread()
    {
        QFETCH(int, held);
        QFETCH(QString, then);
        QTemporaryDir dir;
        const QString bad = dir.filePath("bad.zip");
        const QString good = dir.filePath("good.zip");
        // A manifest that can't be parsed makes a leak visible: if the held check's answer were
        // still acted on, failed would fire. The good archive differs in giving two entries, so
        // its results can't be mistaken for this one's.
        QVERIFY(ziptest::makeZip(bad, {{"plugin.json", "{ nope"}}));
        QVERIFY(ziptest::makeZip(good, {{"plugin.json", kManifest}, {"second.txt", "2"}}));
        // Held by shared pointer and copied into the hook, because in the destroy rows the check
        // goes on using it after the reader is gone.
        struct Held {
            QMutex mutex;
            QList<QThread*> threads;
            QSemaphore release;
            std::atomic_bool holding{false};
            std::atomic_bool timedOut{false};
        };
        const auto h = std::make_shared<Held>();
        auto reader = std::make_unique<PluginZipReader>();
        // The hook runs at each check and numbers them by the threads noted so far. The first
        // inspection gives 1 for the listing and 2 for the manifest, so with held at 2 the first
        // passes and the second waits. Later checks get higher numbers and pass.
        reader->setCheckHook([h, held, readerThread = QThread::currentThread()] {
            qsizetype n = 0;
            {
                // The lock ends with this block, before the wait below. Kept during the wait, it
                // would stop the new request's checks from noting their threads.
                const QMutexLocker lock(&h->mutex);
                h->threads << QThread::currentThread();
                n = h->threads.size();
            }
            // Held only off the reader's thread: held on it, nothing could let it go.
            if (n != held || QThread::currentThread() == readerThread)
                return;
            h->holding = true;
            // The wait has a limit so that a failing test can't leave a pool thread blocked for
            // good. Running into it is recorded and checked later, as the test would then have
            // proved nothing.
            h->timedOut = !h->release.tryAcquire(1, 30000);
            h->holding = false;
        });
        QSignalSpy inspected(reader.get(), &PluginZipReader::inspected);
        QSignalSpy failed(reader.get(), &PluginZipReader::failed);
        QSignalSpy cancelled(reader.get(), &PluginZipReader::cancelled);
        reader->readInventory(bad);
        QTRY_VERIFY_WITH_TIMEOUT(h->holding, 20000);
        if (then == "cancel") {
            reader->cancel();
            QCOMPARE(cancelled.size(), 1); // nothing runs: ended at once
        } else if (then == "new request") {
            // The new request ends the old one first and reports it within the call, so the count
            // is already 1 when it returns.
            reader->readInventory(good);
            QCOMPARE(cancelled.size(), 1);
        } else {
            reader.reset();
            QVERIFY(h->holding); // gone while its check is still held
        }
        h->release.release();
        // The hook being done isn't enough: the check still has to finish and post its answer. The
        // pool having no active thread means that has happened, so the next line can deliver it.
        QTRY_VERIFY_WITH_TIMEOUT(!h->holding && QThreadPool::globalInstance()->activeThreadCount() == 0, 20000);
        QCoreApplication::processEvents(); // the held check's answer, posted before its thread went idle
        QVERIFY(!h->timedOut);
        if (then == "new request")
            QTRY_COMPARE_WITH_TIMEOUT(inspected.size(), 1, 20000);
        if (reader) {
            // Idle, not running on from the dropped answer: the next inspection cancels nothing.
            const Outcome again = inspect(*reader, good);
            QVERIFY2(again.ok, qPrintable(again.error));
            QCOMPARE(again.inventory.entries.size(), 2);
            QCOMPARE(cancelled.size(), 1);
            QVERIFY(failed.isEmpty());
            // The new request adds one result of its own to that of the final inspection. In the
            // cancel rows the final one is the only one.
            QCOMPARE(inspected.size(), then == "new request" ? 2 : 1);
            // Two entries mean that the first result heard came from the good archive; the bad one
            // has a single entry.
            QCOMPARE(inspected.first().first().value<ZipInventory>().entries.size(), 2);
        }
        const QMutexLocker lock(&h->mutex);
        // Makes sure the loop below has something to check, up to and including the held check.
        QVERIFY(h->threads.size() >= held);
        for (QThread* thread : std::as_const(h->threads))
            QVERIFY(thread != QThread::currentThread());
    }

    // A new request made while a check is held cancels at once; a receiver that deletes the reader on that cancelled
    // ends the request there: no 7-Zip run starts for it.
    void deletedOnCancelDuringCheck()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QVERIFY(ziptest::makeZip(zip, {{"plugin.json", kManifest}}));
        const QString runs = dir.filePath("runs");
        // As in fewRunsForManyFiles, the script notes the run and passes it on to the real 7-Zip,
        // whose path is read before it is replaced.
        PluginZipReader::setProgramPath(ziptest::makeStandIn(
            dir.path(),
            QStringLiteral("echo run >> '%1'\nexec '%2' \"$@\"").arg(runs, PluginZipReader::programPath())));
        struct Held {
            QSemaphore release;
            std::atomic_bool holding{false};
        };
        const auto h = std::make_shared<Held>();
        // A QPointer becomes null when the object is deleted, which lets the test see that the
        // reader went during the call.
        QPointer<PluginZipReader> reader = new PluginZipReader;
        reader->setCheckHook([h] {
            h->holding = true;
            h->release.tryAcquire(1, 30000);
            h->holding = false;
        });
        // The receiver runs directly inside the emit, so the reader is deleted while its own
        // readInventory() is still on the stack. After that signal the method must not touch a
        // member or start a run unless it has made sure that the object is still there.
        connect(reader, &PluginZipReader::cancelled, reader, [&reader] { delete reader.data(); });
        reader->readInventory(zip);
        QTRY_VERIFY_WITH_TIMEOUT(h->holding, 20000);
        reader->readInventory(zip);
        QVERIFY(reader.isNull());
        h->release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!h->holding && QThreadPool::globalInstance()->activeThreadCount() == 0, 20000);
        QCoreApplication::processEvents();
        QFile log(runs);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The second request would have added a line for its listing, and the first inspection,
        // had it gone on, one for its manifest.
        QCOMPARE(log.readAll(), QByteArray("run\n")); // the first listing only
    }

    // A listing past its bound fails while 7-Zip still runs: the failure comes once, from the killed run's end.
    void failWhileRunning()
    {
        QTemporaryDir dir;
        // 17,000,000 bytes are just past the limit of 16 MiB, which is 16,777,216. The sleep keeps
        // the process alive afterwards, so the failure has to come from the reader stopping it and
        // not from the program ending by itself.
        PluginZipReader::setProgramPath(
            ziptest::makeStandIn(dir.path(), QStringLiteral("head -c 17000000 /dev/zero; exec sleep 60")));
        QFile zip(dir.filePath("p.zip"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.close();
        PluginZipReader reader;
        QSignalSpy failed(&reader, &PluginZipReader::failed);
        QSignalSpy cancelled(&reader, &PluginZipReader::cancelled);
        reader.readInventory(zip.fileName());
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("ZIP inventory output exceeded maximum allowed size."));
        // The failure has already ended the request, so a cancel now finds the reader idle and
        // adds neither signal.
        reader.cancel();
        QCOMPARE(cancelled.size(), 0);
        QCOMPARE(failed.size(), 1);
    }

    // A reader destroyed while its runs go (the installer's task closed mid-unpacking) waits for none of them, yet
    // leaves no 7-Zip behind: each is killed and reaped once it has ended.
    void destroyedWhileRunning()
    {
        QTemporaryDir dir;
        const QString pids = dir.filePath("pids");
        // The shell writes its process number and then becomes sleep by exec, which keeps the
        // number. So the number in the file is that of the process the reader started.
        PluginZipReader::setProgramPath(
            ziptest::makeStandIn(dir.path(), QStringLiteral("echo $$ >> '%1'; exec sleep 60").arg(pids)));
        QFile zip(dir.filePath("p.zip"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.close();
        auto reader = std::make_unique<PluginZipReader>();
        reader->readInventory(zip.fileName());
        const auto started = [&pids] {
            QFile f(pids);
            return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                               : QStringList();
        };
        // Destroying the reader before a number is written would leave the loop below with nothing
        // to check.
        QTRY_VERIFY_WITH_TIMEOUT(!started().isEmpty(), 20000);
        reader.reset();
        // A killed process keeps its folder in /proc until its parent has collected it, so the
        // folder's disappearance shows that it was reaped as well as killed. The wait is needed
        // because the destructor returns before that.
        for (const QString& pid : started())
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("/proc/" + pid), 20000);
    }

    void runTimeLimit()
    {
        QTemporaryDir dir;
        // The script prints nothing and sleeps as long as inspect() is willing to wait, so the
        // reader's own limit is what has to end the run.
        PluginZipReader::setProgramPath(ziptest::makeStandIn(dir.path(), QStringLiteral("exec sleep 60")));
        QFile zip(dir.filePath("p.zip"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        zip.close();
        PluginZipReader reader;
        reader.setRunTimeLimit(300);
        QCOMPARE(inspect(reader, zip.fileName()).error,
                 QStringLiteral("ZIP inventory failed: the 7-Zip run took too long"));
    }

    // A listing run that fails says why, though 7-Zip writes a damaged archive's reason into the listing, not on
    // standard error; a run that says nothing at all is named by its exit code.
    void failedListingSaysWhy()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        QByteArray body(64 * 1024, 'x');
        QVERIFY(ziptest::makeZip(zip, {{"plugin.json", kManifest}, {"data", body}}));
        QFile file(zip);
        // A ZIP keeps its directory at the end, so cutting the file in half removes the part that
        // a listing is read from.
        QVERIFY(file.resize(file.size() / 2));
        PluginZipReader real;
        QCOMPARE(inspect(real, zip).error, QStringLiteral("ZIP inventory failed: Unexpected end of archive"));

        // No output on either stream, which leaves the exit code as the one thing to report.
        PluginZipReader::setProgramPath(ziptest::makeStandIn(dir.path(), QStringLiteral("exit 2")));
        PluginZipReader silent;
        QCOMPARE(inspect(silent, zip).error, QStringLiteral("ZIP inventory failed: 7-Zip ended with exit code 2"));
    }

    void sevenZipMissing()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath("plugins/7z");
        PluginZipReader::setProgramPath(missing);
        QVERIFY(ziptest::makeZip(dir.filePath("p.zip"), {{"plugin.json", kManifest}}));
        PluginZipReader reader;
        const Outcome o = inspect(reader, dir.filePath("p.zip"));
        // The system's own text for the launch error follows the colon and can vary, so the
        // comparison stops there.
        QVERIFY2(o.error.startsWith(QStringLiteral("Failed to launch archive executable at %1: ").arg(missing)),
                 qPrintable(o.error));
        // The program is still absent at this point, yet the message is about the archive: the
        // reader looks for the file before it tries to launch anything.
        QCOMPARE(inspect(reader, dir.filePath("none.zip")).error,
                 QStringLiteral("ZIP archive does not exist: %1").arg(dir.filePath("none.zip")));
    }
};

GLIM_TEST_CLASS(TestPluginZipReader)
#include "tst_pluginzipreader.moc"
