// What the platform layer gives the installer: known folders under the emulation root, shell links, deletion at the
// next restart (recorded in HKLM, carried out by a later elevated run, links never followed) and the request to end.
#include "explorers/filemanagermenus.h"
#include "platform/applicationentries.h"
#include "platform/core/processes.h"
#include "platform/desktopentry.h"
#include "platform/knownfolders.h"
#include "platform/pendingrenames.h"
#include "platform/registry.h"
#include "platform/shelllink.h"
#include "platform/signatures.h"
#include "setup/desktopinstall.h"
#include "setup/payload.h"
#include "setup/setuputilities.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace glim::platform;

// Runs the installer's platform and setup helpers against a throwaway directory that stands for
// the machine. Before each test or data row, init() makes a new directory, names it in
// GLIM_EMU_ROOT and grants emulated elevation, and cleanup() withdraws the elevation again. A slot
// ending in _data supplies the rows for the slot of the same name. Most tests build a small tree
// of files, links or processes, call the real helper, then check both its answer and what is left
// on disk. The tests of a digest begun ahead also rely on state that Payload keeps between calls,
// so the order of starting, checking and ending matters there.
class SetupPlatformTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void knownFolders_data();
    void knownFolders();
    void shellLinkRoundTrip();
    void shellLinkForms_data();
    void shellLinkForms();
    void deleteAtRestart();
    void fileDigest_data();
    void fileDigest();
    void digestServesEvents();
    void startedDigestServesOnlyItsFile_data();
    void startedDigestServesOnlyItsFile();
    void startedDigestEndsBeforeTheProcess();
    void terminateAsksToEnd();
    void stoppingServesEvents();
    void otherInstallationsEntriesStay();
    void menuLeftBehindIsSaid_data();
    void menuLeftBehindIsSaid();

private:
    // Replaced by init() for each test and row. Dropping the old object deletes its directory, so
    // no path may be carried from one row to the next.
    std::unique_ptr<QTemporaryDir> m_emu;
};

void SetupPlatformTest::init()
{
    // The new directory is made before the assignment destroys the previous one, so the two never
    // share a name. The environment has to be pointed at the new path right after, since the old
    // path no longer exists.
    m_emu = std::make_unique<QTemporaryDir>(glimtest::privateRoot() + QStringLiteral("/emu-XXXXXX"));
    qputenv("GLIM_EMU_ROOT", m_emu->path().toLocal8Bit());
    qputenv("GLIM_EMU_ELEVATED", "1");
}

void SetupPlatformTest::cleanup()
{
    // Only the elevation is withdrawn. GLIM_EMU_ROOT goes on naming this test's directory until
    // the next init() replaces it.
    qunsetenv("GLIM_EMU_ELEVATED");
}

void SetupPlatformTest::knownFolders_data()
{
    QTest::addColumn<int>("folder");
    QTest::addColumn<QString>("under"); // "@" the emulation root
    // The enum travels as int, so the column needs no registered type, and the test casts it back.
    QTest::newRow("program files") << int(KnownFolder::ProgramFiles) << "@/knownfolders/ProgramFiles";
    QTest::newRow("program files x86") << int(KnownFolder::ProgramFilesX86) << "@/knownfolders/ProgramFilesX86";
    QTest::newRow("public desktop") << int(KnownFolder::PublicDesktop) << "@/knownfolders/PublicDesktop";
    QTest::newRow("common programs") << int(KnownFolder::CommonPrograms) << "@/knownfolders/CommonPrograms";
}

