#include "plugins/pluginzipextraction.h"

#include "plugins/packagefilemodes.h"
#include "plugins/packagepaths.h"
#include "services/sevenziprunner.h"

#include "platform/core/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>
#include <utility>

#include <zlib.h>

namespace glim_plugin {

namespace {

// The files come out owner read-write only (PackageFileModes::kFile).
constexpr unsigned kFileMode = 0600;
// A run of fewer files makes them in turn.
constexpr qsizetype kFilesAheadFrom = 16;

using End = ZipExtractionResult::End;

ZipExtractionResult failure(const QString& error)
{
    return {End::Failed, error};
}

// What one extraction made, so that a worker whose reader has gone can take it away again.
struct Made {
    QStringList files;
    QStringList folders;     // outermost first
    QSet<QString> folderSet; // the same folders, looked up
};

// PackageFileModes::makePath, noting the folders it made.
bool makeFolders(const QString& path, Made* made)
{
    QStringList missing;
    for (QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());; p = QFileInfo(p).absolutePath()) {
        const QFileInfo info(p);
        if (info.exists() || info.isSymLink() || info.absolutePath() == p)
            break;
        missing.prepend(p);
    }
    if (!PackageFileModes::makePath(path))
        return false;
    for (const QString& folder : std::as_const(missing)) {
        if (QFileInfo(folder).isDir()) {
            made->folders << folder;
            made->folderSet.insert(folder);
        }
    }
    return true;
}

// The files from `from` on, in listing order (all of them, or only the first), with their destinations below
// `directory`, whose folders are checked and made here; the refusal text, else empty.
QString planFiles(const ZipInventory& inventory, int from, const QString& directory, bool all, QList<int>* files,
                  QStringList* targets, Made* made)
{
    files->clear();
    targets->clear();
    const QString base = QDir(directory).absolutePath() + QLatin1Char('/');
    QSet<QString> madeFolders;
    for (int i = from; i < inventory.entries.size() && (all || files->isEmpty()); ++i) {
        const ZipEntry& entry = inventory.entries.at(i);
        if (entry.isDirectory)
            continue;
        QString relative = entry.relativePath;
        const QString prefix = inventory.rootFolder + QLatin1Char('/');
        if (!inventory.rootFolder.isEmpty() && relative.startsWith(prefix))
            relative = relative.mid(prefix.size());
        if (relative.isEmpty() || relative == QLatin1String(".") || relative.contains(QLatin1String("../")) ||
            relative == QLatin1String(".."))
            return QStringLiteral("ZIP entry resolved to an invalid destination path.");
        const QString destination = QDir::cleanPath(base + relative);
        const qsizetype slash = destination.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash > 0 ? destination.left(slash) : QStringLiteral("/");
        // A folder checked and made for one file serves the others in it: their own name is one checked segment,
        // so only something already lying at the destination needs the whole check again. Nothing lies in a folder
        // this extraction made.
        const auto occupied = [&destination] {
            const QFileInfo lying(destination);
            return lying.isSymLink() || lying.exists();
        };
        if (!madeFolders.contains(parent) || (!made->folderSet.contains(parent) && occupied())) {
            // In a folder this extraction made, or a new one in such a folder, the destination is inside the package
            // as that folder is: only checked segments are added, and nothing else lies there.
            const qsizetype up = parent.lastIndexOf(QLatin1Char('/'));
            const bool inMadeFolder =
                made->folderSet.contains(parent) || (up > 0 && made->folderSet.contains(parent.left(up)));
            QString error;
            if (!inMadeFolder && !resolvePackagePath(destination, directory, &error))
                return error;
            if (!makeFolders(parent, made))
                return QStringLiteral("Unable to create extraction directory: %1").arg(parent);
            madeFolders.insert(parent);
        }
        *files << i;
        *targets << destination;
    }
    return {};
}

// New files made a few ahead of the writing, by helper threads, while the run's thread writes and closes the ones
// before: making a file costs several times its writing, and files are made side by side. Only what nothing lies at
// is made ahead; anything else is left to the writing's own open. What is made ahead and never taken is removed
// again at the end, so that the files a stopped run leaves are the ones it wrote, as when each is made in turn.
class FilesAhead {
public:
    static constexpr int kAhead = 32;
    static constexpr int kThreads = 3;

