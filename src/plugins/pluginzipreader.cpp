#include "plugins/pluginzipreader.h"

#include "platform/core/processes.h"
#include "platform/core/programnames.h"
#include "plugins/packagefilemodes.h"
#include "plugins/packagepaths.h"
#include "plugins/pluginzipheldwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

#include <zlib.h>

namespace glim_plugin {

namespace {

QString g_programOverride;

constexpr qint64 kMaxErrorBytes = 64 * 1024;
constexpr int kFilesPerRun = 100;
constexpr qsizetype kArgumentBytesPerRun = 64 * 1024;

const QFileDevice::Permissions kFileMode = PackageFileModes::kFile;

// The next files from `from` on, in listing order, with their destinations below `directory`, whose folders are
// checked and made here; the refusal text, else empty. Safe on any thread. Without `lookAtFiles` what already lies
// at a destination is left to the caller to look at (see writeHeldFiles).
QString planFiles(const ZipInventory& inventory, int from, const QString& directory, bool wholeArchive,
                  QList<int>* batch, QStringList* targets, bool lookAtFiles = true)
{
    batch->clear();
    targets->clear();
    qsizetype argumentBytes = 0;
    const QDir targetDir(directory);
    QSet<QString> madeFolders;
    for (int i = from; i < inventory.entries.size() && (wholeArchive || batch->size() < kFilesPerRun); ++i) {
        const ZipEntry& entry = inventory.entries.at(i);
        if (entry.isDirectory)
            continue;
        if (!wholeArchive && !batch->isEmpty() &&
            (!entry.crc || !inventory.entries.at(batch->first()).crc ||
             argumentBytes + entry.archivePath.size() > kArgumentBytesPerRun))
            break;
        QString relative = entry.relativePath;
        const QString prefix = inventory.rootFolder + QLatin1Char('/');
        if (!inventory.rootFolder.isEmpty() && relative.startsWith(prefix))
            relative = relative.mid(prefix.size());
        if (relative.isEmpty() || relative == QLatin1String(".") || relative.contains(QLatin1String("../")) ||
            relative == QLatin1String(".."))
            return QStringLiteral("ZIP entry resolved to an invalid destination path.");
        const QString destination = QDir::cleanPath(targetDir.absoluteFilePath(relative));
        const QString parent = QFileInfo(destination).absolutePath();
        // A folder checked and made for one file serves the others in it: their own name is one checked segment,
        // so only something already lying at the destination needs the whole check again.
        const auto lying = [&destination] {
            const QFileInfo info(destination);
            return info.exists() || info.isSymLink();
        };
        if (!madeFolders.contains(parent) || (lookAtFiles && lying())) {
            QString error;
            if (!resolvePackagePath(destination, directory, &error))
                return error;
            if (!PackageFileModes::makePath(parent))
                return QStringLiteral("Unable to create extraction directory: %1").arg(parent);
            madeFolders.insert(parent);
        }
        *batch << i;
        *targets << destination;
        argumentBytes += entry.archivePath.size();
    }
    return {};
}

} // namespace

PluginZipReader::PluginZipReader(QObject* parent) : QObject(parent), m_process(*new QProcess)
{
    qRegisterMetaType<ZipInventory>("glim_plugin::ZipInventory");
    connect(&m_process, &QProcess::finished, this, &PluginZipReader::processFinished);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &PluginZipReader::readExtractionOutput);
    connect(&m_process, &QProcess::errorOccurred, this, &PluginZipReader::processError);
    // Only the start of 7-Zip's error output is kept; the rest is read and dropped.
    connect(&m_process, &QProcess::readyReadStandardError, this, [this] {
        const QByteArray more = m_process.readAllStandardError();
        m_errors += more.left(qMax<qint64>(0, kMaxErrorBytes - m_errors.size()));
    });
    connect(&m_prefetch, &PluginZipPrefetch::arrived, this, &PluginZipReader::prefetchArrived);
    connect(&m_prefetch, &PluginZipPrefetch::ended, this, &PluginZipReader::prefetchEnded);
    connect(&m_writer, &QFutureWatcher<QString>::finished, this, &PluginZipReader::heldFilesWritten);
    m_runLimit.setSingleShot(true);
    connect(&m_runLimit, &QTimer::timeout, this, [this] {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_timedOut = true;
        m_process.kill();
    });
}

