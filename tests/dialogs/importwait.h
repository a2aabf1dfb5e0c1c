#pragma once
// Imports run their file work on a worker and answer later: these start one and wait for its answer.

#include "settingsdialog/extensions/effectivepreviewrecords.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"
#include "settingsdialog/extensions/settingspluginpage.h"
#include "support/testprogram.h"

#include "plugins/pluginpackagedeployer.h"

#include <QCoreApplication>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace importwait {

// Holds the preparation of packages whose folder name contains `marker` on the worker, between its checks and its
// copy (through the deployer's package check), until release(); notes whether any check ran on the UI thread, which
// is never held (a test of code that still prepares there fails instead of hanging).
class HeldPackages {
public:
    explicit HeldPackages(const QString& marker)
    {
        auto state = m_state;
        PluginPackageDeployer::setSyntaxCheck([state, marker](const QString& root, QStringList*) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                state->onUiThread = true;
                return true;
            }
            if (root.contains(marker)) {
                ++state->held;
                state->gate.acquire();
                ++state->left;
            }
            return true;
        });
    }
    ~HeldPackages()
    {
        m_state->gate.release(64);
        PluginPackageDeployer::setSyntaxCheck({});
    }
    // Waits until n preparations are held.
    bool waitHeld(int n = 1) const
    {
        return glimtest::waitUntil([this, n] { return m_state->held.load() >= n; }, 20000);
    }
    void release() { m_state->gate.release(); }
    bool waitLeft(int n = 1) const
    {
        return glimtest::waitUntil([this, n] { return m_state->left.load() >= n; }, 20000);
    }
    bool ranOnUiThread() const { return m_state->onUiThread.load(); }

private:
    struct State {
        QSemaphore gate;
        std::atomic_int held{0};
        std::atomic_int left{0};
        std::atomic_bool onUiThread{false};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Holds the coordinator's manifest reads on their worker, each until release(i), i counting the reads in the order
// they began from 0; each answers the manifest on disk, named "read i" when asked to tag. A read on the UI thread is
// noted and never held.
class HeldManifestReads {
public:
    explicit HeldManifestReads(bool tagNames = false)
    {
        auto state = m_state;
        SettingsExtensionCoordinator::setManifestReader([state, tagNames](const ExtensionRegistryReference& ref) {
            std::optional<ExtensionRecord> record = loadReferencedManifest(ref);
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                state->onUiThread = true;
                return record;
            }
            const int i = state->held++;
            if (i < kGates)
                state->gates[i].acquire();
            if (record && tagNames)
                record->name = QStringLiteral("read %1").arg(i);
            return record;
        });
    }
    ~HeldManifestReads()
    {
        for (QSemaphore& gate : m_state->gates)
            gate.release();
        SettingsExtensionCoordinator::setManifestReader({});
    }
    bool waitHeld(int n = 1) const
    {
        return glimtest::waitUntil([this, n] { return m_state->held.load() >= n; }, 20000);
    }
    void release(int i) { m_state->gates[i].release(); }
    int reads() const { return m_state->held.load(); }
    bool ranOnUiThread() const { return m_state->onUiThread.load(); }

private:
    static constexpr int kGates = 8;
    struct State {
        QSemaphore gates[kGates];
        std::atomic_int held{0};
        std::atomic_bool onUiThread{false};
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// The page's answer; false also when the import was refused at once or no answer came.
inline bool importAndWait(SettingsPluginPage& page, const QString& path)
{
    auto answer = std::make_shared<std::optional<bool>>();
    const QMetaObject::Connection c =
        QObject::connect(&page, &SettingsPluginPage::sigImportFinished, [answer](bool ok) { *answer = ok; });
    const bool started = page.importFile(path);
    if (started)
        glimtest::waitUntil([answer] { return answer->has_value(); }, 20000);
    QObject::disconnect(c);
    return started && answer->value_or(false);
}

inline bool importAndWait(SettingsExtensionCoordinator& coordinator, const QString& path, PluginSettingsPage page)
{
    auto answer = std::make_shared<std::optional<bool>>();
    const QMetaObject::Connection c = QObject::connect(&coordinator, &SettingsExtensionCoordinator::sigImportFinished,
                                                       [answer, page](PluginSettingsPage p, bool ok) {
                                                           if (p == page)
                                                               *answer = ok;
                                                       });
    const bool started = coordinator.importPlugin(path, page);
    if (started)
        glimtest::waitUntil([answer] { return answer->has_value(); }, 20000);
    QObject::disconnect(c);
    return started && answer->value_or(false);
}

// Okay's check needs its manifests loaded (on a worker): starts their loads and waits until none runs.
inline bool checkReady(SettingsExtensionCoordinator& coordinator)
{
    return glimtest::waitUntil([&coordinator] { return coordinator.prepareCheck(); }, 20000);
}

} // namespace importwait
