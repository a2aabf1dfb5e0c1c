/*
 * Gives the shell handler tests their shared state: one settings object, helpers that write HKCR
 * entries, and a fake COM preview handler. The fake reads its behaviour from fakeOptions(),
 * records calls in fakeLog() and counts its live instances in fakeAlive(). These three are
 * process-wide and nothing here resets them, so a test that needs a clean start must clear them
 * itself.
 */
#pragma once
// Shared pieces of the shell handler tests: the settings as Glim loads them, HKCR entries written by the test (the
// test process counts as elevated for that), and a fake preview handler registered in the factory table.

#include "platform/previewhandlers.h"
#include "platform/registry.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"

#include <QDir>
#include <QStringList>
#include <QWidget>

#include <atomic>

namespace shtest {

inline SettingsHelper* settings()
{
    // The lambda runs on the first call only; later calls return the same object, so values set by
    // one test stay visible to the next.
    static SettingsHelper* s = [] {
        SettingsHelper* h = SettingsHelper::init(false, 0);
        const QString dir = glimtest::privateRoot() + QStringLiteral("/syshandler-settings");
        QDir().mkpath(dir);
        h->loadStoresFrom(dir + QStringLiteral("/user.ini"),
                          {MainStoreChoice::Kind::Ini, dir + QStringLiteral("/config.ini")});
        return h;
    }();
    return s;
}

inline void setHkcrDefault(const QString& key, const QString& value)
{
    qputenv("GLIM_EMU_ELEVATED", "1");
    // An empty value name addresses the key's default value, which is where a suffix key names its
    // ProgID.
    glim::platform::RegistryKey::create(glim::platform::RegistryRoot::HKCR, key)
        .setValue(QString(), glim::platform::RegistryValue::string(value));
}

inline void setHkcrValue(const QString& key, const QString& name, const QString& value)
{
    qputenv("GLIM_EMU_ELEVATED", "1");
    glim::platform::RegistryKey::create(glim::platform::RegistryRoot::HKCR, key)
        .setValue(name, glim::platform::RegistryValue::string(value));
}

// Call this before writing a test's own entries, as initTestCase does.
inline void clearHkcr()
{
    qputenv("GLIM_EMU_ELEVATED", "1");
    glim::platform::RegistryKey::open(glim::platform::RegistryRoot::HKCR, QString()).deleteSubTree(QString());
}

inline QStringList& fakeLog()
{
    static QStringList log;
    return log;
}

// Read at the time of each call, so a change also affects handlers that already exist. Assigning
// FakeOptions{} restores the defaults.
struct FakeOptions {
    bool failDoPreview = false;
    bool failInitialise = false;
    bool withSite = true;
};

inline FakeOptions& fakeOptions()
{
    static FakeOptions o;
    return o;
}

inline std::atomic<int>& fakeAlive()
{
    static std::atomic<int> n{0};
    return n;
}

namespace com = glim::platform::com;

// A preview handler that logs its calls and draws a label into the host window it is given.
class FakeHandler final : public com::IPreviewHandler,
                          public com::IObjectWithSite,
                          public com::IInitializeWithFile,
                          public com::IPreviewHandlerVisuals {
public:
    FakeHandler() { ++fakeAlive(); }
    com::HRESULT QueryInterface(const com::Iid& iid, void** out) override
    {
        if (!out)
            return com::E_POINTER;
        // COM identity requires the same pointer for every IUnknown query, so one fixed base
        // answers it.
        if (iid == com::IID_IUnknown || iid == com::IID_IPreviewHandler)
            *out = static_cast<com::IPreviewHandler*>(this);
        else if (iid == com::IID_IObjectWithSite && fakeOptions().withSite)
            *out = static_cast<com::IObjectWithSite*>(this);
        else if (iid == com::IID_IInitializeWithFile)
            *out = static_cast<com::IInitializeWithFile*>(this);
        else if (iid == com::IID_IPreviewHandlerVisuals)
            *out = static_cast<com::IPreviewHandlerVisuals*>(this);
        else {
            *out = nullptr;
            return com::E_NOINTERFACE;
        }
        // Reached only on success; a refused interface returns earlier and leaves the count alone.
        AddRef();
        return com::S_OK;
    }
    quint32 AddRef() override { return ++m_refs; }
    quint32 Release() override
    {
        // The count is copied because m_refs no longer exists after delete this.
        const quint32 left = --m_refs;
        if (left == 0) {
            fakeLog() << QStringLiteral("deleted");
            delete this;
        }
        return left;
    }
    com::HRESULT SetWindow(com::NativeWindow parent, const QRect& rect) override
    {
        fakeLog() << QStringLiteral("SetWindow %1x%2").arg(rect.width()).arg(rect.height());
        m_parent = parent;
        return com::S_OK;
    }
    com::HRESULT SetRect(const QRect& rect) override
    {
        fakeLog() << QStringLiteral("SetRect %1x%2").arg(rect.width()).arg(rect.height());
        return com::S_OK;
    }
    com::HRESULT DoPreview() override
    {
        // Logged before the failure check, so a failing call still shows in the log.
        fakeLog() << QStringLiteral("DoPreview");
        if (fakeOptions().failDoPreview)
            return com::E_FAIL;
        return com::S_OK;
    }
    com::HRESULT Unload() override
    {
        fakeLog() << QStringLiteral("Unload");
        return com::S_OK;
    }
    com::HRESULT SetSite(com::IUnknown* site) override
    {
        fakeLog() << (site ? QStringLiteral("SetSite") : QStringLiteral("SetSite(null)"));
        // The new site is referenced before the old one is released, so passing the same site
        // again cannot drop its last reference in between.
        if (site)
            site->AddRef();
        if (m_site)
            m_site->Release();
        m_site = site;
        return com::S_OK;
    }
    com::HRESULT Initialize(const QString& path, quint32) override
    {
        // Only the last path component is logged, so expected logs do not depend on the test
        // folder.
        fakeLog() << QStringLiteral("Initialize ") + QDir::fromNativeSeparators(path).section(QLatin1Char('/'), -1);
        return fakeOptions().failInitialise ? com::E_FAIL : com::S_OK;
    }
    com::HRESULT SetBackgroundColor(quint32 c) override
    {
        // Padded to six hex digits: 255 gives "Background 0000ff", while SetTextColor logs it in
        // decimal as "Text 255".
        fakeLog() << QStringLiteral("Background %1").arg(c, 6, 16, QLatin1Char('0'));
        return com::S_OK;
    }
    com::HRESULT SetTextColor(quint32 c) override
    {
        fakeLog() << QStringLiteral("Text %1").arg(c);
        return com::S_OK;
    }
    // Borrowed pointer: no reference is added for the caller.
    com::IUnknown* site() const { return m_site; }

private:
    // Private, so outside code cannot delete the object or put it on the stack; it ends through
    // Release().
    ~FakeHandler() override { --fakeAlive(); }
    // Starts at 1 for the creator, so a new object queried once holds 2 and needs two releases.
    std::atomic<quint32> m_refs{1};
    com::NativeWindow m_parent = 0;
    com::IUnknown* m_site = nullptr;
};

inline const QUuid& fakeClsid()
{
    static const QUuid id(QStringLiteral("{0f0e0d0c-0b0a-0908-0706-050403020100}"));
    return id;
}

} // namespace shtest