void SetupPlatformTest::knownFolders()
{
    QFETCH(int, folder);
    QFETCH(QString, under);
    // Qt builds the rows before init() runs for them, so a row cannot hold the root. For the first
    // row "@/knownfolders/ProgramFiles" becomes that folder under the directory made just now.
    under.replace(QLatin1Char('@'), m_emu->path());
    const QString path = knownFolderPath(KnownFolder(folder));
    QCOMPARE(path, under);
    // Nothing in this test creates the folder, so it must exist by the time the lookup returns.
    QVERIFY(QFileInfo(path).isDir());
    // The per-user ones are the desktop's own, or what the Windows variable names.
    qputenv("LOCALAPPDATA", (m_emu->path() + QStringLiteral("\\local")).toLocal8Bit());
    // The variable is set with a Windows separator, and the answer must come back with forward
    // slashes: "\local" after the root is read as "/local".
    QCOMPARE(knownFolderPath(KnownFolder::LocalAppData), m_emu->path() + QStringLiteral("/local"));
    // The variable has to go before the second lookup, or the fallback to the desktop's own data
    // folder would not be reached.
    qunsetenv("LOCALAPPDATA");
    QCOMPARE(knownFolderPath(KnownFolder::LocalAppData),
             QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
}

void SetupPlatformTest::shellLinkRoundTrip()
{
    const QString link = m_emu->path() + QStringLiteral("/Glim.lnk");
    // The space, the quotes and the backslash are characters that a desktop entry's command line
    // has to escape. The backslash is part of a folder name here, not a separator, so the working
    // directory expected below ends in "Glim\x". The target is never created: a link may name a
    // program that is not there.
    const QString target = m_emu->path() + QStringLiteral("/Program \"Files\"/Glim\\x/Glim");
    QVERIFY(createShellLink(link, target));
    ShellLink read;
    QVERIFY(readShellLink(link, &read));
    QCOMPARE(read.target, target);
    QCOMPARE(read.workingDirectory, QFileInfo(target).path());
    QVERIFY(QFileInfo(link).isExecutable());
    // The .lnk ending alone does not make a link; a file with other content must be refused by the
    // reader.
    QFile plain(m_emu->path() + QStringLiteral("/plain.lnk"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.write("not a link");
    plain.close();
    QVERIFY(!readShellLink(plain.fileName(), &read));
}

// The links builds before wrote are read, replaced and removed as Glim's; the same entry without Glim's key or mark
// is the user's.
void SetupPlatformTest::shellLinkForms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("glims");
    // All rows share this entry and differ only in the lines added after it, so those lines alone
    // decide whose entry it is.
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Glim\nExec=/opt/old/Glim\nPath=/opt/old\n";
    QTest::newRow("target key, before the mark") << head + "X-Glim-Target=/opt/old/Glim\n" << true;
    QTest::newRow("TryExec with the mark") << head + "TryExec=/opt/old/Glim\nX-Glim-Installation=/opt/old\n" << true;
    QTest::newRow("TryExec without the mark") << head + "TryExec=/opt/old/Glim\n" << false;
}

void SetupPlatformTest::shellLinkForms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, glims);
    const QString link = m_emu->path() + QStringLiteral("/Glim.lnk");
    QVERIFY(!glimtest::writeTestFile(link, bytes).isEmpty());
    ShellLink read;
    QCOMPARE(readShellLink(link, &read), glims);
    if (glims)
        QCOMPARE(read.target, QStringLiteral("/opt/old/Glim"));
    // The two ways of asking must agree; otherwise a link could be readable as Glim's and yet be
    // treated as the user's, or the reverse.
    QCOMPARE(isShellLinkFile(readPlace(link)), glims);
    // Written again in the one form of today, or left as the user's.
    const QString target = m_emu->path() + QStringLiteral("/new/Glim");
    // Creating over an existing file succeeds only where that file was Glim's. For the user's
    // entry the call must return false, and the read after it must fail as before.
    QCOMPARE(createShellLink(link, target), glims);
    QVERIFY(readShellLink(link, &read) == glims);
    if (glims)
        QCOMPARE(read.target, target);
    QFile f(link);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Only the user's entry is compared byte for byte, since the other rows have just been
    // rewritten.
    if (!glims)
        QCOMPARE(f.readAll(), bytes);
}

