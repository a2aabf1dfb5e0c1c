#pragma once
// What the media kit is told before a viewer makes its player: the plug-in options handed in from outside (a host's
// option map, else the one-shot adapter text), of which only the few plug-in options are taken.

class QString;
class ViewerContext;

namespace glim_media {

void setupMdkPlugins(const ViewerContext* context);
// Whether the suffix is none of the viewer's own video and audio suffixes, so a kit plug-in plays it.
bool isMDKPluginType(const QString& suffix);

} // namespace glim_media
