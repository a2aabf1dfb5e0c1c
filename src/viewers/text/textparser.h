#pragma once
// The background worker that indexes the lines of a text file of any size without reading it into memory: it names
// the encoding, measures the byte-order mark and scans the file through mapped views of 2 MiB (small reads where it
// cannot be mapped).

#include "services/abstractworker.h"
#include "viewers/text/linebreaker.h"
#include "viewers/text/lineindexbuilder.h"
#include "viewers/text/linescanner.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class ReadOnlyFile;

class TextParser : public AbstractWorker {
    Q_OBJECT
public:
    explicit TextParser(QObject* parent = nullptr);
    ~TextParser() override;

    // Only reported in the final log line; the index is never capped by it.
    void setLineLimit(int limit);
    // Tests: runs on the parser's thread once the file is open and before it is indexed, where another program may
    // rename another file into its place or cut it short.
    void setOpenedHook(std::function<void()> hook) { m_openedHook = std::move(hook); }

public slots:
    // On the parser's own thread: sends sigDone at most once, then sigFinished, then deletes the parser. An
    // interruption request on the thread ends the run without sigDone.
    void run() override;

signals:
    // Before sigDone when the file's first bytes are those of a known non-text format: its reason in words.
    void sigNotText(const QString& reason);
    // Before sigDone: the file that was indexed, still open, for readers that must read the same one.
    void sigOpened(std::shared_ptr<const ReadOnlyFile> file);
    // Before sigDone: the bytes indexed, for a small file that cannot be mapped (one of /sys, for example).
    void sigHeldBytes(const QByteArray& bytes);
    // Before sigDone when the index is of less than the file (it held less than its size said, or a file of /proc
    // gave more than is read of it): in words why.
    void sigCutShort(const QString& note);
    // Before sigDone with an empty index when the file could not be indexed: the reason in words.
    void sigFailed(const QString& reason);
    void sigDone(const QString& path, const LineBreaker& br, const QString& charset, glim_text::LineEnding ending);

private:
    unsigned m_lineLimit = 0;
    std::function<void()> m_openedHook;
};

namespace glim_text {
// What a file is whose first bytes carry a known signature of a binary format ("a PNG picture"), or empty: a
// picture named .txt is said to be one instead of shown as a screen of garbage.
QString nonTextKind(const QByteArray& head);
// The reason the text viewer gives for such a file.
QString notTextReason(const QString& kind);

// How often a file cut short while it is indexed is indexed again, over what it holds then.
constexpr int kIndexAttempts = 3;
// A file that cannot be mapped up to this size is read into memory once, indexed there and shown from there.
constexpr qint64 kHeldBytesLimit = qint64(8) << 20;

struct IndexedFile {
    LineIndexResult result;
    bool cutShort = false; // the index is of less than the size the file had at open
    bool held = false;     // `bytes` holds the file as indexed
    QByteArray bytes;
    QString failure; // why there is no index, in words for the user; empty otherwise
};

// Indexes the file `opened` has open (through handles of its own, never by its path), again over what it holds now
// when it is cut short meanwhile, at most kIndexAttempts times. `sized` (tests) runs once an attempt has taken the
// size it indexes, with the attempt's number.
IndexedFile indexOpenFile(const ReadOnlyFile& opened, qint64 bom, const QString& charset, const StopCheck& stop,
                          const std::function<void(int)>& sized = {});
// Indexes bytes already read, handed on with the index as the file's.
IndexedFile indexHeldBytes(QByteArray bytes, qint64 bom, const QString& charset, const StopCheck& stop);
// A file of /proc says it is empty and holds what the kernel makes as it is read (platform::madeOnRead): up
// to kHeldBytesLimit of that, read once; `more` tells that it gave more. False when reading failed or was stopped.
bool readGeneratedFile(const ReadOnlyFile& opened, const StopCheck& stop, QByteArray* bytes, bool* more);
// What the viewer says with a file indexed as it was cut short.
QString cutShortNote();
// What it says with the first kHeldBytesLimit bytes of a file of /proc that gave more.
QString generatedCutNote();
// Why a file the kernel makes as it is read, and whose reading might wait or take what it gives, is not shown.
QString notReadReason();
} // namespace glim_text

// Length of the byte-order mark at the start of the device: 4 (UTF-32), 3 (UTF-8), 2 (UTF-16) or 0. Seeks to 0.
qint64 bomLength(QIODevice* device);

// Records the kinds of break in one block of text in the given encoding; a CR as the block's last unit is left
// pending for the next block to decide.
void scanLineEndings(const char* data, qint64 len, const QString& charset, glim_text::LineEndingFlags& flags,
                     bool& pendingCR);
