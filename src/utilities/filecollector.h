#pragma once
// The same-type neighbours of the previewed item in its folder (sibling folders for a folder), and a watch on that
// folder that announces the previous and next names whenever its entries change. Folders are listed, and their
// watch set up, on a pool thread; the collector lives on the user-interface thread and gets its answers there.

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QFileSystemWatcher;

class FileCollector : public QObject {
    Q_OBJECT
public:
    // A listing gives up past this many candidates, or past ten times as many entries read from the folder: far
    // above any folder a user steps through, and it keeps a folder of millions of files (or a mount that never ends
    // its listing) from holding a pool thread and memory without end. Such a folder has no navigation, as one that
    // cannot be listed: the listing is empty, and one error line says why.
    static constexpr qsizetype kMaxCandidates = 100000;

    using Lister = std::function<QList<QFileInfo>(const QString& path)>;
    using ListAnswer = std::function<void(const QList<QFileInfo>& list)>;

    explicit FileCollector(QObject* parent = nullptr);
    ~FileCollector() override;

    // Reads the file system: call it off the user-interface thread.
    static QList<QFileInfo> GetSameTypeFileList(const QString& path);
    // GetSameTypeFileList with another bound on the candidates (tests use small ones).
    static QList<QFileInfo> listSameType(const QString& path, qsizetype maxCandidates);
    // The entry before or after the current path, wrapping at both ends; the first entry when the path is not listed.
    QFileInfo neighbourOf(bool forward, const QList<QFileInfo>& list, const QString& currentPath) const;
    // Returns at once; the names are announced when the folder's first listing is done.
    void setFolder(const QString& path);
    // An answer still on its way is dropped; nothing more is announced.
    void reset();
    // Lists the candidates next to `path` afresh on a pool thread and hands them to `then` here. One such listing
    // runs at a time: a request made meanwhile waits for it and replaces a request already waiting, whose `then` is
    // never called. Nothing is called once the collector is gone.
    void requestList(const QString& path, ListAnswer then);

    // Test hook: what the pool thread runs instead of GetSameTypeFileList (an empty one restores it).
    void setListerForTest(Lister lister) { m_lister = std::move(lister); }

signals:
    void sigSiblingFilesChanged(const QString& pre, const QString& next);

private:
    enum class Purpose { Announce, Request };
    struct Request {
        QString path;
        ListAnswer then;
    };

    void refresh();
    void startListing(Purpose purpose, const QString& path, bool watch);
    void onListed(Purpose purpose, quint64 generation, const QList<QFileInfo>& list, QFileSystemWatcher* watcher);
    void announce(const QList<QFileInfo>& list);

    QString m_path;
    QFileSystemWatcher* m_watcher = nullptr;
    Lister m_lister;
    // Bumped by setFolder and reset: an announcing listing of an older generation is dropped when it answers.
    quint64 m_generation = 0;
    bool m_announcing = false;     // a listing of this generation is out
    bool m_announceAgain = false;  // and the folder changed after it began
    bool m_requestRunning = false;
    ListAnswer m_runningRequest;
    std::optional<Request> m_waitingRequest;
};
