#include "platform/previewhandlers.h"

#include "platform/registry.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>

#include <vector>

struct glim::platform::com::AcceleratorTable {
    std::vector<Accel> entries;
};

namespace glim::platform::com {

const Iid IID_IUnknown(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));
const Iid IID_IPreviewHandler(QStringLiteral("{8895b1c6-b41f-4c1c-a562-0d564250836f}"));
const Iid IID_IObjectWithSite(QStringLiteral("{fc4801a3-2ba9-11cf-a229-00aa003d7352}"));
const Iid IID_IPreviewHandlerVisuals(QStringLiteral("{196bf9a5-b346-4ef0-aa1e-5dcdb76768b1}"));
const Iid IID_IInitializeWithItem(QStringLiteral("{7f73be3f-fb79-493c-a6c7-7ee14e245841}"));
const Iid IID_IInitializeWithFile(QStringLiteral("{b7d14566-0509-4cce-a71f-0a554233bd9b}"));
const Iid IID_IInitializeWithStream(QStringLiteral("{b824b49d-22ac-4161-ac8a-9916e8fa3f7f}"));
const Iid IID_IPreviewHandlerFrame(QStringLiteral("{fec87aaf-35f9-447a-adb7-20234491401a}"));
const Iid IID_IOleWindow(QStringLiteral("{00000114-0000-0000-C000-000000000046}"));

namespace {

QMutex g_mutex;
QHash<QUuid, ClassFactory>& factories()
{
    static QHash<QUuid, ClassFactory> table;
    return table;
}
std::function<bool(int)> g_keyState;

struct Apartment {
    int depth = 0;
    int model = 0;
};
thread_local Apartment t_apartment;

QString readDefault(const QString& path)
{
    const RegistryKey key = RegistryKey::open(RegistryRoot::HKCR, path);
    return key.isOpen() ? key.value(QString()).toString() : QString();
}

} // namespace

HACCEL CreateAcceleratorTable(const Accel* entries, int count)
{
    if (!entries || count <= 0)
        return nullptr;
    auto* table = new AcceleratorTable;
    table->entries.assign(entries, entries + count);
    return table;
}

void DestroyAcceleratorTable(HACCEL table)
{
    delete table;
}

int CopyAcceleratorTable(HACCEL table, Accel* out, int capacity)
{
    if (!table)
        return 0;
    const int n = int(table->entries.size());
    if (!out)
        return n;
    const int copied = qMin(n, capacity);
    for (int i = 0; i < copied; ++i)
        out[i] = table->entries[size_t(i)];
    return copied;
}

bool keyHeld(int virtualKey)
{
    std::function<bool(int)> provider;
    {
        QMutexLocker lock(&g_mutex);
        provider = g_keyState;
    }
    if (provider)
        return provider(virtualKey);
    const Qt::KeyboardModifiers mods = qGuiApp ? QGuiApplication::queryKeyboardModifiers() : Qt::NoModifier;
    switch (virtualKey) {
    case VK_SHIFT:
        return mods & Qt::ShiftModifier;
    case VK_CONTROL:
        return mods & Qt::ControlModifier;
    case VK_MENU:
        return mods & Qt::AltModifier;
    default:
        return false;
    }
}

void setKeyStateProvider(std::function<bool(int)> provider)
{
    QMutexLocker lock(&g_mutex);
    g_keyState = std::move(provider);
}

HRESULT CoInitializeEx(int model)
{
    if (t_apartment.depth > 0 && t_apartment.model != model)
        return RPC_E_CHANGED_MODE;
    t_apartment.model = model;
    return t_apartment.depth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_apartment.depth > 0)
        --t_apartment.depth;
}

int apartmentDepth()
{
    return t_apartment.depth;
}

void registerClassFactory(const QUuid& clsid, ClassFactory factory)
{
    QMutexLocker lock(&g_mutex);
    factories().insert(clsid, std::move(factory));
}

void unregisterClassFactory(const QUuid& clsid)
{
    QMutexLocker lock(&g_mutex);
    factories().remove(clsid);
}

HRESULT CoCreateInstance(const QUuid& clsid, const Iid& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ClassFactory factory;
    {
        QMutexLocker lock(&g_mutex);
        factory = factories().value(clsid);
    }
    if (!factory)
        return REGDB_E_CLASSNOTREG;
    IUnknown* object = factory();
    if (!object)
        return CLASS_E_CLASSNOTAVAILABLE;
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

HRESULT CLSIDFromString(const QString& text, QUuid* clsid)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('{')) || !t.endsWith(QLatin1Char('}')))
        return CO_E_CLASSSTRING;
    const QUuid id(t);
    if (id.isNull())
        return CO_E_CLASSSTRING;
    if (clsid)
        *clsid = id;
    return S_OK;
}

QString StringFromIID(const Iid& iid)
{
    return iid.toString(QUuid::WithBraces).toUpper();
}

HRESULT AssocQueryShellExtension(const QString& dottedSuffix, const QString& iidText, QString* out)
{
    const QString shellEx = QStringLiteral("\\ShellEx\\") + iidText;
    QStringList keys;
    if (!dottedSuffix.isEmpty()) {
        keys << dottedSuffix;
        const QString progId = readDefault(dottedSuffix);
        if (!progId.isEmpty())
            keys << progId;
    }
    keys << QStringLiteral("*");
    for (const QString& key : keys) {
        const QString clsid = readDefault(key + shellEx);
        if (!clsid.isEmpty()) {
            if (out)
                *out = clsid;
            return S_OK;
        }
    }
    return HRESULT_NO_ASSOCIATION;
}

} // namespace glim::platform::com
