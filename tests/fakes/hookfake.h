#pragma once
// Shared plumbing of the programs that play file dialogs and the file-search tool for the hook library's tests:
// serving the process's message windows from the Qt event loop and reading commands from standard input.

#include "platform/core/messagewindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace hookfake {

inline void say(const QString& line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

// Lets the window take the focus it asked for before the program says it is ready, so that a test's own choice of
// the window in front is not overtaken by a late activation (at most a second, for desktops that refuse it).
inline void settleFocus(QWidget* window)
{
    QElapsedTimer t;
    t.start();
    while (!window->isActiveWindow() && t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

// Serves the message windows of the calling thread whenever requests arrive.
inline void serveWindows(QObject* parent)
{
    auto* n = new QSocketNotifier(glim::platform::MessageDispatcher::current().fd(), QSocketNotifier::Read, parent);
    QObject::connect(n, &QSocketNotifier::activated, parent,
                     [] { glim::platform::MessageDispatcher::current().processPending(); });
}

// Calls `command` with each line of standard input split at spaces (answered "ok <word>" by the caller); the
// program quits when the input closes.
inline void readCommands(QObject* parent, std::function<void(const QStringList&)> command)
{
    auto* n = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, parent);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(n, &QSocketNotifier::activated, parent, [n, buffer, command] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            n->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        buffer->append(chunk, got);
        int eol;
        while ((eol = buffer->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer->left(eol)).trimmed();
            buffer->remove(0, eol + 1);
            if (!line.isEmpty())
                command(line.split(u' ', Qt::SkipEmptyParts));
        }
    });
}

} // namespace hookfake
