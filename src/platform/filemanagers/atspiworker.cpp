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
    void stop(std::function<void()> last) override;
    void post(std::function<void()> fn) override;
    void postDelayed(int ms, std::function<void()> fn) override;
    void watchFd(int fd, std::function<bool()> onReadable) override;
    bool isWorkerThread() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace

struct GLibWorker::Impl {
    // Under `lock`: post() may run on any thread while stop() ends the worker.
    std::mutex lock;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    bool stopping = false;
    std::thread thread;
    std::thread::id id;
};

namespace {

void invoke(GMainContext* context, std::function<void()> fn)
{
    auto* job = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace

GLibWorker::GLibWorker() : d(std::make_unique<Impl>()) {}

GLibWorker::~GLibWorker()
{
    stop({});
}

bool GLibWorker::start()
{
    const std::lock_guard guard(d->lock);
    if (d->context)
        return true;
    d->context = g_main_context_new();
    d->loop = g_main_loop_new(d->context, FALSE);
    d->stopping = false;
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

void GLibWorker::stop(std::function<void()> last)
{
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    {
        const std::lock_guard guard(d->lock);
        if (!d->context || d->stopping)
            return;
        d->stopping = true;
        context = d->context;
        loop = d->loop;
    }
    // Xlib ends the process from this thread when the display goes away, and the process's exit comes here: the
    // thread can't join itself, and its loop stays with it.
    if (isWorkerThread()) {
        if (last)
            last();
        g_main_loop_quit(loop);
        d->thread.detach();
        return;
    }
    // One job: whatever runs now ends first, then the tear-down, then the loop.
    invoke(context, [last = std::move(last), loop] {
        if (last)
            last();
        g_main_loop_quit(loop);
    });
    if (d->thread.joinable())
        d->thread.join();
    const std::lock_guard guard(d->lock);
    g_main_loop_unref(d->loop);
    g_main_context_unref(d->context);
    d->loop = nullptr;
    d->context = nullptr;
}

void GLibWorker::post(std::function<void()> fn)
{
    GMainContext* context = nullptr;
    {
        const std::lock_guard guard(d->lock);
        if (!d->context || d->stopping)
            return;
        context = g_main_context_ref(d->context);
    }
    // Outside the lock: on the worker's own thread the job runs at once, and may post again.
    invoke(context, std::move(fn));
    g_main_context_unref(context);
}

void GLibWorker::postDelayed(int ms, std::function<void()> fn)
{
    if (!isWorkerThread())
        return;
    GSource* source = g_timeout_source_new(guint(ms < 0 ? 0 : ms));
    auto* job = new std::function<void()>(std::move(fn));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_get_thread_default());
    g_source_unref(source);
}

void GLibWorker::watchFd(int fd, std::function<bool()> onReadable)
{
    GMainContext* context = nullptr;
    {
        const std::lock_guard guard(d->lock);
        if (!d->context || d->stopping || fd < 0)
            return;
        context = d->context;
    }
    GSource* source = g_unix_fd_source_new(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR));
    auto* cb = new std::function<bool()>(std::move(onReadable));
    GUnixFDSourceFunc onFd = [](gint, GIOCondition, gpointer data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    };
    // A descriptor source calls its callback with the descriptor's arguments; GLib's own cast.
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(onFd)), cb,
                          [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
    g_source_attach(source, context);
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
