/*
 * Checks the settings backup from its bytes up to whole exports, imports and resets. Each store
 * test works on its own set of files, changes the store through its settings object and then
 * compares keys, values or file hashes. Exports are read back by a small parser kept here, apart
 * from importIni, so a mistake shared by export and import would still show. Damaged or handmade
 * files are written as raw bytes and must leave the store as it was, or change only the keys an
 * import may touch.
 */
#include "settingsfixture.h"
#include "support/testsupport.h"

#include "settings/settingsbackup.h"

#include <QBuffer>
#include <QRect>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using settingstest::fileHash;
using settingstest::seedIni;
using settingstest::StoreFiles;

namespace {

// A file that can't be opened gives the same empty array as an empty file; parse then fails on the
// header and leaves ok false.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY returns from this helper only, not from the test that called it. The file is
// closed when f goes out of scope, so the bytes are on disk before the caller imports them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The lists may be partly filled when ok is false, so check ok before relying on them.
struct ParsedBackup {
    QStringList infos;
    QList<QPair<QString, QVariant>> pairs;
    bool ok = false;
};

// Expects the header, five info texts tagged 0 to 4 in that order, then key and value pairs up to
// the end. A wrong header or tag returns early with ok still false.
ParsedBackup parse(const QByteArray& bytes)
{
    ParsedBackup p;
    QDataStream in(bytes);
    // Must match the version the export writes with, and be set before the first read, because it
    // decides how values are decoded.
    in.setVersion(19);
    if (!isSettingsBackupHeader(readSettingsBackupHeader(in)))
        return p;
    for (quint8 i = 0; i < 5; ++i) {
        quint8 tag = 0xFF;
        QString text;
        in >> tag >> text;
        if (tag != i)
            return p;
        p.infos << text;
    }
    while (!in.atEnd()) {
        QString key;
        QVariant value;
        in >> key >> value;
        p.pairs.append({key, value});
    }
    // A failed read sets the status and later reads don't reset it, so one check after the loop
    // covers the infos and all the pairs.
    p.ok = in.status() == QDataStream::Ok;
    return p;
}

// Main-store contents as text, to compare before and after.
QString dump(QSettings* store)
{
    QString out;
    // The type id is part of each line, so a number that comes back as a string with the same text
    // still counts as a change.
    for (const QString& key : store->allKeys())
        out += key + '=' + store->value(key).toString() + ';' + QString::number(store->value(key).typeId()) + '\n';
    return out;
}

} // namespace

class TstSettingsBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { settingstest::setProgramNames(); }

    // Pins the layout byte by byte, big-endian: 4 bytes of text length (0x1E is 30), 30 of text, 4
    // for the number (0x143F is 5183) and 8 for the double 1.0, which makes 46.
    void headerBytes()
    {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        QDataStream out(&buf);
        out.setVersion(kSettingsBackupStreamVersion);
        writeSettingsBackupHeader(out, settingsBackupHeader());
        const QByteArray expected = QByteArray::fromHex("0000001E") + QByteArray("Glim - Quick previews on Linux") +
                                    QByteArray::fromHex("0000143F") + QByteArray::fromHex("3FF0000000000000");
        QCOMPARE(buf.data().size(), 46);
        QCOMPARE(buf.data().toHex(), expected.toHex());
        QCOMPARE(kSettingsBackupStreamVersion, 19);
    }

    void headerChecks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint32>("number");
        QTest::addColumn<double>("version");
        QTest::addColumn<bool>("accepted");
        const QByteArray text("Glim - Quick previews on Linux");
        QTest::newRow("ours") << text << 5183u << 1.0 << true;
        // The sum is a different double from 1.0, so an exact comparison would refuse it; the
        // check has to allow a small tolerance.
        QTest::newRow("fuzzy version") << text << 5183u << 1.0 + 1e-14 << true;
        QTest::newRow("one byte off") << QByteArray("Glim - Quick previews on Linuz") << 5183u << 1.0 << false;
        // Backups written by earlier builds still import.
        QTest::newRow("earlier builds") << QByteArray("Glim - Quick previews on Windows") << 5183u << 1.0 << true;
        QTest::newRow("earlier, one byte off")
            << QByteArray("Glim - Quick previews on Windowz") << 5183u << 1.0 << false;
        QTest::newRow("empty text") << QByteArray() << 5183u << 1.0 << false;
        QTest::newRow("number") << text << 5184u << 1.0 << false;
        QTest::newRow("version") << text << 5183u << 1.5 << false;
    }

    void headerChecks()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint32, number);
        QFETCH(double, version);
        QFETCH(bool, accepted);
        QCOMPARE(isSettingsBackupHeader({text, number, version}), accepted);
    }

    void exportLeavesOutExcludedAndUserKeys()
    {
        StoreFiles f;
        auto s = f.open();
        s->setIni(QStringLiteral("Others/first_meet"), 3);
        s->setIni(QStringLiteral("Text/point_size"), 17);
        const QString path = f.dir.filePath("backup.ini");
        QCOMPARE(s->exportIni(path), QString());

        const ParsedBackup p = parse(readFile(path));
        QVERIFY(p.ok);
        QCOMPARE(p.infos.at(0), QStringLiteral("4.8.0"));
        // The day takes two characters, with a blank in front of a single digit, hence the class
        // that accepts either a blank or a digit.
        QVERIFY(QRegularExpression("^[A-Z][a-z]{2} [ \\d]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d$")
                    .match(p.infos.at(1))
                    .hasMatch());
        QCOMPARE(p.infos.at(3), s->mainStore()->fileName());
        QCOMPARE(p.infos.at(4), QCoreApplication::applicationFilePath());
        QStringList keys;
        for (const auto& [key, value] : p.pairs)
            keys << key;
        for (const QString& excluded : settingsExportExcludedKeys())
            QVERIFY2(!keys.contains(excluded), qPrintable(excluded));
        for (const QString& userKey : s->userStore()->allKeys())
            QVERIFY2(!keys.contains(userKey), qPrintable(userKey));
        QVERIFY(keys.contains("Text/point_size"));
        // Holds only if all nine excluded keys are present in the main store at this point; one
        // that was absent would make the difference smaller than nine.
        QCOMPARE(keys.size(), s->mainStore()->allKeys().size() - 9);
        QCOMPARE(settingsExportExcludedKeys().size(), 9);
    }

    void exportOfEmptyStoreIsHeaderAndInfos()
    {
        StoreFiles f;
        auto s = f.open(0, true);
        // Cleared after opening, so nothing the store held by then reaches the backup. A file
        // without pairs must still parse as complete.
        s->mainStore()->clear();
        const QString path = f.dir.filePath("empty.ini");
        QCOMPARE(s->exportIni(path), QString());
        const ParsedBackup p = parse(readFile(path));
        QVERIFY(p.ok);
        QVERIFY(p.pairs.isEmpty());
        QCOMPARE(p.infos.at(0), QStringLiteral("4.8.0 U")); // the store edition marks its version
    }

    // Three states are in play: the exported one, the changed one and the one after the import.
    // The point size goes 17, 9 and back to 17, while the excluded rectangle stays at its changed
    // value.
    void roundTrip()
    {
        StoreFiles f;
        auto s = f.open();
        s->setIni(QStringLiteral("Text/point_size"), 17);
        s->setIni(QStringLiteral("Others/keep_wnd_sz_pos_data"), QRect(1, 2, 3, 4));
        s->setIni(QStringLiteral("Others/accept_injected_trigger"), false);
        const QString before = dump(s->mainStore());
        const QString path = f.dir.filePath("backup.ini");
        QCOMPARE(s->exportIni(path), QString());

        s->setIni(QStringLiteral("Text/point_size"), 9);
        s->setIni(QStringLiteral("Others/keep_wnd_sz_pos_data"), QRect(5, 5, 5, 5));
        s->setIni(QStringLiteral("Others/accept_injected_trigger"), true);
        // Every preference of the store's own backup is taken back.
        QStringList refused{QStringLiteral("stale")};
        QCOMPARE(s->importIni(path, &refused), QString());
        QCOMPARE(refused, QStringList());
        QCOMPARE(s->getIni(QStringLiteral("Text/point_size")).toInt(), 17);
        QCOMPARE(s->getIni(QStringLiteral("Others/accept_injected_trigger")).toBool(), false);
        // Excluded keys keep their current value.
        QCOMPARE(s->getIni(QStringLiteral("Others/keep_wnd_sz_pos_data")).toRect(), QRect(5, 5, 5, 5));
        s->setIni(QStringLiteral("Others/keep_wnd_sz_pos_data"), QRect(1, 2, 3, 4));
        QCOMPARE(dump(s->mainStore()), before);
    }

    // An export leaves excluded keys out, so the file is built by hand to show that the import
    // filters them as well.
    void importSkipsExcludedKeysFromFile()
    {
        StoreFiles f;
        auto s = f.open();
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setVersion(19);
            writeSettingsBackupHeader(out, settingsBackupHeader());
            // The counter has to be a quint8: it is streamed as one byte, and an int would take
            // four and shift everything after it.
            for (quint8 tag = 0; tag < 5; ++tag)
                out << tag << QStringLiteral("info");
            // The QVariant wrapper writes the type ahead of the value, which the reader needs; a
            // bare string would be misread.
            out << QStringLiteral("Others/version") << QVariant(QStringLiteral("0.1"));
            out << QStringLiteral("Image/view_style") << QVariant(2);
        }
        const QString path = f.dir.filePath("crafted.ini");
        writeFile(path, bytes);
        // Must be registered before the import. QTest also fails the test if the expected message
        // never comes, so this checks that the skipped key is reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR .*\"Others/version\""));
        QCOMPARE(s->importIni(path), QString());
        QCOMPARE(s->getIni(QStringLiteral("Image/view_style")).toInt(), 2);
        QCOMPARE(s->getIni(QStringLiteral("Others/version")).toString(), QString());
    }

    // Damage inside the 46 header bytes gives the invalid format message, anything later the
    // damaged one. A cut at 60 falls in the first info: its tag and length end at byte 51 and the
    // ten bytes of "4.8.0" at 61, so one byte is lacking.
    void damagedFilesChangeNothing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "empty" << kSettingsBackupInvalidFormat;
        QTest::newRow("cut in header") << "cut:20" << kSettingsBackupInvalidFormat;
        QTest::newRow("cut in infos") << "cut:60" << kSettingsBackupDamaged;
        QTest::newRow("cut in last pair") << "cut:-3" << kSettingsBackupDamaged;
        QTest::newRow("unknown value type") << "type" << kSettingsBackupDamaged;
        QTest::newRow("header text") << "text" << kSettingsBackupInvalidFormat;
        QTest::newRow("header number") << "number" << kSettingsBackupInvalidFormat;
    }

    void damagedFilesChangeNothing()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        StoreFiles f;
        auto s = f.open();
        s->setIni(QStringLiteral("Text/point_size"), 17);
        s->setIni(QStringLiteral("Image/view_style"), 1);
        const QString path = f.dir.filePath("backup.ini");
        QCOMPARE(s->exportIni(path), QString());
        QByteArray bytes = readFile(path);

        // Change the store after the export, so an import that slipped through would show.
        s->setIni(QStringLiteral("Text/point_size"), 9);
        s->setIni(QStringLiteral("Image/view_style"), 2);
        // Writes pending changes out first, so that the hash below describes the same state as the
        // dump.
        s->mainStore()->sync();
        const QString before = dump(s->mainStore());
        const QByteArray fileBefore = fileHash(f.config());

        if (damage == "empty") {
            bytes.clear();
        } else if (damage.startsWith("cut:")) {
            const int at = damage.mid(4).toInt();
            // A negative number counts from the end: -3 drops the last three bytes.
            bytes.truncate(at >= 0 ? at : bytes.size() + at);
        } else if (damage == "type") {
            // The value type of the last pair ("Updates/skipped" or similar, a QString: type id 10) becomes unknown.
            const QByteArray lastString = QByteArray::fromHex("0000000a00");
            const qsizetype at = bytes.lastIndexOf(lastString);
            // Rules out a failed search (-1) and a false match at 47, where the first info's
            // length, also ten, is followed by a zero byte.
            QVERIFY(at > 48);
            bytes.replace(at, 4, QByteArray::fromHex("00007fff"));
        } else if (damage == "text") {
            // Index 10 is the seventh character of the text, after the 4 length bytes; the length
            // itself stays right.
            bytes[10] = 'x';
        } else if (damage == "number") {
            // Turns 0x3F into 0x40, so 5183 reads as 5184.
            bytes[4 + settingsBackupHeader().text.size() + 3] = 0x40; // the number's last byte
        }
        writeFile(path, bytes);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR "));
        // With the last pair cut, the earlier pairs are still readable, so the import must read
        // everything before it stores anything; otherwise the point size would be 17 again instead
        // of 9.
        QCOMPARE(s->importIni(path), expected);
        QCOMPARE(dump(s->mainStore()), before);
        // Brings any change still held in memory to the file before it is hashed.
        s->mainStore()->sync();
        QCOMPARE(fileHash(f.config()), fileBefore);
    }

    void unopenablePaths()
    {
        StoreFiles f;
        auto s = f.open();
        QVERIFY(!s->importIni(f.dir.filePath("missing.ini")).isEmpty());
        // A FIFO is refused before it is opened for reading: no writer ever comes, and the call returns at once.
        const QString fifo = f.dir.filePath("fifo.ini");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR .*not a regular file"));
        QCOMPARE(s->importIni(fifo), QStringLiteral("Not a regular file"));
        // Each call covers a single message, so the second refusal needs its own.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ERROR .*not a regular file"));
        QCOMPARE(s->importIni(f.dir.path()), QStringLiteral("Not a regular file"));
        QVERIFY(!s->exportIni(f.dir.filePath("no/such/folder/backup.ini")).isEmpty());
    }

    // After a reset the main store holds two keys: the seeded first_meet with its value 4, and the
    // version, which moves from 4.0.0 to 4.8.0. The user store's file must not change.
    void resetKeepsFirstMeet()
    {
        StoreFiles f;
        seedIni(f.config(), {{"Others/first_meet", 4}, {"Others/version", "4.0.0"}});
        auto s = f.open();
        // Flushed before hashing, or a write still pending from the opening could alter the file
        // later and look like the reset's doing.
        s->userStore()->sync();
        const QByteArray user = fileHash(f.user());
        // Both warnings are expected because the reset has emptied the main store by the time it
        // writes these keys back, so no store holds them.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^ERROR .* SSSSSSSSSSSSSSSSSSB \"Others/first_meet\" \\(no store holds "
                                                "the key written; it goes into the main store\\)$"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^ERROR .* SSSSSSSSSSSSSSSSSSB \"Others/version\" \\(no store holds "
                                                "the key written; it goes into the main store\\)$"));
        s->resetAll();
        QCOMPARE(s->mainStore()->allKeys(), (QStringList{"Others/first_meet", "Others/version"}));
        QCOMPARE(s->mainStore()->value("Others/first_meet").toLongLong(), 4);
        QCOMPARE(s->mainStore()->value("Others/version").toString(), QStringLiteral("4.8.0"));
        s->userStore()->sync();
        QCOMPARE(fileHash(f.user()), user);
    }
};

GLIM_TEST_CLASS(TstSettingsBackup)
#include "tst_settingsbackup.moc"
