#pragma once
// The native preview window: registered under the process's preview window class name so that other programs (and a
// second start of Glim) find it, and answering their WM_COPYDATA commands.

#include "platform/qtmessagewindow.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>

class QLabel;

class BorderlessClass : public QWidget {
    Q_OBJECT
public:
    // Set once, before the first preview window exists.
    static void setClassName(const QString& name);
    static QString className();

    explicit BorderlessClass(QWidget* parent = nullptr);
    ~BorderlessClass() override;

    glim::platform::WindowHandle nativeHandle() const;

    // The WM_COPYDATA handler; returns the message's result.
    qint64 handleCopyDataMsg(quint64 dwData, const QByteArray& data);

    // Shows the path (minimal content until the main window is in place).
    void showPath(const QString& path);
    void hideWindow();
    void shake();

signals:
    void sigNewInstance(const QStringList& args);
    void sigQuitRequested();

private:
    qint64 onMessage(const glim::platform::QtWindowMessage& message);

    glim::platform::QtMessageWindow* m_messageWindow = nullptr;
    QLabel* m_label = nullptr;
};
