/*
 * Takes a package from digest check to unpacked folder as a chain of callbacks: unpack hashes it
 * on a pool thread, the watcher's handler makes the folder and starts the listing, afterList
 * judges the entries and starts the extraction, and afterExtract walks the result. m_package and
 * m_folder carry the state between these steps, so one object handles one package at a time. A
 * failing step goes through failWith, which ends the chain with sigFailed. startSetup and
 * requestViewersExit are static and use none of that state.
 */
#include "updater/updatehandoff.h"
#include "updater/updatedownload.h"
#include "updater/updaterlog.h"

#include "platform/core/messagewindow.h"
#include "platform/core/programnames.h"
#include "platform/core/windowregistry.h"
#include "platform/qtmessagewindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <set>

namespace {
// 8 MiB. It bounds the output of the extraction too, since both runs go through runSevenZip.
constexpr qint64 kMaxListing = 8 << 20;
constexpr int kMaxEntries = 100000;
constexpr quint64 kQuitRequest = 6601;

QString trUpdater(const char* text)
{
    return QCoreApplication::translate("AppUpdater", text);
}
} // namespace

UpdateHandOff::UpdateHandOff(QObject* parent) : QObject(parent) {}

UpdateHandOff::~UpdateHandOff() = default;

// Judges the text alone, without touching the disk. Backslashes count as separators, so "a\..\b"
// is refused like "a/../b", even though both would stay inside; "a..b" passes, because only a
// whole part equal to ".." counts.
bool UpdateHandOff::isSafeEntryPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) ||
        path.contains(QLatin1Char(':')) || path.contains(QChar(0)))
        return false;
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

// The user sees one message whatever the cause; only the log tells them apart.
void UpdateHandOff::failWith(const QString& logText)
{
    GLIM_ERROR(lcUpdater) << logText << m_package;
    // An empty path would make QDir mean the current directory, and that would be removed.
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
    m_folder.clear();
    emit sigFailed(trUpdater("Download verification failed."));
}

void UpdateHandOff::unpack(const QString& package, const QByteArray& sha256Hex, const QString& unpackBase)
{
    m_package = package;
    // Forgets the folder of an earlier package, so that a failure before the new one exists does
    // not delete it.
    m_folder.clear();
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, unpackBase] {
        watcher->deleteLater();
        if (!watcher->result()) {
            failWith(QStringLiteral("Installer SHA256 mismatch before execution:"));
            return;
        }
        QTemporaryDir dir(unpackBase + QStringLiteral("/setup-XXXXXX")); // made 0700
        if (!dir.isValid()) {
            failWith(QStringLiteral("no folder to unpack into"));
            return;
        }
        // `dir` ends with this handler, long before 7-Zip is done; with automatic removal the
        // folder would go with it.
        dir.setAutoRemove(false);
        m_folder = dir.path();
        // "-slt" prints each property as a "Name = value" line, which afterList parses. "-ba"
        // drops the header, whose path of the archive itself would be judged as an entry. After
        // "--" a package name cannot be read as a switch.
        runSevenZip(
            {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), QStringLiteral("--"), m_package},
            &UpdateHandOff::afterList);
    });
    // The task holds copies and not `this`, so it touches no member from the pool thread and may
    // outlive the object. The future is set after the connect so that a quick finish is not
    // missed.
    watcher->setFuture(
        QtConcurrent::run([package, sha256Hex] { return UpdateDownload::verifySha256(package, sha256Hex); }));
}

// `next` runs only when 7-Zip did start; its `ok` then tells how the run ended. A failed start is
// dealt with here.
void UpdateHandOff::runSevenZip(const QStringList& args, void (UpdateHandOff::*next)(bool, const QByteArray&))
{
    glim_core::sevenzip::Run run;
    run.arguments = args;
    run.program = m_program;
    run.timeLimitMs = m_timeLimitMs;
    // A listing past its bound stops 7-Zip and fails.
    run.keepOutputBytes = kMaxListing;
    m_run = glim_core::sevenzip::start(std::move(run), this, [this, next](const glim_core::sevenzip::Outcome& outcome) {
        if (outcome.end == glim_core::sevenzip::Outcome::End::NotStarted) {
            failWith(QStringLiteral("7-Zip did not start: ") + outcome.error);
            return;
        }
        (this->*next)(outcome.ok(), outcome.output);
    });
}

