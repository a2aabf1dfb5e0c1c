#pragma once
// Looks inside a plug-in ZIP and unpacks it, always through the bundled 7-Zip program and its one runner
// (services/sevenziprunner.h): a technical listing, checked entry by entry as it streams (pluginziplisting.h); the
// manifest written to standard output, which must hold a JSON object; then the unpacking (pluginzipextraction.h).
// Every run goes on a pool thread, with its standard input closed, "--" before the paths, a time limit and a bound on
// what it writes. Beside the listing, one run takes out whatever is named "plugin.json" (saving a second start of 7-Zip
// after it); its bytes serve as the manifest only when they are the one entry the listing names, with its size and
// CRC, and otherwise the manifest gets a run of its own after the listing. The unpacking's run starts when an
// unpacking is asked for, not before: one started with the inspection won no time in a fresh process and cost a
// 7-Zip's work for every inspection. The listing is checked on its run's thread, its entries as they come and its last
// rules once 7-Zip has ended, with the manifest in the same go when the run beside the listing ended first (else the
// manifest on a pool thread); the answers of the runs, the checks and the unpacking are taken back on the reader's
// thread, unless a cancel or a new request came meanwhile.
// Nothing here trusts the archive's claims: entry count, total and per-entry sizes are capped, links, special files and
// encrypted entries are refused.

#include "plugins/pluginpackagestore.h"
#include "services/sevenziprunner.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

namespace glim_plugin {

struct ZipEntry {
    QString archivePath;  // as 7-Zip printed it; handed back to 7-Zip
    QString relativePath; // checked: "/" separators, no empty, "." or ".." segment
    quint64 size = 0;
    bool isDirectory = false;
    std::optional<quint32> crc; // the listed CRC-32, when 7-Zip printed one

    bool operator==(const ZipEntry&) const = default;
};

struct ZipInventory {
    QList<ZipEntry> entries;
    QString manifestPath;
    QString rootFolder;
};

struct ZipExtractionControl;
class ZipListingParser;
struct ZipExtractionResult;

class PluginZipReader : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxListingBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxManifestBytes = 4 * 1024 * 1024;
    static constexpr int kMaxEntries = 10000;
    static constexpr quint64 kMaxTotalBytes = 1024ull * 1024 * 1024;
    static constexpr quint64 kMaxEntryBytes = 256ull * 1024 * 1024;
    // An entry's path: at most this many folders deep, this many bytes (UTF-8) long, and this many bytes per
    // segment. Checked before anything is created, so that a path the file system would refuse half-way leaves no
    // folders behind.
    static constexpr int kMaxEntryDepth = 64;
    static constexpr int kMaxEntryPathBytes = 1024;
    static constexpr int kMaxSegmentBytes = 255;

    explicit PluginZipReader(QObject* parent = nullptr);
    ~PluginZipReader() override;

    void readInventory(const QString& zipPath);
    void extract(const QString& zipPath, const ZipInventory& inventory, const PackagePath& target);
    void cancel();

    // Bounds every 7-Zip run (default two minutes); a run past it is killed and fails its step.
    void setRunTimeLimit(int ms) { m_runLimitMs = ms; }
    // The 7-Zip program every run uses; empty (the default) for the bundled one.
    void setSevenZipProgram(const QString& program) { m_sevenZipProgram = program; }
    // Called on a pool thread before each check of a manifest, and of a listing once it has ended (its rules over
    // the whole inventory; its entries are checked as they come): tests hold a check there.
    void setCheckHook(std::function<void()> hook) { m_checkHook = std::move(hook); }
    // Called on the unpacking's thread with each file's path before it is opened: every destination, and the
    // unpacked manifest when it is read (tests see where the file work runs).
    void setFileHook(std::function<void(const QString&)> hook) { m_fileHook = std::move(hook); }

    // The listing rules; false with the refusal text.
    static bool parseInventory(const QByteArray& listing, ZipInventory* inventory, QString* error);
    // What a failed listing run said of the archive: the lines under its header's "ERRORS:" (at most a few, each
    // cut short), else its exit code.
    static QString listingErrorText(const QByteArray& listing, int exitCode);
    static bool validateEntryName(const QString& name, QString* relativePath, QString* error);
    static bool isReservedComponent(QStringView segment);

signals:
    void inspected(const glim_plugin::ZipInventory& inventory);
    void extracted();
    void failed(const QString& error);
    void cancelled();

private:
    enum class Mode { Idle = 0, Listing = 1, ManifestPreflight = 2, Extracting = 3 };
    // What a check on the pool thread found: whether it passed, else the refusal text; the listing's inventory.
    struct Checked {
        bool ok = false;
        QString error;
        ZipInventory inventory;
        // A listing checked once the run beside it had ended: whether its bytes were the manifest and were checked in
        // the same go, and that check's answer.
        bool manifestTaken = false;
        bool manifestOk = false;
        QString manifestError;
    };
    static Checked checkManifest(const QByteArray& bytes);
    // The end of a listing, shared by its run's thread, the run beside it and the reader.
    struct ListingEnd;

    void startListing();
    void startRun(const QStringList& arguments);
    void launch(glim_core::sevenzip::Run run);
    void runEnded(const glim_core::sevenzip::Outcome& outcome);
    void fail(const QString& message);
    void finishCancel();
    bool startsAfterRunEnds(std::function<void()> start);
    void settleEndedRuns();
    void checkOffThread(std::function<Checked()> check, void (PluginZipReader::*take)(const Checked&));
    void takeListing(const Checked& checked);
    void startManifestGuess();
    void dropManifestGuess();
    void manifestGuessEnded();
    void takeManifestBytes(QByteArray bytes);
    void takeManifest(const Checked& checked);
    void takeExtraction(const ZipExtractionResult& result);
    void watchExtraction(QFuture<ZipExtractionResult> result);

    // The listing or manifest run going on the pool; dropping it cancels it.
    glim_core::sevenzip::Pending m_run;
    bool m_running = false;
    quint64 m_runGeneration = 0; // a run's outcome is taken only while this is still its own
    // The listing going on, fed on its run's thread until the run ends.
    std::shared_ptr<ZipListingParser> m_listing;
    std::shared_ptr<ListingEnd> m_listingEnd;
    int m_runLimitMs = 120000;
    QString m_sevenZipProgram;
    QString sevenZipProgram() const;
    Mode m_mode = Mode::Idle;
    QString m_zipPath;
    ZipInventory m_inventory;
    bool m_cancelRequested = false;
    std::optional<QString> m_pendingFailure; // reported when the killed run has ended
    std::function<void()> m_queuedStart;     // the operation asked for while a killed run was ending
    quint64 m_checkGeneration = 0;           // a check's answer is taken only while this is still its own
    std::function<void()> m_checkHook;
    // The run beside the listing that takes out the entries named "plugin.json"; its outcome once it ended, and
    // whether the listing's answer waits for it.
    glim_core::sevenzip::Pending m_guess;
    bool m_guessRunning = false;
    std::optional<glim_core::sevenzip::Outcome> m_guessOutcome;
    bool m_awaitingGuess = false;
    quint64 m_guessGeneration = 0; // an outcome is taken only while this is still its run's
    // The unpacking going on the pool, shared with its worker; null when none is.
    std::shared_ptr<ZipExtractionControl> m_extraction;
    std::function<void(const QString&)> m_fileHook;
};

} // namespace glim_plugin

Q_DECLARE_METATYPE(glim_plugin::ZipInventory)