void SetupPlatformTest::deleteAtRestart()
{
    // The tree holds one case of each kind: a plain file, a folder with a file in it, an empty
    // folder, and a link to a folder outside whose content must survive.
    const QString base = m_emu->path() + QStringLiteral("/pending");
    const QString outside = m_emu->path() + QStringLiteral("/outside");
    QDir().mkpath(base + QStringLiteral("/full"));
    QDir().mkpath(base + QStringLiteral("/empty"));
    QDir().mkpath(outside);
    for (const QString& f :
         {base + QStringLiteral("/file"), base + QStringLiteral("/full/x"), outside + QStringLiteral("/keep")})
        QVERIFY(QFile(f).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(outside, base + QStringLiteral("/link")));
    const QStringList scheduled{base + QStringLiteral("/file"), base + QStringLiteral("/full"),
                                base + QStringLiteral("/empty"), base + QStringLiteral("/link")};
    for (const QString& p : scheduled)
        QVERIFY(scheduleDeleteOnRestart(p));
    // The list comes back in the order of scheduling, which matters because the entries are
    // compared as a sequence.
    QCOMPARE(pendingDeletions(), scheduled);
    const RegistryValue value = RegistryKey::open(RegistryRoot::HKLM, QLatin1String(kSessionManagerKey))
                                    .value(QLatin1String(kPendingRenamesValue));
    QCOMPARE(value.type(), RegistryType::MultiSz);
    QCOMPARE(value.toStringList().first(), QStringLiteral("\\??\\") + scheduled.first());

    // Not elevated: nothing is carried out.
    qunsetenv("GLIM_EMU_ELEVATED");
    // Minus one means refused, as distinct from zero deletions. The refusal must also leave the
    // queue intact, since the elevated call below still has to find the entries.
    QCOMPARE(applyPendingFileRenames(), -1);
    QVERIFY(QFile::exists(base + QStringLiteral("/file")));
    qputenv("GLIM_EMU_ELEVATED", "1");

    // Four entries are queued and three are carried out: the file, the empty folder and the link.
    QCOMPARE(applyPendingFileRenames(), 3); // the folder that still holds a file stays
    QVERIFY(!QFile::exists(base + QStringLiteral("/file")));
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/empty")));
    // Asked of the link itself, because exists() follows a link and would also answer false for
    // one left dangling.
    QVERIFY(!QFileInfo(base + QStringLiteral("/link")).isSymLink());
    QVERIFY(QFile::exists(outside + QStringLiteral("/keep")));
    QVERIFY(QFile::exists(base + QStringLiteral("/full/x")));
    // The queue is emptied even though one deletion did not succeed, so the full folder is not
    // tried again at the next run.
    QCOMPARE(pendingDeletions(), QStringList());
}

void SetupPlatformTest::fileDigest_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("read");
    // 4 MiB, or 4194304 bytes. The limit is inclusive: a file of exactly this size is read, and
    // one of 4194305 bytes under the same limit is refused.
    const qint64 chunk = qint64(4) << 20;
    QTest::newRow("empty") << qint64(0) << chunk << true;
    QTest::newRow("one byte") << qint64(1) << chunk << true;
    QTest::newRow("one chunk") << chunk << chunk << true;
    QTest::newRow("a chunk and a byte") << chunk + 1 << 2 * chunk << true;
    QTest::newRow("beyond the limit") << chunk + 1 << chunk << false;
    // At the reader's own buffer size (256 KiB).
    const qint64 read = qint64(256) << 10;
    QTest::newRow("one read") << read << chunk << true;
    QTest::newRow("a read and a byte") << read + 1 << chunk << true;
    // 262145 bytes against a limit of 262144: the excess byte lies just behind a full buffer, so a
    // reader that checked the limit only on its first read would miss it.
    QTest::newRow("a byte past the limit of one read") << read + 1 << read << false;
}

void SetupPlatformTest::fileDigest()
{
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(bool, read);
    const QString path = m_emu->path() + QStringLiteral("/payload.bin");
    QByteArray bytes(size, Qt::Uninitialized);
    // Each byte is the low eight bits of the result: 0 at i = 0, 131 at i = 1, and 1 at i = 512.
    // The shifted part makes neighbouring stretches of 512 bytes differ, so the content is not one
    // short run repeated throughout.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131) ^ (i >> 9));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), size);
    // Closing flushes what QFile still buffers; without it the digest could be taken of a shorter
    // file.
    f.close();
    const QByteArray expected =
        read ? QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() : QByteArray();
    QCOMPARE(fileSha256Hex(path, limit), expected);
    // The route that serves events must give the same digest and the same refusals as the direct
    // one.
    QCOMPARE(Payload::fileDigestServingEvents(path, limit), expected);
}