PluginZipReader::~PluginZipReader()
{
    // Nothing is reported from here, and no 7-Zip run is waited for: a killed one ends by itself.
    m_process.disconnect(this);
    m_prefetch.disconnect(this);
    m_writer.disconnect(this);
    m_cancelRequested = true;
    m_prefetch.drop(); // its run is killed and let go of by its own destructor
    if (m_writing) {
        // Stops between two files.
        *m_writeCancel = true;
        m_writer.waitForFinished();
    }
    releaseRun(&m_process);
    m_output.close();
    m_archive.close();
}

QString PluginZipReader::programPath()
{
    if (!g_programOverride.isEmpty())
        return g_programOverride;
    return QString::fromStdString(glim::platform::programFilePath(glim::platform::programs::kSevenZip));
}

void PluginZipReader::setProgramPath(const QString& path)
{
    g_programOverride = path;
}

bool PluginZipReader::anyRunning() const
{
    return m_process.state() != QProcess::NotRunning || m_prefetch.isRunning() || m_writing;
}

bool PluginZipReader::startsAfterRunEnds(std::function<void()> start)
{
    // The run of held data still serves an extraction; any other is ending.
    const bool ending = m_process.state() != QProcess::NotRunning || m_writing ||
                        (m_prefetch.isRunning() && m_prefetch.state() == PluginZipPrefetch::State::Dropped);
    if (!ending)
        return false;
    // A killed run is still ending: the next operation starts from its end signal.
    m_queuedStart = std::move(start);
    return true;
}

void PluginZipReader::readInventory(const QString& zipPath)
{
    cancel();
    dropHeldData();
    if (startsAfterRunEnds([this, zipPath] { readInventory(zipPath); }))
        return;
    m_buffer.clear();
    m_zipPath = zipPath;
    m_mode = Mode::Listing;
    m_cancelRequested = false;
    const QFileInfo info(zipPath);
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("ZIP archive does not exist: %1").arg(zipPath));
    if (!holdArchive())
        return fail(QStringLiteral("Unable to open ZIP archive: %1").arg(zipPath));
    startRun({QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"), QStringLiteral("-spd"),
              QStringLiteral("-tzip"), QStringLiteral("--"), zipPath});
    // An archive larger than the held data's bound would hardly unpack into it.
    if (m_mode == Mode::Listing && m_process.state() != QProcess::NotRunning &&
        info.size() <= PluginZipPrefetch::kMaxHeldBytes)
        m_prefetch.start(programPath(), zipPath, m_runLimitMs);
}

void PluginZipReader::extract(const QString& zipPath, const ZipInventory& inventory, const PackagePath& target)
{
    cancel();
    // The data held from the inspection serves only the archive and the very inventory it was cut for.
    if (zipPath != m_heldZip || inventory.entries != m_heldEntries)
        dropHeldData();
    if (startsAfterRunEnds([this, zipPath, inventory, target] { extract(zipPath, inventory, target); }))
        return;
    m_zipPath = zipPath;
    m_inventory = inventory;
    m_target = target;
    m_index = 0;
    m_cancelRequested = false;
    m_mode = Mode::Extracting;
    QString error;
    if (!resolvePackagePath(target.directory, target.root, &error))
        return fail(error);
    // The inventory is the caller's: every name is checked again before the first folder is made.
    for (const ZipEntry& entry : inventory.entries)
        if (!validateEntryName(entry.relativePath, nullptr, &error))
            return fail(error);
    if (!PackageFileModes::makePath(target.directory))
        return fail(QStringLiteral("Unable to create package directory: %1").arg(target.directory));
    if (!holdArchive())
        return fail(QStringLiteral("Unable to open ZIP archive: %1").arg(zipPath));
    extractNextEntry();
}

void PluginZipReader::cancel()
{
    if (m_mode == Mode::Idle)
        return;
    m_cancelRequested = true;
    if (m_writeCancel)
        *m_writeCancel = true;
    m_output.close();
    m_archive.close();
    dropHeldData();
    if (anyRunning()) {
        // Never waited for here: the killed runs' end signals finish the cancel (and start what was asked next).
        m_process.kill();
        return;
    }
    finishCancel();
}

