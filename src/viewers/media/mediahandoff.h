#pragma once
// The media viewer's hand-off and resume of playback: the speed remembered per preview window, the position
// remembered per file, the state handed to a separated window or to the standalone viewer, and what the viewer
// restores once loaded.

#include <QObject>

class MediaViewer;
class QMDKPlayer;

// The speed remembered for a preview window (by its index), 1.0 when none.
double rememberedSpeed(int wndIndex);
void rememberSpeed(int wndIndex, double speed);

class MediaHandoff : public QObject {
    Q_OBJECT
public:
    explicit MediaHandoff(MediaViewer* viewer);

    void setPlayer(QMDKPlayer* player) { m_player = player; }
    // The hand-off to the standalone viewer: the position it starts from, and this one paused once it has started.
    qint64 currentPositionMs() const;
    void pauseIfPlaying();
    // Forgets the window's speed once the window closes; one connection per window.
    void ensureSpeedCleanup();
    // Starts playback, from the remembered position when the settings ask for it.
    void play();
    qint64 recentPosition() const;
    // Called from the viewer's destructor, while the player still exists; a failed file records nothing.
    void saveRecentPosition(bool failed);
    void saveSeparatedState();
    // What the host's "post loaded" brings: the standalone seek, the system-muted notice, the chapter marks and, in
    // a separated window, the main window's state.
    void postLoad();
    static bool isSysMuted();

signals:
    void sigToast(const QString& text);
    void sigSpeedChanged();

private:
    bool isMainWnd() const;

    MediaViewer* m_viewer;
    QMDKPlayer* m_player = nullptr;
};
