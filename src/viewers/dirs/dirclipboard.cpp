/*
 * Puts a node on the system clipboard as path text or as a file URL, and leaves the clipboard's
 * earlier content alone when the node is null or of a kind the function does not handle.
 */
#include "viewers/dirs/dirclipboard.h"

#include "viewers/dirs/nodes.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

void DirClipboard::copyAbsolutePath(const Node* node)
{
    if (!node || node->kind() == NodeKind::PlaceHolder)
        return;
    QString text = node->path;
    // Paths inside an archive use "\"; on this system the separator is "/".
    if (node->kind() == NodeKind::ArchiveFile || node->kind() == NodeKind::ArchiveFolder)
        text.replace(u'\\', u'/');
    QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(text), QClipboard::Clipboard);
}

void DirClipboard::copyRelativePath(const Node* node, const QString& folder)
{
    if (!node || node->kind() == NodeKind::PlaceHolder)
        return;
    QString text;
    if (node->kind() == NodeKind::LocalFile || node->kind() == NodeKind::LocalFolder) {
        text = QDir(folder).relativeFilePath(node->path);
    } else {
        // An entry path loses one leading separator, so "\docs\a.txt" becomes "docs/a.txt".
        // `folder` plays no part for entries.
        text = node->path;
        if (text.startsWith(u'/') || text.startsWith(u'\\'))
            text.remove(0, 1);
        text.replace(u'\\', u'/');
    }
    QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(text), QClipboard::Clipboard);
}

void DirClipboard::copyItem(const Node* node)
{
    if (!node || (node->kind() != NodeKind::LocalFile && node->kind() != NodeKind::LocalFolder))
        return;
    if (!QFileInfo::exists(node->path))
        return;
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(node->path)});
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}
