#include "plugins/pluginzipreader.h"

#include "plugins/pluginzipextraction.h"
#include "plugins/pluginziplisting.h"

#include "services/sevenziprunner.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace glim_plugin {

namespace {

constexpr qint64 kMaxErrorBytes = 64 * 1024;

QList<ZipEntry>::const_iterator manifestOf(const ZipInventory& inventory)
{
    return std::find_if(inventory.entries.cbegin(), inventory.entries.cend(),
                        [&inventory](const ZipEntry& e) { return e.relativePath == inventory.manifestPath; });
}

// The bytes are the manifest only if they are exactly the one entry the listing named.
bool isManifestBytes(const QByteArray& bytes, const ZipEntry& manifest)
{
    return manifest.crc && quint64(bytes.size()) == manifest.size &&
           quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                         uInt(bytes.size()))) == *manifest.crc;
}

} // namespace

struct PluginZipReader::ListingEnd {
    QMutex mutex;
    std::optional<QByteArray> guessed; // what the run beside the listing wrote, once it ended well
    // Set on the listing's thread while its end is checked there (7-Zip has ended then): a cancel need not wait for it.
    std::atomic_bool checking{false};
    // Set by the reader once it no longer waits for that answer: what is left of the check is skipped.
    std::atomic_bool dropped{false};
    // That check's answer, written before the listing's outcome is handed back.
    std::optional<Checked> checked;
};

PluginZipReader::PluginZipReader(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<ZipInventory>("glim_plugin::ZipInventory");
}

PluginZipReader::~PluginZipReader()
{
    // Nothing is reported from here, and no 7-Zip run is waited for: dropping it cancels it, and it ends by itself.
    m_cancelRequested = true;
    if (m_listingEnd)
        m_listingEnd->dropped = true;
    // An unpacking still going is stopped and its answer dropped; its worker holds nothing of this reader.
    if (m_extraction) {
        m_extraction->orphaned = true;
        m_extraction->cancelled = true;
    }
}

bool PluginZipReader::startsAfterRunEnds(std::function<void()> start)
{
    if (!m_running && !m_extraction && !(m_awaitingGuess && m_guessRunning))
        return false;
    // A killed run or a stopped unpacking is still ending: the next operation starts from its end.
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
    m_zipPath = zipPath;
    m_mode = Mode::Listing;
    m_cancelRequested = false;
    const QFileInfo info(zipPath);
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("ZIP archive does not exist: %1").arg(zipPath));
    startListing();
}

void PluginZipReader::startListing()
{
    // Read as it comes, on the run's thread: each entry is checked while 7-Zip lists the next ones, and a refused
    // archive or a listing past its bound stops 7-Zip there.
    auto listing = std::make_shared<ZipListingParser>();
    m_listing = listing;
    auto end = std::make_shared<ListingEnd>();
    m_listingEnd = end;
    glim_core::sevenzip::Run run;
    run.program = sevenZipProgram();
    run.arguments = {QStringLiteral("l"),    QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"),
                     QStringLiteral("-spd"), QStringLiteral("-tzip"), QStringLiteral("--"), m_zipPath};
    run.timeLimitMs = m_runLimitMs;
    run.output = [listing](QByteArrayView chunk) {
        return listing->size() + chunk.size() <= kMaxListingBytes && listing->feed(chunk);
    };
    run.keepErrorBytes = kMaxErrorBytes;
    // What is left after the last entry, on the run's thread as soon as 7-Zip has ended: the rules over the whole
    // inventory; and, where the run beside the listing has ended already, its bytes as the manifest in the same go.
    // That spares the answer a trip to the pool and back.
    run.ended = [listing, end, hook = m_checkHook](const glim_core::sevenzip::Outcome& outcome) {
        if (!outcome.ok())
            return;
        end->checking = true;
        if (hook)
            hook();
        Checked checked;
        checked.ok = listing->finish(&checked.inventory);
        checked.error = listing->error();
        std::optional<QByteArray> guessed;
        if (checked.ok && !end->dropped) {
            const QMutexLocker lock(&end->mutex);
            guessed = end->guessed;
        }
        if (guessed) {
            const auto manifest = manifestOf(checked.inventory);
            if (manifest != checked.inventory.entries.cend() && isManifestBytes(*guessed, *manifest)) {
                if (hook)
                    hook();
                const Checked read = checkManifest(*guessed);
                checked.manifestTaken = true;
                checked.manifestOk = read.ok;
                checked.manifestError = read.error;
            }
        }
        end->checked = std::move(checked);
    };
    // The manifest's run starts once the listing's 7-Zip runs: two starts at once slowed the listing's own by
    // milliseconds, and the listing is what the inspection waits for.
    // This runs on the run's thread, where the reader may be gone already: the call is posted to a relay on the
    // reader's thread that lives as long as the run holds it, and the reader is looked for there.
    std::shared_ptr<QObject> relay(new QObject, [](QObject* o) { o->deleteLater(); });
    const QPointer<PluginZipReader> self(this);
    run.started = [relay, self, listing] {
        QMetaObject::invokeMethod(
            relay.get(),
            [self, listing] {
                if (self && self->m_listing == listing && self->m_mode == Mode::Listing && !self->m_cancelRequested &&
                    !self->m_pendingFailure)
                    self->startManifestGuess();
            },
            Qt::QueuedConnection);
        return true;
    };
    launch(std::move(run));
}