void SetupPlatformTest::digestServesEvents()
{
    // A FIFO in the archive's place is refused at once instead of holding the reader; so is a folder.
    const QString fifo = m_emu->path() + QStringLiteral("/fifo");
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // reader that did not refuse it would hang the test instead of failing it.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(fileSha256Hex(fifo, 1 << 20), QByteArray());
    QCOMPARE(fileSha256Hex(m_emu->path(), 1 << 20), QByteArray());
    QCOMPARE(fileSha256Hex(m_emu->path() + QStringLiteral("/none"), 1 << 20), QByteArray());

    // While a digest is made the calling thread's events run: a timer queued before it fires during it.
    const QString path = m_emu->path() + QStringLiteral("/big.bin");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'g');
    for (int i = 0; i < 64; ++i)
        QCOMPARE(f.write(block), qint64(block.size()));
    f.close();
    bool fired = false;
    // A zero timer fires only when events are processed, and nothing else between here and the
    // check processes them. The flag therefore shows that the digest call did. The 64 MiB file
    // gives it work to do meanwhile.
    QTimer::singleShot(0, [&] { fired = true; });
    const QByteArray digest = Payload::fileDigestServingEvents(path, qint64(1) << 30);
    QCOMPARE(digest.size(), 64);
    QVERIFY(fired);
}

namespace {

// Kept at file level because a Qt message handler is a plain function pointer and cannot capture a
// local list. It has to be cleared before each use.
QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages << message;
}

// True only if all the bytes were accepted. The file is closed on return, so a caller can read it
// at once, and truncation keeps no tail when a shorter content replaces a longer one.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

void SetupPlatformTest::startedDigestServesOnlyItsFile_data()
{
    QTest::addColumn<bool>("rewrite");
    QTest::addColumn<bool>("other");
    QTest::newRow("the same file") << false << false;
    QTest::newRow("rewritten since") << true << false;
    QTest::newRow("another file") << false << true;
}

void SetupPlatformTest::startedDigestServesOnlyItsFile()
{
    // The check compares with the digest compiled in (none here), and says which digest it found: that of the bytes
    // the file holds when it is checked, whatever a digest begun earlier read.
    QFETCH(bool, rewrite);
    QFETCH(bool, other);
    const QString archive = m_emu->path() + QStringLiteral("/Glim.7z");
    const QString second = m_emu->path() + QStringLiteral("/Other.7z");
    QVERIFY(writeBytes(archive, QByteArray(3 << 20, 'a')));
    QVERIFY(writeBytes(second, QByteArray(1 << 20, 'b')));
    // The digest begun first has read the file to its end before the file changes.
    QCOMPARE(Payload::startDigest(archive).get(),
             QCryptographicHash::hash(QByteArray(3 << 20, 'a'), QCryptographicHash::Sha256).toHex());
    // Follows what the checked file holds at the moment of the check: 3 MiB of 'a', 2 MiB of 'c'
    // after the rewrite, or 1 MiB of 'b' for the other file.
    QByteArray checked = QByteArray(3 << 20, 'a');
    if (rewrite) {
        checked = QByteArray(2 << 20, 'c');
        QVERIFY(writeBytes(archive, checked));
    }
    if (other)
        checked = QByteArray(1 << 20, 'b');
    g_messages.clear();
    // Installed around the one call whose message matters, and put back before the first check,
    // because a failing QVERIFY returns from the function and would leave the handler in place.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    QString error;
    const bool ok = Payload::verify(other ? second : archive, &error);
    qInstallMessageHandler(previous);
    QVERIFY(!ok);
    QVERIFY(error.contains(QStringLiteral("does not match")));
    const QByteArray expected = QCryptographicHash::hash(checked, QCryptographicHash::Sha256).toHex();
    // With no matching message value(0) gives an empty string, so the check below fails with a
    // readable report instead of an access out of range.
    const QString line = g_messages.filter(QStringLiteral("payload digest mismatch")).value(0);
    QVERIFY2(line.contains(QString::fromLatin1(expected)), qPrintable(line));
}

void SetupPlatformTest::terminateAsksToEnd()
{
    glimtest::TestProgram deaf(glimtest::testsDir() + QStringLiteral("/glimfake_setupprogram"),
                               {QStringLiteral("--ignore-term")});
    glimtest::TestProgram polite(glimtest::testsDir() + QStringLiteral("/glimfake_setupprogram"));
    // Waiting for "ready" matters for the deaf program: a request sent before it has begun to
    // ignore termination would end it and spoil the comparison.
    QVERIFY(!deaf.startUntilLine(QStringLiteral("ready")).isEmpty());
    QVERIFY(!polite.startUntilLine(QStringLiteral("ready")).isEmpty());
    QVERIFY(terminateProcess(pid_t(polite.pid())));
    // Success means that the request was delivered, not that the process ended; the deaf one must
    // still be running once the polite one has gone.
    QVERIFY(terminateProcess(pid_t(deaf.pid())));
    QVERIFY(polite.waitForExit(10000));
    QVERIFY(deaf.isRunning());
    QVERIFY(killProcess(pid_t(deaf.pid())));
    QVERIFY(deaf.waitForExit(10000));
}

