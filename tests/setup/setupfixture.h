#pragma once
// What the installer's cross-process tests share: an emulation root of their own, payloads made of a small fake
// program, installer media (GlimSetup with the payload's digest written into a copy, Glim.7z, plugins/7z), and runs of
// the installer through the shared test-program helper.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace setuptest {

class SetupFixture {
public:
    SetupFixture();

    bool isValid() const { return m_valid; }
    QString emuRoot() const { return m_emu->path(); }
    QString programFiles() const;
    QString installDir() const { return programFiles() + QStringLiteral("/Glim"); }
    QProcessEnvironment environment() const;

    // A folder holding a payload of `version`: the required programs (copies of the fake), the remarks library, a
    // "version.txt", and `extra` files (relative paths).
    QString makePayload(const QString& version, const QStringList& extra = {});
    // Installer media for a payload folder: GlimSetup carrying the digest of the archive made from it, and its window
    // module.
    // sevenZipScript, when given, replaces plugins/7z by a shell script (that may call the real 7-Zip as "$SEVENZIP");
    // setupProgram, when given, is the GlimSetup copied instead of the build's.
    QString makeMedia(const QString& payload, const QString& sevenZipScript = {}, const QString& setupProgram = {});

    // Runs the installer of `media` (or `program` when it is a path) with `args`; its exit code, -1 when it did not
    // end.
    int run(const QString& program, const QStringList& args, QByteArray* output = nullptr, int timeoutMs = 60000);

    // The files an installation holds (relative, sorted), and one file's text.
    QStringList installedFiles() const;
    QString readText(const QString& path) const;

    static QString fakeProgram();
    static QString sevenZip();

private:
    std::unique_ptr<QTemporaryDir> m_emu;
    std::unique_ptr<QTemporaryDir> m_work;
    int m_counter = 0;
    bool m_valid = false;
};

// The registry as the installer left it, read through this process's own view of the fixture's emulation root.
class EmuScope {
public:
    explicit EmuScope(const SetupFixture& f) : m_old(qgetenv("GLIM_EMU_ROOT"))
    {
        qputenv("GLIM_EMU_ROOT", f.emuRoot().toLocal8Bit());
    }
    ~EmuScope() { qputenv("GLIM_EMU_ROOT", m_old); }
    EmuScope(const EmuScope&) = delete;
    EmuScope& operator=(const EmuScope&) = delete;

private:
    QByteArray m_old;
};

// Pids of this user's processes running the executable at `path`.
QList<qint64> processesOf(const QString& path);
// The value of a variable in a process's environment; empty when unset.
QByteArray environmentOf(qint64 pid, const QByteArray& name);

} // namespace setuptest
