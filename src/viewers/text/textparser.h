#pragma once
// The background worker that indexes the lines of a text file of any size without reading it into memory: it names
// the encoding, measures the byte-order mark and scans the file through mapped views of 2 MiB (small reads where it
// cannot be mapped).

#include "services/abstractworker.h"
#include "viewers/text/linebreaker.h"
#include "viewers/text/linescanner.h"

#include <QString>

class QIODevice;

class TextParser : public AbstractWorker {
    Q_OBJECT
public:
    explicit TextParser(QObject* parent = nullptr);
    ~TextParser() override;

    // Only reported in the final log line; the index is never capped by it.
    void setLineLimit(int limit);

public slots:
    // On the parser's own thread: sends sigDone at most once, then sigFinished, then deletes the parser. An
    // interruption request on the thread ends the run without sigDone.
    void run() override;

signals:
    // Before sigDone when the file's first bytes are those of a known non-text format: its reason in words.
    void sigNotText(const QString& reason);
    void sigDone(const QString& path, const LineBreaker& br, const QString& charset, glim_text::LineEnding ending);

private:
    unsigned m_lineLimit = 0;
};

namespace glim_text {
// What a file is whose first bytes carry a known signature of a binary format ("a PNG picture"), or empty: a
// picture named .txt is said to be one instead of shown as a screen of garbage.
QString nonTextKind(const QByteArray& head);
// The reason the text viewer gives for such a file.
QString notTextReason(const QString& kind);
} // namespace glim_text

// Length of the byte-order mark at the start of the device: 4 (UTF-32), 3 (UTF-8), 2 (UTF-16) or 0. Seeks to 0.
qint64 bomLength(QIODevice* device);

// Records the kinds of break in one block of text in the given encoding; a CR as the block's last unit is left
// pending for the next block to decide.
void scanLineEndings(const char* data, qint64 len, const QString& charset, glim_text::LineEndingFlags& flags,
                     bool& pendingCR);