    explicit FilesAhead(const QStringList& targets) : m_count(int(targets.size())), m_slots(new Slot[targets.size()])
    {
        m_paths.reserve(targets.size());
        for (const QString& target : targets)
            m_paths.push_back(QFile::encodeName(target).toStdString());
        try {
            for (int i = 0; i < kThreads; ++i)
                m_threads.emplace_back([this] { make(); });
        } catch (const std::system_error&) {
            // Fewer threads to be had: those that started make every file; with none, the writing opens each itself.
        }
        if (m_threads.empty())
            for (int i = 0; i < m_count; ++i)
                m_slots[i].fd.store(-1);
    }
    ~FilesAhead() { stop(); }
    FilesAhead(const FilesAhead&) = delete;
    FilesAhead& operator=(const FilesAhead&) = delete;

    // The descriptor made for file `i` (taken in order), else -1: the caller opens it itself.
    int take(int i)
    {
        std::atomic<int>& slot = m_slots[i].fd;
        int fd = slot.load();
        while (fd == kPending) {
            slot.wait(kPending);
            fd = slot.load();
        }
        slot.store(kTaken);
        m_taken.store(i + 1);
        m_taken.notify_all();
        return fd >= 0 ? fd : -1;
    }

    void stop()
    {
        if (m_threads.empty())
            return;
        m_stopping.store(true);
        m_taken.store(m_count + kAhead);
        m_taken.notify_all();
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
        for (int i = 0; i < m_count; ++i) {
            if (const int fd = m_slots[i].fd.load(); fd >= 0) {
                glim::platform::closeFile(fd);
                glim::platform::removeFile(m_paths[std::size_t(i)]);
            }
        }
    }

private:
    static constexpr int kPending = -3;
    static constexpr int kTaken = -2;
    struct Slot {
        std::atomic<int> fd{kPending};
    };

    void make()
    {
        for (;;) {
            const int i = m_next.fetch_add(1);
            if (i >= m_count)
                return;
            for (int taken = m_taken.load(); i >= taken + kAhead && !m_stopping.load(); taken = m_taken.load())
                m_taken.wait(taken);
            std::atomic<int>& slot = m_slots[i].fd;
            slot.store(m_stopping.load() ? -1 : glim::platform::createFileForWrite(m_paths[std::size_t(i)], kFileMode));
            slot.notify_all();
        }
    }

