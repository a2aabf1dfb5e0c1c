#include "platform/filemanagers/atspichanges.h"

#include "platform/filemanagers/atspicalls.h"
#include "platform/filemanagers/atspisession_p.h"

#include <cstring>

namespace glim::platform::filemanagers {

namespace {

constexpr const char* kEvents[] = {"object:state-changed:selected", "object:selection-changed",
                                   "object:state-changed:focused"};

} // namespace

SelectionChanges::SelectionChanges(std::function<void(int pid)> changed) : m_changed(std::move(changed))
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

void SelectionChanges::tell(const AtspiEvent& event)
{
    if (!event.source || !m_changed)
        return;
    // The focus leaving an item comes with the one it goes to.
    if (event.type && std::strstr(event.type, "focused") && event.detail1 != 1)
        return;
    // The process is asked of the bus once per application, then kept by libatspi.
    const CallBudget budget(kCallTimeoutMs);
    if (const int pid = processOf(event.source); pid > 0)
        m_changed(pid);
}

void AtspiSessionImpl::watchChanges()
{
    m_changes = std::make_unique<SelectionChanges>([this](int pid) {
        if (m_onChange)
            m_onChange(pid);
    });
}

void AtspiSessionImpl::setChangeListener(std::function<void(int pid)> changed)
{
    m_onChange = std::move(changed);
}

} // namespace glim::platform::filemanagers
