#include "windows/borderless/borderlessmid.h"

#include "windows/borderless/borderlessbtm.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/wndoptions.h"
#include "utilities/dpihelper.h"
#include "utilities/utilitieslog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace {

Qt::CursorShape cursorForHitCode(int code)
{
    switch (code) {
    case HTLEFT:
    case HTRIGHT:
        return Qt::SizeHorCursor;
    case HTTOP:
    case HTBOTTOM:
        return Qt::SizeVerCursor;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        return Qt::SizeFDiagCursor;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

BorderlessMid::BorderlessMid() : QWidget(nullptr) {}

BorderlessMid::~BorderlessMid()
{
    delete m_messageWindow;
    m_messageWindow = nullptr;
}

void BorderlessMid::init(const QString& title, BorderlessBtm* content, bool stayOnTop)
{
    m_content = content;
    content->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QGridLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, 0);
    setLayout(layout);

    // A borderless tool window (no taskbar button) that does not take the focus when shown. It is made above the
    // others or not as it will be shown: Qt's X11 window turns that flag on a hidden window into a new window at the
    // next show.
    setFocusPolicy(Qt::NoFocus);
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    flags.setFlag(Qt::WindowStaysOnTopHint, stayOnTop);
    setWindowFlags(flags);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowTitle(title);
    create();
    m_window = windowHandle();

    BorderlessClass::instance();
    m_messageWindow = new glim::platform::QtMessageWindow(BorderlessClass::className(), title, nullptr, false);
    if (!m_messageWindow->isValid()) {
        GLIM_ERROR(lcWnd) << "CreateWindowEx failed" << m_messageWindow->errorString();
        delete m_messageWindow;
        m_messageWindow = nullptr;
    } else {
        m_messageWindow->setHandler([this](const glim::platform::QtWindowMessage& m) -> qint64 {
            return BorderlessClass::wndProc(m, m_content, this);
        });
        m_messageWindow->followWindow(m_window);
    }
    if (m_window) {
        m_window->installEventFilter(this);
        connect(m_window, &QWindow::screenChanged, this, &BorderlessMid::onScreenChanged);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, &BorderlessMid::onDisplayChanged);
        connect(app, &QGuiApplication::screenRemoved, this, &BorderlessMid::onDisplayChanged);
        for (QScreen* s : QGuiApplication::screens())
            connect(s, &QScreen::geometryChanged, this, &BorderlessMid::onDisplayChanged);
        connect(app, &QGuiApplication::screenAdded, this,
                [this](QScreen* s) { connect(s, &QScreen::geometryChanged, this, &BorderlessMid::onDisplayChanged); });
    }
    BorderlessClass::updateBackgroundBrush(this);
}

glim::platform::WindowHandle BorderlessMid::hwnd() const
{
    return m_messageWindow ? m_messageWindow->handle() : 0;
}

double BorderlessMid::devicePixelRatio() const
{
    return m_wndOptions ? m_wndOptions->devicePixelRatio() : 1.0;
}

bool BorderlessMid::isOnDragArea(const QPoint& windowPos) const
{
    if (!m_content || !m_wndOptions)
        return false;
    QWidget* w = m_content->childAt(m_content->mapFrom(this, windowPos));
    return m_wndOptions->hasWndWidget(w);
}

void BorderlessMid::prepareFirstPaint()
{
    if (isVisible())
        m_bufferWarmup.start(backingStore(), size());
}

bool BorderlessMid::destroyNativeWnd()
{
    m_bufferWarmup.wait();
    if (m_window)
        m_window->removeEventFilter(this);
    delete m_messageWindow;
    m_messageWindow = nullptr;
    hide();
    deleteLater();
    return true;
}

void BorderlessMid::setWindowFlagLive(Qt::WindowType flag, bool on)
{
    Qt::WindowFlags f = windowFlags();
    f.setFlag(flag, on);
    if (f == windowFlags())
        return;
    overrideWindowFlags(f);
    if (m_window)
        m_window->setFlags(f);
}

bool BorderlessMid::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ThemeChange:
        if (m_content)
            emit m_content->sigOSThemeChanged();
        break;
    case QEvent::Resize:
    case QEvent::Hide:
        // The next paint may replace the buffer.
        m_bufferWarmup.wait();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void BorderlessMid::closeEvent(QCloseEvent* event)
{
    // The window manager's close (and Alt+F4 there) hides the preview; it stays alive.
    event->ignore();
    emit sigRequest2Hide();
}

