#pragma once
// The media viewer's information rows and its context menu (play, mute, loop, subtitles, jumps, frame steps,
// rotation, speed and the audio page's view), built from the viewer's public state and actions.

#include "viewers/media/playermediainfo.h"

#include <QList>
#include <QPair>
#include <QString>

class MediaViewer;
class QMenu;
enum class MediaKind : quint8;

class MediaContextMenu {
public:
    static QList<QPair<QString, QString>> propertyRows(const PlayerMediaInfo& info, MediaKind kind);
    // The menu as it would open now; the caller owns it.
    static QMenu* build(MediaViewer* viewer);

private:
    static bool addSubtitleMenu(MediaViewer* viewer, QMenu* menu);
    static void addViewMenu(MediaViewer* viewer, QMenu* menu);
};