    const int m_count;
    std::vector<std::string> m_paths;
    std::unique_ptr<Slot[]> m_slots;
    std::atomic<int> m_next{0};
    std::atomic<int> m_taken{0};
    std::atomic_bool m_stopping{false};
    std::vector<std::thread> m_threads;
};

// One 7-Zip run and the files its output is cut into.
class Run {
public:
    Run(const ZipExtractionRequest& request, Made* made) : m_request(request), m_made(made) {}
    ~Run()
    {
        closeOutput();
        m_ahead.reset();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The run for the files from `index` on; `*next` is the index after its last file.
    ZipExtractionResult go(int index, bool wholeArchive, const ZipExtractionControl& control, int* next);

private:
    bool openOutput();
    void closeOutput();
    bool finishEntry();
    bool feed(QByteArrayView chunk);
    QString entryError() const;

    const ZipExtractionRequest& m_request;
    Made* m_made;
    const ZipInventory& inventory() const { return m_request.inventory; }
    QList<int> m_files;
    QStringList m_targets;
    int m_pos = 0;
    int m_output = -1;
    std::unique_ptr<FilesAhead> m_ahead;
    quint64 m_written = 0;
    quint32 m_crc = 0;
    QString m_error;
    QString m_planError;
};

ZipExtractionResult Run::go(int index, bool wholeArchive, const ZipExtractionControl& control, int* next)
{
    glim_core::sevenzip::Run run;
    run.program = m_request.program;
    run.arguments = sevenZipOutputArguments(m_request.zipPath,
                                            wholeArchive ? QString() : inventory().entries.at(index).archivePath);
    run.timeLimitMs = m_request.runLimitMs;
    run.cancelled = &control.cancelled;
    // 7-Zip starts while the files are planned: its output is read only after, so nothing is written before every
    // destination has passed its checks.
    run.started = [&] {
        m_planError =
            planFiles(inventory(), index, m_request.target.directory, wholeArchive, &m_files, &m_targets, m_made);
        if (!m_planError.isEmpty())
            return false;
        // Made ahead only past every check, and only where no test looks at each file as it is made.
        if (!m_request.fileHook && m_targets.size() >= kFilesAheadFrom)
            m_ahead = std::make_unique<FilesAhead>(m_targets);
        return openOutput();
    };
    // A byte past the last file, a failed write or a CRC that does not match stops 7-Zip; the run's end reports the
    // entry.
    run.output = [this](QByteArrayView chunk) { return feed(chunk); };
    // Standard error goes nowhere: a failed unpacking is named by its entry.
    const glim_core::sevenzip::Outcome outcome = glim_core::sevenzip::run(run);
    using SevenZipEnd = glim_core::sevenzip::Outcome::End;
    // Files of the run that are empty come out without a byte.
    if (outcome.end == SevenZipEnd::Done)
        feed({});
    closeOutput();
    m_ahead.reset();
    switch (outcome.end) {
    case SevenZipEnd::Cancelled:
        return {End::Cancelled, {}};
    case SevenZipEnd::NotStarted:
        return failure(
            QStringLiteral("Failed to launch archive executable at %1: %2").arg(m_request.program, outcome.error));
    default:
        break;
    }
    if (!m_planError.isEmpty())
        return failure(m_planError);
    if (!outcome.ok() || !m_error.isEmpty() || m_pos != m_files.size())
        return failure(m_error.startsWith(QLatin1String("Unable")) ? m_error : entryError());
    *next = m_files.last() + 1;
    return {End::Done, {}};
}

QString Run::entryError() const
{
    const int at = m_files.at(qMin(m_pos, int(m_files.size()) - 1));
    return QStringLiteral("ZIP extraction failed or size mismatch for %1").arg(inventory().entries.at(at).archivePath);
}

bool Run::openOutput()
{
    const QString destination = m_targets.at(m_pos);
    m_written = 0;
    m_crc = quint32(crc32(0L, Z_NULL, 0));
    if (m_request.fileHook)
        m_request.fileHook(destination);
    // A new file in the fresh package directory, made only where nothing lies, a link included; else never written
    // through a link or into a special file, and a plain file is truncated and gets the mode.
    bool created = true;
    m_output = m_ahead ? m_ahead->take(m_pos) : -1;
    if (m_output < 0)
        m_output = glim::platform::openFileForWrite(QFile::encodeName(destination).toStdString(), kFileMode, &created);
    if (m_output < 0) {
        m_error = QStringLiteral("Unable to create extraction output: %1").arg(destination);
        return false;
    }
    if (created)
        m_made->files << destination;
    return true;
}

void Run::closeOutput()
{
    glim::platform::closeFile(std::exchange(m_output, -1));
}

// Closes the current file; false when its bytes do not match the listing's CRC.
bool Run::finishEntry()
{
    closeOutput();
    const ZipEntry& entry = inventory().entries.at(m_files.at(m_pos));
    if (entry.crc && *entry.crc != m_crc) {
        m_error = QStringLiteral("crc");
        return false;
    }
    ++m_pos;
    return true;
}

// Cuts the run's output at the listed sizes; false when 7-Zip must be stopped.
bool Run::feed(QByteArrayView chunk)
{
    while (m_pos < m_files.size()) {
        const ZipEntry& entry = inventory().entries.at(m_files.at(m_pos));
        const quint64 need = entry.size - m_written;
        const qsizetype take = qsizetype(qMin<quint64>(need, quint64(chunk.size())));
        if (take > 0) {
            if (!glim::platform::writeFile(m_output, chunk.constData(), std::size_t(take))) {
                m_error = QStringLiteral("write");
                return false;
            }
            m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(take)));
            m_written += quint64(take);
            chunk = chunk.sliced(take);
        }
        if (m_written < entry.size)
            return true; // more to come
        if (!finishEntry() || (m_pos < m_files.size() && !openOutput()))
            return false;
    }
    if (!chunk.isEmpty()) {
        m_pos = int(m_files.size()) - 1;
        m_error = QStringLiteral("excess");
        return false;
    }
    return true;
}