QString PluginZipReader::sevenZipProgram() const
{
    return m_sevenZipProgram.isEmpty() ? glim_core::sevenzip::program() : m_sevenZipProgram;
}

void PluginZipReader::startManifestGuess()
{
    dropManifestGuess();
    glim_core::sevenzip::Run run;
    run.name = "sevenzip manifest";
    run.program = sevenZipProgram();
    // Every entry named plugin.json in any folder, whatever its case, as the listing's rule finds the manifest.
    run.arguments = {QStringLiteral("x"),     QStringLiteral("-so"), QStringLiteral("-r"), QStringLiteral("-ssc-"),
                     QStringLiteral("-tzip"), QStringLiteral("--"),  m_zipPath,          QStringLiteral("plugin.json")};
    run.timeLimitMs = m_runLimitMs;
    run.keepOutputBytes = kMaxManifestBytes;
    run.keepErrorBytes = kMaxErrorBytes;
    // Left for the listing's end as soon as this run has ended, so that it can be checked there.
    if (const std::shared_ptr<ListingEnd> end = m_listingEnd) {
        run.ended = [end](const glim_core::sevenzip::Outcome& outcome) {
            if (!outcome.ok())
                return;
            const QMutexLocker lock(&end->mutex);
            end->guessed = outcome.output;
        };
    }
    m_guessRunning = true;
    const quint64 generation = m_guessGeneration;
    m_guess = glim_core::sevenzip::start(std::move(run), this,
                                         [this, generation](const glim_core::sevenzip::Outcome& outcome) {
                                             if (generation != m_guessGeneration)
                                                 return;
                                             m_guessRunning = false;
                                             if (m_cancelRequested || m_pendingFailure) {
                                                 // Killed while the listing's answer waited for it: its end finishes
                                                 // the cancel or the failure.
                                                 m_awaitingGuess = false;
                                                 return settleEndedRuns();
                                             }
                                             m_guessOutcome = outcome;
                                             manifestGuessEnded();
                                         });
}

// A cancel, a failure or a new request: the run is stopped, and its end is not heard.
void PluginZipReader::dropManifestGuess()
{
    ++m_guessGeneration;
    m_guess.cancel();
    m_guessRunning = false;
    m_guessOutcome.reset();
    m_awaitingGuess = false;
}

void PluginZipReader::manifestGuessEnded()
{
    if (!m_awaitingGuess)
        return;
    m_awaitingGuess = false;
    const auto manifest = manifestOf(m_inventory);
    const QByteArray bytes = m_guessOutcome->output; // a copy: taking it drops the outcome
    if (m_guessOutcome->ok() && isManifestBytes(bytes, *manifest))
        return takeManifestBytes(bytes);
    m_guessOutcome.reset();
    startRun(sevenZipOutputArguments(m_zipPath, manifest->archivePath));
}

