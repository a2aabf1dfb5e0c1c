#include "hookprotocol.h"
#include "hookexports.h"

#include "platform/core/wireformat.h"

#include <cstring>

namespace glim_hook {

namespace wire = glim::platform::wire;

namespace {

// Offsets of the used LVITEMW members; the record is the same up to stateMask, then pointers differ in size.
struct LvOffsets {
    std::size_t pszText;
    std::size_t cchTextMax;
};

LvOffsets lvOffsets(const BuildLayout& layout)
{
    // 64-bit: 4 bytes of padding align pszText to 8.
    return layout.pointerSize == 8 ? LvOffsets{24, 32} : LvOffsets{20, 24};
}

} // namespace

void encodeLvItem(const BuildLayout& layout, const LvItem& item, unsigned char* out)
{
    std::memset(out, 0, layout.lvItemSize);
    wire::putU32(out, item.mask);
    wire::putU32(out + 4, static_cast<std::uint32_t>(item.iItem));
    wire::putU32(out + 8, static_cast<std::uint32_t>(item.iSubItem));
    wire::putU32(out + 12, item.state);
    wire::putU32(out + 16, item.stateMask);
    const LvOffsets o = lvOffsets(layout);
    if (layout.pointerSize == 8)
        wire::putU64(out + o.pszText, item.pszText);
    else
        wire::putU32(out + o.pszText, static_cast<std::uint32_t>(item.pszText));
    wire::putU32(out + o.cchTextMax, static_cast<std::uint32_t>(item.cchTextMax));
}

LvItem decodeLvItem(const BuildLayout& layout, const unsigned char* in)
{
    LvItem item;
    item.mask = wire::getU32(in);
    item.iItem = static_cast<std::int32_t>(wire::getU32(in + 4));
    item.iSubItem = static_cast<std::int32_t>(wire::getU32(in + 8));
    item.state = wire::getU32(in + 12);
    item.stateMask = wire::getU32(in + 16);
    const LvOffsets o = lvOffsets(layout);
    item.pszText = layout.pointerSize == 8 ? wire::getU64(in + o.pszText) : wire::getU32(in + o.pszText);
    item.cchTextMax = static_cast<std::int32_t>(wire::getU32(in + o.cchTextMax));
    return item;
}

std::u16string readUtf16(const unsigned char* p, std::size_t units)
{
    std::u16string out;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (c == 0)
            break;
        out.push_back(c);
    }
    return out;
}

bool writeUtf16(unsigned char* p, std::size_t units, std::u16string_view text)
{
    if (text.size() + 1 > units)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        p[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        p[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    p[2 * text.size()] = 0;
    p[2 * text.size() + 1] = 0;
    return true;
}

std::wstring wideFromUtf16(std::u16string_view s)
{
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00)));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

std::u16string utf16FromWide(std::wstring_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (const wchar_t w : s) {
        const auto c = static_cast<char32_t>(w);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

} // namespace glim_hook