void PluginZipReader::finishCancel()
{
    m_buffer.clear();
    dropHeldData();
    m_archive.close();
    m_mode = Mode::Idle;
    m_cancelRequested = false;
    emit cancelled();
}

bool PluginZipReader::holdArchive()
{
    if (m_archive.isOpen() && m_archive.fileName() != m_zipPath)
        m_archive.close();
    if (!m_archive.isOpen()) {
        m_archive.setFileName(m_zipPath);
        if (!m_archive.open(QIODevice::ReadOnly))
            return false;
    }
    return true;
}

void PluginZipReader::startRun(const QStringList& arguments)
{
    m_timedOut = false;
    m_errors.clear();
    m_process.setProgram(programPath());
    m_process.setArguments(arguments);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // 7-Zip would wait on standard input for a password.
    m_process.setStandardInputFile(QProcess::nullDevice());
    // A listing converts every entry's time: with TZ unset the C library reads the zone file again each time.
    const std::string zone = glim::platform::timeZoneForChild();
    if (!zone.empty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QString::fromStdString(zone));
        m_process.setProcessEnvironment(env);
    }
    m_process.start(QIODevice::ReadOnly);
    if (m_process.state() != QProcess::NotRunning)
        m_runLimit.start(m_runLimitMs);
}

void PluginZipReader::processError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart || m_cancelRequested || m_mode == Mode::Idle)
        return;
    fail(QStringLiteral("Failed to launch archive executable at %1: %2").arg(programPath(), m_process.errorString()));
}

QString PluginZipReader::standardErrorText()
{
    if (m_timedOut)
        return QStringLiteral("the 7-Zip run took too long");
    return QString::fromLocal8Bit(m_errors).trimmed();
}

void PluginZipReader::readExtractionOutput()
{
    if (m_cancelRequested)
        return;
    switch (m_mode) {
    case Mode::Listing:
    case Mode::ManifestPreflight: {
        const qint64 limit = m_mode == Mode::Listing ? kMaxListingBytes : kMaxManifestBytes;
        m_buffer += m_process.readAllStandardOutput();
        if (m_buffer.size() > limit) {
            const bool listing = m_mode == Mode::Listing;
            fail(listing ? QStringLiteral("ZIP inventory output exceeded maximum allowed size.")
                         : QStringLiteral("Plugin manifest output exceeded maximum allowed size."));
        }
        break;
    }
    case Mode::Extracting:
        if (m_batchError.isEmpty())
            feedExtraction(m_process.readAllStandardOutput());
        else
            m_process.readAllStandardOutput();
        break;
    case Mode::Idle:
        break;
    }
}

void PluginZipReader::processFinished(int exitCode, QProcess::ExitStatus status)
{
    m_runLimit.stop();
    if (m_cancelRequested || m_pendingFailure)
        return settleEndedRuns();
    readExtractionOutput();
    m_errors += m_process.readAllStandardError().left(qMax<qint64>(0, kMaxErrorBytes - m_errors.size()));
    const bool ok = exitCode == 0 && status == QProcess::NormalExit && !m_timedOut;
    switch (m_mode) {
    case Mode::Idle:
        return;
    case Mode::Listing: {
        if (!ok)
            return fail(QStringLiteral("ZIP inventory failed: %1").arg(standardErrorText()));
        ZipInventory inventory;
        QString error;
        const bool parsed = parseInventory(m_buffer, &inventory, &error);
        m_buffer.clear();
        if (!parsed)
            return fail(error);
        m_inventory = inventory;
        const ZipEntry* manifest = nullptr;
        for (const ZipEntry& e : std::as_const(m_inventory.entries))
            if (e.relativePath == m_inventory.manifestPath) {
                manifest = &e;
                break;
            }
        if (!manifest)
            return fail(QStringLiteral("Manifest entry not found in inventory."));
        m_mode = Mode::ManifestPreflight;
        if (!prefetchCovers(m_inventory)) {
            m_prefetch.drop();
            return startManifestRun();
        }
        m_awaitingPrefetch = true; // until the manifest's piece has come
        return manifestFromPrefetch();
    }
    case Mode::ManifestPreflight: {
        if (!ok)
            return fail(QStringLiteral("Failed to extract plugin manifest for preflight: %1").arg(standardErrorText()));
        return checkManifest(std::exchange(m_buffer, {}));
    }
    case Mode::Extracting:
        return finishExtractionRun(ok);
    }
}