void PluginZipReader::extract(const QString& zipPath, const ZipInventory& inventory, const PackagePath& target)
{
    const QPointer<PluginZipReader> self(this);
    cancel();
    if (!self || startsAfterRunEnds([this, zipPath, inventory, target] { extract(zipPath, inventory, target); }))
        return;
    m_zipPath = zipPath;
    m_cancelRequested = false;
    m_mode = Mode::Extracting;
    // The whole unpacking is the worker's, with copies of all it needs; its answer is taken in takeExtraction.
    ZipExtractionRequest request;
    request.program = sevenZipProgram();
    request.zipPath = zipPath;
    request.inventory = inventory;
    request.target = target;
    request.runLimitMs = m_runLimitMs;
    request.fileHook = m_fileHook;
    m_extraction = std::make_shared<ZipExtractionControl>();
    watchExtraction(QtConcurrent::run(
        [request = std::move(request), control = m_extraction] { return extractZip(request, *control); }));
}

void PluginZipReader::watchExtraction(QFuture<ZipExtractionResult> result)
{
    auto* watcher = new QFutureWatcher<ZipExtractionResult>(this);
    // Taken only while it is still this reader's current unpacking.
    connect(watcher, &QFutureWatcher<ZipExtractionResult>::finished, this,
            [this, watcher, control = m_extraction.get()] {
                watcher->deleteLater();
                if (m_extraction.get() == control)
                    takeExtraction(watcher->result());
            });
    watcher->setFuture(result);
}

void PluginZipReader::cancel()
{
    if (m_mode == Mode::Idle)
        return;
    m_cancelRequested = true;
    if (m_awaitingGuess && m_guessRunning) {
        // As for any run: its end finishes the cancel.
        m_guess.cancel();
        return;
    }
    dropManifestGuess();
    if (m_running && m_listingEnd && m_listingEnd->checking) {
        // 7-Zip has ended and only the check of its listing goes on: as for a check on the pool, its answer is
        // dropped and the cancel ends at once.
        ++m_runGeneration;
        m_running = false;
        m_run.cancel();
        m_listing.reset();
        std::exchange(m_listingEnd, nullptr)->dropped = true;
    }
    if (m_running) {
        // Never waited for here: the cancelled run's end finishes the cancel (and starts what was asked next).
        m_run.cancel();
        return;
    }
    if (m_extraction) {
        // Nor is the unpacking: its worker stops within a slice, and its answer finishes the cancel.
        m_extraction->cancelled = true;
        return;
    }
    finishCancel();
}

void PluginZipReader::finishCancel()
{
    m_mode = Mode::Idle;
    m_cancelRequested = false;
    ++m_checkGeneration; // a check still going on the pool is dropped when it answers
    emit cancelled();
}

// The listing's or the manifest's run; its outcome is taken only while it is still the reader's current run.
void PluginZipReader::launch(glim_core::sevenzip::Run run)
{
    m_running = true;
    const quint64 generation = ++m_runGeneration;
    m_run = glim_core::sevenzip::start(std::move(run), this,
                                       [this, generation](const glim_core::sevenzip::Outcome& outcome) {
                                           if (generation != m_runGeneration)
                                               return;
                                           m_running = false;
                                           runEnded(outcome);
                                       });
}

void PluginZipReader::startRun(const QStringList& arguments)
{
    glim_core::sevenzip::Run run;
    run.program = sevenZipProgram();
    run.arguments = arguments;
    run.timeLimitMs = m_runLimitMs;
    // A run that writes more is stopped, and its step fails as too large.
    run.keepOutputBytes = kMaxManifestBytes;
    run.keepErrorBytes = kMaxErrorBytes;
    launch(std::move(run));
}

