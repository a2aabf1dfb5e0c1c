#include "setupfixture.h"

#include "platform/core/processes.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace setuptest {

namespace {

bool writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

} // namespace

SetupFixture::SetupFixture()
{
    // Outside the temporary folder: the installer refuses targets there.
    const QString base = qEnvironmentVariable("GLIM_TEST_ROOT_DIR", QDir::tempPath());
    m_emu = std::make_unique<QTemporaryDir>(base + QStringLiteral("/emu-XXXXXX"));
    m_work = std::make_unique<QTemporaryDir>(glimtest::privateRoot() + QStringLiteral("/media-XXXXXX"));
    m_valid = m_emu->isValid() && m_work->isValid() && QDir().mkpath(programFiles());
}

QString SetupFixture::programFiles() const
{
    return m_emu->path() + QStringLiteral("/knownfolders/ProgramFiles");
}

QProcessEnvironment SetupFixture::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GLIM_EMU_ROOT"), m_emu->path());
    env.remove(QStringLiteral("GLIM_EMU_ELEVATED"));
    env.remove(QStringLiteral("GLIM_EMU_ELEVATION"));
    env.insert(QStringLiteral("SEVENZIP"), sevenZip());
    return env;
}

QString SetupFixture::fakeProgram()
{
    return glimtest::testsDir() + QStringLiteral("/glimfake_setupprogram");
}

QString SetupFixture::sevenZip()
{
    return QStandardPaths::findExecutable(QStringLiteral("7zz"));
}

QString SetupFixture::makePayload(const QString& version, const QStringList& extra)
{
    const QString dir = m_work->path() + QStringLiteral("/payload-%1").arg(++m_counter);
    QFile fake(fakeProgram());
    if (!fake.open(QIODevice::ReadOnly))
        return {};
    const QByteArray program = fake.readAll();
    for (const char* name : {"Glim", "glimhelper", "glimhookhelper"}) {
        if (!writeFile(dir + QLatin1Char('/') + QLatin1String(name), program, true))
            return {};
    }
    writeFile(dir + QStringLiteral("/libglim_remarks.so"), "remarks " + version.toUtf8());
    writeFile(dir + QStringLiteral("/version.txt"), version.toUtf8());
    for (const QString& rel : extra)
        writeFile(dir + QLatin1Char('/') + rel, rel.toUtf8());
    return dir;
}

QString SetupFixture::makeMedia(const QString& payload, const QString& sevenZipScript, const QString& setupProgram)
{
    const QString media = m_work->path() + QStringLiteral("/media-%1").arg(++m_counter);
    QDir().mkpath(media + QStringLiteral("/plugins"));
    const QString archive = media + QStringLiteral("/Glim.7z");
    QStringList members = QDir(payload).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QProcess pack;
    pack.setWorkingDirectory(payload);
    pack.setStandardInputFile(QProcess::nullDevice());
    // The fastest packing: the payload holds the real programs, and a loaded machine packs them slowly.
    pack.start(sevenZip(), QStringList{QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-y"),
                                       QStringLiteral("-mx=1"), QStringLiteral("--"), archive} +
                               members);
    if (!pack.waitForFinished(300000) || pack.exitCode() != 0)
        return {};

    QFile archiveFile(archive);
    if (!archiveFile.open(QIODevice::ReadOnly))
        return {};
    const QByteArray digest = QCryptographicHash::hash(archiveFile.readAll(), QCryptographicHash::Sha256).toHex();
    QFile setupFile(setupProgram.isEmpty() ? glimtest::binDir() + QStringLiteral("/GlimSetup") : setupProgram);
    if (!setupFile.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = setupFile.readAll();
    const QByteArray marker = "GLIM-PAYLOAD-SHA256:";
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0 || bytes.indexOf(marker, at + 1) >= 0)
        return {};
    bytes.replace(at + marker.size(), 64, digest);
    if (!writeFile(media + QStringLiteral("/GlimSetup"), bytes, true))
        return {};
    // The window module beside the installer, where its build has one.
    const QString module = QFileInfo(setupFile.fileName()).path() + QStringLiteral("/glimsetupwindow.so");
    if (QFileInfo::exists(module) && !QFile::copy(module, media + QStringLiteral("/glimsetupwindow.so")))
        return {};

    const QString plugin = media + QStringLiteral("/plugins/7z");
    if (sevenZipScript.isEmpty()) {
        if (!QFile::link(sevenZip(), plugin))
            return {};
    } else if (!writeFile(plugin, "#!/bin/sh\n" + sevenZipScript.toUtf8() + "\n", true)) {
        return {};
    }
    return media;
}

int SetupFixture::run(const QString& program, const QStringList& args, QByteArray* output, int timeoutMs)
{
    const QString path = program.contains(QLatin1Char('/')) && QFileInfo(program).isDir()
                             ? program + QStringLiteral("/GlimSetup")
                             : program;
    glimtest::TestProgram setup(path, args);
    setup.setEnvironment(environment());
    setup.setOutput(glimtest::TestProgram::Output::Capture);
    if (!setup.start())
        return -1;
    const bool ended = setup.waitForExit(timeoutMs);
    if (output)
        *output = setup.output();
    if (!ended)
        return -1;
    return setup.exitedNormally() ? setup.exitCode() : -1;
}

QStringList SetupFixture::installedFiles() const
{
    QStringList out;
    QDirIterator it(installDir(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(installDir()).relativeFilePath(it.next());
    out.sort();
    return out;
}

QString SetupFixture::readText(const QString& path) const
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QList<qint64> processesOf(const QString& path)
{
    QList<qint64> pids;
    const std::string target = QDir::cleanPath(path).toStdString();
    for (const glim::platform::ProcessInfo& p : glim::platform::listProcesses()) {
        if (p.exePath == target)
            pids << p.pid;
    }
    return pids;
}

QByteArray environmentOf(qint64 pid, const QByteArray& name)
{
    QFile f(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& entry : f.readAll().split('\0')) {
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    }
    return {};
}

} // namespace setuptest
