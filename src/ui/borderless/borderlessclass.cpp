/*
 * Pairs a plain Qt window, which shows a path in a label, with a message window through which
 * other senders reach the program. Incoming copy-data messages pass through onMessage to
 * handleCopyDataMsg, which turns them into signals for a new instance or a quit request. Showing
 * and hiding are applied to both windows, so that the message window's title and visibility follow
 * the visible one.
 */
#include "ui/borderless/borderlessclass.h"

#include <QDataStream>
#include <QDebug>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

QString& classNameStore()
{
    static QString name = QStringLiteral("GlimWindowClass");
    return name;
}

// Tags carried in dwData that select the request; a sender has to use the same values.
constexpr quint64 kNewInstance = 5183;
constexpr quint64 kQuitRequest = 6601;

} // namespace

void BorderlessClass::setClassName(const QString& name)
{
    classNameStore() = name;
}

QString BorderlessClass::className()
{
    return classNameStore();
}

BorderlessClass::BorderlessClass(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Glim"));
    m_label = new QLabel(this);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    resize(480, 120);

    // The class name is read here, so setClassName has to be called before construction to have an
    // effect on this window.
    m_messageWindow = new glim::platform::QtMessageWindow(className(), QString(), this, false);
    if (!m_messageWindow->isValid())
        qWarning() << "[wnd]" << "message window failed:" << m_messageWindow->errorString();
    m_messageWindow->setHandler([this](const glim::platform::QtWindowMessage& m) { return onMessage(m); });
}

BorderlessClass::~BorderlessClass() = default;

glim::platform::WindowHandle BorderlessClass::nativeHandle() const
{
    return m_messageWindow ? m_messageWindow->handle() : 0;
}

qint64 BorderlessClass::onMessage(const glim::platform::QtWindowMessage& m)
{
    if (m.msg == glim::platform::WM_COPYDATA)
        return handleCopyDataMsg(m.lParam, m.data);
    return 0;
}

qint64 BorderlessClass::handleCopyDataMsg(quint64 dwData, const QByteArray& data)
{
    if (dwData == kNewInstance) {
        QDataStream in(data);
        QStringList args;
        in >> args;
        // A truncated or malformed list ends here, so receivers of the signal never see partial
        // arguments.
        if (in.status() != QDataStream::Ok) {
            qDebug() << "[wnd]" << "new instance: unreadable argument list," << data.size() << "bytes";
            return 0;
        }
        qDebug() << "[wnd]" << "new instance" << args;
        emit sigNewInstance(args);
        return 0;
    }
    if (dwData == kQuitRequest) {
        qDebug() << "[wnd]" << "quit request";
        emit sigQuitRequested();
        return 0;
    }
    return 0;
}

void BorderlessClass::showPath(const QString& path)
{
    m_label->setText(path);
    setWindowTitle(path);
    show();
    raise();
    m_messageWindow->setTitle(path);
    m_messageWindow->setVisible(true);
    m_messageWindow->markActivated();
}

void BorderlessClass::hideWindow()
{
    hide();
    m_messageWindow->setVisible(false);
}

void BorderlessClass::shake()
{
    if (!isVisible())
        return;
    auto* anim = new QPropertyAnimation(this, "pos", this);
    // The swing is relative to the current position: from x = 100 it goes to 108, 92, 108 and back
    // to 100, so the window ends where it began.
    const QPoint p = pos();
    anim->setDuration(300);
    anim->setKeyValueAt(0, p);
    anim->setKeyValueAt(0.25, p + QPoint(8, 0));
    anim->setKeyValueAt(0.5, p - QPoint(8, 0));
    anim->setKeyValueAt(0.75, p + QPoint(8, 0));
    anim->setKeyValueAt(1, p);
    // The animation deletes itself when it finishes.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}
