#pragma once
// Whether the window system blends translucent top-level windows with what lies beneath them. A plain X server
// without a compositing manager does not: translucent pixels come out black.

namespace glim::platform {

bool windowSystemCanBlend();

} // namespace glim::platform
