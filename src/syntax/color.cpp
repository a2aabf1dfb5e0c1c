/*
 * Turns colour text into a packed QRgb value. Text that starts with # is read as hexadecimal
 * digits, whose number alone picks the layout; other text is looked up in a sorted table of names.
 * Both paths work on the caller's characters or a small stack buffer, and both answer 0 for text
 * they can't read. Since 0 is also the value of fully transparent black, a caller can't tell the
 * two apart by the result.
 */
#include "syntax/color.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace glim_syntax {

namespace {

// The colour names Qt knows (the SVG list), in order for a binary search. Fixed-size names: no relocation each.
struct NamedColor {
    // Room for the longest name, lightgoldenrodyellow, which has 20 characters, and its
    // terminating zero. The buffer in fromName takes its size from here, so a longer name needs
    // only this number raised.
    char name[21];
    QRgb rgba;
};
// Names must be lower case, without blanks and in strcmp order, because fromName folds its input
// that way before searching. An entry out of order can make itself or its neighbours impossible to
// find. Spellings with gray and grey are separate entries.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xfff0f8ff},
    {"antiquewhite", 0xfffaebd7},
    {"aqua", 0xff00ffff},
    {"aquamarine", 0xff7fffd4},
    {"azure", 0xfff0ffff},
    {"beige", 0xfff5f5dc},
    {"bisque", 0xffffe4c4},
    {"black", 0xff000000},
    {"blanchedalmond", 0xffffebcd},
    {"blue", 0xff0000ff},
    {"blueviolet", 0xff8a2be2},
    {"brown", 0xffa52a2a},
    {"burlywood", 0xffdeb887},
    {"cadetblue", 0xff5f9ea0},
    {"chartreuse", 0xff7fff00},
    {"chocolate", 0xffd2691e},
    {"coral", 0xffff7f50},
    {"cornflowerblue", 0xff6495ed},
    {"cornsilk", 0xfffff8dc},
    {"crimson", 0xffdc143c},
    {"cyan", 0xff00ffff},
    {"darkblue", 0xff00008b},
    {"darkcyan", 0xff008b8b},
    {"darkgoldenrod", 0xffb8860b},
    {"darkgray", 0xffa9a9a9},
    {"darkgreen", 0xff006400},
    {"darkgrey", 0xffa9a9a9},
    {"darkkhaki", 0xffbdb76b},
    {"darkmagenta", 0xff8b008b},
    {"darkolivegreen", 0xff556b2f},
    {"darkorange", 0xffff8c00},
    {"darkorchid", 0xff9932cc},
    {"darkred", 0xff8b0000},
    {"darksalmon", 0xffe9967a},
    {"darkseagreen", 0xff8fbc8f},
    {"darkslateblue", 0xff483d8b},
    {"darkslategray", 0xff2f4f4f},
    {"darkslategrey", 0xff2f4f4f},
    {"darkturquoise", 0xff00ced1},
    {"darkviolet", 0xff9400d3},
    {"deeppink", 0xffff1493},
    {"deepskyblue", 0xff00bfff},
    {"dimgray", 0xff696969},
    {"dimgrey", 0xff696969},
    {"dodgerblue", 0xff1e90ff},
    {"firebrick", 0xffb22222},
    {"floralwhite", 0xfffffaf0},
    {"forestgreen", 0xff228b22},
    {"fuchsia", 0xffff00ff},
    {"gainsboro", 0xffdcdcdc},
    {"ghostwhite", 0xfff8f8ff},
    {"gold", 0xffffd700},
    {"goldenrod", 0xffdaa520},
    {"gray", 0xff808080},
    {"green", 0xff008000},
    {"greenyellow", 0xffadff2f},
    {"grey", 0xff808080},
    {"honeydew", 0xfff0fff0},
    {"hotpink", 0xffff69b4},
    {"indianred", 0xffcd5c5c},
    {"indigo", 0xff4b0082},
    {"ivory", 0xfffffff0},
    {"khaki", 0xfff0e68c},
    {"lavender", 0xffe6e6fa},
    {"lavenderblush", 0xfffff0f5},
    {"lawngreen", 0xff7cfc00},
    {"lemonchiffon", 0xfffffacd},
    {"lightblue", 0xffadd8e6},
    {"lightcoral", 0xfff08080},
    {"lightcyan", 0xffe0ffff},
    {"lightgoldenrodyellow", 0xfffafad2},
    {"lightgray", 0xffd3d3d3},
    {"lightgreen", 0xff90ee90},
    {"lightgrey", 0xffd3d3d3},
    {"lightpink", 0xffffb6c1},
    {"lightsalmon", 0xffffa07a},
    {"lightseagreen", 0xff20b2aa},
    {"lightskyblue", 0xff87cefa},
    {"lightslategray", 0xff778899},
    {"lightslategrey", 0xff778899},
    {"lightsteelblue", 0xffb0c4de},
    {"lightyellow", 0xffffffe0},
    {"lime", 0xff00ff00},
    {"limegreen", 0xff32cd32},
    {"linen", 0xfffaf0e6},
    {"magenta", 0xffff00ff},
    {"maroon", 0xff800000},
    {"mediumaquamarine", 0xff66cdaa},
    {"mediumblue", 0xff0000cd},
    {"mediumorchid", 0xffba55d3},
    {"mediumpurple", 0xff9370db},
    {"mediumseagreen", 0xff3cb371},
    {"mediumslateblue", 0xff7b68ee},
    {"mediumspringgreen", 0xff00fa9a},
    {"mediumturquoise", 0xff48d1cc},
    {"mediumvioletred", 0xffc71585},
    {"midnightblue", 0xff191970},
    {"mintcream", 0xfff5fffa},
    {"mistyrose", 0xffffe4e1},
    {"moccasin", 0xffffe4b5},
    {"navajowhite", 0xffffdead},
    {"navy", 0xff000080},
    {"oldlace", 0xfffdf5e6},
    {"olive", 0xff808000},
    {"olivedrab", 0xff6b8e23},
    {"orange", 0xffffa500},
    {"orangered", 0xffff4500},
    {"orchid", 0xffda70d6},
    {"palegoldenrod", 0xffeee8aa},
    {"palegreen", 0xff98fb98},
    {"paleturquoise", 0xffafeeee},
    {"palevioletred", 0xffdb7093},
    {"papayawhip", 0xffffefd5},
    {"peachpuff", 0xffffdab9},
    {"peru", 0xffcd853f},
    {"pink", 0xffffc0cb},
    {"plum", 0xffdda0dd},
    {"powderblue", 0xffb0e0e6},
    {"purple", 0xff800080},
    {"red", 0xffff0000},
    {"rosybrown", 0xffbc8f8f},
    {"royalblue", 0xff4169e1},
    {"saddlebrown", 0xff8b4513},
    {"salmon", 0xfffa8072},
    {"sandybrown", 0xfff4a460},
    {"seagreen", 0xff2e8b57},
    {"seashell", 0xfffff5ee},
    {"sienna", 0xffa0522d},
    {"silver", 0xffc0c0c0},
    {"skyblue", 0xff87ceeb},
    {"slateblue", 0xff6a5acd},
    {"slategray", 0xff708090},
    {"slategrey", 0xff708090},
    {"snow", 0xfffffafa},
    {"springgreen", 0xff00ff7f},
    {"steelblue", 0xff4682b4},
    {"tan", 0xffd2b48c},
    {"teal", 0xff008080},
    {"thistle", 0xffd8bfd8},
    {"tomato", 0xffff6347},
    {"transparent", 0x00000000},
    {"turquoise", 0xff40e0d0},
    {"violet", 0xffee82ee},
    {"wheat", 0xfff5deb3},
    {"white", 0xffffffff},
    {"whitesmoke", 0xfff5f5f5},
    {"yellow", 0xffffff00},
    {"yellowgreen", 0xff9acd32},
};

