#pragma once
// Changes of the selection in other programs' views, as the accessibility bus announces them: an item selected or
// no longer selected, a view's selection as a whole, the focus moving to another item (a view's current item
// follows the keys and the clicks). An application sends these only while a listener asks for them. For the reader's
// session (atspisession_p.h); runs on its worker, like every libatspi call.

#include "platform/filemanagers/atspiview.h"

#include <atspi/atspi.h>

#include <functional>

namespace glim::platform::filemanagers {

class SelectionChanges {
public:
    // `changed` gets the process whose view changed; `moved` the process whose focus moved, and where, for the
    // processes `follows` names.
    SelectionChanges(std::function<void(int pid)> changed, std::function<bool(int pid)> follows,
                     std::function<void(int pid, FocusMove move)> moved);
    ~SelectionChanges();
    SelectionChanges(const SelectionChanges&) = delete;
    SelectionChanges& operator=(const SelectionChanges&) = delete;

private:
    void tell(const AtspiEvent& event);

    std::function<void(int)> m_changed;
    std::function<bool(int)> m_follows;
    std::function<void(int, FocusMove)> m_moved;
    AtspiEventListener* m_listener = nullptr;
};

} // namespace glim::platform::filemanagers
