#pragma once
// The media kit over libmpv: playback and audio output by mpv, video through mpv's render API (OpenGL when the
// surface's context is current when the first file loads, else mpv's software renderer drawn into the surface),
// media information and the audio tap by FFmpeg.

#include "viewers/media/kit/mediakit.h"

namespace glim_media {

class MpvMediaKit : public MediaKit {
public:
    MpvMediaKit();
    ~MpvMediaKit() override;

    int version() const override;
    std::unique_ptr<KitPlayer> createPlayer() override;
    void foreignGLContextDestroyed() override;

protected:
    void globalOptionChanged(const std::string& name) override;
};

} // namespace glim_media
