#pragma once
// Git marks of a folder's entries, read with libgit2, and their badge letters and colours. A process-wide cache of
// the whole work tree's statuses serves sub-folders read shortly after their work-tree root.

#include "viewers/dirs/nodes.h"

#include <QChar>
#include <QColor>
#include <QHash>
#include <QString>

QHash<QString, GitStatus> collectGitStatus(const QString& folderPath);
QChar gitStatusLetter(GitStatus status);
QColor gitStatusColor(GitStatus status, bool dark);
bool isPinnedFolder(const QString& path);
bool ensureLibgit2Init();
GitStatus gitStatusFromFlags(unsigned flags);
bool splitStatusPath(const QString& path, const QString& subPath, QString& name, bool& nested);
QHash<QString, GitStatus> folderStatusFromCache(const QHash<QString, GitStatus>& statuses, const QString& subPath);

// How many status walks ran in this process (the tests tell a cache hit from a walk with it).
quint64 gitStatusWalkCount();
