/*
 * Resolves the folders the program reads and writes, and makes random names and new files in them.
 * Portable mode chooses the data folder; the temporary folder is worked out once and carries the
 * auto-delete tree. Below that, each process owns a folder named by its pid, and the directory
 * lock kept in a guarded static lets a sweep tell running processes from ended ones. Random names
 * come from per-thread generators, and exclusive creation decides whether a name was really free.
 */
#include "utilities/utilitiesprj.h"

#include "platform/core/files.h"
#include "platform/core/locations.h"
#include "platform/core/programnames.h"
#include "utilities/guarded.h"
#include "utilities/ownedremoval.h"
#include "utilities/utilitieslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <vector>

namespace platform = glim::platform;

namespace {

QString withSlash(QString p)
{
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Glim") : name;
}

} // namespace

// ---- Application paths -------------------------------------------------------------------------------------------

QString getExeDirPath()
{
    return QFile::decodeName(QByteArray::fromStdString(glim::platform::programFolder()));
}

bool detectPortableMode()
{
    const QString dir = getExeDirPath();
    // With an empty folder the test below would look for "/portable.cfg" at the root of the file
    // system.
    if (dir.isEmpty())
        return false;
    return platform::entryExists(QFile::encodeName(dir + QStringLiteral("/portable.cfg")).toStdString());
}

bool isPortableMode()
{
    // Tested once per process, so adding or removing portable.cfg changes nothing until the next
    // start; the data folder can't move while files are in use.
    static const bool portable = detectPortableMode();
    return portable;
}

QString getDataDirPath()
{
    if (isPortableMode())
        return getExeDirPath() + QStringLiteral("/data/");
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

QString getPluginDirPath()
{
    return getDataDirPath() + QStringLiteral("plugins/");
}

QString getSysTempDirPath()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
}

QString getTempDirPath()
{
    // Per user: a shared "/tmp/Glim" could be pre-created or linked by another user.
    static const QString dir = [] {
        std::string error;
        std::string base = glim::platform::userTempBase(applicationName().toStdString(), &error);
        if (base.empty()) {
            GLIM_ERROR(lcUtilities) << "private temp folder unavailable:" << QString::fromStdString(error);
            // For user id 1000 and "/tmp" the template reads "/tmp/Glim-1000-XXXXXX".
            std::string tmpl = glim::platform::systemTempDir() + "/" + applicationName().toStdString() + "-" +
                               std::to_string(platform::currentUserId()) + "-XXXXXX";
            base = platform::makeUniqueDirectory(tmpl);
            if (base.empty())
                base = glim::platform::systemTempDir() + "/" + applicationName().toStdString();
        }
        // Canonical, so that guarded removals below it compare against the real path.
        const QString real = QFileInfo(QFile::decodeName(QByteArray::fromStdString(base))).canonicalFilePath();
        // canonicalFilePath() is empty for a path that doesn't exist; the path is then kept as
        // composed.
        return withSlash(real.isEmpty() ? QFile::decodeName(QByteArray::fromStdString(base)) : real);
    }();
    return dir;
}

namespace {

QString autoDelRoot()
{
    return getTempDirPath() + QStringLiteral("autodel/");
}

// Removes the folders of processes that have ended: a live process holds an exclusive lock on its folder.
void sweepEndedAutoDelDirs(const QString& root, const QString& own)
{
    const QDir dir(root);
    // Without QDir::Hidden the listing leaves out dot names, so a ".new-XXXXXX" folder that
    // another process has made but not yet locked is not tried.
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Unsorted);
    for (const QFileInfo& e : entries) {
        const QString path = e.absoluteFilePath();
        // cleanPath drops the trailing slash, without which fileName() would be empty:
        // ".../autodel/4242/" gives "4242". An empty `own` matches no entry.
        if (e.fileName() == QFileInfo(QDir::cleanPath(own)).fileName())
            continue;
        // Getting the lock shows that the owner has ended; it stays held until the removal is
        // over.
        const platform::DirectoryLock lock =
            platform::DirectoryLock::lock(QFile::encodeName(path).toStdString(), false);
        if (lock.isHeld())
            removeOwnedDir(path, root);
    }
}

