#pragma once
// The media viewer's commands: registers its actions with the user's shortcuts and carries them out on the player
// (play, seek, frame steps, speed, rotation, mute, loop, subtitles off, view mode).

#include "framework/vieweractionregistry.h"

#include <QObject>

class MediaViewer;
class QMDKPlayer;

class MediaActions : public QObject {
    Q_OBJECT
public:
    // The actions are the viewer's, registered in its registry.
    MediaActions(MediaViewer* viewer, ViewerActionRegistry<quint8>& actions);

    void setPlayer(QMDKPlayer* player) { m_player = player; }
    void init();

signals:
    void sigToast(const QString& text);
    void sigSpeedChanged();

private:
    void seekToDigit(int digit);
    void changeSpeed(bool faster);
    void resetSpeed();

    MediaViewer* m_viewer;
    ViewerActionRegistry<quint8>& m_actions;
    QMDKPlayer* m_player = nullptr;
};
