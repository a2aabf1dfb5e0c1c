#pragma once
// The site a hosted preview handler receives: it hands out the host's accelerators and turns Esc, Ctrl+W and, when
// enabled, the plain trigger key Space (on its release) into a close request. Any thread may call it; the close
// callback is never run under the lock and only posts the request.

#include "platform/previewhandlers.h"

#include <atomic>
#include <functional>
#include <mutex>

// True when none of the trigger modifier settings "key_alt", "key_shift", "key_ctrl" is on.
bool isTriggerKeyPlain();

class PreviewHandlerFrameSite final : public glim::platform::com::IPreviewHandlerFrame,
                                      public glim::platform::com::IOleWindow {
public:
    using HRESULT = glim::platform::com::HRESULT;

    // Starts with one reference, the creator's.
    PreviewHandlerFrameSite(std::function<void()> closeCallback, glim::platform::com::NativeWindow host,
                            bool closeOnTrigger);

    HRESULT QueryInterface(const glim::platform::com::Iid& iid, void** out) override;
    quint32 AddRef() override;
    quint32 Release() override;

    HRESULT GetWindowContext(glim::platform::com::PreviewHandlerFrameInfo* info) override;
    HRESULT TranslateAccelerator(const glim::platform::com::Msg* msg) override;

    HRESULT GetWindow(glim::platform::com::NativeWindow* out) override;
    HRESULT ContextSensitiveHelp(bool enterMode) override;

    // The host lets go: later key presses are still answered but close nothing, and the window reads as null.
    void detach();

private:
    ~PreviewHandlerFrameSite() override;
    void requestClose();

    std::atomic<quint32> m_refs{1};
    std::mutex m_lock;
    std::function<void()> m_close;
    glim::platform::com::NativeWindow m_host = 0;
    glim::platform::com::HACCEL m_accel = nullptr;
    quint32 m_accelCount = 0;
    const bool m_closeOnTrigger;
};