// The path ends with "/" and is set together with the lock, once the rename has succeeded. An
// empty path means that no folder has been made yet.
struct AutoDelState {
    QString path;
    platform::DirectoryLock lock;
};

// Creates this process's folder under a hidden temporary name, locks it and only then gives it its final name, so a
// sweeping process never sees it unlocked.
bool createOwnAutoDelDir(AutoDelState& st)
{
    const QString root = autoDelRoot();
    if (!QDir().mkpath(root))
        return false;
    const std::string tmplName =
        platform::makeUniqueDirectory(QFile::encodeName(root + QStringLiteral(".new-XXXXXX")).toStdString());
    if (tmplName.empty())
        return false;
    platform::DirectoryLock lock = platform::DirectoryLock::lock(tmplName, true);
    if (!lock.isHeld()) {
        platform::removeEmptyDirectory(tmplName);
        return false;
    }
    const QString finalPath = root + QString::number(platform::currentProcessId());
    const std::string finalName = QFile::encodeName(finalPath).toStdString();
    // The leftover has to go first, or it would stand in the way of the rename.
    if (platform::entryExists(finalName))
        removeOwnedDir(finalPath, root); // left by an ended process with our pid
    if (!platform::renameEntry(tmplName, finalName)) {
        lock.release();
        platform::removeEmptyDirectory(tmplName);
        return false;
    }
    st.path = finalPath + QLatin1Char('/');
    // The lock taken under the temporary name must outlive this function: dropping it would offer
    // the folder to the next sweep of another process.
    st.lock = std::move(lock);
    return true;
}

// Sweeps first, then takes one of three ways: no lock yet, so a folder is created; lock held but
// folder gone, so it is created anew; otherwise the folder is emptied in place and the lock never
// lets go.
bool resetAutoDel(AutoDelState& st)
{
    const QString root = autoDelRoot();
    sweepEndedAutoDelDirs(root, st.path);
    if (!st.lock.isHeld())
        return createOwnAutoDelDir(st);
    if (!platform::entryExists(QFile::encodeName(st.path).toStdString())) {
        // This lock belongs to a folder that no longer exists and would say nothing to other
        // processes about the new one.
        st.lock.release();
        return createOwnAutoDelDir(st);
    }
    return clearOwnedDirContents(st.path, getTempDirPath());
}

Guarded<AutoDelState>& autoDelState()
{
    static Guarded<AutoDelState> st;
    return st;
}

} // namespace

QString getAutoDelDirPath()
{
    static std::once_flag once;
    // Later calls must not reset, as that would delete files already placed in the folder. A
    // failed reset is not repeated here; the path is then composed from the pid.
    std::call_once(once, [] { autoDelState().with([](AutoDelState& st) { resetAutoDel(st); }); });
    return autoDelState().with([](const AutoDelState& st) {
        return st.path.isEmpty() ? autoDelRoot() + QString::number(platform::currentProcessId()) + QLatin1Char('/')
                                 : st.path;
    });
}

bool resetAutoDelDir()
{
    // Uses up the one-time reset now. Otherwise a later first call of getAutoDelDirPath would
    // empty the folder again, along with whatever had been put there since.
    getAutoDelDirPath();
    return autoDelState().with([](AutoDelState& st) { return resetAutoDel(st); });
}

QString getDocumentsAppDirPath()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) + applicationName() +
           QLatin1Char('/');
}

