#include "platform/filemanagers/atspichanges.h"

#include "platform/filemanagers/atspicalls.h"
#include "platform/filemanagers/atspisession_p.h"

#include <cstring>

namespace glim::platform::filemanagers {

namespace {

constexpr const char* kEvents[] = {"object:state-changed:selected", "object:selection-changed",
                                   "object:state-changed:focused"};

} // namespace

SelectionChanges::SelectionChanges(std::function<void(int pid)> changed, std::function<bool(int pid)> follows,
                                   std::function<void(int pid, FocusMove move)> moved)
    : m_changed(std::move(changed)), m_follows(std::move(follows)), m_moved(std::move(moved))
{
    m_listener = atspi_event_listener_new(
        [](AtspiEvent* event, void* data) {
            static_cast<SelectionChanges*>(data)->tell(*event);
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        },
        this, nullptr);
    for (const char* e : kEvents)
        atspi_event_listener_register(m_listener, e, nullptr);
}

SelectionChanges::~SelectionChanges()
{
    for (const char* e : kEvents)
        atspi_event_listener_deregister(m_listener, e, nullptr);
    g_object_unref(m_listener);
}

namespace {

bool isTextRole(AtspiRole r)
{
    return isTextField(r) || r == ATSPI_ROLE_PASSWORD_TEXT || r == ATSPI_ROLE_EDITBAR || r == ATSPI_ROLE_TERMINAL ||
           r == ATSPI_ROLE_SPIN_BUTTON;
}

bool isItemRole(AtspiRole r)
{
    return isItemView(r) || r == ATSPI_ROLE_ICON || r == ATSPI_ROLE_LIST_ITEM || r == ATSPI_ROLE_TABLE_CELL ||
           r == ATSPI_ROLE_TREE_ITEM;
}

} // namespace

void SelectionChanges::tell(const AtspiEvent& event)
{
    if (!event.source || !m_changed)
        return;
    const bool focus = event.type && std::strstr(event.type, "focused");
    const CallBudget budget(kCallTimeoutMs);
    if (focus) {
        // The process first (kept by libatspi): the role is asked of the program only where its focus is followed.
        const int pid = processOf(event.source);
        if (pid <= 0)
            return;
        if (!m_moved || !m_follows || !m_follows(pid)) {
            // The focus leaving an item comes with the one it goes to.
            if (event.detail1 == 1)
                m_changed(pid);
            return;
        }
        // Where the focus goes: a text field takes the trigger key as text. Leaving a text field, it may go where
        // nothing is announced (a type-ahead search closing gives its view the keys back without a word).
        const AtspiRole role = roleOf(event.source);
        const bool text = isTextRole(role);
        if (event.detail1 != 1 && !text)
            return;
        m_moved(pid, event.detail1 != 1 ? FocusMove::FromText
                     : text             ? FocusMove::ToText
                     : isItemRole(role) ? FocusMove::ToItem
                                        : FocusMove::ToOther);
        if (event.detail1 == 1)
            m_changed(pid);
        return;
    }
    // The process is asked of the bus once per application, then kept by libatspi.
    if (const int pid = processOf(event.source); pid > 0)
        m_changed(pid);
}

void AtspiSessionImpl::watchChanges()
{
    m_changes = std::make_unique<SelectionChanges>(
        [this](int pid) {
            if (m_onChange)
                m_onChange(pid);
        },
        [this](int pid) { return m_followsFocus && m_followsFocus(pid); },
        [this](int pid, FocusMove move) {
            if (m_onFocus)
                m_onFocus(pid, move);
        });
}

void AtspiSessionImpl::setFocusListener(std::function<bool(int pid)> follows,
                                        std::function<void(int pid, FocusMove move)> moved)
{
    m_followsFocus = std::move(follows);
    m_onFocus = std::move(moved);
}

void AtspiSessionImpl::setChangeListener(std::function<void(int pid)> changed)
{
    m_onChange = std::move(changed);
}

} // namespace glim::platform::filemanagers
