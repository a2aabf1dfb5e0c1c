#pragma once
// The target side of the hook protocol: what a program whose selection the hook library reads links to answer the
// library's requests on its own windows (docs/hook-protocol.md). Plain C++, no Qt: the program calls these from the
// handlers of its message windows.

#include "platform/core/messagewindow.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace glim_hook {

class HookResponder {
public:
    // `bits`: the word size the program's windows declare; requests are read and answered in that layout.
    explicit HookResponder(int bits);

    // The selection of a file dialog: the first selected item's file-system path, else its parsing name (an item
    // without a path), else the folder shown; empty when there is nothing.
    using DialogSelection = std::function<std::u16string()>;
    // The first row after `start` (-1: from the beginning) whose state matches `flags` (LVNI_*), or -1.
    using NextItem = std::function<int(int start, std::uint32_t flags)>;
    // The text of a cell, nothing for a row or column that does not exist.
    using ItemText = std::function<std::optional<std::u16string>(int row, int subItem)>;

    // For the handler of a file dialog's window: the result when `m` is the library's selection request, else
    // nothing (the handler answers the message itself).
    std::optional<std::int64_t> answerDialog(const glim::platform::WindowMessage& m, const DialogSelection& selection);

    // For the handler of a list view's window: the result of LVM_GETNEXTITEM and LVM_GETITEMW, else nothing.
    std::optional<std::int64_t> answerListView(const glim::platform::WindowMessage& m, const NextItem& nextItem,
                                               const ItemText& itemText);

    // The registered id of the selection request; 0 when it could not be registered.
    std::uint32_t hookMessageId();

    // Called after an answer was written (or refused), with the request's message id and the text; for logging.
    std::function<void(std::uint32_t msg, const std::u16string& text, bool answered)> onAnswer;

private:
    int m_bits;
    std::uint32_t m_messageId = 0;
};

} // namespace glim_hook
