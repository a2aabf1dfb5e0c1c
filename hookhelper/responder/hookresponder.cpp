#include "responder/hookresponder.h"

#include "hookprotocol.h"

#include "platform/core/registerwindowmessage.h"
#include "platform/core/sharedmapping.h"

#include <atomic>
#include <cstring>

namespace glim_hook {

using glim::platform::SharedMapping;

namespace {

// Takes the asking process's hook if it still holds `token`: the hook serves exactly one request, and a query that
// gave up (time-out) has already taken it back, so a late answer writes nothing.
template <class T> bool takeHook(void* field, std::uint64_t token)
{
    T expected = static_cast<T>(token);
    return std::atomic_ref<T>(*static_cast<T*>(field)).compare_exchange_strong(expected, T(0));
}

template <class T> std::uint64_t peekHook(void* field)
{
    return std::atomic_ref<T>(*static_cast<T*>(field)).load();
}

} // namespace

HookResponder::HookResponder(int bits) : m_bits(bits) {}

std::uint32_t HookResponder::hookMessageId()
{
    if (m_messageId == 0)
        m_messageId = glim::platform::registerWindowMessage(std::string(kHookMessageName));
    return m_messageId;
}

std::optional<std::int64_t> HookResponder::answerDialog(const glim::platform::WindowMessage& m,
                                                        const DialogSelection& selection)
{
    if (m.msg == 0 || m.msg != hookMessageId())
        return std::nullopt;
    const std::optional<BuildLayout> layout = layoutForBits(m_bits);
    if (!layout || m.senderPid <= 0)
        return 0;
    // The section of the asking process in this program's layout (the asker uses the build of this word size).
    auto section = SharedMapping::open(layout->sectionName(m.senderPid), layout->sectionSize());
    if (!section)
        return 0;
    void* field = section->data();
    const bool wide = layout->hookHandleSize == 8;
    const std::uint64_t token = wide ? peekHook<std::uint64_t>(field) : peekHook<std::uint32_t>(field);
    if (token == 0) // no hook installed: not a query of that process
        return 0;
    const std::u16string text = selection ? selection() : std::u16string();
    // A path that does not fit is not answered at all: a cut path would name another file.
    const bool fits = !text.empty() && text.size() < kAnswerUnits;
    const bool taken = wide ? takeHook<std::uint64_t>(field, token) : takeHook<std::uint32_t>(field, token);
    bool answered = false;
    if (taken && fits)
        answered =
            writeUtf16(static_cast<unsigned char*>(section->data()) + layout->sectionPathOffset(), kAnswerUnits, text);
    if (onAnswer)
        onAnswer(m.msg, text, answered);
    return answered ? 1 : 0;
}

std::optional<std::int64_t> HookResponder::answerListView(const glim::platform::WindowMessage& m,
                                                          const NextItem& nextItem, const ItemText& itemText)
{
    if (m.msg == LVM_GETNEXTITEM) {
        const int start = static_cast<int>(static_cast<std::int64_t>(m.wParam));
        return nextItem ? nextItem(start, static_cast<std::uint32_t>(m.lParam)) : -1;
    }
    if (m.msg != LVM_GETITEMW)
        return std::nullopt;
    const std::optional<BuildLayout> layout = layoutForBits(m_bits);
    if (!layout || m.senderPid <= 0)
        return 0;
    auto block = SharedMapping::open(layout->remoteBlockName(m.senderPid), layout->remoteBlockSize());
    if (!block)
        return 0;
    auto* base = static_cast<unsigned char*>(block->data());
    const LvItem item = decodeLvItem(*layout, base);
    if (!(item.mask & LVIF_TEXT) || item.cchTextMax <= 0 || item.pszText < layout->lvItemSize)
        return 0;
    // The text goes where the record points, and never past the block.
    const std::uint64_t room = (block->size() - std::min<std::uint64_t>(item.pszText, block->size())) / 2;
    const std::size_t units = static_cast<std::size_t>(std::min<std::uint64_t>(room, std::uint64_t(item.cchTextMax)));
    if (units == 0)
        return 0;
    const std::optional<std::u16string> text = itemText ? itemText(item.iItem, item.iSubItem) : std::nullopt;
    if (!text)
        return 0;
    // A text longer than the buffer is not answered: a cut folder or name would make the path of another file.
    const bool answered = writeUtf16(base + item.pszText, units, *text);
    if (onAnswer)
        onAnswer(m.msg, *text, answered);
    return answered ? 1 : 0;
}

} // namespace glim_hook
