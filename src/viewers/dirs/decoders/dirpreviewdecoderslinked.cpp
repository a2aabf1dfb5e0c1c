#include "viewers/dirs/decoders/dirpreviewdecoders.h"

// Linked in: nothing to load.
namespace glim_dirs {

const PreviewDecoders* previewDecoders()
{
    return glim_dirs_preview_decoders();
}

const PreviewDecoders* loadedPreviewDecoders()
{
    return glim_dirs_preview_decoders();
}

} // namespace glim_dirs
