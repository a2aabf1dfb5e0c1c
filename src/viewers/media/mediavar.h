#pragma once
// Which suffixes the media viewer claims, which of them play as audio, and the colour table of the media widgets.

#include <QColor>
#include <QString>
#include <QStringList>

namespace glim_media {

// The built-in audio list, then the user's audio extras ("Media/audio_extra_support"), without duplicates.
QStringList audioSuffixes();
// The same for video ("Media/video_extra_support").
QStringList videoSuffixes();
// Audio and video, sorted case-insensitively, minus the user's exclusions ("Media/exclude").
QStringList supportedSuffixes();
// True when the suffix (any case) is one of audioSuffixes().
bool isAudioSuffix(const QString& suffix);

namespace color {
enum ColorKey : quint8 {
    SliderMark = 0,
};
// The colour of the key, or an invalid colour with an error line when the table lacks it.
QColor getColor(ColorKey key);
// Refills the table from the current application theme.
void refreshColors(int theme);
} // namespace color

} // namespace glim_media