void BorderlessMid::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && m_content)
        emit m_content->sigWndStateChanged(isActiveWindow());
    QWidget::changeEvent(event);
}

void BorderlessMid::onScreenChanged()
{
    if (!m_content || !m_window)
        return;
    QScreen* s = m_window->screen();
    const double ratio = s ? DpiHelper::instance()->getRatio4Screen(s) : 1.0;
    const QRect rect = geometry();
    qCDebug(lcWnd) << "+++++++++++++++++++++++"
                   << "WM_DPICHANGED" << ratio << rect;
    emit m_content->sigWndDPRChanged(ratio, rect);
}

void BorderlessMid::onDisplayChanged()
{
    qCDebug(lcWnd) << "+++++++++++++++++++++++"
                   << "WM_DISPLAYCHANGE";
    if (m_content)
        emit m_content->sigOSDPRChanged();
}

bool BorderlessMid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return handleMouse(event);
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_F4 && (k->modifiers() & Qt::AltModifier) && m_content) {
            emit sigRequest2Hide();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void BorderlessMid::updateEdgeCursor(const QPoint& windowPos, int code)
{
    if (!m_window)
        return;
    const Qt::Edges edges = BorderlessClass::edgesForHitCode(code);
    if (edges) {
        m_window->setCursor(cursorForHitCode(code));
        m_edgeCursor = true;
    } else if (m_edgeCursor) {
        QWidget* w = childAt(windowPos);
        m_window->setCursor(w ? w->cursor() : cursor());
        m_edgeCursor = false;
    }
}

bool BorderlessMid::handleMouse(QEvent* event)
{
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint global = e->globalPosition().toPoint();
    const QPoint local = e->position().toPoint();
    const QRect rect = geometry();
    const bool fullScreen = m_content && m_content->isFullScreen();
    auto code = [&] {
        return BorderlessClass::hitTest(rect, global, devicePixelRatio(), fullScreen, isMaximized(),
                                        isOnDragArea(local));
    };

    switch (event->type()) {
    case QEvent::MouseMove:
        if (m_dragCode != 0) {
            const QPoint d = global - m_dragStart;
            QRect g = m_dragGeometry;
            if (m_dragCode == HTCAPTION) {
                g.moveTopLeft(g.topLeft() + d);
            } else {
                const Qt::Edges edges = BorderlessClass::edgesForHitCode(m_dragCode);
                const QSize min = minimumSize();
                if (edges & Qt::LeftEdge)
                    g.setLeft(qMin(g.left() + d.x(), g.right() + 1 - min.width()));
                if (edges & Qt::RightEdge)
                    g.setRight(qMax(g.right() + d.x(), g.left() + min.width() - 1));
                if (edges & Qt::TopEdge)
                    g.setTop(qMin(g.top() + d.y(), g.bottom() + 1 - min.height()));
                if (edges & Qt::BottomEdge)
                    g.setBottom(qMax(g.bottom() + d.y(), g.top() + min.height() - 1));
            }
            setGeometry(g);
            return true;
        }
        if (e->buttons() == Qt::NoButton)
            updateEdgeCursor(local, code());
        return false;
    case QEvent::MouseButtonPress: {
        if (e->button() != Qt::LeftButton)
            return false;
        const int c = code();
        if (c == HTCLIENT)
            return false;
        const Qt::Edges edges = BorderlessClass::edgesForHitCode(c);
        if (m_content)
            m_content->noteMovedByHand();
        bool started = false;
        if (m_window)
            started = edges ? m_window->startSystemResize(edges) : m_window->startSystemMove();
        if (!started) {
            // No window manager takes it: move or resize by hand until the button is released.
            m_dragCode = c;
            m_dragStart = global;
            m_dragGeometry = rect;
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragCode != 0 && e->button() == Qt::LeftButton) {
            m_dragCode = 0;
            return true;
        }
        if (e->button() == Qt::BackButton || e->button() == Qt::ForwardButton) {
            emit sigExtraBtnClicked(e->button() == Qt::ForwardButton);
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick: {
        // Only a plain left double click (no other button, no modifier key).
        if (e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton ||
            (e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
            return false;
        bool propagate = true;
        emit sigDoubleClicked(local.x(), local.y(), isOnDragArea(local), propagate);
        if (!propagate) {
            qCDebug(lcWnd) << "+++++++++++++++++++++++"
                           << "MK_LBUTTON is_propagate";
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
