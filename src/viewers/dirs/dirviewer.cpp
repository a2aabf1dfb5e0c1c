/*
 * Chooses the browser variant by the previewed path and then hands the viewer's calls on to it. A
 * directory gets the folder variant; anything else gets the archive one, including the empty path
 * that a null context leaves. Until loadImpl has run there is no variant: the forwarding methods
 * then do nothing and the preferred size is an invalid QSize.
 */
#include "viewers/dirs/dirviewer.h"

#include "framework/extensionrules.h"
#include "framework/resolvers/archivepaths.h"
#include "framework/viewercontext.h"
#include "viewers/dirs/archive/archivedirviewer.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirsuffixes.h"
#include "viewers/dirs/folder/folderdirviewer.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

DirViewer::DirViewer(QWidget* parent) : ViewerBase(parent)
{
    qCDebug(lcDir) << "[dir]" << this;
}

DirViewer::~DirViewer()
{
    delete viewer;
    viewer = nullptr;
    qCDebug(lcDir) << "[dir]"
                   << "~" << this;
}

QStringList DirViewer::supportedSuffixes()
{
    return glim_dirs::supportedSuffixes();
}

QString DirViewer::getViewerName()
{
    return QStringLiteral("Folder");
}

QSize DirViewer::getPreferredSize()
{
    return viewer ? viewer->getPreferredSize() : QSize();
}

void DirViewer::appendProperties()
{
    if (viewer)
        viewer->appendProperties();
}

void DirViewer::onCopyTriggered()
{
    if (viewer)
        viewer->onCopyTriggered();
}

void DirViewer::updateDPR(double dpr)
{
    if (viewer)
        viewer->updateDPR(dpr);
}

void DirViewer::updateTheme(int theme)
{
    if (viewer)
        viewer->updateTheme(theme);
}

void DirViewer::loadImpl(QBoxLayout* content, QHBoxLayout* controlBar)
{
    ViewerContext* ctx = context();
    const QString path = ctx ? ctx->path() : QString();
    if (QFileInfo(path).isDir())
        viewer = new FolderDirViewer(ctx);
    else
        viewer = new ArchiveDirViewer(ctx);
    // The layout takes the variant in and its signal is connected before its own loadImpl runs, so
    // a command sent while it loads already comes out as sigCommand.
    content->addWidget(viewer);
    connect(viewer, &DirViewerBase::sigCmd, this, &ViewerBase::sigCommand);
    viewer->loadImpl(controlBar);
}

void copyToClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
