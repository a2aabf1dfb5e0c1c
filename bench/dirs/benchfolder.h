#pragma once
// A read folder of files for the folder benchmarks: the names given, sizes 37 bytes apart, the generic file icon.
#include "viewers/dirs/nodes.h"

#include <QFileIconProvider>
#include <QIcon>
#include <QString>

#include <functional>

inline NodeFolderPtr benchFolder(int files, const std::function<QString(int)>& name)
{
    NodeFolderPtr root(new LocalFolderNode);
    root->path = QStringLiteral("/r");
    root->name = QStringLiteral("r");
    root->loadState = FolderLoadState::Read;
    const QIcon generic = QFileIconProvider().icon(QAbstractFileIconProvider::File);
    for (int i = 0; i < files; ++i) {
        auto* f = new LocalFileNode;
        f->name = name(i);
        f->path = root->path + u'/' + f->name;
        f->size = quint64(i) * 37;
        f->icon = generic;
        f->parent = root.data();
        root->children.append(f);
    }
    return root;
}
