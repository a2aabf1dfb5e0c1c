#include "platform/filemanagers/atspiworker.h"

#include <glib-unix.h>

#include <future>
#include <mutex>
#include <thread>

namespace glim::platform::filemanagers {

namespace {

class GLibWorker final : public AtspiWorker {
public:
    GLibWorker();
    ~GLibWorker() override;
    GLibWorker(const GLibWorker&) = delete;
    GLibWorker& operator=(const GLibWorker&) = delete;

    bool start() override;
    void stop() override;
    void post(std::function<void()> fn) override;
    void watchFd(int fd, std::function<bool()> onReadable) override;
    bool isWorkerThread() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace

struct GLibWorker::Impl {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    std::thread::id id;
    std::mutex lock;
};

GLibWorker::GLibWorker() : d(std::make_unique<Impl>()) {}

GLibWorker::~GLibWorker()
{
    stop();
}

bool GLibWorker::start()
{
    if (d->context)
        return true;
    d->context = g_main_context_new();
    d->loop = g_main_loop_new(d->context, FALSE);
    std::promise<void> running;
    auto ready = running.get_future();
    d->thread = std::thread([this, &running] {
        g_main_context_push_thread_default(d->context);
        d->id = std::this_thread::get_id();
        running.set_value();
        g_main_loop_run(d->loop);
        g_main_context_pop_thread_default(d->context);
    });
    ready.wait();
    return true;
}

void GLibWorker::stop()
{
    if (!d->context)
        return;
    g_main_loop_quit(d->loop);
    // Xlib ends the process from this thread when the display goes away, and the process's exit comes here: the
    // thread can't join itself, and its loop stays with it.
    if (isWorkerThread()) {
        d->thread.detach();
        return;
    }
    if (d->thread.joinable())
        d->thread.join();
    g_main_loop_unref(d->loop);
    g_main_context_unref(d->context);
    d->loop = nullptr;
    d->context = nullptr;
}

void GLibWorker::post(std::function<void()> fn)
{
    if (!d->context)
        return;
    auto* job = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        d->context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GLibWorker::watchFd(int fd, std::function<bool()> onReadable)
{
    if (!d->context || fd < 0)
        return;
    GSource* source = g_unix_fd_source_new(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
    auto* cb = new std::function<bool()>(std::move(onReadable));
    GUnixFDSourceFunc onFd = [](gint, GIOCondition, gpointer data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    };
    // A descriptor source calls its callback with the descriptor's arguments; GLib's own cast.
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(onFd)), cb,
                          [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
    g_source_attach(source, d->context);
    g_source_unref(source);
}

bool GLibWorker::isWorkerThread() const
{
    return std::this_thread::get_id() == d->id;
}

std::unique_ptr<AtspiWorker> makeAtspiWorker()
{
    return std::make_unique<GLibWorker>();
}

} // namespace glim::platform::filemanagers
