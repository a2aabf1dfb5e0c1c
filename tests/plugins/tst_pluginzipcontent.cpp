// What a plug-in ZIP may hold and what unpacking it writes: entry-name rules, refused archives, the listing's size
// caps and output limits, lying sizes and checksums, modes of the written files and occupied destinations.
#include "support/testsupport.h"
#include "zipreaderkit.h"
#include "ziptestkit.h"

#include "plugins/pluginzipreader.h"
#include "services/sevenziprunner.h"

#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

using glim_plugin::PluginZipReader;
using glim_plugin::ZipEntry;
using glim_plugin::ZipInventory;
using ziptest::extract;
using ziptest::inspect;
using ziptest::kManifest;
using ziptest::Outcome;

namespace {

// Keeps the owner, group and other bits only. Qt also reports the current user's rights as
// separate bits, and with those left in, a file of mode 0600 would not compare equal to ReadOwner
// plus WriteOwner.
int modeOf(const QString& path)
{
    return int(QFileInfo(path).permissions() &
               (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                QFileDevice::ExeOther));
}

} // namespace

// Lets a list of archive entries be a test column and be fetched by type.
Q_DECLARE_METATYPE(QList<ziptest::Entry>)

// The argument counts a stand-in noted, a run a line, sorted: the listing, the manifest's run beside it and the
// unpacking's run go at once.
static QStringList runsOf(const QString& path)
{
    QFile log(path);
    // Without a log no run took place; the empty list then fails the caller's comparison and shows
    // what was expected.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Every echo ends its line, so the text ends in a line feed; without skipping empty parts
    // there would be one run too many.
    QStringList runs = QString::fromLatin1(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    std::sort(runs.begin(), runs.end());
    return runs;
}

// A typical test lists an archive with inspect and hands the inventory it got to extract. Archives
// made by makeZip or zip show how real 7-Zip listings are judged; where 7-Zip has to lie, fail or
// print too much, a shell script takes its place and answers by its arguments. No state is shared:
// each test that needs files has a temporary folder of its own.
class TestPluginZipContent : public QObject {
    Q_OBJECT
private slots:
    void entryNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("relative"); // empty: refused
        QTest::addColumn<QString>("error");
        const QString unsafe = QStringLiteral("ZIP entry contains an unsafe path component: %1");
        const QString absolute = QStringLiteral("ZIP entry is absolute: %1");
        // A leading "./" is dropped, whereas a "." further inside, as in "a/./b" below, is
        // refused.
        QTest::newRow("dot slash") << "./a/b"
                                   << "a/b"
                                   << "";
        QTest::newRow("double slash") << "a//b"
                                      << "a/b"
                                      << "";
        // Backslashes count as separators, so a name written in the Windows manner can't hide its
        // folders inside one segment.
        QTest::newRow("backslashes") << "a\\b\\c.txt"
                                     << "a/b/c.txt"
                                     << "";
        // Only near misses of device names: com10 has two digits, lpt has none and console merely
        // begins with con. The match must be on the whole name.
        QTest::newRow("com10 is a name") << "com10/lpt/console"
                                         << "com10/lpt/console"
                                         << "";
        QTest::newRow("inner dot") << "a/./b"
                                   << "" << unsafe.arg("a/./b");
        QTest::newRow("parent") << "../x"
                                << "" << unsafe.arg("../x");
        QTest::newRow("trailing parent") << "x/.."
                                         << "" << unsafe.arg("x/..");
        // The colon is the third character here, so this is not taken for a drive and falls under
        // the unsafe characters.
        QTest::newRow("colon") << "ab:c"
                               << "" << unsafe.arg("ab:c");
        // A letter followed by a colon at the start reads as a drive, so the check for absolute
        // names answers before the one for unsafe characters.
        QTest::newRow("drive-like") << "a:b"
                                    << "" << absolute.arg("a:b");
        QTest::newRow("question mark") << "q?"
                                       << "" << unsafe.arg("q?");
        QTest::newRow("pipe") << "a|b"
                              << "" << unsafe.arg("a|b");
        // Windows drops dots and spaces at the end of a name, so "dir." would land in "dir". The
        // rule holds for a folder in the middle as well as for the last segment.
        QTest::newRow("trailing dot") << "dir./f"
                                      << "" << unsafe.arg("dir./f");
        QTest::newRow("trailing space") << "f "
                                        << "" << unsafe.arg("f ");
        // A device name stays reserved on Windows with a suffix, and in a subfolder too, so the
        // part before the dot is what counts.
        QTest::newRow("device with suffix") << "dir/com3.log"
                                            << "" << unsafe.arg("dir/com3.log");
        QTest::newRow("device upper") << "NUL"
                                      << "" << unsafe.arg("NUL");
        // The name is cut at its first dot, giving "Con". Cut at the last dot it would be
        // "Con.tar" and pass. Case makes no difference.
        QTest::newRow("device two suffixes") << "Con.tar.gz"
                                             << "" << unsafe.arg("Con.tar.gz");
        QTest::newRow("clock") << "x/clock$"
                               << "" << unsafe.arg("x/clock$");
        QTest::newRow("slash") << "/x"
                               << "" << absolute.arg("/x");
        // The name reads \\server\share. It has to be recognised as absolute before double slashes
        // are collapsed, or it would turn into the harmless looking "server/share". The message
        // quotes the name as given, with its backslashes.
        QTest::newRow("unc") << "\\\\server\\share"
                             << "" << absolute.arg("\\\\server\\share");
        // No slash follows the drive, yet the name counts as absolute: on Windows it is relative
        // to that drive's current folder and not to the package.
        QTest::newRow("drive") << "C:x"
                               << "" << absolute.arg("C:x");
        // A name that isn't valid UTF-16 (an inventory handed straight to the extraction) is checked all the same.
        const QString lone = QStringLiteral("a") + QChar(0xd800) + QStringLiteral(":b");
        QTest::newRow("lone surrogate and colon") << lone << "" << unsafe.arg(lone);
        // The broken character comes after the drive this time, and the name is still reported as
        // absolute rather than unsafe.
        QTest::newRow("lone surrogate and drive")
            << QStringLiteral("C:") + QChar(0xd800) << "" << absolute.arg(QStringLiteral("C:") + QChar(0xd800));
        // Dropping the leading "./" leaves nothing over. The message has no name to show.
        QTest::newRow("only dot slash") << "./"
                                        << ""
                                        << "ZIP entry has an empty path.";
        // The listing is made of lines, so a name holding a line feed could pass for further
        // fields. The message leaves the name out.
        QTest::newRow("line feed") << "a\nb"
                                   << ""
                                   << "ZIP entry has an invalid name.";
        // Depth and length bounds, so that nothing is created for a path the file system refuses half-way.
        const QString tooDeep = QStringLiteral("ZIP entry path is too deep or too long: %1");
        // As many one-letter folders as are allowed, 64 of them. With the 63 slashes between them
        // that is 127 characters, far below the length bound, so depth alone decides.
        const QString deepest = QStringList(PluginZipReader::kMaxEntryDepth, "d").join('/');
        QTest::newRow("64 levels") << deepest << deepest << "";
        // One level more. The message carries the first 120 characters of the name and an
        // ellipsis, so that a huge name doesn't flood it.
        QTest::newRow("65 levels") << deepest + "/f"
                                   << "" << tooDeep.arg(deepest.left(120) + "...");
        // One segment of exactly the allowed 255 bytes; a single letter in front makes 256 and is
        // refused.
        const QString segment(PluginZipReader::kMaxSegmentBytes, QChar(u'n'));
        QTest::newRow("255-byte segment") << segment << segment << "";
        QTest::newRow("256-byte segment") << "a" + segment << "" << tooDeep.arg(("a" + segment).left(120) + "...");
        // Two-byte characters count twice.
        const QString wide(128, QChar(0xe9));
        // U+00E9 takes two bytes in UTF-8, so 128 characters make 256 bytes, one over the bound.
        // Counting characters would let the name through.
        QTest::newRow("256 bytes in 128 characters") << wide << "" << tooDeep.arg(wide.left(120) + "...");
        // 1024 / 16 gives 64 segments of 15 characters, 960 in all, and 63 slashes make 1023. One
        // "x" added to the last segment reaches 1024 and a second goes over, while the depth stays
        // at its limit and each segment is short.
        const QString longest = QStringList(PluginZipReader::kMaxEntryPathBytes / 16, QString(15, 'x')).join('/');
        QTest::newRow("1024-byte path") << longest + "x" << longest + "x"
                                        << ""; // 64 segments of 15, 63 slashes
        QTest::newRow("1025-byte path") << longest + "xy"
                                        << "" << tooDeep.arg(longest.left(120) + "...");
    }
    void entryNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, relative);
        QFETCH(QString, error);
        QString got;
        QString message;
        // The row's empty relative path stands for a refusal, so one column gives both the
        // expected answer and the expected path.
        QCOMPARE(PluginZipReader::validateEntryName(name, &got, &message), !relative.isEmpty());
        // After a refusal the output must still be empty, so that a caller who overlooks the
        // answer holds no usable path.
        QCOMPARE(got, relative);
        QCOMPARE(message, error);
    }

    // Size claims of the listing are capped before anything is unpacked: each entry and the whole archive.
    void sizeCaps_data()
    {
        QTest::addColumn<QList<quint64>>("sizes");
        QTest::addColumn<QString>("error");
        const quint64 entry = PluginZipReader::kMaxEntryBytes;
        QTest::newRow("entry at its cap") << QList<quint64>{entry} << "";
        QTest::newRow("entry over its cap")
            << QList<quint64>{entry + 1} << "ZIP entry exceeds maximum allowed size: f0";
        // Four entries at their own cap add up to exactly the cap of the whole archive, and a sum
        // equal to it passes.
        QTest::newRow("total at its cap") << QList<quint64>{entry, entry, entry, entry} << "";
        // Each entry alone is within its cap; the fifth, of a single byte, takes the sum over the
        // total.
        QTest::newRow("total over its cap")
            << QList<quint64>{entry, entry, entry, entry, 1} << "ZIP archive exceeds maximum allowed total size.";
    }
    void sizeCaps()
    {
        QFETCH(QList<quint64>, sizes);
        QFETCH(QString, error);
        // Listing text in the form 7-Zip prints: a dashed line, then blocks of fields ended by an
        // empty line. The manifest is listed with size 0 so that it adds nothing to the sums being
        // tested.
        QByteArray listing = "----------\nPath = plugin.json\nSize = 0\n\n";
        for (int i = 0; i < sizes.size(); ++i)
            listing += "Path = f" + QByteArray::number(i) + "\nSize = " + QByteArray::number(sizes.at(i)) + "\n\n";
        ZipInventory inventory;
        QString message;
        QCOMPARE(PluginZipReader::parseInventory(listing, &inventory, &message), error.isEmpty());
        QCOMPARE(message, error);
        // The manifest is the one entry beyond the sizes, so four sizes give five entries. After a
        // refusal the inventory must be empty and not hold the entries read so far.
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
        // Every entry lies under "P", which therefore becomes the package root and is left out of
        // the written paths.
        QTest::newRow("rooted package") << QList<E>{{"P/", {}}, {"P/plugin.json", kManifest}, {"P/bin/tool", "x"}} << ""
                                        << "P";
        // With the manifest at the top there is no root folder, and any number of folders may lie
        // beside it.
        QTest::newRow("top-level manifest") << QList<E>{{"plugin.json", kManifest}, {"a/x", "1"}, {"b/y", "2"}} << ""
                                            << "";
        QTest::newRow("parent name") << QList<E>{{"plugin.json", kManifest}, {"../evil", "x"}} << unsafe.arg("../evil")
                                     << "";
        QTest::newRow("absolute name") << QList<E>{{"plugin.json", kManifest}, {"/etc/x", "x"}}
                                       << "ZIP entry is absolute: /etc/x"
                                       << "";
        QTest::newRow("device name") << QList<E>{{"plugin.json", kManifest}, {"aux.txt", "x"}} << unsafe.arg("aux.txt")
                                     << "";
        // The two paths differ only in case, in the folder as well as in the file, and would be
        // one file where case doesn't count. The later entry is the one named.
        QTest::newRow("case duplicates") << QList<E>{{"plugin.json", kManifest}, {"A/x.txt", "1"}, {"a/X.txt", "2"}}
                                         << "Duplicate ZIP destination: a/X.txt"
                                         << "";
        // 0120000 is the POSIX file type of a symbolic link; the entry's data would be the link's
        // target.
        QTest::newRow("posix link mode") << QList<E>{{"plugin.json", kManifest}, {"l", "target", 0120777}}
                                         << "ZIP link entries (symlinks or reparse points) are not supported."
                                         << "";
        // 010000 is the file type of a FIFO, and 020000 in the next row that of a character
        // device. The entries look like plain empty files apart from this mode.
        QTest::newRow("fifo mode") << QList<E>{{"plugin.json", kManifest}, {"f", "", 010644}}
                                   << "ZIP special file entries (FIFOs, sockets or devices) are not supported."
                                   << "";
        QTest::newRow("device mode") << QList<E>{{"plugin.json", kManifest}, {"d", "", 020644}}
                                     << "ZIP special file entries (FIFOs, sockets or devices) are not supported."
                                     << "";
        // The second manifest is deeper and spelled in another case, and still counts as one.
        QTest::newRow("two manifests") << QList<E>{{"plugin.json", kManifest}, {"docs/Plugin.JSON", kManifest}}
                                       << "ZIP archive contains multiple plugin manifests."
                                       << "";
        QTest::newRow("no manifest") << QList<E>{{"x.txt", "1"}} << "ZIP archive does not contain plugin.json."
                                     << "";
        // Once the manifest lies in a folder, that folder must hold everything; a file outside it
        // has no place in the package.
        QTest::newRow("file beside root") << QList<E>{{"P/plugin.json", kManifest}, {"README.txt", "1"}}
                                          << "ZIP archive has an ambiguous package root."
                                          << "";
        // The root is compared with its case, so "p" is a second folder here, unlike in the search
        // for duplicate destinations.
        QTest::newRow("root in other case")
            << QList<E>{{"P/plugin.json", kManifest}, {"p/x", "1"}} << "ZIP archive has an ambiguous package root."
            << "";
        // An array is valid JSON but no object. The parser itself has nothing to report, hence "no
        // error occurred" at the end of the message.
        QTest::newRow("manifest is an array")
            << QList<E>{{"plugin.json", "[1]"}} << "Invalid plugin.json in ZIP archive: no error occurred"
            << "";
        QTest::newRow("manifest over 4 MiB") << QList<E>{{"plugin.json", " ", 0, 4 * 1024 * 1024 + 1}}
                                             << "Plugin manifest exceeds maximum allowed size (4 MiB)."
                                             << "";
        // Two characters of JSON and 4,194,302 spaces make exactly 4,194,304 bytes. Trailing
        // spaces are valid in JSON, so only the size is put to the test.
        QTest::newRow("manifest exactly 4 MiB is listed")
            << QList<E>{{"plugin.json", QByteArray("{}") + QByteArray(4 * 1024 * 1024 - 2, ' ')}} << ""
            << "";
        // The manifest counts as an entry too, so kMaxEntries files beside it make one more than
        // the limit.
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
        // The message is compared before the flag, so that a failing row shows the reason and not
        // just true against false.
        QCOMPARE(o.error, error);
        QCOMPARE(o.ok, error.isEmpty());
        if (o.ok)
            QCOMPARE(o.inventory.rootFolder, root);
    }

    void storedLinkAndEncryption_data()
    {
        QTest::addColumn<QStringList>("zipArgs");
        QTest::addColumn<QString>("error");
        // With -y the link is stored as a link. Without it zip follows the link and stores the
        // file it points to, so the encrypted row below contains no link and is refused for its
        // encryption alone.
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
        m.close();
        // The target is relative to the link and so names the manifest beside it: even a link that
        // stays inside the package is refused.
        QVERIFY(QFile::link("plugin.json", dir.filePath("P/alias")));
        // Run inside the folder, so that the names in the archive begin with "P" and not with the
        // temporary path.
        QVERIFY(ziptest::run("zip", zipArgs + QStringList{"p.zip", "P"}, dir.path()));
        PluginZipReader reader;
        QCOMPARE(inspect(reader, dir.filePath("p.zip")).error, error);
    }

    void extractionWritesPrivateModes()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        // The stored modes contradict the expected ones on purpose: helper is executable in the
        // archive and must not be afterwards, tool is not and must become so, and the manifest and
        // the root folder are writable by everyone.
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
        QVERIFY(QDir().mkpath(dir.filePath("stage")));
        const Outcome done = extract(reader, zip, listed.inventory, dir.filePath("stage"), pkg);
        QVERIFY2(done.ok, qPrintable(done.error));
        QCOMPARE(QFileInfo(pkg + "/bin/tool").size(), 10);
        // An entry without data has no bytes to bring its file into being, so the file has to be
        // made all the same.
        QVERIFY(QFileInfo(pkg + "/zero").isFile());
        // A folder entry alone writes nothing; folders come into being only for the files in them.
        QVERIFY(!QFileInfo::exists(pkg + "/empty"));
        const int rw = int(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const int rwx = rw | int(QFileDevice::ExeOwner);
        QCOMPARE(modeOf(pkg + "/plugin.json"), rw);
        QCOMPARE(modeOf(pkg + "/bin/helper"), rw); // the archive's mode does not apply
        QCOMPARE(modeOf(pkg + "/bin/tool"), rwx);  // the manifest's command
        // Folders need the execute bit to be entered, but they too stay closed to group and
        // others.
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
        QVERIFY(listed.error.startsWith("ZIP entry path is too deep or too long: d/d/d/"));

        // The listing has refused this archive, so the inventory is put together by hand. It shows
        // that the extraction checks the names itself and doesn't rely on an inspection before it.
        ZipInventory inventory;
        inventory.manifestPath = "plugin.json";
        ZipEntry manifest;
        manifest.archivePath = manifest.relativePath = "plugin.json";
        manifest.size = quint64(kManifest.size());
        ZipEntry entry;
        entry.archivePath = entry.relativePath = deep;
        entry.size = 1;
        // The valid manifest comes first, so an extraction that checked each entry just before
        // writing it would already have left a file behind.
        inventory.entries = {manifest, entry};
        QVERIFY(QDir().mkpath(dir.filePath("stage")));
        const Outcome done = extract(reader, zip, inventory, dir.filePath("stage"), dir.filePath("stage/pkg"));
        QVERIFY(done.error.startsWith("ZIP entry path is too deep or too long: d/d/d/"));
        // Not even the package folder or the manifest has been written.
        QVERIFY(QDir(dir.filePath("stage")).isEmpty());
    }

    // A 500-file package through the real 7-Zip takes three runs: the listing, the manifest, and one for all files,
    // started with the other two and taken over by the unpacking.
    void fewRunsForManyFiles()
    {
        QTemporaryDir dir;
        QList<ziptest::Entry> entries{{"P/", {}}, {"P/plugin.json", kManifest}, {"P/bin/tool", "#!/bin/sh\n"}};
        // 498 files, the manifest and the tool make 500. They go fifty to a folder, d0 to d9. File
        // i holds its own number i times, so length and content differ between files and bytes cut
        // at a wrong place show up.
        for (int i = 0; i < 498; ++i)
            entries.append({QStringLiteral("P/d%1/f%2.txt").arg(i / 50).arg(i), QByteArray::number(i).repeated(i)});
        const QString zip = dir.filePath("p.zip");
        QVERIFY(ziptest::makeZip(zip, entries));
        const QString runs = dir.filePath("runs");
        // The script notes its start in a log and then becomes the real 7-Zip with the same
        // arguments, so that runs are counted without changing their result.
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(), QStringLiteral("echo run >> '%1'\nexec '%2' \"$@\"").arg(runs, glim_core::sevenzip::program()));
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        const Outcome done = extract(reader, zip, listed.inventory, dir.path(), dir.filePath("pkg"));
        QVERIFY2(done.ok, qPrintable(done.error));
        QFile log(runs);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count('\n'), 3);
        // The samples are the empty file (0 repeated no times), the smallest with data, one from
        // the middle, and the last, which holds 1,491 bytes.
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
        // 7-Zip exits with 0 even if a requested entry isn't there, so the exit code proves
        // nothing and the bytes have to be counted.
        QTest::newRow("fewer than listed (missing entry exits 0)") << "5" << 0 << false;
        // Without a size line the entry is taken as empty, so a single byte is already too many;
        // the next row shows that no bytes are accepted.
        QTest::newRow("no size line, data") << "" << 1 << false;
        QTest::newRow("no size line, empty") << "" << 0 << true;
    }
    void lyingSize()
    {
        QFETCH(QString, listedSize);
        QFETCH(int, written);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString sizeLine = listedSize.isEmpty() ? QString() : QStringLiteral("Size = %1\\n").arg(listedSize);
        // The first argument "l" asks for the listing. Otherwise the loop leaves the last
        // argument, the entry's name, in "last": the manifest gets its two bytes, the data entry
        // as many zero bytes as the row says. No CRC is listed, so the sizes are what a lie can be
        // measured against.
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(),
            QStringLiteral("if [ \"$1\" = l ]; then printf 'x\\n----------\\nPath = plugin.json\\nSize = "
                           "2\\n\\nPath = data\\n%1\\n'; exit 0; fi\n"
                           "for last; do :; done\n"
                           "if [ \"$last\" = plugin.json ]; then printf '{}'; else head -c %2 /dev/zero; fi")
                .arg(sizeLine)
                .arg(written));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        // Every row passes the inspection, as the lie can't be seen before the entry's bytes are
        // read.
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        const Outcome done = extract(reader, zip, listed.inventory, dir.path(), dir.filePath("pkg"));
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
        // After the two bytes of the manifest the output is cut at 3 and 2: "abc" for a and "de"
        // for b. These checksums belong to those pieces, and the later rows vary one thing at a
        // time from here.
        QTest::newRow("sizes and checksums true") << "352441C2"
                                                  << "7D90298B"
                                                  << "{}abcde"
                                                  << "";
        // The output has the seven bytes the listing promises, so a count alone would pass. The
        // checksum of "abc" doesn't match the one listed, and a, the first wrong piece, is named.
        QTest::newRow("sizes lie but add up") << "ED82CD11"
                                              << "EFDA7A5A"
                                              << "{}abcde"
                                              << "ZIP extraction failed or size mismatch for a";
        // The piece for a is right, so the failure has to name b.
        QTest::newRow("second checksum wrong") << "352441C2"
                                               << "EFDA7A5A"
                                               << "{}abcde"
                                               << "ZIP extraction failed or size mismatch for b";
        // The size is right, but the manifest's own run printed "{}". The manifest that was
        // checked and the one that is written must be the same bytes.
        QTest::newRow("manifest piece wrong") << "352441C2"
                                              << "7D90298B"
                                              << "[]abcde"
                                              << "ZIP extraction failed or size mismatch for plugin.json";
        // Eight bytes where 2 + 3 + 2 = 7 are listed. The surplus is put down to the last entry.
        QTest::newRow("more than listed") << "352441C2"
                                          << "7D90298B"
                                          << "{}abcdef"
                                          << "ZIP extraction failed or size mismatch for b";
        // The output ends after two of the three bytes of a, so a is named and not b, which got
        // none.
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
        // The script logs its argument count and tells the runs apart by it: the listing by "l",
        // the manifest's run by having seven arguments or more, and otherwise the whole archive's
        // run, which prints the row's bytes.
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(),
            QStringLiteral("echo \"$#\" >> '%1'\n"
                           "if [ \"$1\" = l ]; then printf -- '----------\\nPath = plugin.json\\nSize = 2\\n"
                           "CRC = A3A6BF43\\n\\nPath = a\\nSize = 3\\nCRC = %2\\n\\nPath = b\\nSize = 2\\n"
                           "CRC = %3\\n'; exit 0; fi\n"
                           "if [ $# -ge 7 ]; then printf '{}'; else printf '%4'; fi")
                .arg(dir.filePath("runs"), crcA, crcB, whole));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        const Outcome done = extract(reader, zip, listed.inventory, dir.path(), dir.filePath("pkg"));
        // The row's empty message also stands for success, so this covers both outcomes.
        QCOMPARE(done.error, error);
        // Argument counts: 7 the listing, 8 the manifest's run beside it and 6 the whole archive's, and no other.
        QCOMPARE(runsOf(dir.filePath("runs")), QStringList({"6", "7", "8"}));
        if (error.isEmpty()) {
            QFile a(dir.filePath("pkg/a"));
            QVERIFY(a.open(QIODevice::ReadOnly));
            QCOMPARE(a.readAll(), QByteArray("abc"));
            QCOMPARE(QFileInfo(dir.filePath("pkg/b")).size(), 2);
        }
    }

    // Many files of one run are made ahead of their bytes; a run stopped at one of them leaves exactly the files
    // before it and the one it stopped at, and a file already lying further on is never touched.
    void stoppedRunLeavesOnlyWhatItWrote_data()
    {
        QTest::addColumn<int>("wrongAt");
        // No index matches -1, so every byte is right and the run goes to its end.
        QTest::newRow("none wrong") << -1;
        QTest::newRow("first wrong") << 0;
        QTest::newRow("tenth wrong") << 9;
        QTest::newRow("last wrong") << 59;
    }
    void stoppedRunLeavesOnlyWhatItWrote()
    {
        QFETCH(int, wrongAt);
        constexpr int kFiles = 60;
        // Index 40 lies behind the stops at 0 and 9 and before the one at 59, so both outcomes for
        // the occupied file occur. It has two digits, so its name needs no padding.
        constexpr int kLying = 40;
        QTemporaryDir dir;
        QByteArray listing = "----------\nPath = plugin.json\nSize = 2\nCRC = A3A6BF43\n";
        QByteArray whole = "{}";
        for (int i = 0; i < kFiles; ++i) {
            // Names are padded to two digits, f00 to f59. Each file is one byte with the same
            // checksum.
            listing += QStringLiteral("\nPath = f%1\nSize = 1\nCRC = 8CDC1683\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
            // A "y" keeps the size right and fails only the checksum, so the run stops at exactly
            // this file.
            whole += i == wrongAt ? "y" : "x";
        }
        const auto put = [&dir](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        // The listing and the archive's bytes are put into files which the script prints, so
        // neither has to be quoted in shell text.
        QVERIFY(put("listing", listing) && put("whole", whole));
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(), QStringLiteral("if [ \"$1\" = l ]; then cat '%1'; exit 0; fi\n"
                                       "if [ $# -ge 7 ]; then printf '{}'; else cat '%2'; fi")
                            .arg(dir.filePath("listing"), dir.filePath("whole")));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        const QString pkg = dir.filePath("pkg");
        const QString lying = QStringLiteral("%1/f%2").arg(pkg).arg(kLying);
        QVERIFY(QDir().mkpath(pkg));
        // This file lies at its destination before the extraction starts. Making files ahead of
        // their bytes must not empty it.
        QVERIFY(put(QStringLiteral("pkg/f%1").arg(kLying), "old"));
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        const Outcome done = extract(reader, zip, listed.inventory, dir.path(), pkg);
        // The number of files that should exist: all 60, or those up to and including the one the
        // run stopped at. A stop at 9 leaves f00 to f09, which is ten.
        const int end = wrongAt < 0 ? kFiles : wrongAt + 1;
        QCOMPARE(done.error, wrongAt < 0 ? QString()
                                         : QStringLiteral("ZIP extraction failed or size mismatch for f%1")
                                               .arg(wrongAt, 2, 10, QLatin1Char('0')));
        for (int i = 0; i < kFiles; ++i) {
            const QString path = QStringLiteral("%1/f%2").arg(pkg).arg(i, 2, 10, QLatin1Char('0'));
            // This one exists in every row, so its presence says nothing; its content is checked
            // after the loop.
            if (i == kLying)
                continue;
            QVERIFY2(QFileInfo::exists(path) == (i < end), qPrintable(path));
            // Nothing is claimed about the size of the file the run stopped at, only that it is
            // there.
            if (i < end && i != wrongAt)
                QCOMPARE(QFileInfo(path).size(), 1);
        }
        QFile kept(lying);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Rows -1 and 59 both give an end of 60 and reach the file, which then holds the new byte.
        // Rows 0 and 9 end at 1 and 10 and must leave the old content.
        QCOMPARE(kept.readAll(), end > kLying ? QByteArray("x") : QByteArray("old"));
    }

    // The manifest's run beside the listing takes every entry named plugin.json; its bytes serve only when they are
    // the entry the listing names (its size and CRC), else the manifest gets its own run after the listing, and the
    // manifest checked is always that entry's. The same whether the run beside it ends before the listing or after.
    void manifestBesideTheListing_data()
    {
        QTest::addColumn<bool>("besideFirst"); // the listing ends only once the run beside it has ended
        QTest::addColumn<QString>("listedCrc"); // the manifest's line in the listing
        QTest::addColumn<QString>("beside");    // what the run beside the listing does
        // Argument counts, sorted: 7 the listing, 8 the run beside it, 7 the manifest's own (no unpacking's run before
        // an unpacking).
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<QString>("error"); // how the inspection's failure starts; empty: it passes
        const QString crc = QStringLiteral("CRC = A3A6BF43\\n");
        // Each case is tried in both orders, as the result may not depend on which process ends
        // first.
        for (const bool besideFirst : {false, true}) {
            const char* order = besideFirst ? "beside first" : "listing first";
            // Size and checksum match the listing, so the bytes are used and the manifest needs no
            // third run.
            QTest::addRow("its bytes are the entry, %s", order)
                << besideFirst << crc << "printf '{}'" << QStringList{"7", "8"} << QString();
            // The size is right, so only the checksum can tell that these bytes are another
            // entry's. The extra "7" is the manifest's own run.
            QTest::addRow("other bytes of that size, %s", order)
                << besideFirst << crc << "printf '[]'" << QStringList{"7", "7", "8"} << QString();
            // Two entries named plugin.json, for instance, would come out one after the other like
            // this: four bytes where two are listed.
            QTest::addRow("more bytes, %s", order)
                << besideFirst << crc << "printf '{}{}'" << QStringList{"7", "7", "8"} << QString();
            // A failure of this run is no failure of the inspection; the manifest is simply
            // fetched again.
            QTest::addRow("it failed, %s", order)
                << besideFirst << crc << "exit 2" << QStringList{"7", "7", "8"} << QString();
            // The bytes are right, but without a listed checksum that can't be proved, so they are
            // not used.
            QTest::addRow("no listed CRC, %s", order)
                << besideFirst << QString() << "printf '{}'" << QStringList{"7", "7", "8"} << QString();
            // The entry's own bytes, which are not JSON: checked as the manifest, and refused.
            QTest::addRow("the entry is not JSON, %s", order)
                << besideFirst << QStringLiteral("CRC = D3CC4BCC\\n") << "printf '{x'" << QStringList{"7", "8"}
                << QStringLiteral("Invalid plugin.json in ZIP archive: ");
        }
    }
    void manifestBesideTheListing()
    {
        QFETCH(bool, besideFirst);
        QFETCH(QString, listedCrc);
        QFETCH(QString, beside);
        QFETCH(QStringList, runs);
        QFETCH(QString, error);
        QTemporaryDir dir;
        // The run beside the listing lets the listing go on from its end (a pipe the listing waits to read).
        const QString ended = dir.filePath("ended");
        // Opening a FIFO for reading blocks until someone opens it for writing. The listing reads
        // from it, and the run beside it opens it only on its exit, so the listing can't end
        // first. Should the two runs not overlap, the listing would hang.
        if (besideFirst)
            QCOMPARE(::mkfifo(QFile::encodeName(ended).constData(), 0600), 0);
        // The manifest's own run answers a JSON object, the one beside it what the row says; a wrong manifest would
        // fail the inspection.
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(), QStringLiteral("echo \"$#\" >> '%1'\n"
                                       "if [ \"$1\" = l ]; then %4printf -- '----------\\nPath = plugin.json\\n"
                                       "Size = 2\\n%2\\nPath = a\\nSize = 1\\n'; exit 0; fi\n"
                                       "if [ $# = 8 ]; then %5%3; else printf '{}'; fi")
                            .arg(dir.filePath("runs"), listedCrc, beside,
                                 besideFirst ? QStringLiteral("read x < '%1'; ").arg(ended) : QString(),
                                 besideFirst ? QStringLiteral("trap \": > '%1'\" EXIT; ").arg(ended) : QString()));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        const Outcome listed = inspect(reader, zip);
        if (error.isEmpty()) {
            QVERIFY2(listed.ok, qPrintable(listed.error));
            QCOMPARE(listed.inventory.manifestPath, QStringLiteral("plugin.json"));
        } else {
            QVERIFY(!listed.ok);
            QVERIFY2(listed.error.startsWith(error), qPrintable(listed.error));
        }
        // The counts show whether the bytes beside the listing were used (two runs) or the
        // manifest was fetched by itself (three).
        QCOMPARE(runsOf(dir.filePath("runs")), runs);
    }

    // A link or a folder already lying at a file's destination is never written through, nor a link in place of a
    // folder, or of a folder's folder; the file the link points to keeps its bytes, the folder stays empty.
    void occupiedDestination_data()
    {
        QTest::addColumn<QString>("occupant");
        QTest::addColumn<QString>("error");
        QTest::newRow("link") << "link"
                              << "Reparse points are not allowed in a package path.";
        // The message names the destination; its place is filled in the test, where the temporary
        // path is known.
        QTest::newRow("folder") << "folder"
                                << "Unable to create extraction output: %1";
        QTest::newRow("linked folder") << "linked folder"
                                       << "Reparse points are not allowed in a package path.";
        QTest::newRow("linked folder's folder") << "linked folder's folder"
                                                << "Reparse points are not allowed in a package path.";
    }
    void occupiedDestination()
    {
        QFETCH(QString, occupant);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString zip = dir.filePath("p.zip");
        // Each occupant gets in the way of one entry: "data" itself, the folder of bin/tool, or
        // lib, which lies two levels above the file x.
        QVERIFY(ziptest::makeZip(
            zip, {{"plugin.json", kManifest}, {"bin/tool", "#!/bin/sh\n"}, {"data", "new"}, {"lib/sub/x", "x"}}));
        PluginZipReader reader;
        const Outcome listed = inspect(reader, zip);
        QVERIFY2(listed.ok, qPrintable(listed.error));
        const QString pkg = dir.filePath("pkg");
        const QString outside = dir.filePath("outside");
        QVERIFY(QDir().mkpath(pkg));
        QFile old(outside);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        const QString outsideFolder = dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(outsideFolder));
        // The last branch puts a link to a folder in place of "bin", the direct parent of a file,
        // or of "lib", a parent's parent. Checking just the last folder would miss the second.
        if (occupant == "link")
            QVERIFY(QFile::link(outside, pkg + "/data"));
        else if (occupant == "folder")
            QVERIFY(QDir().mkpath(pkg + "/data"));
        else
            QVERIFY(QFile::link(outsideFolder, pkg + (occupant == "linked folder" ? "/bin" : "/lib")));
        const Outcome done = extract(reader, zip, listed.inventory, dir.path(), pkg);
        // Messages without a placeholder come out of arg unchanged, so one comparison serves all
        // rows.
        QCOMPARE(done.error, error.arg(pkg + "/data"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        // Neither the tool nor the folder "sub" may have been created through the link.
        QVERIFY(QDir(outsideFolder).isEmpty());
    }

    // Listing and manifest output held to 16 MiB and 4 MiB; a size equal to a limit passes.
    void outputLimits_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("error");
        const qint64 listing = PluginZipReader::kMaxListingBytes;
        const qint64 manifest = PluginZipReader::kMaxManifestBytes;
        // The phase is the run whose output grows: "l" the listing, "x" the manifest. The other
        // one stays small, so only one limit can be struck.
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
        // The limit applies to the whole output, so the head counts towards it and the filler
        // below is shorter by the head's length. When the manifest is tested, no filler is left
        // for the listing.
        const qint64 listingBytes = phase == "l" ? bytes : qint64(head.size());
        const qint64 manifestBytes = phase == "x" ? bytes : 2;
        // The filler must not change the meaning: empty lines after the listing's entries, spaces
        // after the manifest's JSON. At the manifest's limit that is "{}" and 4,194,302 spaces.
        // The "--" keeps printf from taking the leading dashes for an option.
        const QString sevenZip = ziptest::makeStandIn(
            dir.path(),
            QStringLiteral("if [ \"$1\" = l ]; then printf -- '%1'; head -c %2 /dev/zero | tr '\\0' '\\n'; exit 0; fi\n"
                           "printf '{}'; head -c %3 /dev/zero | tr '\\0' ' '")
                .arg(QString::fromLatin1(head).replace("\n", "\\n"))
                .arg(listingBytes - head.size())
                .arg(manifestBytes - 2));
        const QString zip = ziptest::standInArchive(dir.path());
        QVERIFY(!zip.isEmpty());
        PluginZipReader reader;
        reader.setSevenZipProgram(sevenZip);
        // Only the inspection is run. The listing still gives the manifest a size of 2, so what
        // these rows test is the cap on the output and not the listed size.
        QCOMPARE(inspect(reader, zip).error, error);
    }
};

GLIM_TEST_CLASS(TestPluginZipContent)
#include "tst_pluginzipcontent.moc"
