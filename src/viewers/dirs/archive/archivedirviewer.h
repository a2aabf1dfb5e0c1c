#pragma once

// The archive variant of the browser: lists the archive through 7-Zip, shows it in the tree and column views, and
// opens an entry in a separate preview window as an archive-entry request, which the host extracts first.

#include "viewers/dirs/dirviewerbase.h"

#include <QHash>
#include <QIcon>

#include <QPointer>

class ArchiveWorker;

class ArchiveDirViewer : public DirViewerBase {
    Q_OBJECT

public:
    explicit ArchiveDirViewer(ViewerContext* ctx);
    ~ArchiveDirViewer() override;

    DirViewerType dirViewerType() const override { return DirViewerType_Archive; }
    void loadImpl(QHBoxLayout* controlBar) override;
    QSize getPreferredSize() override;
    void onCopyTriggered() override;
    void appendProperties() override;

    void onContentParsed(const QVariant& result);
    void openEntrySeparated(const QString& archivePath, const QString& entryPath);
    ArchiveWorker* archiveWorker() const { return worker; }

protected:
    void init() override;
    void initCtrlbar(QHBoxLayout* controlBar) override;
    void openSelectedItem() override;
    void onSelectionChanged(const QString& path) override;
    void afterViewChanged() override;
    void beforeViewChanged() override;

private:
    void onIcons(const QHash<QString, QIcon>& icons);

    ArchiveWorker* worker = nullptr;
    // Made while 7-Zip lists (its icons cost a millisecond), taken as the model once the listing comes.
    TreeModel* readyModel = nullptr;
};
