#pragma once
// The media viewer's external subtitles: the subtitle files beside the media file, found off the user-interface
// thread, and showing one of them, added to the player first when it does not have it yet.

#include <QObject>
#include <QStringList>

class QMDKPlayer;

class MediaSubtitles : public QObject {
    Q_OBJECT
public:
    explicit MediaSubtitles(QObject* parent);

    void setPlayer(QMDKPlayer* player);
    void startDiscovery(const QString& mediaPath);
    void select(const QString& path);
    QStringList files() const { return m_files; }

signals:
    void sigScanned();
    void sigToast(const QString& text);

private:
    QMDKPlayer* m_player = nullptr;
    QStringList m_files;
};
