#pragma once
// What the fake file managers share: a real Qt window whose list holds the selectable items, a message window of the
// program's class recording the Qt window's X window, and commands on standard input, one a line:
//   select <path>   the focused item becomes <path> (added to the list when missing)
//   none            nothing has the focus
//   busy <bits>     the GUI state the program reports (caret 1, menu 2, move/size 4, search box 8)
//   focus           the window takes the X focus
//   title <text>    the window's title
//   quit
// It prints "ready <handle> <xid>" once the windows exist, and "ok" after each command.

#include "explorers/filemanagerprotocol.h"
#include "platform/foreground.h"
#include "platform/qtmessagewindow.h"

#include <QApplication>
#include <QListWidget>
#include <QSocketNotifier>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace fakes {

class FakeFileManagerWindow : public QWidget {
public:
    FakeFileManagerWindow(const QString& className, const QString& title)
    {
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        m_list = new QListWidget(this);
        layout->addWidget(m_list);
        resize(480, 320);
        show();
        m_msg = std::make_unique<glim::platform::QtMessageWindow>(className, title, nullptr, true);
        glim::platform::recordWindowXid(m_msg->handle(), winId());
        m_msg->setHandler([this](const glim::platform::QtWindowMessage& m) { return handle(m); });
    }
    ~FakeFileManagerWindow() override
    {
        if (m_msg)
            glim::platform::recordWindowXid(m_msg->handle(), 0);
    }

    glim::platform::QtMessageWindow* messageWindow() const { return m_msg.get(); }
    QString focusedPath() const { return m_focused; }
    QPoint focusedPosition() const { return m_position; }
    qint64 busyBits() const { return m_busy; }

    void selectPath(const QString& path)
    {
        m_focused = path;
        QList<QListWidgetItem*> found = m_list->findItems(path, Qt::MatchExactly);
        QListWidgetItem* item = found.isEmpty() ? new QListWidgetItem(path, m_list) : found.first();
        m_list->setCurrentItem(item);
        m_position = QPoint(16, 16 + 20 * m_list->row(item));
        if (onSelect)
            onSelect(path);
    }
    void selectNone()
    {
        m_focused.clear();
        m_list->setCurrentItem(nullptr);
    }
    void setBusy(qint64 bits) { m_busy = bits; }
    void takeFocus()
    {
        raise();
        activateWindow();
        glim::platform::setForegroundWindow(m_msg->handle());
        m_msg->markActivated();
    }

    // Further requests of one fake; 0 when not handled.
    std::function<qint64(const glim::platform::QtWindowMessage&)> extraHandler;
    // Told of every new focused item.
    std::function<void(const QString&)> onSelect;
    // Child windows by class, answered to kFindChild.
    QHash<QString, glim::platform::WindowHandle> children;

private:
    qint64 handle(const glim::platform::QtWindowMessage& m)
    {
        namespace p = explorers::protocol;
        if (m.msg == glim::platform::WM_COPYDATA && m.lParam == p::kGuiState)
            return m_busy;
        if (m.msg == glim::platform::WM_COPYDATA && m.lParam == p::kFindChild)
            return qint64(children.value(QString::fromUtf8(m.data), 0));
        return extraHandler ? extraHandler(m) : 0;
    }

    QListWidget* m_list = nullptr;
    std::unique_ptr<glim::platform::QtMessageWindow> m_msg;
    QString m_focused;
    QPoint m_position;
    qint64 m_busy = 0;
};

// Reads the commands above from standard input; `extra` gets the lines it doesn't know (returns false to complain).
inline void runCommands(FakeFileManagerWindow* w, std::function<bool(const QString&)> extra = {})
{
    // It ends on "quit" or when the test goes; nothing else may end it under a test that still talks to it.
    QApplication::setQuitOnLastWindowClosed(false);
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, w);
    QObject::connect(notifier, &QSocketNotifier::activated, w, [w, notifier, extra] {
        static QByteArray buffer;
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            std::fprintf(stderr, "fake file manager: standard input %s, ending\n", n == 0 ? "closed" : "unreadable");
            notifier->setEnabled(false);
            QApplication::quit();
            return;
        }
        buffer.append(chunk, int(n));
        int nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer.left(nl)).trimmed();
            buffer.remove(0, nl + 1);
            const QString arg = line.section(QLatin1Char(' '), 1);
            bool ok = true;
            if (line.startsWith(QLatin1String("select ")))
                w->selectPath(arg);
            else if (line == QLatin1String("none"))
                w->selectNone();
            else if (line.startsWith(QLatin1String("busy ")))
                w->setBusy(arg.toLongLong());
            else if (line == QLatin1String("focus"))
                w->takeFocus();
            else if (line.startsWith(QLatin1String("title ")))
                w->setWindowTitle(arg), w->messageWindow()->setTitle(arg);
            else if (line == QLatin1String("quit"))
                QApplication::quit();
            else
                ok = extra ? extra(line) : false;
            std::printf("%s\n", ok ? "ok" : "unknown");
            std::fflush(stdout);
        }
    });
}

inline void printReady(FakeFileManagerWindow* w)
{
    std::printf("ready %llu %llu\n", static_cast<unsigned long long>(w->messageWindow()->handle()),
                static_cast<unsigned long long>(w->winId()));
    std::fflush(stdout);
}

} // namespace fakes