void PluginZipReader::runEnded(const glim_core::sevenzip::Outcome& outcome)
{
    using End = glim_core::sevenzip::Outcome::End;
    if (m_cancelRequested || m_pendingFailure)
        return settleEndedRuns();
    if (m_mode != Mode::Listing && m_mode != Mode::ManifestPreflight)
        return;
    const bool listing = m_mode == Mode::Listing;
    if (outcome.end == End::NotStarted)
        return fail(QStringLiteral("Failed to launch archive executable at %1: %2")
                        .arg(sevenZipProgram(), outcome.error));
    // The listing's entries read so far: stopped, it was refused or passed its bound.
    std::shared_ptr<ZipListingParser> parser = listing ? std::exchange(m_listing, nullptr) : nullptr;
    const std::shared_ptr<ListingEnd> end = listing ? std::exchange(m_listingEnd, nullptr) : nullptr;
    if (outcome.end == End::Stopped) {
        if (!listing)
            return fail(QStringLiteral("Plugin manifest output exceeded maximum allowed size."));
        return fail(parser->error().isEmpty() ? QStringLiteral("ZIP inventory output exceeded maximum allowed size.")
                                              : parser->error());
    }
    const QString errors = outcome.end == End::TimedOut ? QStringLiteral("the 7-Zip run took too long")
                                                        : QString::fromLocal8Bit(outcome.errors).trimmed();
    if (listing) {
        if (!outcome.ok()) {
            // 7-Zip reports a damaged archive in the listing's header, not on standard error.
            const QString reason = errors.isEmpty() ? listingErrorText(parser->head(), outcome.exitCode) : errors;
            return fail(QStringLiteral("ZIP inventory failed: %1").arg(reason));
        }
        // Checked on the run's thread already, which ran to its end.
        Q_ASSERT(end && end->checked);
        ++m_checkGeneration;
        return takeListing(*end->checked);
    }
    if (!outcome.ok())
        return fail(QStringLiteral("Failed to extract plugin manifest for preflight: %1").arg(errors));
    takeManifestBytes(outcome.output);
}

void PluginZipReader::takeManifestBytes(QByteArray bytes)
{
    dropManifestGuess();
    checkOffThread([bytes = std::move(bytes)] { return checkManifest(bytes); }, &PluginZipReader::takeManifest);
}

PluginZipReader::Checked PluginZipReader::checkManifest(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    Checked checked;
    checked.ok = parseError.error == QJsonParseError::NoError && doc.isObject();
    if (!checked.ok)
        checked.error = QStringLiteral("Invalid plugin.json in ZIP archive: %1").arg(parseError.errorString());
    return checked;
}

// The end of a run killed by a cancel or a failure: that is reported, and what was asked meanwhile starts.
void PluginZipReader::settleEndedRuns()
{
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
    const auto manifest = manifestOf(m_inventory);
    if (manifest == m_inventory.entries.cend())
        return fail(QStringLiteral("Manifest entry not found in inventory."));
    m_mode = Mode::ManifestPreflight;
    if (checked.manifestTaken) {
        // The bytes taken out beside the listing were the manifest, and were checked with it.
        dropManifestGuess();
        Checked manifestChecked;
        manifestChecked.ok = checked.manifestOk;
        manifestChecked.error = checked.manifestError;
        return takeManifest(manifestChecked);
    }
    if (!m_guessRunning && !m_guessOutcome)
        return startRun(sevenZipOutputArguments(m_zipPath, manifest->archivePath));
    m_awaitingGuess = true;
    if (m_guessOutcome)
        manifestGuessEnded();
}

void PluginZipReader::takeManifest(const Checked& checked)
{
    if (!checked.ok)
        return fail(checked.error);
    m_mode = Mode::Idle;
    emit inspected(m_inventory);
}

// The unpacking's answer: a cancel that came meanwhile is reported as such, whatever the worker got to.
void PluginZipReader::takeExtraction(const ZipExtractionResult& result)
{
    m_extraction.reset();
    if (m_cancelRequested)
        return settleEndedRuns();
    if (result.end != ZipExtractionResult::End::Done)
        return fail(result.error);
    m_mode = Mode::Idle;
    emit extracted();
}

void PluginZipReader::fail(const QString& message)
{
    m_mode = Mode::Idle;
    if (m_awaitingGuess && m_guessRunning) {
        m_pendingFailure = message;
        m_guess.cancel();
        return;
    }
    dropManifestGuess();
    if (m_running) {
        // Reported from the cancelled run's end, so that the next operation never meets an old run.
        m_pendingFailure = message;
        m_run.cancel();
        return;
    }
    emit failed(message);
}

} // namespace glim_plugin
