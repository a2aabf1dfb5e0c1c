/*
 * Gives a hosted preview handler the COM object through which it learns its host's window and
 * accelerators and hands back key messages. A key message that matches a close combination ends in
 * requestClose, which copies the callback under m_lock and runs the copy after unlocking. detach
 * empties that callback and the window handle under the same lock, so the host can go away while
 * the handler still holds references. The object deletes itself when its last reference is
 * released.
 */
#include "viewers/syshandler/previewhandlerframesite.h"

#include "settings/settingshelper.h"

namespace com = glim::platform::com;

bool isTriggerKeyPlain()
{
    for (const char* key : {"key_alt", "key_shift", "key_ctrl"}) {
        if (SettingsHelper::instance()->getIni(QLatin1String(key), false).toBool())
            return false;
    }
    return true;
}

PreviewHandlerFrameSite::PreviewHandlerFrameSite(std::function<void()> closeCallback, com::NativeWindow host,
                                                 bool closeOnTrigger)
    : m_close(std::move(closeCallback)), m_host(host), m_closeOnTrigger(closeOnTrigger)
{
    com::Accel entries[3];
    entries[0] = {com::FVIRTKEY, quint16(com::VK_ESCAPE), 1};
    entries[1] = {quint8(com::FVIRTKEY | com::FCONTROL), quint16(0x57), 2};
    entries[2] = {com::FVIRTKEY, quint16(com::VK_SPACE), 3};
    // The Space entry stands last, so leaving it out takes only a smaller count: 2 entries without
    // the trigger key, 3 with it.
    const int count = closeOnTrigger ? 3 : 2;
    m_accel = com::CreateAcceleratorTable(entries, count);
    // When the table can't be created the count stays 0, so GetWindowContext reports a null table
    // together with no entries.
    if (m_accel)
        m_accelCount = quint32(count);
}

PreviewHandlerFrameSite::~PreviewHandlerFrameSite()
{
    if (m_accel)
        com::DestroyAcceleratorTable(m_accel);
}

com::HRESULT PreviewHandlerFrameSite::QueryInterface(const com::Iid& iid, void** out)
{
    if (!out)
        return com::E_POINTER;
    // COM identity compares IUnknown pointers, so that query must give the same base pointer each
    // time.
    if (iid == com::IID_IUnknown || iid == com::IID_IPreviewHandlerFrame) {
        *out = static_cast<com::IPreviewHandlerFrame*>(this);
    } else if (iid == com::IID_IOleWindow) {
        *out = static_cast<com::IOleWindow*>(this);
    } else {
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    AddRef();
    return com::S_OK;
}

quint32 PreviewHandlerFrameSite::AddRef()
{
    return m_refs.fetch_add(1) + 1;
}

quint32 PreviewHandlerFrameSite::Release()
{
    // fetch_sub returns the old count, so 1 gives 0 here. The result sits in a local because no
    // member may be read after the delete.
    const quint32 left = m_refs.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

com::HRESULT PreviewHandlerFrameSite::GetWindowContext(com::PreviewHandlerFrameInfo* info)
{
    if (!info)
        return com::E_POINTER;
    info->haccel = m_accel;
    info->cAccelEntries = m_accelCount;
    return com::S_OK;
}

com::HRESULT PreviewHandlerFrameSite::TranslateAccelerator(const com::Msg* msg)
{
    if (!msg)
        return com::E_POINTER;
    const bool ctrl = com::keyHeld(com::VK_CONTROL);
    const bool shift = com::keyHeld(com::VK_SHIFT);
    const bool alt = com::keyHeld(com::VK_MENU);
    const bool none = !ctrl && !shift && !alt;
    const quint64 key = msg->wParam;
    if (msg->message == com::WM_KEYDOWN) {
        if (key == quint64(com::VK_ESCAPE) && none) {
            requestClose();
            return com::S_OK;
        }
        if (key == 0x57 && ctrl && !shift && !alt) {
            requestClose();
            return com::S_OK;
        }
        // The trigger key closes on its release; its press must not reach the handler either.
        if (key == quint64(com::VK_SPACE) && m_closeOnTrigger && none)
            return com::S_OK;
    } else if (msg->message == com::WM_KEYUP) {
        if (key == quint64(com::VK_SPACE) && m_closeOnTrigger && none) {
            requestClose();
            return com::S_OK;
        }
    }
    // S_FALSE tells the handler that the key was not consumed here.
    return com::S_FALSE;
}

com::HRESULT PreviewHandlerFrameSite::GetWindow(com::NativeWindow* out)
{
    if (!out)
        return com::E_POINTER;
    std::lock_guard<std::mutex> lock(m_lock);
    *out = m_host;
    return com::S_OK;
}

com::HRESULT PreviewHandlerFrameSite::ContextSensitiveHelp(bool)
{
    return com::E_NOTIMPL;
}

void PreviewHandlerFrameSite::detach()
{
    std::function<void()> old;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        old.swap(m_close);
        m_host = 0;
    }
    // The callback's copy is destroyed outside the lock.
}

void PreviewHandlerFrameSite::requestClose()
{
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        callback = m_close;
    }
    // Runs unlocked because std::mutex is not recursive: a callback that led back to detach or
    // GetWindow would otherwise deadlock.
    if (callback)
        callback();
}
