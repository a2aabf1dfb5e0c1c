#include "services/autorunqueue.h"

#include "services/serialexecutor.h"

#include "settings/autorun.h"
#include "settings/settingshelper.h"

#include <QCoreApplication>
#include <QObject>

#include <optional>

namespace {

SerialExecutor& executor()
{
    // Never destroyed: a job may still run while static objects go.
    static SerialExecutor* e = new SerialExecutor;
    return *e;
}

template <class T> void run(std::function<T()> work, QObject* context, std::function<void(const T&)> done)
{
    executor().run<T>(std::move(work), context, std::move(done));
}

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

namespace autorun_queue {

void readRunEntry(QObject* context, std::function<void(bool on)> done)
{
    const std::optional<AutorunTarget> t = target();
    run<bool>([t] { return t && autorunEnabled(*t); }, context, answer(std::move(done)));
}

void readLogonTask(const QString& taskName, QObject* context, std::function<void(bool on)> done)
{
    run<bool>([taskName] { return logonTaskStartsAtLogin(taskName); }, context, answer(std::move(done)));
}

void write(bool enable, QObject* context, std::function<void(const glim::platform::PlaceOutcome& outcome)> done)
{
    const std::optional<AutorunTarget> t = target();
    run<glim::platform::PlaceOutcome>(
        [t, enable] {
            return t ? applyAutorun(*t, enable)
                     : glim::platform::PlaceOutcome::failedAt(
                           {}, QCoreApplication::translate("Autorun", "the settings are not loaded"));
        },
        context, std::move(done));
}

bool isIdle()
{
    return executor().isIdle();
}

void setJobHook(std::function<void()> hook)
{
    executor().setJobHook(std::move(hook));
}

} // namespace autorun_queue
