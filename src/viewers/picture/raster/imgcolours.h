#pragma once
// A decoded picture's colours brought to sRGB, the space the views paint in, in bands of rows at once.

#include <QImage>

class ImgColours {
public:
    // False when the picture is in sRGB already or tells no colour space.
    static bool convertToSrgb(QImage& image);
};
