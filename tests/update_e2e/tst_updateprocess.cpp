// An update as a user meets it, across real processes: Glim 4.8.0 installed by GlimSetup into the emulation root,
// trusting the test's signing key; a local HTTPS server offers 4.8.1 (Glim and GlimSetup relinked with that version)
// in a signed feed; the updater finds, downloads and verifies it, a running GlimViewer exits on the updater's request,
// GlimSetup updates the folder and the Glim it starts from there answers the version request with 40801. A tampered
// package or a feed signed with another key ends on an error: nothing started, the installation untouched.
#include "setup/setupfixture.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "updater/updateserver.h"

#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"
#include "platform/qtmessagewindow.h"
#include "platform/registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using setuptest::SetupFixture;

namespace {

constexpr quint64 kGetVersion = 5007;

// The programs an installation needs to run Glim, from `glim` and the build's folder, with the keys file that
// trusts `key`.
QString makeRealPayload(const QString& folder, const QString& glim, const updatetest::SigningKey& key)
{
    QDir().mkpath(folder);
    const QString bin = glimtest::binDir() + QLatin1Char('/');
    const QList<QPair<QString, QString>> files{
        {glim, QStringLiteral("Glim")},
        {bin + QStringLiteral("glimhelper"), QStringLiteral("glimhelper")},
        {bin + QStringLiteral("glimhookhelper"), QStringLiteral("glimhookhelper")},
        {bin + QStringLiteral("libglimhookhelper64.so"), QStringLiteral("libglimhookhelper64.so")},
        {bin + QStringLiteral("libglimhookhelper32.so"), QStringLiteral("libglimhookhelper32.so")},
        {bin + QStringLiteral("libglim_remarks.so"), QStringLiteral("libglim_remarks.so")}};
    for (const auto& [from, name] : files) {
        if (!QFile::copy(from, folder + QLatin1Char('/') + name))
            return {};
    }
    updatetest::writeKeysFile(folder + QStringLiteral("/update-keys.txt"), {&key});
    return folder;
}

// The release package: GlimSetup, its payload and its 7-Zip as plain files, packed as the update archive.
QString makePackage(const QString& media, const QString& package)
{
    const QString plugin = media + QStringLiteral("/plugins/7z");
    QFile::remove(plugin);
    if (!QFile::copy(SetupFixture::sevenZip(), plugin))
        return {};
    QProcess pack;
    pack.setWorkingDirectory(media);
    pack.setStandardInputFile(QProcess::nullDevice());
    pack.start(SetupFixture::sevenZip(),
               {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-y"), QStringLiteral("-mx1"),
                QStringLiteral("--"), package, QStringLiteral("GlimSetup"), QStringLiteral("Glim.7z"),
                QStringLiteral("plugins/7z")});
    if (!pack.waitForFinished(120000) || pack.exitCode() != 0)
        return {};
    return package;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray feed(const QString& packageUrl, const QByteArray& digest, qint64 length)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
           "sparkle\"><channel><title>Glim</title><item><title>4.8.1</title><enclosure url=\"" +
           packageUrl.toUtf8() + "\" sha256=\"" + digest + "\" length=\"" + QByteArray::number(length) +
           "\"/></item></channel></rss>";
}

// The version Glim's window of `pid` (any Glim when 0) answers; -1 when none answered.
qint64 glimVersion(qint64 pid)
{
    const auto window = glimtest::waitForWindow("GlimWindowClass", pid, false, {}, 30000);
    if (!window)
        return -1;
    const auto r = glim::platform::sendWindowMessage(window, glim::platform::WM_COPYDATA, 0, kGetVersion, {}, 5000);
    return r.ok() ? r.result : -1;
}

} // namespace

class UpdateProcessTest : public QObject {
    Q_OBJECT
private slots:
    void update_data();
    void update();
};

void UpdateProcessTest::update_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("update") << "";
    QTest::newRow("tampered package") << "tampered";
    QTest::newRow("feed signed with another key") << "other key";
}

