#include "settingsdialog/general/openwithregistrar.h"

#include "services/serialexecutor.h"

#include <QCoreApplication>
#include <QPointer>

#include <mutex>

struct OpenWithRegistrar::State {
    SerialExecutor jobs; // one job at a time, none waiting on a pool thread
    glim::platform::SharedPlaces places;
    std::mutex lock; // the request below
    quint64 requested = 0;
    quint64 taken = 0;
    bool on = false;
    glim::platform::ApplicationEntry viewer;
    glim::platform::ApplicationEntry preview;
};

namespace {

struct JobResult {
    quint64 request = 0; // 0: nothing was left to do
    bool on = false;
    glim::platform::OpenWithOutcome outcome;
};

} // namespace

OpenWithRegistrar::OpenWithRegistrar(QObject* parent, glim::platform::SharedPlaces places)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->places = std::move(places);
}

OpenWithRegistrar* OpenWithRegistrar::instance()
{
    static QPointer<OpenWithRegistrar> registrar;
    if (!registrar)
        registrar = new OpenWithRegistrar(QCoreApplication::instance());
    return registrar;
}

quint64 OpenWithRegistrar::request(bool on, const glim::platform::ApplicationEntry& viewer,
                                   const glim::platform::ApplicationEntry& preview)
{
    quint64 number = 0;
    {
        std::lock_guard guard(m_state->lock);
        number = ++m_state->requested;
        m_state->on = on;
        m_state->viewer = viewer;
        m_state->preview = preview;
    }
    const std::shared_ptr<State> state = m_state;
    ++m_running;
    const std::function<JobResult()> job = [state] {
        JobResult r;
        bool on = false;
        glim::platform::ApplicationEntry viewer, preview;
        {
            std::lock_guard guard(state->lock);
            if (state->taken == state->requested)
                return r; // a job before this one carried out the newest request already
            state->taken = r.request = state->requested;
            on = r.on = state->on;
            viewer = state->viewer;
            preview = state->preview;
        }
        // Off takes away only this installation's entries: another copy's stay, and with them the defaults.
        r.outcome = on ? glim::platform::registerOpenWith(viewer, preview, state->places)
                       : glim::platform::unregisterOpenWith(viewer.id, preview.id, viewer.installation, state->places);
        return r;
    };
    state->jobs.run<JobResult>(job, this, [this](const JobResult& r) {
        --m_running;
        if (r.request != 0)
            emit finished(r.request, r.on, r.outcome);
    });
    return number;
}

void OpenWithRegistrar::whenDone(quint64 number, QObject* context,
                                 const std::function<void(const glim::platform::OpenWithOutcome&)>& done)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(this, &OpenWithRegistrar::finished, context,
                [number, connection, done](quint64 request, bool, const glim::platform::OpenWithOutcome& out) {
                    if (request < number)
                        return;
                    disconnect(*connection);
                    if (request == number)
                        done(out);
                });
}

bool OpenWithRegistrar::isBusy() const
{
    return m_running > 0;
}

quint64 OpenWithRegistrar::lastRequest() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->requested;
}
