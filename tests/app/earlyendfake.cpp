// Test program: makes Glim's application object, starts the start-up worker with one more piece of work, and takes
// the application away at once, as a run that ends early does (a restart with other rights). The work waits until
// the application is going (or a short bound passes) and then asks for the screens. Prints "screens N" as the work
// saw them, and exits 0.
#include "app/glimapp.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    std::atomic<bool> released{false};
    std::atomic<int> screens{-1};
    {
        auto app = std::make_unique<GlimApp>(argc, argv);
        prefetchStartupQueries({[&] {
            while (!released.load())
                QThread::yieldCurrentThread();
            // A worker that runs past the application's end would see it closing, then its screens gone.
            QElapsedTimer t;
            t.start();
            while (!QCoreApplication::closingDown() && t.elapsed() < 500)
                QThread::yieldCurrentThread();
            while (QCoreApplication::closingDown() && !QGuiApplication::screens().isEmpty() && t.elapsed() < 2000)
                QThread::yieldCurrentThread();
            screens = int(QGuiApplication::screens().size());
        }});
        released = true;
        app.reset();
    }
    std::printf("screens %d\n", screens.load());
    return 0;
}