// The end of a run killed by a cancel or a failure: once every run has ended, that is reported and what waits starts.
void PluginZipReader::settleEndedRuns()
{
    if (anyRunning())
        return;
    m_output.close();
    const QPointer<PluginZipReader> self(this);
    if (m_pendingFailure)
        emit failed(*std::exchange(m_pendingFailure, std::nullopt));
    else
        finishCancel();
    if (!self)
        return;
    if (m_queuedStart && !anyRunning())
        std::exchange(m_queuedStart, nullptr)();
}

void PluginZipReader::prefetchArrived()
{
    if (m_cancelRequested || m_pendingFailure)
        return;
    if (m_awaitingPrefetch && m_mode == Mode::ManifestPreflight)
        return manifestFromPrefetch();
}

void PluginZipReader::prefetchEnded()
{
    if (m_cancelRequested || m_pendingFailure)
        return settleEndedRuns();
    if (m_awaitingPrefetch && m_mode == Mode::ManifestPreflight)
        return manifestFromPrefetch();
    if (std::exchange(m_awaitingData, false) && m_mode == Mode::Extracting)
        return extractNextEntry();
    // A dropped run that outlived its operation held back the next one.
    if (m_queuedStart && !anyRunning())
        std::exchange(m_queuedStart, nullptr)();
}

// The whole archive's data can stand for the runs when every file carries a CRC to hold its piece to and the listed
// files fit in the held data's bound (so that a run past it writes more than was listed).
bool PluginZipReader::prefetchCovers(const ZipInventory& inventory) const
{
    const PluginZipPrefetch::State state = m_prefetch.state();
    if (state != PluginZipPrefetch::State::Running && state != PluginZipPrefetch::State::Done)
        return false;
    quint64 total = 0;
    for (const ZipEntry& e : inventory.entries) {
        if (e.isDirectory)
            continue;
        if (!e.crc)
            return false;
        total += e.size;
    }
    return total <= quint64(PluginZipPrefetch::kMaxHeldBytes);
}

// The manifest cut from the held data at the listed sizes once its piece has come, and held to its CRC. When the
// run fails before, or the piece doesn't match, the data is dropped and the manifest comes from a run of its own,
// whose checks then tell what is wrong.
void PluginZipReader::manifestFromPrefetch()
{
    quint64 manifestAt = 0;
    const ZipEntry* manifest = nullptr;
    for (const ZipEntry& e : std::as_const(m_inventory.entries)) {
        if (e.isDirectory)
            continue;
        if (e.relativePath == m_inventory.manifestPath) {
            manifest = &e;
            break;
        }
        manifestAt += e.size;
    }
    const QByteArray& data = m_prefetch.data();
    const PluginZipPrefetch::State state = m_prefetch.state();
    const bool usable = manifest && manifest->crc &&
                        (state == PluginZipPrefetch::State::Running || state == PluginZipPrefetch::State::Done);
    const quint64 end = manifest ? manifestAt + manifest->size : 0;
    if (usable && quint64(data.size()) < end && state == PluginZipPrefetch::State::Running)
        return; // more to come
    m_awaitingPrefetch = false;
    if (!usable || quint64(data.size()) < end)
        return startManifestRun();
    const QByteArray bytes = data.sliced(qsizetype(manifestAt), qsizetype(manifest->size));
    const auto crc =
        quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    if (*manifest->crc != crc)
        return startManifestRun();
    m_heldZip = m_zipPath;
    m_heldEntries = m_inventory.entries;
    checkManifest(bytes);
}

void PluginZipReader::startManifestRun()
{
    dropHeldData();
    for (const ZipEntry& e : std::as_const(m_inventory.entries))
        if (e.relativePath == m_inventory.manifestPath)
            return startRun({QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-spd"),
                             QStringLiteral("-tzip"), QStringLiteral("--"), m_zipPath, e.archivePath});
    fail(QStringLiteral("Manifest entry not found in inventory."));
}

