/*
 * Keeps a locked set of all existing worker threads: the constructor enters each and the
 * destructor takes it out, then stops it. A routine that Qt runs as the application object is
 * destroyed ends those still in the set.
 */
#include "utilities/glimthread.h"
#include "utilities/guarded.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSet>

#include <mutex>

namespace {

using LiveThreads = QSet<GlimThread*>;

Guarded<LiveThreads>& live()
{
    static Guarded<LiveThreads> threads;
    return threads;
}

void endAllAtAppExit()
{
    GlimThread::endAll();
}

} // namespace

GlimThread::GlimThread() : QThread(nullptr)
{
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(endAllAtAppExit); });
    live().with([this](LiveThreads& threads) { threads.insert(this); });
}

GlimThread::~GlimThread()
{
    live().with([this](LiveThreads& threads) { threads.remove(this); });
    quit();
    wait(QDeadlineTimer(QDeadlineTimer::Forever));
}

void GlimThread::endAll(int perThreadMs)
{
    // The set is copied so that no lock is held while waiting: a destructor needs the same lock to
    // leave it.
    const QList<QPointer<QThread>> threads = live().with([](const LiveThreads& running) {
        QList<QPointer<QThread>> out;
        for (GlimThread* t : running)
            out.append(QPointer<QThread>(t));
        return out;
    });
    // Quitting runs the deletes already posted to the thread (a worker's deleteLater) before it finishes.
    for (const QPointer<QThread>& t : threads)
        if (t && t != QThread::currentThread())
            t->quit();
    // Waiting starts once all were told to quit, so they wind down side by side. A thread can't
    // wait for itself, hence the check.
    for (const QPointer<QThread>& t : threads)
        if (t && t != QThread::currentThread())
            t->wait(QDeadlineTimer(perThreadMs));
}

int GlimThread::liveCount()
{
    return live().with([](const LiveThreads& threads) { return int(threads.size()); });
}