void UpdateProcessTest::update()
{
    QFETCH(QString, fault);
    SetupFixture f;
    QVERIFY(f.isValid());
    const updatetest::SigningKey releaseKey;
    const updatetest::SigningKey otherKey;
    {
        const setuptest::EmuScope scope(f);
        updatetest::trustTestCa();
    }

    // Glim 4.8.0 installed, then running from its folder, and a standalone viewer open.
    QTemporaryDir workDir(glimtest::privateRoot() + QStringLiteral("/update-XXXXXX"));
    QVERIFY(workDir.isValid());
    const QString work = workDir.path();
    const QString current = makeRealPayload(work + QStringLiteral("/payload-current"),
                                            glimtest::binDir() + QStringLiteral("/Glim"), releaseKey);
    QVERIFY(!current.isEmpty());
    const QString media = f.makeMedia(current);
    QVERIFY(!media.isEmpty());
    QByteArray out;
    QVERIFY2(f.run(media, {QStringLiteral("--silent"), QStringLiteral("--dir"), f.programFiles()}, &out) == 0,
             out.constData());
    const QString installedGlim = f.installDir() + QStringLiteral("/Glim");
    const QByteArray installedBefore = fileBytes(installedGlim);
    QVERIFY(!installedBefore.isEmpty());
    const auto endGlims = qScopeGuard([&] {
        for (qint64 pid : setuptest::processesOf(installedGlim))
            glimtest::holdFound(pid, QStringLiteral("Glim")).signal(SIGKILL);
    });

    glimtest::TestProgram glim(installedGlim);
    glim.setEnvironment(f.environment()).setOutput(glimtest::TestProgram::Output::Discard);
    QVERIFY(glim.start());
    QCOMPARE(glimVersion(glim.pid()), qint64(40800));

    const QString text = work + QStringLiteral("/note.txt");
    QVERIFY(QFile(text).open(QIODevice::WriteOnly));
    glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {text});
    viewer.setEnvironment(f.environment()).setOutput(glimtest::TestProgram::Output::Discard);
    QVERIFY(viewer.start());
    QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true) != 0);

    // The next release, served with its signed feed.
    const QString next = makeRealPayload(work + QStringLiteral("/payload-next"),
                                         glimtest::testsDir() + QStringLiteral("/next/Glim"), releaseKey);
    QVERIFY(!next.isEmpty());
    const QString nextMedia = f.makeMedia(next, {}, glimtest::testsDir() + QStringLiteral("/next/GlimSetup"));
    QVERIFY(!nextMedia.isEmpty());
    const QString packagePath = makePackage(nextMedia, work + QStringLiteral("/Glim-4.8.1.7z"));
    QVERIFY(!packagePath.isEmpty());
    QByteArray package = fileBytes(packagePath);
    const QByteArray digest = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    if (fault == QLatin1String("tampered"))
        package[package.size() / 2] = char(package.at(package.size() / 2) ^ 0x5a);

    updatetest::HttpsServer server;
    updatetest::Answer download;
    download.kind = updatetest::Answer::Ranged;
    download.body = package;
    server.set(QStringLiteral("/dl/Glim-4.8.1.7z"), download);
    server.setSigned(QStringLiteral("/glim/updates.xml"),
                     feed(server.url(QStringLiteral("/dl/Glim-4.8.1.7z")), digest, package.size()),
                     fault == QLatin1String("other key") ? &otherKey : &releaseKey);

    // The check, as Glim runs it, trusting the keys shipped in the installation.
    QVERIFY(QDir().mkpath(work + QStringLiteral("/downloads")));
    glimtest::TestProgram driver(QStringLiteral("glimfake_updatedriver"),
                                 {server.url(QStringLiteral("/glim/updates.xml")),
                                  f.installDir() + QStringLiteral("/update-keys.txt"),
                                  work + QStringLiteral("/downloads"), QStringLiteral("4.8.0")});
    driver.setEnvironment(f.environment()).setOutput(glimtest::TestProgram::Output::CaptureStdout);
    QVERIFY(driver.start());
    QVERIFY2(driver.waitForExit(120000), driver.output().constData());

    if (!fault.isEmpty()) {
        QCOMPARE(driver.exitCode(), 2);
        QVERIFY2(driver.output().contains("error "), driver.output().constData());
        QVERIFY(!driver.output().contains("ready"));
        // Nothing started, nothing asked to leave, nothing changed.
        QVERIFY(viewer.isRunning());
        QVERIFY(glim.isRunning());
        QCOMPARE(glimVersion(glim.pid()), qint64(40800));
        QCOMPARE(fileBytes(installedGlim), installedBefore);
        QVERIFY(setuptest::processesOf(glimtest::testsDir() + QStringLiteral("/next/GlimSetup")).isEmpty());
        return;
    }

    QCOMPARE(driver.exitCode(), 0);
    QVERIFY2(driver.output().contains("offer 4.8.1\nready\n"), driver.output().constData());
    // The viewer leaves on the updater's request; the installer stops the running Glim, replaces the folder's files
    // and starts the new Glim from it.
    QVERIFY(viewer.waitForExit(20000));
    QVERIFY(glim.waitForExit(60000));
    QVERIFY(glimtest::waitUntil([&] { return fileBytes(installedGlim) != installedBefore; }, 60000));
    QVERIFY(glimtest::waitUntil([&] { return !setuptest::processesOf(installedGlim).isEmpty(); }, 60000));
    const qint64 newGlim = setuptest::processesOf(installedGlim).value(0);
    QCOMPARE(glimVersion(newGlim), qint64(40801));
    QVERIFY(QFileInfo::exists(work + QStringLiteral("/downloads/glim-update/Glim-4.8.1-update.7z")));
    QCOMPARE(fileBytes(installedGlim), fileBytes(glimtest::testsDir() + QStringLiteral("/next/Glim")));
    const setuptest::EmuScope scope(f);
    QCOMPARE(glim::platform::RegistryKey::open(
                 glim::platform::RegistryRoot::HKLM,
                 QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Glim"))
                 .value(QStringLiteral("DisplayVersion"))
                 .toString(),
             QStringLiteral("4.8.1"));
}

GLIM_TEST_CLASS(UpdateProcessTest)
#include "tst_updateprocess.moc"