void PluginZipReader::dropHeldData()
{
    m_prefetch.drop();
    m_heldZip.clear();
    m_heldEntries.clear();
    m_awaitingPrefetch = false;
    m_awaitingData = false;
}

void PluginZipReader::checkManifest(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("Invalid plugin.json in ZIP archive: %1").arg(parseError.errorString()));
    m_mode = Mode::Idle;
    emit inspected(m_inventory);
}

void PluginZipReader::finishExtractionRun(bool ok)
{
    // Files of the run that are empty come out without a byte.
    if (ok && m_batchError.isEmpty())
        feedExtraction({});
    m_output.close();
    const int at = m_batch.at(qMin(m_batchPos, int(m_batch.size()) - 1));
    if (!ok || !m_batchError.isEmpty() || m_batchPos != m_batch.size()) {
        const QString message = m_batchError.startsWith(QLatin1String("Unable"))
                                    ? m_batchError
                                    : QStringLiteral("ZIP extraction failed or size mismatch for %1")
                                          .arg(m_inventory.entries.at(at).archivePath);
        return fail(message);
    }
    m_index = m_batch.last() + 1;
    extractNextEntry();
}

// The files cut from the held data once the whole run has ended, written off this thread; when its data was dropped
// after the inspection, a run of its own unpacks the archive.
void PluginZipReader::writeHeldFiles()
{
    const QByteArray data = m_prefetch.data();
    dropHeldData();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_writeCancel = cancelled;
    m_writing = true;
    // The folders are checked and made there too, in the same order and with the same refusals as here.
    m_writer.setFuture(QtConcurrent::run(
        [data, inventory = m_inventory, from = m_index, directory = m_target.directory, cancelled]() -> QString {
            QList<int> batch;
            QStringList targets;
            const QString refusal = planFiles(inventory, from, directory, true, &batch, &targets, false);
            if (!refusal.isEmpty())
                return refusal;
            const auto recheck = [&] {
                QList<int> again;
                QStringList againTargets;
                return planFiles(inventory, from, directory, true, &again, &againTargets);
            };
            QList<HeldFile> files;
            for (qsizetype k = 0; k < batch.size(); ++k) {
                const ZipEntry& e = inventory.entries.at(batch.at(k));
                files.append({targets.at(k), e.archivePath, qsizetype(e.size), e.crc.value_or(0)});
            }
            return glim_plugin::writeHeldFiles(data, files, *cancelled, recheck);
        }));
}

void PluginZipReader::heldFilesWritten()
{
    m_writing = false;
    m_writeCancel.reset();
    if (m_cancelRequested || m_pendingFailure)
        return settleEndedRuns();
    if (m_mode != Mode::Extracting)
        return;
    const QString error = m_writer.result();
    if (!error.isEmpty())
        return fail(error);
    m_index = int(m_inventory.entries.size()); // the whole archive
    extractNextEntry();
}

void PluginZipReader::startBatchRun(const QStringList& arguments)
{
    if (!openBatchOutput())
        return fail(m_batchError);
    startRun(arguments);
}

void PluginZipReader::extractNextEntry()
{
    while (m_index < m_inventory.entries.size() && m_inventory.entries.at(m_index).isDirectory)
        ++m_index;
    if (m_index >= m_inventory.entries.size()) {
        markExecutables();
        m_archive.close();
        m_mode = Mode::Idle;
        emit extracted();
        return;
    }
    // The next files, in listing order, which is the order 7-Zip writes them in. Entries without a listed CRC get a
    // run of their own, so that their size alone decides. When every file carries a CRC the whole archive comes out
    // of one run, named by nothing: the listing is the whole archive, so the output is exactly its files in order,
    // each still held to its size and CRC.
    m_batch.clear();
    m_batchTargets.clear();
    m_batchPos = 0;
    m_batchError.clear();
    const bool wholeArchive =
        m_index == firstFileIndex() && std::all_of(m_inventory.entries.cbegin(), m_inventory.entries.cend(),
                                                   [](const auto& e) { return e.isDirectory || e.crc.has_value(); });
    if (wholeArchive && !m_heldEntries.isEmpty()) {
        if (m_prefetch.state() == PluginZipPrefetch::State::Running) {
            m_awaitingData = true; // continued from the run's end
            return;
        }
        if (m_prefetch.state() == PluginZipPrefetch::State::Done)
            return writeHeldFiles();
        dropHeldData(); // a run of its own unpacks the archive
    }
    const QString error = planFiles(m_inventory, m_index, m_target.directory, wholeArchive, &m_batch, &m_batchTargets);
    if (!error.isEmpty())
        return fail(error);
    QStringList arguments{QStringLiteral("x"),     QStringLiteral("-so"), QStringLiteral("-spd"),
                          QStringLiteral("-tzip"), QStringLiteral("--"),  m_zipPath};
    if (!wholeArchive)
        for (int i : std::as_const(m_batch))
            arguments << m_inventory.entries.at(i).archivePath;
    startBatchRun(arguments);
}

