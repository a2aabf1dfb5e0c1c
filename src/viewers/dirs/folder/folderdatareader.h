#pragma once
// Reads one folder into a sorted node tree on its own thread: sizes, times, hidden flags, MIME type texts and icons
// (once per suffix), a placeholder for every sub-folder with entries, and git marks when switched on. Reports once
// through sigDone, then deletes itself.

#include "viewers/dirs/nodes.h"

#include <QHash>
#include <QIcon>
#include <QObject>

class FolderDataReader : public QObject {
    Q_OBJECT
public:
    // Left, the files carry a null icon until theirs come: off the interface thread the generic icon is another one.
    enum class GenericIcon : bool { Made, Left };
    FolderDataReader(const QString& path, TreeModelCol sort, QObject* parent = nullptr,
                     GenericIcon generic = GenericIcon::Made);
    ~FolderDataReader() override;

    // The setting "Folder/show_git_status" is read by the constructor; tests and callers may override it.
    void setShowGitStatus(bool on) { showGitStatus = on; }
    bool showsGitStatus() const { return showGitStatus; }
    // The files' icons come after the rows (sigIcons, by suffix): the rows show the generic icon until then. Icon
    // themes render on demand, and a theme of scalable icons costs a listing's first frame milliseconds per kind.
    void setIconsAfterRows(bool on) { iconsAfterRows = on; }
    // With icons after the rows: they wait for releaseIcons (a reading started before the program has its icon
    // theme).
    void holdIcons() { iconsHeld = true; }

public slots:
    void run();
    // Called on the reader's thread; with the thread interrupted no icons are made.
    void releaseIcons();

signals:
    void sigDone(const QString& path, const QString& err, const NodeFolderPtr& node_parent);
    // With icons after the rows: each suffix's icon (lower case, empty for none), once sigDone has gone.
    void sigIcons(const QString& path, const QHash<QString, QIcon>& bySuffix);

private:
    void makeIcons();

    QString folderPath;
    TreeModelCol sortColumn;
    bool showGitStatus = false;
    bool iconsAfterRows = false;
    QIcon genericIcon;
    bool iconsHeld = false;
    bool rowsDone = false;
    bool iconsDone = false;
    QHash<QString, QString> laterIcons; // suffix, a file that has it
};
