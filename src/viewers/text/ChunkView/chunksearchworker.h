#pragma once
// Finds every occurrence of a string in a mapped text file, line by line, on a thread of its own. Requests are
// numbered; a search whose number is no longer the current one stops at its next check and reports nothing.

#include "viewers/text/ChunkView/chunktextmatch.h"
#include "viewers/text/linebreaker.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

class ReadOnlyFile;

class ChunkSearchWorker : public QObject {
    Q_OBJECT
public:
    // A search ends early with this many hits.
    static constexpr int kMaxMatches = 10000;

    explicit ChunkSearchWorker(QObject* parent = nullptr);
    ~ChunkSearchWorker() override;

    // From any thread: only the search with this number may run and report.
    void setCurrentSeq(quint64 seq);
    // From any thread but the worker's: makes every request issued so far stale and waits until a running search
    // has noticed (at most 1024 lines or 64 KiB of text later).
    void cancelAndWait();

    // On the worker's thread.
    bool tryBegin(quint64 seq);
    bool isCurrent(quint64 seq);
    void markIdle();

public slots:
    // `data` and `size` are the file's mapping and `file` the open file it maps (or null), both owned by the caller,
    // which keeps them until cancelAndWait returned. The bytes are read through a handle of the search's own on that
    // open file, never on whatever its path names by now, else from the mapping. Lines are decoded to at most
    // line_max UTF-16 units; hits beyond the cut are not found.
    void performSearch(const uchar* data, qulonglong size, const ReadOnlyFile* file, LineBreaker breaker,
                       QString charset, uint line_max, QString query, bool case_sensitive, qulonglong seq);

signals:
    void searchFinished(qulonglong seq, QList<ChunkTextMatch> matches);
    // Instead of searchFinished when the bytes could not all be read (the file was cut short meanwhile): the reason
    // in words for the user.
    void searchFailed(qulonglong seq, QString reason);

private:
    QMutex m_mutex;
    QWaitCondition m_idle;
    bool m_busy = false;
    quint64 m_currentSeq = 0;
};
