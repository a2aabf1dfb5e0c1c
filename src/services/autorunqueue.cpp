#include "services/autorunqueue.h"

#include "settings/autorun.h"
#include "settings/settingshelper.h"

#include <QCoreApplication>
#include <QObject>

#include <optional>

namespace {

// The target is taken here, on the settings' thread; the worker only touches files.
std::optional<AutorunTarget> target()
{
    // Before the settings are loaded there is no installation to tell the target of.
    const SettingsHelper* s = SettingsHelper::instance();
    if (!s->mainStore())
        return std::nullopt;
    return currentAutorunTarget(s->isStoreEdition());
}

std::function<void(const bool&)> answer(std::function<void(bool)> done)
{
    if (!done)
        return {};
    return [done = std::move(done)](const bool& on) { done(on); };
}

} // namespace

AutorunQueue& AutorunQueue::shared()
{
    // Never destroyed: a job may still run while static objects go.
    static auto* queue = new AutorunQueue;
    return *queue;
}

AutorunQueue::AutorunQueue(std::function<void()> beforeEachJob) : m_jobs(nullptr, std::move(beforeEachJob)) {}

void AutorunQueue::readRunEntry(QObject* context, std::function<void(bool on)> done)
{
    const std::optional<AutorunTarget> t = target();
    m_jobs.run<bool>([t] { return t && autorunEnabled(*t); }, context, answer(std::move(done)));
}

void AutorunQueue::readLogonTask(const QString& taskName, QObject* context, std::function<void(bool on)> done)
{
    m_jobs.run<bool>([taskName] { return logonTaskStartsAtLogin(taskName); }, context, answer(std::move(done)));
}

void AutorunQueue::write(bool enable, QObject* context,
                         std::function<void(const glim::platform::PlaceOutcome& outcome)> done)
{
    const std::optional<AutorunTarget> t = target();
    m_jobs.run<glim::platform::PlaceOutcome>(
        [t, enable] {
            return t ? applyAutorun(*t, enable)
                     : glim::platform::PlaceOutcome::failedAt(
                           {}, QCoreApplication::translate("Autorun", "the settings are not loaded"));
        },
        context, std::move(done));
}

bool AutorunQueue::isIdle() const
{
    return m_jobs.isIdle();
}
