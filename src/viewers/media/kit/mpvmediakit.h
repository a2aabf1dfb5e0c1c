#pragma once
// The media kit over libmpv: playback and audio output by mpv, video through mpv's render API (OpenGL when the
// surface's context is current when the first file loads, else mpv's software renderer drawn into the surface),
// media information and the audio tap by FFmpeg.

#include "viewers/media/kit/mediakit.h"

#include <atomic>
#include <chrono>

namespace glim_media {

class MpvMediaKit : public MediaKit {
public:
    MpvMediaKit();
    ~MpvMediaKit() override;

    int version() const override;
    std::unique_ptr<KitPlayer> createPlayer() override;
    void foreignGLContextDestroyed() override;

    using InfoReader = std::function<bool(const std::string& url, KitMediaInfo* info, const std::atomic<bool>* abort,
                                          std::chrono::milliseconds timeout)>;
    // Reads media information for the players (FFmpeg's probe); tests put a probe of their own in (empty: FFmpeg).
    static bool readInfo(const std::string& url, KitMediaInfo* info, const std::atomic<bool>* abort,
                         std::chrono::milliseconds timeout);
    static void setInfoReader(InfoReader reader);

protected:
    void globalOptionChanged(const std::string& name) override;
};

} // namespace glim_media
