#pragma once
// Replacing an installation's files as one step that can be undone. The new version is unpacked into a sibling
// folder and checked there; only then the files of the previous version (those its record lists) move aside into a
// second sibling and the new ones move in. Until commit(), rollback() puts every file back where it was.

#include <QString>
#include <QStringList>

class InstallTransaction {
public:
    // targetDir: the installation folder (forward slashes, trailing "/"); its parent must exist.
    explicit InstallTransaction(const QString& targetDir);
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;

    // A fresh, empty, private sibling folder for the new version.
    bool prepareStage(QString* error);
    QString stageDir() const { return m_stage; }
    // Moves the content of a single top folder holding the main program up into the stage.
    void flattenStage();
    // The files of the stage, relative, sorted; refuses links and trees deeper or larger than an installation.
    bool stagedFiles(QStringList* files, QString* error) const;
    // Empties the stage for another extraction.
    void clearStage();

    // Moves the listed old files aside and the new ones in. A file in the way that the old list does not name is the
    // user's: the swap stops and undoes itself. False with the reason; nothing has changed then.
    bool swap(const QStringList& oldFiles, const QStringList& newFiles, QString* error);
    // Puts the previous files back and takes the new ones out (after a later step failed). When a file can't go
    // back, the backup sibling stays with it (its place is logged) and the result is false.
    bool rollback();
    // Keeps the new files; removes the old ones, the folders they leave empty and both siblings.
    void commit();

private:
    bool moveFile(const QString& from, const QString& to);
    void removeSibling(const QString& dir);

    QString m_target; // without trailing "/"
    QString m_parent;
    QString m_stage;
    QString m_backup;
    QStringList m_movedOld; // relative paths now in m_backup
    QStringList m_movedNew; // relative paths now in m_target
    QStringList m_oldFiles;
    QStringList m_createdDirs; // absolute, in creation order
    bool m_createdTarget = false;
    bool m_swapped = false;
};
