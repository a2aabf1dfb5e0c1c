/*
 * Builds node trees in memory, sets up the shared settings and viewer manager, and writes files
 * and archives to disk for the tests. Each node builder takes the path from the parent, sets the
 * parent pointer and appends to the parent's children, so trees are built from the top down. Local
 * nodes join paths with a slash, archive nodes with a backslash. The disk helpers report success
 * as a bool and leave the verdict to the calling test.
 */
#pragma once
// Small tree builders and fixture helpers for the folder and archive model tests.

#include "framework/viewermanager.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "viewers/dirs/nodes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace dirstest {

// The settings store and the built-in viewer types, as a program has them: the preview pane asks both which files
// it can preview. Made once for the whole test program.
inline void ensureViewerTypes()
{
    // Skipped once a main store exists, so a second call changes nothing.
    if (!SettingsHelper::instance()->mainStore()) {
        SettingsHelper* h = SettingsHelper::init(false, 0);
        const QString store = glimtest::privateRoot() + QStringLiteral("/dirs-viewer-types");
        QDir().mkpath(store);
        h->loadStoresFrom(store + QStringLiteral("/user.ini"),
                          {MainStoreChoice::Kind::Ini, store + QStringLiteral("/config.ini")});
    }
    if (!ViewerManager::instance()) {
        // The static of an inline function is one object for the whole program, and it lives until
        // exit, so the manager outlasts each test that uses it.
        static ViewerManager manager;
        manager.loadBuiltInOnly(nullptr);
    }
}

inline LocalFileNode* localFile(FolderNode* parent, const QString& name, quint64 size = 0, qint64 modified = 0,
                                const QString& type = {}, qint64 created = 0, bool hidden = false)
{
    auto* n = new LocalFileNode;
    n->name = name;
    // Copied from the parent as it is now: under /r, c.txt becomes /r/c.txt. Changing the parent's
    // path later does not reach the child.
    n->path = parent->path + u'/' + name;
    n->size = size;
    n->times.modifiedSecs = modified;
    n->times.createdSecs = created;
    n->times.hidden = hidden;
    n->typeName = type;
    n->parent = parent;
    parent->children.append(n);
    return n;
}

inline LocalFolderNode* localFolder(FolderNode* parent, const QString& name, qint64 modified = 0, qint64 created = 0,
                                    bool unread = false)
{
    auto* n = new LocalFolderNode;
    n->name = name;
    n->path = parent->path + u'/' + name;
    n->times.modifiedSecs = modified;
    n->times.createdSecs = created;
    n->parent = parent;
    n->loadState = unread ? FolderLoadState::Unread : FolderLoadState::Read;
    // A freshly made unread folder is not childless: its one placeholder counts as a child, also
    // in childNames().
    if (unread) {
        auto* p = new PlaceHolderNode;
        p->parent = n;
        n->children.append(p);
    }
    parent->children.append(n);
    return n;
}

inline ArchiveFileNode* archiveFile(FolderNode* parent, const QString& name, quint64 size = 0, quint64 packed = 0,
                                    qint64 modified = 0)
{
    auto* n = new ArchiveFileNode;
    n->name = name;
    // The separator is added unconditionally, so a parent path of a lone backslash would give two
    // before the name.
    n->path = parent->path + u'\\' + name;
    n->size = size;
    n->packedSize = packed;
    n->modifiedSecs = modified;
    n->parent = parent;
    parent->children.append(n);
    return n;
}

inline ArchiveFolderNode* archiveFolder(FolderNode* parent, const QString& name)
{
    auto* n = new ArchiveFolderNode;
    n->name = name;
    n->path = parent->path + u'\\' + name;
    n->loadState = FolderLoadState::Read;
    n->parent = parent;
    parent->children.append(n);
    return n;
}

// Direct children only, in stored order, so a comparison with the result checks the order too.
inline QStringList childNames(const FolderNode* f)
{
    QStringList names;
    for (const Node* n : f->children)
        names << n->name;
    return names;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Opening for writing truncates an existing file. A short write counts as failure, while empty
    // bytes succeed (0 == 0) and leave an empty file.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs 7-Zip (the build's plugins/7z) with the arguments; true on exit code 0.
inline bool run7z(const QStringList& args, const QString& workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    // With no input to read, a question from the tool meets end of file instead of waiting for an
    // answer.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral(GLIM_TESTS_DIR "/plugins/7z"), args);
    // The wait also returns false if the program could not start. It comes first because the exit
    // status and code mean something only after the process has finished.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace dirstest
