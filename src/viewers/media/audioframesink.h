#pragma once
// The kit's decoded audio frames into the spectrum analysis: each frame, whatever its sample format and layout, is
// converted to interleaved floats and pushed to the visualiser state (on the kit's audio thread).

#include "viewers/media/kit/mediakit.h"

#include <memory>

namespace glim_media {

class VisualizerState;

KitPlayer::AudioFrameHandler visualizerFrameHandler(std::shared_ptr<VisualizerState> state);

} // namespace glim_media