int PluginZipReader::firstFileIndex() const
{
    for (int i = 0; i < m_inventory.entries.size(); ++i)
        if (!m_inventory.entries.at(i).isDirectory)
            return i;
    return int(m_inventory.entries.size());
}

bool PluginZipReader::openBatchOutput()
{
    const QString destination = m_batchTargets.at(m_batchPos);
    const QFileInfo existing(destination);
    m_written = 0;
    m_crc = quint32(crc32(0L, Z_NULL, 0));
    // Never write through a link or into a special file that happens to lie there.
    m_output.setFileName(destination);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()) ||
        !m_output.open(QIODevice::WriteOnly | QIODevice::Truncate, kFileMode) || !m_output.setPermissions(kFileMode)) {
        m_batchError = QStringLiteral("Unable to create extraction output: %1").arg(destination);
        return false;
    }
    return true;
}

// Closes the current file; false when its bytes do not match the listing's CRC.
bool PluginZipReader::finishBatchEntry()
{
    m_output.close();
    const ZipEntry& entry = m_inventory.entries.at(m_batch.at(m_batchPos));
    if (entry.crc && *entry.crc != m_crc) {
        m_batchError = QStringLiteral("crc");
        return false;
    }
    ++m_batchPos;
    return true;
}

// Cuts the run's output at the listed sizes; a byte past the last file, a failed write or a CRC that does not match
// stops 7-Zip, and the run's end reports the entry.
void PluginZipReader::feedExtraction(QByteArrayView chunk)
{
    while (m_batchPos < m_batch.size()) {
        const ZipEntry& entry = m_inventory.entries.at(m_batch.at(m_batchPos));
        const quint64 need = entry.size - m_written;
        const qsizetype take = qsizetype(qMin<quint64>(need, quint64(chunk.size())));
        if (take > 0) {
            if (m_output.write(chunk.constData(), take) < take) {
                m_batchError = QStringLiteral("write");
                m_process.kill();
                return;
            }
            m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(take)));
            m_written += quint64(take);
            chunk = chunk.sliced(take);
        }
        if (m_written < entry.size)
            return; // more to come
        if (!finishBatchEntry() || (m_batchPos < m_batch.size() && !openBatchOutput())) {
            m_process.kill();
            return;
        }
    }
    if (!chunk.isEmpty()) {
        m_batchPos = int(m_batch.size()) - 1;
        m_batchError = QStringLiteral("excess");
        m_process.kill();
    }
}

// Files come out owner read-write only; exactly the files the manifest names as command or entry may run.
void PluginZipReader::markExecutables()
{
    QString manifestRelative = m_inventory.manifestPath;
    const QString prefix = m_inventory.rootFolder + QLatin1Char('/');
    if (!m_inventory.rootFolder.isEmpty() && manifestRelative.startsWith(prefix))
        manifestRelative = manifestRelative.mid(prefix.size());
    const QString manifestFile = QDir(m_target.directory).filePath(manifestRelative);
    PackageFileModes::markManifestExecutables(manifestFile, m_target.directory);
}

void PluginZipReader::fail(const QString& message)
{
    m_buffer.clear();
    dropHeldData();
    m_output.close();
    m_runLimit.stop();
    m_archive.close();
    m_mode = Mode::Idle;
    if (anyRunning()) {
        // Reported from the killed runs' end signals, so that the next operation never meets an old run.
        m_pendingFailure = message;
        m_process.kill();
        return;
    }
    emit failed(message);
}

} // namespace glim_plugin
