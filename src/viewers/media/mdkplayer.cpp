/*
 * Holds one kit player for the object's lifetime and blocks in the destructor until that player
 * reports it has stopped.
 */
#include "viewers/media/mdkplayer.h"

#include "viewers/media/medialog.h"

#include <QElapsedTimer>

using namespace glim_media;

MDKPlayer::MDKPlayer() : m_kit(MediaKit::instance().createPlayer()) {}

MDKPlayer::~MDKPlayer()
{
    qCDebug(lcMedia) << "~MDKPlayer enter";
    QElapsedTimer timer;
    timer.start();
    if (m_kit) {
        // Looping and the next media are cleared before the stop, so neither is left to carry
        // playback on.
        m_kit->setLoop(0);
        m_kit->setNextMedia(nullptr, -1);
        m_kit->setState(kit::Stopped);
        m_kit->waitFor(kit::Stopped);
    }
    qCDebug(lcMedia) << "~MDKPlayer exit" << timer.elapsed() << "ms";
    m_kit.reset();
}
