#include "plugins/pluginzipreader.h"

#include "platform/core/processes.h"
#include "platform/core/programnames.h"
#include "plugins/packagefilemodes.h"
#include "plugins/packagepaths.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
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

const QFileDevice::Permissions kFileMode = PackageFileModes::kFile;

// The files from `from` on, in listing order (all of them, or only the first), with their destinations below
// `directory`, whose folders are checked and made here; the refusal text, else empty.
QString planFiles(const ZipInventory& inventory, int from, const QString& directory, bool all, QList<int>* files,
                  QStringList* targets)
{
    files->clear();
    targets->clear();
    const QDir targetDir(directory);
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
        const QString destination = QDir::cleanPath(targetDir.absoluteFilePath(relative));
        const QString parent = QFileInfo(destination).absolutePath();
        // A folder checked and made for one file serves the others in it: their own name is one checked segment,
        // so only something already lying at the destination needs the whole check again.
        const QFileInfo lying(destination);
        if (!madeFolders.contains(parent) || lying.isSymLink() || lying.exists()) {
            QString error;
            if (!resolvePackagePath(destination, directory, &error))
                return error;
            if (!PackageFileModes::makePath(parent))
                return QStringLiteral("Unable to create extraction directory: %1").arg(parent);
            madeFolders.insert(parent);
        }
        *files << i;
        *targets << destination;
    }
    return {};
}

// Lets go of a 7-Zip run without waiting for it, so that the thread that drops it never waits on a process: one
// that has ended is deleted, a running one is killed and deletes itself once it has ended.
void releaseRun(QProcess* process)
{
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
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
    m_cancelRequested = true;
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

bool PluginZipReader::startsAfterRunEnds(std::function<void()> start)
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    // A killed run is still ending: the next operation starts from its end signal.
    m_queuedStart = std::move(start);
    return true;
}

void PluginZipReader::readInventory(const QString& zipPath)
{
    // A cancel with nothing running (a check on the pool) reports at once, and its receiver may delete this reader.
    const QPointer<PluginZipReader> self(this);
    cancel();
    if (!self)
        return;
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
}

void PluginZipReader::extract(const QString& zipPath, const ZipInventory& inventory, const PackagePath& target)
{
    const QPointer<PluginZipReader> self(this);
    cancel();
    if (!self)
        return;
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
    m_output.close();
    m_archive.close();
    if (m_process.state() != QProcess::NotRunning) {
        // Never waited for here: the killed run's end signal finishes the cancel (and starts what was asked next).
        m_process.kill();
        return;
    }
    finishCancel();
}

void PluginZipReader::finishCancel()
{
    m_buffer.clear();
    m_archive.close();
    m_mode = Mode::Idle;
    m_cancelRequested = false;
    ++m_checkGeneration; // a check still going on the pool is dropped when it answers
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
        if (m_runError.isEmpty())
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
    case Mode::Listing:
        if (!ok) {
            // 7-Zip reports a damaged archive in the listing's header, not on standard error.
            QString reason = standardErrorText();
            if (reason.isEmpty())
                reason = listingErrorText(m_buffer, exitCode);
            return fail(QStringLiteral("ZIP inventory failed: %1").arg(reason));
        }
        return checkOffThread(
            [listing = std::exchange(m_buffer, {})] {
                Checked checked;
                checked.ok = parseInventory(listing, &checked.inventory, &checked.error);
                return checked;
            },
            &PluginZipReader::takeListing);
    case Mode::ManifestPreflight:
        if (!ok)
            return fail(QStringLiteral("Failed to extract plugin manifest for preflight: %1").arg(standardErrorText()));
        return checkOffThread(
            [bytes = std::exchange(m_buffer, {})] {
                QJsonParseError parseError;
                const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
                Checked checked;
                checked.ok = parseError.error == QJsonParseError::NoError && doc.isObject();
                if (!checked.ok)
                    checked.error =
                        QStringLiteral("Invalid plugin.json in ZIP archive: %1").arg(parseError.errorString());
                return checked;
            },
            &PluginZipReader::takeManifest);
    case Mode::Extracting:
        return finishExtractionRun(ok);
    }
}

// The end of a run killed by a cancel or a failure: that is reported, and what was asked meanwhile starts.
void PluginZipReader::settleEndedRuns()
{
    m_output.close();
    const QPointer<PluginZipReader> self(this);
    if (m_pendingFailure)
        emit failed(*std::exchange(m_pendingFailure, std::nullopt));
    else
        finishCancel();
    if (!self)
        return;
    if (m_queuedStart)
        std::exchange(m_queuedStart, nullptr)();
}