void SetupPlatformTest::stoppingServesEvents()
{
    // A program of the installation deaf to the request to end: the rounds that end it run off this thread, whose
    // events keep being served meanwhile.
    const QString folder = m_emu->path() + QStringLiteral("/apps/Glim");
    QVERIFY(QDir().mkpath(folder));
    // The program runs from a copy inside the folder, under the name being looked for, because the
    // stop below is given only a folder and a list of names. QFile::copy keeps the permissions, so
    // the copy can be run.
    QVERIFY(
        QFile::copy(glimtest::testsDir() + QStringLiteral("/glimfake_setupprogram"), folder + QStringLiteral("/Glim")));
    glimtest::TestProgram deaf(folder + QStringLiteral("/Glim"), {QStringLiteral("--ignore-term")});
    QVERIFY(!deaf.startUntilLine(QStringLiteral("ready")).isEmpty());
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    // The list must be empty even though this program ignores a polite request, so the call has to
    // go beyond asking.
    QCOMPARE(glim_setup::utils::stopTargetProcessesServingEvents(folder, {QStringLiteral("Glim")}), QStringList());
    QVERIFY(fired);
    QVERIFY(deaf.waitForExit(10000));
}

// Another installation's menu entry, launcher and "Open with" entry stay its own through this one's install and
// uninstall; this installation's own entries go.
void SetupPlatformTest::otherInstallationsEntriesStay()
{
    const glim_setup::desktop::Places p = glim_setup::desktop::places();
    const QString other = QStringLiteral("/opt/other/Glim");
    const QString mine = m_emu->path() + QStringLiteral("/opt/Glim");
    QVERIFY(QDir().mkpath(mine));
    // Builds entries that differ in name and installation only, so whose entry it is can be told
    // from what it records about its installation.
    const auto entry = [](const QString& name, const QString& installation) {
        DesktopEntry e;
        e.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
        e.setValue(QStringLiteral("Name"), name);
        e.setExec({installation + QStringLiteral("/Glim")});
        e.setInstallation(installation);
        return e.toBytes();
    };
    // The first two lie at the very paths this installation would write itself, so add() meets
    // them as occupied places.
    const QList<QPair<QString, QByteArray>> others{
        {p.menuEntry, entry(QStringLiteral("Glim"), other)},
        {p.launcher, entry(QStringLiteral("Glim"), other)},
        {applicationEntryPath(QStringLiteral("GlimViewer")), entry(QStringLiteral("GlimViewer"), other)}};
    for (const auto& [path, bytes] : others)
        QVERIFY(QDir().mkpath(QFileInfo(path).path()) && !glimtest::writeTestFile(path, bytes).isEmpty());
    // Written directly and not by add(), so its removal must come from the installation it records
    // and not from what add() handed over.
    const QString minePreview = applicationEntryPath(QStringLiteral("GlimPreview"));
    QVERIFY(!glimtest::writeTestFile(minePreview, entry(QStringLiteral("Preview"), mine)).isEmpty());

    const glim_setup::desktop::Outcome added = glim_setup::desktop::add(mine, {});
    QVERIFY(QFileInfo::exists(p.uninstallMenuEntry));
    // Each occupied path must be reported exactly once. The uninstall entry has still been
    // written, so an occupied place does not stop the rest of the work.
    QVERIFY2(added.leftInPlace.filter(p.menuEntry).size() == 1 && added.leftInPlace.filter(p.launcher).size() == 1,
             qPrintable(added.leftInPlace.join(QLatin1Char('\n'))));
    // What add() returned in held is passed on here, so the two calls belong together and in this
    // order.
    const glim_setup::desktop::Outcome removed = glim_setup::desktop::remove(mine, added.held, true);
    QVERIFY(removed.ok);
    for (const auto& [path, bytes] : others) {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly) && f.readAll() == bytes, qPrintable(path));
        // Removed only after the comparison, so that nothing run later meets these foreign
        // entries.
        QFile::remove(path);
    }
    QVERIFY(!QFileInfo::exists(minePreview));
    QVERIFY(!QFileInfo::exists(p.uninstallMenuEntry));
    QVERIFY(!QFileInfo(p.command).isSymLink());
}

