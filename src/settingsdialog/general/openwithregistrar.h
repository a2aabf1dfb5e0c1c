#pragma once
// The desktop's half of GlimViewer's "Open with" (application entries, their cache, the defaults they need), done on
// a worker: it reads and writes the session's files and runs update-desktop-database. Requests are carried out one
// at a time and the last one wins: a job takes the newest request when it starts, so an older job that runs late
// never undoes a newer request. Lives as long as the application (the dialog may close before a job ends), and
// reports each request's outcome.

#include "platform/openwith.h"

#include <QObject>

#include <functional>
#include <memory>

class OpenWithRegistrar : public QObject {
    Q_OBJECT
public:
    // The application's registrar, on the desktop's places as they are.
    static OpenWithRegistrar* instance();
    // One of its own, changing the places through `places` (a test's watcher of the steps).
    explicit OpenWithRegistrar(QObject* parent, glim::platform::SharedPlaces places = {});

    // Registers these entries (on) or removes those of the viewer's installation (off); returns the request's
    // number. Another installation's entries stay.
    quint64 request(bool on, const glim::platform::ApplicationEntry& viewer,
                    const glim::platform::ApplicationEntry& preview);
    // Calls `done` (on `context`'s thread, while it lives) with the outcome of request `number` once it was carried
    // out; not at all when a newer request replaced it.
    void whenDone(quint64 number, QObject* context,
                  const std::function<void(const glim::platform::OpenWithOutcome&)>& done);
    // True while a request is carried out or waiting.
    bool isBusy() const;
    quint64 lastRequest() const;

signals:
    // The outcome of the newest request when the job that took it ended: `request` is the newest one then. Older
    // requests that a newer one replaced end without a signal.
    void finished(quint64 request, bool on, const glim::platform::OpenWithOutcome& outcome);

private:
    struct State;
    std::shared_ptr<State> m_state;
    int m_running = 0;
};
