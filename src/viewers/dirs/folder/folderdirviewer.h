#pragma once

// The folder variant of the browser: reads the folder one level at a time through a FolderWorker, builds the model
// the views share, and offers opening, revealing and entering the selected item, with modifier clicks that do the
// same or open the item in a separate window.

#include "viewers/dirs/dirviewerbase.h"

#include <QHash>
#include <QIcon>
#include <QSharedPointer>

class FolderWorker;

class FolderDirViewer : public DirViewerBase {
    Q_OBJECT

public:
    explicit FolderDirViewer(ViewerContext* ctx);
    ~FolderDirViewer() override;

    DirViewerType dirViewerType() const override { return DirViewerType_Folder; }
    void loadImpl(QHBoxLayout* controlBar) override;
    QSize getPreferredSize() override;
    void updateDPR(double dpr) override;

    // A name of more than 25 characters as its first 11, "..." and its last 11.
    static QString shortenedName(const QString& name);
    FolderWorker* folderWorker() const { return worker.data(); }
    QToolButton* openWithDefaultButton() const { return openWithDefaultBtn; }
    QToolButton* revealButton() const { return revealBtn; }

protected:
    void init() override;
    void initCtrlbar(QHBoxLayout* controlBar) override;
    void openSelectedItem() override;
    void onSelectionChanged(const QString& path) override;
    void onItemDoubleClicked(const QString& path) override;
    void afterViewChanged() override;
    void beforeViewChanged() override;
    void galleryMade() override;
    void columnViewMade() override;
    void initActions() override;

private:
    void giveGalleryItsRows();
    void onRootIcons(const QString& path, const QHash<QString, QIcon>& icons);
    void setSelectionActionsEnabled(bool on);
    void updateSelectionTexts(const QString& path);
    void handleModifierClick(const QString& path, Qt::KeyboardModifiers modifiers);
    void onRootLoaded(const NodeFolderPtr& root);
    void onSubFolderLoaded(const NodeFolderPtr& folder);

    QToolButton* openWithDefaultBtn = nullptr;
    QToolButton* revealBtn = nullptr;
    QSharedPointer<FolderWorker> worker;
    // The listing's rows wait for a gallery out of sight until the first frame is out (or it is shown).
    bool galleryRowsPending = false;
    QString galleryRoot;
};