// Before the first file: the package folder checked and made, and every name checked again, since the inventory is
// the caller's; the refusal text, else empty.
QString prepare(const ZipExtractionRequest& request, Made* made)
{
    const PackagePath& target = request.target;
    QString error;
    if (!resolvePackagePath(target.directory, target.root, &error))
        return error;
    for (const ZipEntry& entry : request.inventory.entries)
        if (!PluginZipReader::validateEntryName(entry.relativePath, nullptr, &error))
            return error;
    if (!makeFolders(target.directory, made))
        return QStringLiteral("Unable to create package directory: %1").arg(target.directory);
    return {};
}

// After the last file: files come out owner read-write only; exactly the files the manifest names as command or
// entry may run.
ZipExtractionResult markExecutables(const ZipExtractionRequest& request)
{
    const ZipInventory& inventory = request.inventory;
    QString manifestRelative = inventory.manifestPath;
    const QString prefix = inventory.rootFolder + QLatin1Char('/');
    if (!inventory.rootFolder.isEmpty() && manifestRelative.startsWith(prefix))
        manifestRelative = manifestRelative.mid(prefix.size());
    const QString manifestFile = QDir(request.target.directory).filePath(manifestRelative);
    if (request.fileHook)
        request.fileHook(manifestFile);
    PackageFileModes::markManifestExecutables(manifestFile, request.target.directory);
    return {End::Done, {}};
}

ZipExtractionResult extractInto(const ZipExtractionRequest& request, const ZipExtractionControl& control, Made* made)
{
    const ZipInventory& inventory = request.inventory;
    if (const QString error = prepare(request, made); !error.isEmpty())
        return failure(error);
    const bool wholeArchive = unpacksInOneRun(inventory);
    int index = 0;
    for (;;) {
        while (index < inventory.entries.size() && inventory.entries.at(index).isDirectory)
            ++index;
        if (control.cancelled)
            return {End::Cancelled, {}};
        if (index >= inventory.entries.size())
            break;
        Run run(request, made);
        const ZipExtractionResult result = run.go(index, wholeArchive, control, &index);
        if (result.end != End::Done)
            return result;
    }
    return markExecutables(request);
}

// Only what this extraction made, never through a link: the files, then the folders inside out.
void removeMade(const Made& made, const QString& directory)
{
    for (const QString& file : std::as_const(made.files))
        QFile::remove(file);
    for (auto it = made.folders.crbegin(); it != made.folders.crend(); ++it)
        QDir().rmdir(*it);
    QDir().rmdir(directory);
}

} // namespace

QStringList sevenZipOutputArguments(const QString& zipPath, const QString& entry)
{
    QStringList arguments{QStringLiteral("x"),     QStringLiteral("-so"), QStringLiteral("-spd"),
                          QStringLiteral("-tzip"), QStringLiteral("--"),  zipPath};
    if (!entry.isEmpty())
        arguments << entry;
    return arguments;
}

ZipExtractionResult extractZip(const ZipExtractionRequest& request, const ZipExtractionControl& control)
{
    Made made;
    const ZipExtractionResult result = extractInto(request, control, &made);
    if (control.orphaned)
        removeMade(made, request.target.directory);
    return result;
}

bool unpacksInOneRun(const ZipInventory& inventory)
{
    return std::any_of(inventory.entries.cbegin(), inventory.entries.cend(),
                       [](const ZipEntry& e) { return !e.isDirectory; }) &&
           std::all_of(inventory.entries.cbegin(), inventory.entries.cend(),
                       [](const ZipEntry& e) { return e.isDirectory || e.crc.has_value(); });
}

} // namespace glim_plugin