// The listing and the manifest are outside input: they are checked on a pool thread, and the answer is taken here
// only if no cancel or new request came meanwhile. Nothing waits for a check: one whose reader has gone ends unheard.
void PluginZipReader::checkOffThread(std::function<Checked()> check, void (PluginZipReader::*take)(const Checked&))
{
    const quint64 generation = ++m_checkGeneration;
    auto* watcher = new QFutureWatcher<Checked>(this);
    connect(watcher, &QFutureWatcher<Checked>::finished, this, [this, watcher, generation, take] {
        watcher->deleteLater();
        if (generation == m_checkGeneration)
            (this->*take)(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([check = std::move(check), hook = m_checkHook] {
        if (hook)
            hook();
        return check();
    }));
}

void PluginZipReader::takeListing(const Checked& checked)
{
    if (!checked.ok)
        return fail(checked.error);
    m_inventory = checked.inventory;
    const auto manifest =
        std::find_if(m_inventory.entries.cbegin(), m_inventory.entries.cend(),
                     [this](const ZipEntry& e) { return e.relativePath == m_inventory.manifestPath; });
    if (manifest == m_inventory.entries.cend())
        return fail(QStringLiteral("Manifest entry not found in inventory."));
    m_mode = Mode::ManifestPreflight;
    startRun({QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-spd"), QStringLiteral("-tzip"),
              QStringLiteral("--"), m_zipPath, manifest->archivePath});
}

void PluginZipReader::takeManifest(const Checked& checked)
{
    if (!checked.ok)
        return fail(checked.error);
    m_mode = Mode::Idle;
    emit inspected(m_inventory);
}

void PluginZipReader::finishExtractionRun(bool ok)
{
    // Files of the run that are empty come out without a byte.
    if (ok && m_runError.isEmpty())
        feedExtraction({});
    m_output.close();
    const int at = m_runFiles.at(qMin(m_runPos, int(m_runFiles.size()) - 1));
    if (!ok || !m_runError.isEmpty() || m_runPos != m_runFiles.size()) {
        const QString message = m_runError.startsWith(QLatin1String("Unable"))
                                    ? m_runError
                                    : QStringLiteral("ZIP extraction failed or size mismatch for %1")
                                          .arg(m_inventory.entries.at(at).archivePath);
        return fail(message);
    }
    m_index = m_runFiles.last() + 1;
    extractNextEntry();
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
    // When every file carries a listed CRC the whole archive comes out of one run, named by nothing: the listing is
    // the whole archive, so the output is exactly its files in listing order, each held to its size and CRC. Else
    // each file has a run of its own, so that its size alone decides.
    const bool wholeArchive = std::all_of(m_inventory.entries.cbegin(), m_inventory.entries.cend(),
                                          [](const ZipEntry& e) { return e.isDirectory || e.crc.has_value(); });
    m_runPos = 0;
    m_runError.clear();
    m_runFiles.clear();
    QStringList arguments{QStringLiteral("x"),     QStringLiteral("-so"), QStringLiteral("-spd"),
                          QStringLiteral("-tzip"), QStringLiteral("--"),  m_zipPath};
    if (!wholeArchive)
        arguments << m_inventory.entries.at(m_index).archivePath;
    // 7-Zip starts while the files are planned: its output is read on this thread once this returns, so nothing is
    // written before every destination has passed its checks.
    startRun(arguments);
    if (m_mode != Mode::Extracting)
        return; // it could not start
    const QString error = planFiles(m_inventory, m_index, m_target.directory, wholeArchive, &m_runFiles, &m_runTargets);
    if (!error.isEmpty())
        return fail(error);
    if (!openRunOutput())
        return fail(m_runError);
}

bool PluginZipReader::openRunOutput()
{
    const QString destination = m_runTargets.at(m_runPos);
    m_written = 0;
    m_crc = quint32(crc32(0L, Z_NULL, 0));
    m_output.setFileName(destination);
    // A new file in the fresh package directory: made only where nothing lies, a link included.
    if (m_output.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFileMode))
        return true;
    // Else never written through a link or into a special file; a plain file is truncated and gets the mode.
    const QFileInfo existing(destination);
    if (existing.isSymLink() || !existing.isFile() || !m_output.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !m_output.setPermissions(kFileMode)) {
        m_output.close();
        m_runError = QStringLiteral("Unable to create extraction output: %1").arg(destination);
        return false;
    }
    return true;
}

// Closes the current file; false when its bytes do not match the listing's CRC.
bool PluginZipReader::finishRunEntry()
{
    m_output.close();
    const ZipEntry& entry = m_inventory.entries.at(m_runFiles.at(m_runPos));
    if (entry.crc && *entry.crc != m_crc) {
        m_runError = QStringLiteral("crc");
        return false;
    }
    ++m_runPos;
    return true;
}

// Cuts the run's output at the listed sizes; a byte past the last file, a failed write or a CRC that does not match
// stops 7-Zip, and the run's end reports the entry.
void PluginZipReader::feedExtraction(QByteArrayView chunk)
{
    while (m_runPos < m_runFiles.size()) {
        const ZipEntry& entry = m_inventory.entries.at(m_runFiles.at(m_runPos));
        const quint64 need = entry.size - m_written;
        const qsizetype take = qsizetype(qMin<quint64>(need, quint64(chunk.size())));
        if (take > 0) {
            if (m_output.write(chunk.constData(), take) < take) {
                m_runError = QStringLiteral("write");
                m_process.kill();
                return;
            }
            m_crc = quint32(crc32(m_crc, reinterpret_cast<const Bytef*>(chunk.constData()), uInt(take)));
            m_written += quint64(take);
            chunk = chunk.sliced(take);
        }
        if (m_written < entry.size)
            return; // more to come
        if (!finishRunEntry() || (m_runPos < m_runFiles.size() && !openRunOutput())) {
            m_process.kill();
            return;
        }
    }
    if (!chunk.isEmpty()) {
        m_runPos = int(m_runFiles.size()) - 1;
        m_runError = QStringLiteral("excess");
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
    m_output.close();
    m_runLimit.stop();
    m_archive.close();
    m_mode = Mode::Idle;
    if (m_process.state() != QProcess::NotRunning) {
        // Reported from the killed run's end signal, so that the next operation never meets an old run.
        m_pendingFailure = message;
        m_process.kill();
        return;
    }
    emit failed(message);
}

} // namespace glim_plugin
