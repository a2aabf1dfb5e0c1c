#pragma once
// The frame walk every animation fuzz target runs on its player: load, then every way the view and the timer move
// between frames (forwards, backwards, jumps, timer steps, replay after the end).

#include "../picturefuzz.h"
#include "viewers/picture/gif/animatedframesource.h"

#include <QMetaObject>

#include <algorithm>

// Canvases above this are skipped: the bound itself is tested elsewhere, and each run here must stay quick.
constexpr qint64 kFuzzMaxCanvas = 512 * 512;

inline void walkFrames(AnimatedFrameSource& player, const QByteArray& bytes)
{
    if (!player.load(bytes))
        return;
    player.pause();
    const int n = std::min(player.frameCount(), 24);
    for (int i = 0; i < n; ++i)
        player.jumpToFrame(i);
    for (int i = 0; i < n + 2; ++i)
        player.step(-1);
    player.jumpToFrame(n / 2);
    player.jumpToFrame(0);
    player.play();
    for (int i = 0; i < 3 * n + 4; ++i)
        QMetaObject::invokeMethod(&player, "onTick", Qt::DirectConnection);
    player.pause();
    player.play();
    for (int i = 0; i < 4; ++i) {
        player.frameDelay(i);
        QMetaObject::invokeMethod(&player, "onTick", Qt::DirectConnection);
    }
    player.currentImage();
    player.loopCount();
    player.hasTransparency();
}