// Gives 0 to 15, or -1 for a character outside the three ASCII ranges, so digits of other scripts
// are refused too.
int hexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `digits` hexadecimal digits from `text`; -1 when one is not.
int hexValue(const char16_t* text, int digits)
{
    int value = 0;
    for (int i = 0; i < digits; ++i) {
        // The caller must have checked that this many characters exist; there is no terminator
        // test here. With at most four digits the value stays within 0xffff.
        const int d = hexDigit(text[i]);
        if (d < 0)
            return -1;
        // For "1f" the value goes from 1 to 1 * 16 + 15 = 31.
        value = value * 16 + d;
    }
    return value;
}

// A 16-bit component to 8 bits, rounded as Qt rounds it.
int to8Bits(int value16)
{
    // For 0xffff the sum is 0x1007f; taking off 0x100 leaves 0xff7f, which shifts down to 0xff.
    // Without the subtraction the result would be 0x100, too large for a component.
    return (value16 + 0x80 - ((value16 + 0x80) >> 8)) >> 8;
}

// Takes the digits after the # sign. Each case reads exactly as many characters as the size it
// matched, which keeps the reads inside the view.
QRgb fromHex(QStringView hex)
{
    const auto* d = reinterpret_cast<const char16_t*>(hex.utf16());
    // Opaque unless the eight-digit form supplies its own alpha.
    int a = 255;
    int r = -1;
    int g = -1;
    int b = -1;
    switch (hex.size()) {
    case 3:
        // Multiplying by 17 repeats the digit: f gives 15 * 17 = 255. A bad digit gives -17, still
        // negative for the check below.
        r = hexValue(d, 1) * 17;
        g = hexValue(d + 1, 1) * 17;
        b = hexValue(d + 2, 1) * 17;
        break;
    case 6:
        r = hexValue(d, 2);
        g = hexValue(d + 2, 2);
        b = hexValue(d + 4, 2);
        break;
    case 8:
        // Alpha comes first here, so "80ff0000" is red at alpha 128.
        a = hexValue(d, 2);
        r = hexValue(d + 2, 2);
        g = hexValue(d + 4, 2);
        b = hexValue(d + 6, 2);
        break;
    case 9: {
        // Twelve bits a component, widened to sixteen by repeating the top four.
        const auto widen = [](int v) { return v < 0 ? -1 : to8Bits((v << 4) | (v >> 8)); };
        // Digits "800" become 0x8008 and then 0x80. The lambda passes -1 through, as to8Bits would
        // turn it into 0 and hide the bad digit.
        r = widen(hexValue(d, 3));
        g = widen(hexValue(d + 3, 3));
        b = widen(hexValue(d + 6, 3));
        break;
    }
    case 12: {
        const auto narrow = [](int v) { return v < 0 ? -1 : to8Bits(v); };
        r = narrow(hexValue(d, 4));
        g = narrow(hexValue(d + 4, 4));
        b = narrow(hexValue(d + 8, 4));
        break;
    }
    default:
        return 0;
    }
    // One bad digit in any component rejects the whole colour.
    if (a < 0 || r < 0 || g < 0 || b < 0)
        return 0;
    return qRgba(r, g, b, a);
}

// Folds the text into a local buffer, dropping spaces and tabs and lowering ASCII capitals, so
// "Light Blue" finds lightblue.
QRgb fromName(QStringView text)
{
    char name[sizeof(NamedColor::name)];
    std::size_t length = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ' ' || u == '\t')
            continue;
        // Blanks are skipped before this test and don't count towards the length. A twenty-first
        // character is refused, which leaves room for the terminator.
        if (u >= 128 || length + 1 >= sizeof name)
            return 0;
        name[length++] = char(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
    }
    name[length] = 0;
    const auto less = [](const NamedColor& entry, const char* key) { return std::strcmp(entry.name, key) < 0; };
    const auto* it = std::lower_bound(std::begin(kNamedColors), std::end(kNamedColors), name, less);
    // The search yields the first entry not less than the name, which may be a different one or
    // the end, hence both tests.
    return it != std::end(kNamedColors) && std::strcmp(it->name, name) == 0 ? it->rgba : 0;
}

} // namespace

QRgb rgbFromText(QStringView text)
{
    // Must come before front(), which needs a non-empty view.
    if (text.isEmpty())
        return 0;
    if (text.front() == u'#')
        return fromHex(text.mid(1));
    return fromName(text);
}

} // namespace glim_syntax