// Tries the real thing instead of reading permission bits: an exclusively created file with a
// random name can't touch an existing one, and it is removed at once. An empty folder name tests
// the current directory.
bool isDirWritable(const QString& folder)
{
    const QString name =
        QStringLiteral(".__write_test__%1.tmp").arg(QUuid::createUuid().toString(QUuid::WithBraces).toLower());
    const QString path = folder.isEmpty() ? name : QDir(folder).filePath(name);
    const std::string native = QFile::encodeName(path).toStdString();
    if (platform::createExclusiveFile(native) != platform::CreateResult::Created)
        return false;
    platform::removeFile(native);
    return true;
}

// ---- Random names ------------------------------------------------------------------------------------------------

namespace {

// 10 digits and twice 26 letters make 62 characters, indexes 0 to 61.
const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A SplitMix64 step: unsigned overflow is intended, and neighbouring inputs such as thread numbers
// 1 and 2 come out far apart.
quint64 splitmix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

quint32 processSeed()
{
    static const quint32 seed = [] {
        try {
            std::random_device rd;
            return static_cast<quint32>(rd());
        } catch (...) {
            GLIM_ERROR(lcUtilities) << "random_device error";
            // Its address varies with the stack's placement and adds to the clock when no random
            // device is available.
            int onStack = 0;
            const auto ns = std::chrono::steady_clock::now().time_since_epoch().count();
            return static_cast<quint32>(static_cast<quint64>(ns) ^ reinterpret_cast<quintptr>(&onStack));
        }
    }();
    return seed;
}

// Threads must not share a sequence: two threads naming files at once would otherwise pick the same names.
std::mt19937& threadGenerator()
{
    static std::atomic<quint64> threadCounter{0};
    thread_local std::mt19937 gen = [] {
        quint64 extra = 0;
        try {
            std::random_device rd;
            extra = (quint64(rd()) << 32) | rd();
        } catch (...) {
            extra = quint64(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        // Numbers the threads from 1, so their seeds differ even if the random device fails and
        // two clocks read the same.
        const quint64 n = threadCounter.fetch_add(1) + 1;
        const quint64 mixed = splitmix(quint64(processSeed()) ^ splitmix(n) ^ extra);
        // seed_seq works on 32-bit values, hence the two halves of `mixed`.
        std::seed_seq seq{quint32(mixed), quint32(mixed >> 32), quint32(n), processSeed()};
        return std::mt19937(seq);
    }();
    return gen;
}

} // namespace

QString GetRandomStr(qint16 length)
{
    if (length <= 0)
        return {};
    std::mt19937& gen = threadGenerator();
    // Both bounds are inclusive, so the string's terminating zero at index 62 is never drawn.
    std::uniform_int_distribution<int> dist(0, 61);
    QString s;
    s.reserve(length);
    for (int i = 0; i < length; ++i)
        s.append(QLatin1Char(kAlphabet[dist(gen)]));
    return s;
}

QString getUniqueFileBase(const QString& folder)
{
    QDir().mkpath(folder);
    const QString dir = withSlash(QFileInfo(folder).absoluteFilePath());
    const QDir d(dir);
    while (true) {
        const QString base = GetRandomStr(8);
        // Any extension blocks the base, and name filters ignore case by default: "ab3de9xz.jpg"
        // rules out "aB3dE9xZ" too.
        if (d.entryList({base + QStringLiteral(".*")},
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty())
            return dir + base;
    }
}

QString createUniqueFile(const QString& folder, const QString& suffix)
{
    if (!QDir().mkpath(folder))
        return {};
    // Made absolute, so the answer stays valid if the current directory changes later.
    const QString dir = withSlash(QFileInfo(folder).absoluteFilePath());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = dir + GetRandomStr(8) + suffix;
        const platform::CreateResult r = platform::createExclusiveFile(QFile::encodeName(path).toStdString());
        if (r == platform::CreateResult::Created)
            return path;
        // Only a name clash is worth another draw; other failures, such as a missing permission,
        // would most likely repeat. With 62^8, about 2.2e14, names, 100 attempts are ample.
        if (r != platform::CreateResult::Exists)
            return {};
    }
    return {};
}
