#pragma once
// Shell preview handlers, in the shape the shell gives them: reference-counted objects reached through interface ids
// (QueryInterface/AddRef/Release), created by class id from a per-process factory table (CoCreateInstance), with the
// apartment calls and HRESULT codes of COM. A handler registers a factory under its class id and, to be found for a
// suffix, its class id under "<.suffix or ProgID>\ShellEx\{8895b1c6-…}" in HKCR. No handler is registered by default.
// Native windows are the host widgets' window ids.

#include <QRect>
#include <QString>
#include <QUuid>

#include <functional>

class QIODevice;

namespace glim::platform::com {

using HRESULT = qint32;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = HRESULT(0x800401F3);
constexpr HRESULT RPC_E_CHANGED_MODE = HRESULT(0x80010106);
constexpr HRESULT HRESULT_NO_ASSOCIATION = HRESULT(0x80070483); // HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION)
inline bool succeeded(HRESULT hr)
{
    return hr >= 0;
}

using NativeWindow = quint64;
using Iid = QUuid;

constexpr quint32 STGM_READ = 0;
constexpr int COINIT_APARTMENTTHREADED = 0x2;
constexpr int COINIT_MULTITHREADED = 0x0;

// Interface ids (the shell's own).
extern const Iid IID_IUnknown;
extern const Iid IID_IPreviewHandler;
extern const Iid IID_IObjectWithSite;
extern const Iid IID_IPreviewHandlerVisuals;
extern const Iid IID_IInitializeWithItem;
extern const Iid IID_IInitializeWithFile;
extern const Iid IID_IInitializeWithStream;
extern const Iid IID_IPreviewHandlerFrame;
extern const Iid IID_IOleWindow;

class IUnknown {
public:
    virtual HRESULT QueryInterface(const Iid& iid, void** out) = 0;
    virtual quint32 AddRef() = 0;
    virtual quint32 Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IPreviewHandler : public IUnknown {
public:
    virtual HRESULT SetWindow(NativeWindow parent, const QRect& rect) = 0;
    virtual HRESULT SetRect(const QRect& rect) = 0;
    virtual HRESULT DoPreview() = 0;
    virtual HRESULT Unload() = 0;
};

class IObjectWithSite : public IUnknown {
public:
    virtual HRESULT SetSite(IUnknown* site) = 0;
};

class IPreviewHandlerVisuals : public IUnknown {
public:
    virtual HRESULT SetBackgroundColor(quint32 colorref) = 0;
    virtual HRESULT SetTextColor(quint32 colorref) = 0;
};

// A shell item: here the parsing name (the path) is all there is to it.
struct ShellItem {
    QString parsingName;
};

class IInitializeWithItem : public IUnknown {
public:
    virtual HRESULT Initialize(const ShellItem& item, quint32 mode) = 0;
};

class IInitializeWithFile : public IUnknown {
public:
    virtual HRESULT Initialize(const QString& path, quint32 mode) = 0;
};

class IInitializeWithStream : public IUnknown {
public:
    // On success the handler owns the stream (and deletes it when released); on failure the caller keeps it.
    virtual HRESULT Initialize(::QIODevice* stream, quint32 mode) = 0;
};

// A key message as the frame receives it (WM_KEYDOWN/WM_KEYUP with the virtual-key code in wParam).
struct Msg {
    NativeWindow hwnd = 0;
    quint32 message = 0;
    quint64 wParam = 0;
    qint64 lParam = 0;
};
constexpr quint32 WM_KEYDOWN = 0x0100;
constexpr quint32 WM_KEYUP = 0x0101;
constexpr quint32 WM_COMMAND = 0x0111;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;

// An accelerator entry and table (ACCEL, HACCEL).
constexpr quint8 FVIRTKEY = 0x01;
constexpr quint8 FSHIFT = 0x04;
constexpr quint8 FCONTROL = 0x08;
constexpr quint8 FALT = 0x10;
struct Accel {
    quint8 fVirt = 0;
    quint16 key = 0;
    quint16 cmd = 0;
};
using HACCEL = const struct AcceleratorTable*;
// Null when the table can't be made (no entries).
HACCEL CreateAcceleratorTable(const Accel* entries, int count);
void DestroyAcceleratorTable(HACCEL table);
int CopyAcceleratorTable(HACCEL table, Accel* out, int capacity);

struct PreviewHandlerFrameInfo {
    HACCEL haccel = nullptr;
    quint32 cAccelEntries = 0;
};

class IPreviewHandlerFrame : public IUnknown {
public:
    virtual HRESULT GetWindowContext(PreviewHandlerFrameInfo* info) = 0;
    virtual HRESULT TranslateAccelerator(const Msg* msg) = 0;
};

class IOleWindow : public IUnknown {
public:
    virtual HRESULT GetWindow(NativeWindow* out) = 0;
    virtual HRESULT ContextSensitiveHelp(bool enterMode) = 0;
};

// Whether a key is held (the high bit of GetKeyState): the desktop's modifier state by default; tests install their
// own. Keys other than Shift, Ctrl and Alt are reported as up.
bool keyHeld(int virtualKey);
void setKeyStateProvider(std::function<bool(int virtualKey)> provider);

// The calling thread's apartment: S_OK when this call opened it, S_FALSE when it was open in that model already,
// RPC_E_CHANGED_MODE when it is open in the other model. Every S_OK or S_FALSE needs one CoUninitialize.
HRESULT CoInitializeEx(int model);
void CoUninitialize();
// The calling thread's open count (tests).
int apartmentDepth();

// The factory table. A factory returns a new object holding one reference, or null.
using ClassFactory = std::function<IUnknown*()>;
void registerClassFactory(const QUuid& clsid, ClassFactory factory);
void unregisterClassFactory(const QUuid& clsid);
// Creates the class and asks it for iid; REGDB_E_CLASSNOTREG when no factory is registered.
HRESULT CoCreateInstance(const QUuid& clsid, const Iid& iid, void** out);
// "{xxxxxxxx-…}" to a class id; CO_E_CLASSSTRING when the text is no braced GUID.
HRESULT CLSIDFromString(const QString& text, QUuid* clsid);
QString StringFromIID(const Iid& iid);

// AssocQueryString(ASSOCSTR_SHELLEXTENSION): the class id text registered for the shell extension iidText under the
// suffix (with its dot) or its ProgID in HKCR, falling back to "*" (ASSOCF_INIT_DEFAULTTOSTAR).
HRESULT AssocQueryShellExtension(const QString& dottedSuffix, const QString& iidText, QString* out);

} // namespace glim::platform::com