// Nothing is written to the folder until the whole listing has passed; one bad entry refuses the
// package.
void UpdateHandOff::afterList(bool ok, const QByteArray& out)
{
    if (!ok) {
        failWith(QStringLiteral("the package could not be listed"));
        return;
    }
    int entries = 0;
    for (const QByteArray& raw : out.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("Path = ")) {
            // The count is tested first, so entry 100001 fails whatever its name is. "Path = " is
            // 7 characters long.
            if (++entries > kMaxEntries || !isSafeEntryPath(QString::fromUtf8(line.mid(7)))) {
                failWith(QStringLiteral("unsafe entry in the package:") + QString::fromUtf8(line.mid(7)));
                return;
            }
        } else if (line.startsWith("Attributes = ")) {
            // The Unix mode follows the Windows attributes: a link shows as " l" before its permissions.
            if (line.contains(" l") || line.contains("-l")) {
                failWith(QStringLiteral("link in the package"));
                return;
            }
        } else if (line.startsWith("Symbolic Link = ") || line.startsWith("Hard Link = ")) {
            if (line.size() > 16) {
                failWith(QStringLiteral("link in the package"));
                return;
            }
        }
    }
    // "-y" answers the questions nobody is there to answer, and "-o" takes its folder without a
    // space between.
    runSevenZip({QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"), QStringLiteral("-o") + m_folder,
                 QStringLiteral("--"), m_package},
                &UpdateHandOff::afterExtract);
}

void UpdateHandOff::afterExtract(bool ok, const QByteArray&)
{
    if (!ok) {
        failWith(QStringLiteral("the package could not be unpacked"));
        return;
    }
    // Whatever the listing said: nothing unpacked may be a link.
    QDirIterator it(m_folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The iterator does not follow links to folders, so the walk stays inside m_folder. The System
    // filter is needed to see links whose target is missing.
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink()) {
            failWith(QStringLiteral("link unpacked from the package"));
            return;
        }
    }
    qCDebug(lcUpdater) << "[updater]"
                       << "package unpacked into" << m_folder;
    // The folder now belongs to the receiver: nothing here removes it after success.
    emit sigUnpacked(m_folder);
}

bool UpdateHandOff::startSetup(const QString& folder, qint64* pid)
{
    const QString program =
        folder + QLatin1Char('/') +
        QString::fromUtf8(glim::platform::programs::kSetup.data(), qsizetype(glim::platform::programs::kSetup.size()));
    const QFileInfo info(program);
    // isFile follows a link to its target, so the link itself has to be asked about separately.
    if (!info.isFile() || info.isSymLink() || !info.isExecutable()) {
        GLIM_ERROR(lcUpdater) << "no installer in" << folder;
        return false;
    }
    const QStringList args{QStringLiteral("/Update=1")};
    // The installer outlives this program: it must not write into streams that end with it (a closed pipe would kill
    // it halfway through the update).
    QProcess setup;
    setup.setProgram(program);
    setup.setArguments(args);
    setup.setStandardInputFile(QProcess::nullDevice());
    setup.setStandardOutputFile(QProcess::nullDevice());
    setup.setStandardErrorFile(QProcess::nullDevice());
    // A detached process is not tied to `setup`, which may be destroyed on return.
    if (!setup.startDetached(pid)) {
        GLIM_ERROR(lcUpdater) << program << args;
        return false;
    }
    return true;
}

// Blocks the calling thread while it polls. A window that accepted is not asked again but still
// waited for; one that refused is asked again in each round. With two viewers of which one
// refuses, the first round makes 2 attempts and 1 acceptance, later rounds add one attempt each,
// and the result at the deadline is 1.
int UpdateHandOff::requestViewersExit(int deadlineMs)
{
    using namespace glim::platform;
    const QByteArray text("Glim is updating");
    std::set<WindowHandle> accepted;
    int attempts = 0;
    bool anyLeft = true;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < deadlineMs) {
        // Set anew in each round: only a listing that finds no window ends the wait early.
        anyLeft = false;
        for (const WindowInfo& w : enumWindows("GlimViewerWindowClass")) {
            anyLeft = true;
            if (accepted.count(w.handle))
                continue;
            if (clock.elapsed() >= deadlineMs)
                break;
            ++attempts;
            const SendResult r = sendWindowMessage(w.handle, WM_COPYDATA, 0, kQuitRequest, text, 300);
            if (r.ok() && r.result != 0)
                accepted.insert(w.handle);
        }
        if (!anyLeft)
            break;
        QThread::msleep(20);
    }
    if (accepted.empty() && attempts > 0)
        qCDebug(lcUpdater) << "[updater]"
                           << "no standalone viewer accepted the exit request" << attempts;
    else if (!accepted.empty() && !anyLeft)
        qCDebug(lcUpdater) << "[updater]"
                           << "standalone viewers exited" << accepted.size();
    else if (!accepted.empty())
        qCDebug(lcUpdater) << "[updater]"
                           << "standalone viewers did not all exit in time" << accepted.size();
    // Counts the windows that agreed, whether or not they have gone by now.
    return int(accepted.size());
}
