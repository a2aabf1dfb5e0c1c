#pragma once
// The hook protocol: what the hook library, the hook host and the programs they read from say to each other, as
// message-window requests (docs/hook-protocol.md is the reference for outside programs). Plain C++, no Qt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glim_hook {

// --- library and host ---
constexpr std::string_view kHostClass = "GlimHookClass";
constexpr std::string_view kHostMutex = "Mutex20100731";
constexpr std::string_view kHostProgram = "glimhookhelper";
constexpr std::string_view kKillArgument = "-kill";
constexpr std::uint64_t kRequestFileDialog = 3815; // WM_COPYDATA dwData: selection of the foreground file dialog
constexpr std::uint64_t kRequestEverything = 5183; // WM_COPYDATA dwData: selected row of the file-search tool
constexpr std::string_view kMappingPath = "EXPLORER_MAPPING_PATH";
constexpr std::string_view kMappingPathEverything = "EXPLORER_MAPPING_PATH_EVERYTHING";
constexpr std::size_t kAnswerUnits = 260; // UTF-16 units of an answer, terminator included
constexpr std::size_t kAnswerBytes = kAnswerUnits * 2;

// Every send of the library and the host waits at most this long.
constexpr int kSendTimeoutMs = 1000;

// --- targets ---
constexpr std::string_view kHookMessageName = "CUSTOM_HOOK_EXPLORER_MSG";
constexpr std::string_view kFileDialogClass = "#32770";
constexpr std::string_view kDialogViewClass = "DUIViewWndClassName";
constexpr std::string_view kEverythingClass = "EVERYTHING";
constexpr std::string_view kListViewClass = "SysListView32";

constexpr std::uint32_t LVM_GETNEXTITEM = 0x100C;
constexpr std::uint32_t LVM_GETITEMW = 0x104B;
constexpr std::uint32_t LVNI_SELECTED = 0x0002;
constexpr std::uint32_t LVIF_TEXT = 0x0001;
constexpr std::uint32_t LVIF_IMAGE = 0x0002;
constexpr std::uint32_t LVIF_STATE = 0x0008;

// The layout that one build of the library shares with the programs of its word size. A target answers in the layout
// of the bits its window declares, so a 64-bit build can only read 64-bit targets directly (and the other way round).
struct BuildLayout {
    int bits;
    std::size_t hookHandleSize; // first field of the hook data section
    std::size_t lvItemSize;     // LVITEMW
    std::size_t pointerSize;

    std::string buildName() const { return "glimhookhelper" + std::to_string(bits); }
    // Hook data section: hook handle, message id (u32), path (kAnswerUnits UTF-16 units).
    std::size_t sectionMessageIdOffset() const { return hookHandleSize; }
    std::size_t sectionPathOffset() const { return hookHandleSize + 4; }
    std::size_t sectionSize() const { return sectionPathOffset() + kAnswerBytes; }
    // Block for one list-view cell: the item record, then its text.
    std::size_t remoteBlockSize() const { return lvItemSize + kAnswerBytes; }
    std::size_t remoteTextOffset() const { return lvItemSize; }

    // Mapping names of the process `pid` that uses this build.
    std::string sectionName(long pid) const { return buildName() + ".hook_data_section." + std::to_string(pid); }
    std::string remoteBlockName(long pid) const { return buildName() + ".remote_block." + std::to_string(pid); }
};

constexpr BuildLayout kLayout64{64, 8, 88, 8};
constexpr BuildLayout kLayout32{32, 4, 60, 4};

// The layout for a window's declared bits; nothing for other values.
inline std::optional<BuildLayout> layoutForBits(int bits)
{
    if (bits == 64)
        return kLayout64;
    if (bits == 32)
        return kLayout32;
    return std::nullopt;
}

// The members of LVITEMW the protocol uses; the rest are 0 on the wire.
struct LvItem {
    std::uint32_t mask = 0;
    std::int32_t iItem = 0;
    std::int32_t iSubItem = 0;
    std::uint32_t state = 0;
    std::uint32_t stateMask = 0;
    std::uint64_t pszText = 0; // offset of the text inside the remote block
    std::int32_t cchTextMax = 0;
};

// Writes `item` in the layout's LVITEMW form to `out` (layout.lvItemSize bytes, every other member 0).
void encodeLvItem(const BuildLayout& layout, const LvItem& item, unsigned char* out);
// Reads an LVITEMW of the layout from `in` (layout.lvItemSize bytes).
LvItem decodeLvItem(const BuildLayout& layout, const unsigned char* in);

// UTF-16 text up to the first 0 unit of `units` code units at `p` (little-endian, any alignment).
std::u16string readUtf16(const unsigned char* p, std::size_t units);
// Writes `text` and a 0 unit to `p`; false (nothing written) when that does not fit into `units`.
bool writeUtf16(unsigned char* p, std::size_t units, std::u16string_view text);

} // namespace glim_hook
