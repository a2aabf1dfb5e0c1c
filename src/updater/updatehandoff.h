#pragma once
// The hand-off to the installer. The package (an archive of GlimSetup and its payload) is checked against the feed's
// digest once more, listed and unpacked by 7-Zip (through the 7-Zip runner, on a pool thread) into a fresh private
// folder (no links, no paths leaving it, a time limit), and GlimSetup starts from there with an argument list. The
// running standalone viewers are asked to exit first.

#include "services/sevenziprunner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class UpdateHandOff : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeLimitMs = 120000;

    explicit UpdateHandOff(QObject* parent = nullptr);
    ~UpdateHandOff() override;

    void setTimeLimit(int ms) { m_timeLimitMs = ms; }
    // The 7-Zip program it runs; empty (the default) for the bundled one.
    void setSevenZipProgram(const QString& program) { m_program = program; }

    // Verifies `package` against `sha256Hex`, then unpacks it into a new private folder below `unpackBase`; ends with
    // sigUnpacked or sigFailed.
    void unpack(const QString& package, const QByteArray& sha256Hex, const QString& unpackBase);

    // Starts `folder`/GlimSetup detached with "/Update=1"; false when it is missing or did not start.
    static bool startSetup(const QString& folder, qint64* pid = nullptr);
    // Asks every standalone viewer window to exit (6601, "Glim is updating") and waits for them to go, at most
    // `deadlineMs`. Returns how many accepted.
    static int requestViewersExit(int deadlineMs = 500);
    // An archive entry path that stays inside the folder it is unpacked into.
    static bool isSafeEntryPath(const QString& path);

signals:
    void sigUnpacked(const QString& folder);
    void sigFailed(const QString& message);

private:
    void runSevenZip(const QStringList& args, void (UpdateHandOff::*next)(bool ok, const QByteArray& out));
    void afterList(bool ok, const QByteArray& out);
    void afterExtract(bool ok, const QByteArray& out);
    void failWith(const QString& logText);

    QString m_package;
    QString m_folder;
    QString m_program;
    int m_timeLimitMs = kDefaultTimeLimitMs;
    // The listing or unpacking going on a pool thread; dropped with this, it is killed there.
    glim_core::sevenzip::Pending m_run;
};
