#pragma once
// The Qt side of message windows: a QObject that registers a message window when it is created, serves its requests
// on its thread's event loop (one socket notifier per thread) and unregisters when destroyed. The handler runs
// synchronously on that thread, in arrival order, and returns the message's result.

#include "platform/core/messagewindow.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QWindow;

#include <functional>
#include <memory>

namespace glim::platform {

struct QtWindowMessage {
    WindowHandle window = 0;
    quint32 msg = 0;
    quint64 wParam = 0;
    quint64 lParam = 0;
    QByteArray data;
    qint64 senderPid = 0;
};

class QtMessageWindow : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<qint64(const QtWindowMessage&)>;

    explicit QtMessageWindow(const QString& className, const QString& title = {}, QObject* parent = nullptr,
                             bool visible = false);
    ~QtMessageWindow() override;

    // Sets up the calling thread's share of the windows' message dispatch ahead of its first window. The first use
    // of a thread's state takes the dynamic loader's lock: called before a worker starts loading a library, the
    // thread's first window doesn't wait for that load.
    static void prepareThread();

    // False when registration failed (then handle() is 0 and errorString() says why).
    bool isValid() const;
    QString errorString() const;

    WindowHandle handle() const;
    QString className() const;
    QString title() const;

    // Without a handler every message is answered with 0.
    void setHandler(Handler handler);

    bool setTitle(const QString& title);
    bool setVisible(bool visible);
    bool markActivated();

    // Keeps the description in step with `window`: its title, visibility and activations (as they happen, and its
    // current title and visibility now). Stops when the window is destroyed.
    void followWindow(QWindow* window);

signals:
    // After the handler returned `result` for `message`.
    void sigMessage(const glim::platform::QtWindowMessage& message, qint64 result);

private:
    qint64 dispatchMessage(const WindowMessage& m);

    std::unique_ptr<MessageWindow> m_window;
    Handler m_handler;
    QString m_className;
    QString m_error;
};

// sendMessage() with Qt types. Serves the calling thread's own windows while it waits; nothing else runs meanwhile.
SendResult sendWindowMessage(WindowHandle target, quint32 msg, quint64 wParam, quint64 lParam,
                             const QByteArray& data = {}, int timeoutMs = kDefaultSendTimeoutMs);

} // namespace glim::platform

Q_DECLARE_METATYPE(glim::platform::QtWindowMessage)
