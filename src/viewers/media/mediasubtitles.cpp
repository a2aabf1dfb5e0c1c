/*
 * Finds subtitle files on a worker thread and shows the chosen one through the player.
 * startDiscovery() fills the file list and emits sigScanned() when done; select() switches to a
 * known track or asks the player to add the file, whose success signal then selects the new track.
 */
#include "viewers/media/mediasubtitles.h"

#include "viewers/media/mediaviewer.h"
#include "viewers/media/mediaviewerutils.h"
#include "viewers/media/qmdkplayer.h"

#include <QThread>

#include <memory>

using namespace glim_media;

MediaSubtitles::MediaSubtitles(QObject* parent) : QObject(parent) {}

void MediaSubtitles::setPlayer(QMDKPlayer* player)
{
    m_player = player;
    connect(m_player, &QMDKPlayer::sigExternalSubtitleAdded, this,
            [this](const QString&, int track) { m_player->setSubtitleTrack(track); });
    connect(m_player, &QMDKPlayer::sigExternalSubtitleRefused, this, [this](const QString&, const QString& reason) {
        emit sigToast(MediaViewer::tr("Cannot load the subtitle. %1").arg(reason));
    });
}

void MediaSubtitles::startDiscovery(const QString& mediaPath)
{
    // The worker and the finished handler share this list, so it outlives whichever ends first.
    auto result = std::make_shared<QStringList>();
    QThread* thread = QThread::create([mediaPath, result] { *result = scanSubtitleFiles(mediaPath); });
    // Destroying this object asks a running scan to stop, without waiting for it.
    connect(this, &QObject::destroyed, thread, &QThread::requestInterruption, Qt::DirectConnection);
    // With this object as context, the handler runs in its thread and is dropped once it is gone;
    // m_files is therefore not touched by the worker.
    connect(thread, &QThread::finished, this, [this, result] {
        m_files = *result;
        emit sigScanned();
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void MediaSubtitles::select(const QString& path)
{
    if (!m_player)
        return;
    // A negative index means the player does not have the file yet.
    const int index = m_player->externalSubtitleIndex(path);
    if (index >= 0)
        m_player->setSubtitleTrack(index);
    else
        m_player->addExternalSubtitle(path);
}
