#pragma once

// File icons (by suffix) that come before the tree's first frame of a new listing wait for it, or for another view
// to be shown: given at once, they would have the listing measured again before it is out.

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>

class DirViewerBase;

class DirHeldIcons : public QObject {
    Q_OBJECT

public:
    explicit DirHeldIcons(DirViewerBase* viewer);

    // A new listing in the viewer's model. `wholeTree`: the icons apply below the root too (an archive's tree is
    // whole from the start).
    void holdUntilListingPainted(bool wholeTree);
    void offer(const QHash<QString, QIcon>& icons);
    // Before a view other than the tree shows: the held icons go to the model.
    void release();

private:
    DirViewerBase* viewer;
    bool listingPainted = false;
    bool heldIconsWholeTree = false;
    QHash<QString, QIcon> heldIcons;
};