void SetupPlatformTest::menuLeftBehindIsSaid_data()
{
    QTest::addColumn<qsizetype>("grown"); // uca.xml when uninstalling
    QTest::newRow("392 KB: taken out") << qsizetype(392 * 1000);
    QTest::newRow("1.1 MB: left, and said") << qsizetype(1100 * 1000);
}

// The uninstall with its settings takes this installation's action out of Thunar's uca.xml, however large the user's
// file grew up to what Glim changes; a larger one is left as it is, and the uninstall says so.
void SetupPlatformTest::menuLeftBehindIsSaid()
{
    QFETCH(qsizetype, grown);
    const QString mine = m_emu->path() + QStringLiteral("/opt/Glim");
    QVERIFY(QDir().mkpath(mine));
    using explorers::FileManagerMenu;
    const QString uca = explorers::fileManagerActionPath(FileManagerMenu::Thunar);
    QVERIFY(
        !glimtest::writeTestFile(uca, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n").isEmpty());
    explorers::FileManagerAction action{
        QStringLiteral("Open with GlimViewer"),
        {mine + QStringLiteral("/GlimViewer"), QStringLiteral("--"), QStringLiteral("%f")},
        QString(),
        mine};
    QVERIFY(explorers::writeFileManagerActions(action).done());
    QFile f(uca);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    // The same QFile is opened again after the uninstall, and opening one that is already open
    // fails.
    f.close();
    QByteArray users;
    // Adds user actions until the file reaches the wanted size, passing it by less than one
    // action. The first is 120 bytes long, so 392000 bytes take about 3100 of them. The number in
    // each keeps names and ids distinct.
    for (int i = 0; text.size() + users.size() < grown; ++i)
        users += "<action>\n\t<name>Mine " + QByteArray::number(i) + "</name>\n\t<unique-id>9-" +
                 QByteArray::number(i) +
                 "</unique-id>\n\t<command>true %f</command>\n\t<patterns>*</patterns>\n</action>\n";
    // The user's actions go in front of Glim's, so the removal has to find its own behind
    // thousands of others. They stay one unbroken block, which lets a single contains() below
    // prove that none was changed.
    text.insert(text.indexOf("<action>"), users);
    QVERIFY(!glimtest::writeTestFile(uca, text).isEmpty());
    const QByteArray id = explorers::thunarActionId(mine).toUtf8();
    // Without this check, the later finding that the id is gone would prove nothing if it had
    // never been there.
    QVERIFY(text.contains(id));

    const glim_setup::desktop::Outcome removed = glim_setup::desktop::remove(mine, {}, true);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    const QStringList said = removed.leftInPlace.filter(QStringLiteral("uca.xml"));
    // The branch follows the limit itself and not the row's label, so a changed limit moves a row
    // to the other expectation.
    if (grown <= explorers::kMaxThunarActionsBytes) {
        QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
        QVERIFY(!after.contains(id));
        QVERIFY(after.contains(users));
    } else {
        QCOMPARE(said,
                 QStringList{uca + QStringLiteral(" was left as it is: it is a file too large for Glim to change")});
        // Too large means untouched: Glim's own action stays in the file too, which is why the
        // uninstall has to report it.
        QCOMPARE(after, text);
    }
    QFile::remove(uca);
}

// A digest begun and never checked ends, its thread with it, when the run ends: none reads on past main.
void SetupPlatformTest::startedDigestEndsBeforeTheProcess()
{
    // On Linux this directory holds one entry for each live thread of the process.
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    const QString archive = m_emu->path() + QStringLiteral("/Glim.7z");
    QVERIFY(writeBytes(archive, QByteArray(64 << 20, 'a')));
    const qsizetype before = threads();
    // Unlike the test that calls get(), nothing waits for the result here. The file is 64 MiB so
    // that the reading is likely to be still under way when it is told to end.
    Payload::startDigest(archive);
    Payload::endStartedDigest();
    // An equal count right after the call shows that the thread is already gone, not merely asked
    // to stop.
    QCOMPARE(threads(), before);
    // Nothing is left for a later check to take.
    Payload::endStartedDigest();
    QCOMPARE(threads(), before);
}

GLIM_TEST_CLASS(SetupPlatformTest)
#include "tst_setupplatform.moc"
