/*
 * Drives a frameless dialog: the dialog itself draws the shadow in its margin, and an event filter
 * on wnd_bg draws the card inside it. A press records pointer, geometry and hit zone; the window
 * system is then asked to resize, or on the first movement to move, and mouseMoveEvent does it
 * from that record when the system declines. Release clears this state. Activation changes and a
 * resized wnd_bg lead to a repaint, which regenerates the shadow only when its inputs differ.
 */
#include "uikit/widgets/basedlg.h"
#include "utilities/utilitieslog.h"

#include "ui_basedlg.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "utilities/anihelper.h"

#include <QAbstractButton>
#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace {
// HtClient falls to the default and yields no edges; a corner yields two.
Qt::Edges edgesFor(int zone)
{
    switch (zone) {
    case BaseDlg::HtLeft: return Qt::LeftEdge;
    case BaseDlg::HtRight: return Qt::RightEdge;
    case BaseDlg::HtTop: return Qt::TopEdge;
    case BaseDlg::HtBottom: return Qt::BottomEdge;
    case BaseDlg::HtTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case BaseDlg::HtTopRight: return Qt::TopEdge | Qt::RightEdge;
    case BaseDlg::HtBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case BaseDlg::HtBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

// Opposite corners share a shape: top-left and bottom-right lie on the falling diagonal, the other
// two on the rising one.
Qt::CursorShape cursorFor(int zone)
{
    switch (zone) {
    case BaseDlg::HtLeft:
    case BaseDlg::HtRight: return Qt::SizeHorCursor;
    case BaseDlg::HtTop:
    case BaseDlg::HtBottom: return Qt::SizeVerCursor;
    case BaseDlg::HtTopLeft:
    case BaseDlg::HtBottomRight: return Qt::SizeFDiagCursor;
    case BaseDlg::HtTopRight:
    case BaseDlg::HtBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}
} // namespace

BaseDlg::BaseDlg(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::BaseDlg>())
{
    ui->setupUi(this);
    // These flags replace those set by QDialog and name no window type. With a parent the dialog
    // therefore becomes a child widget inside it, without one a top-level window; the mouse code
    // tells the two apart through parentWidget().
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->Layout_child->setContentsMargins(0, 0, 0, 0);
    ui->Layout_bg->setContentsMargins(1, 1, 1, 1);
    ui->wnd_bg->setAutoFillBackground(false);
    setCloseBtnVisible(true);
    // Covers only the buttons that exist now; one added to the title bar later keeps its own focus
    // policy.
    for (QAbstractButton* button : ui->wnd_title->findChildren<QAbstractButton*>())
        button->setFocusPolicy(Qt::NoFocus);
    ui->wnd_bg->installEventFilter(this);
    // Without tracking, moves arrive only while a button is held, and the resize cursors would not
    // show on hover.
    setMouseTracking(true);
    qCDebug(lcWnd) << this;
}

BaseDlg::BaseDlg(const QString& title, QWidget* parent) : BaseDlg(parent)
{
    setTitle(title);
}

// Defined here because the header only declares Ui::BaseDlg, and unique_ptr needs the complete
// type to delete it.
BaseDlg::~BaseDlg()
{
    qCDebug(lcWnd) << "~" << this;
}

void BaseDlg::setTitle(const QString& text)
{
    ui->label_title_text->setText(text);
    setWindowTitle(text);
}

// Holds one content widget at a time. A replaced widget leaves the layout but keeps its parent and
// is not deleted here.
void BaseDlg::setContentWidget(QWidget* widget)
{
    if (widget == currentContent)
        return;
    if (currentContent)
        ui->Layout_child->replaceWidget(currentContent, widget, Qt::FindChildrenRecursively);
    else
        ui->Layout_child->addWidget(widget);
    currentContent = widget;
}

QWidget* BaseDlg::backgroundWidget() const
{
    return ui->wnd_bg;
}

QLabel* BaseDlg::titleLabel() const
{
    return ui->label_title_text;
}

void BaseDlg::setTitleBarVisible(bool visible)
{
    ui->wnd_title->setVisible(visible);
}

void BaseDlg::setCloseBtnVisible(bool visible)
{
    ui->pushButton_close->setVisible(visible);
}

void BaseDlg::hideTitleLeft()
{
    ui->widget_left->hide();
}

void BaseDlg::setTitleBarHeight(ushort height)
{
    ui->wnd_title->setFixedHeight(height);
}

int BaseDlg::titleBarHeight() const
{
    return ui->wnd_title->height();
}

void BaseDlg::setTitleMargins(const QMargins& margins)
{
    ui->Layout_title->setContentsMargins(margins);
}

void BaseDlg::setTitleObjectName(const QString& name)
{
    ui->wnd_title->setObjectName(name);
}

// The active length is also the margin around wnd_bg, which gives the shadow its room.
void BaseDlg::setShadowLen(ushort length)
{
    shadow_len = length;
    ui->Layout->setContentsMargins(length, length, length, length);
    update();
}

// Leaves the margins alone, so the card keeps its place when the window is deactivated.
void BaseDlg::setShadowLenInactive(ushort length)
{
    shadow_len_inactive = length;
    update();
}

// The card and its shadow both take their radius from here, so the corners agree. At a ratio of
// 1.5 it is 12.
double BaseDlg::cornerRadius() const
{
    return isPreWindows11 ? 0.0 : 8 * app_theme::getWidgetDpr(this);
}

// The signal goes out first, so directly connected slots run before the fade begins.
void BaseDlg::closeWithFade()
{
    emit sigCloseClicked();
    if (parentWidget())
        Ani::FadeOutByTimeLine(this, 300);
    else
        Ani::FadeOutClose(this, 130);
}

// The fade has to start first, because QDialog::exec does not return until the dialog is closed.
int BaseDlg::exec()
{
    Ani::ShowWithOpacity(this, 0.97, 0, 180);
    return QDialog::exec();
}

void BaseDlg::paintEvent(QPaintEvent*)
{
    const bool active = isActiveWindow();
    const ushort len = active ? shadow_len : shadow_len_inactive;
    const ushort dy = active ? shadow_offset_y : shadow_offset_y_inactive;
    const double radius = cornerRadius();
    const QSize bgSize = ui->wnd_bg->size();
    // Any further input to the shadow has to join this test, or a stale pixmap stays in use.
    if (shadow.getBlurRadius() != len || shadow.size() != bgSize || shadow.getColor() != shadow_color ||
        shadow.offset().y() != dy || !qFuzzyCompare(shadow.cornerRadius(), radius)) {
        shadow.setBlurRadius(len);
        shadow.setSize(bgSize);
        shadow.setColor(shadow_color);
        shadow.setOffset(QPointF(0, dy));
        shadow.setCornerRadius(radius);
        shadow.generate();
    }
    QPainter p(this);
    p.save();
    // The margin set by setShadowLen holds in both states, so a shorter inactive shadow must start
    // further in: with 24 and 9 it is drawn from (15, 15).
    const int d = active ? 0 : int(shadow_len) - int(shadow_len_inactive);
    p.drawPixmap(QPoint(d, d), shadow.pixmap());
    p.restore();
}

// Runs during the paint event of wnd_bg, handed over by eventFilter, since a widget may only be
// painted on then.
void BaseDlg::paintBackground()
{
    QWidget* bg = ui->wnd_bg;
    QPainter p(bg);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double w = 1 * app_theme::getWidgetDpr(this);
    // The pen is centred on the outline, so an inset of half its width keeps the whole border
    // inside the widget.
    const double h = w / 2;
    const QRectF r = QRectF(bg->rect()).adjusted(h, h, -h, -h);
    p.setBrush(palette().brush(QPalette::Window));
    p.setPen(QPen(QBrush(app_theme::getColor(25)), w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const double radius = cornerRadius();
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
    p.restore();
}

bool BaseDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->wnd_bg) {
        if (event->type() == QEvent::Resize) {
            // The shadow belongs to the dialog, not to wnd_bg, so the dialog needs a repaint of
            // its own to fit the new size.
            update();
        } else if (event->type() == QEvent::Paint) {
            paintBackground();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// If the shadow is at least as wide as the zone, the zones lie in the shadow and end at the card;
// otherwise they line the outer rim of the window. For a window at 0 that is 400 wide, with e 14
// and s 24, left covers x 10 to 23 and right 376 to 389.
int BaseDlg::hitTest(const QRect& R, const QPoint& cursor, int e, int s, bool widthResizable, bool heightResizable)
{
    // Windows rectangles: right and bottom are exclusive.
    const int left = R.left(), top = R.top(), right = R.left() + R.width(), bottom = R.top() + R.height();
    const int x = cursor.x(), y = cursor.y();
    bool inLeft, inRight, inTop, inBottom;
    if (s >= e) {
        inLeft = x >= left + s - e && x < left + s;
        inRight = x >= right - s && x < right - s + e;
        inTop = y >= top + s - e && y < top + s;
        inBottom = y >= bottom - s && y < bottom - s + e;
    } else {
        inLeft = x >= left && x < left + e;
        inRight = x >= right - e && x < right;
        inTop = y >= top && y < top + e;
        inBottom = y >= bottom - e && y < bottom;
    }
    // Later tests win: corners replace edges, and where zones overlap in a tiny window, top beats
    // bottom and right beats left.
    int result = HtClient;
    if (widthResizable) {
        if (inLeft)
            result = HtLeft;
        if (inRight)
            result = HtRight;
    }
    if (heightResizable) {
        if (inBottom)
            result = HtBottom;
        if (inTop)
            result = HtTop;
    }
    if (widthResizable && heightResizable) {
        if (inLeft && inBottom)
            result = HtBottomLeft;
        if (inRight && inBottom)
            result = HtBottomRight;
        if (inLeft && inTop)
            result = HtTopLeft;
        if (inRight && inTop)
            result = HtTopRight;
    }
    return result;
}

int BaseDlg::hitTestAt(const QPoint& globalPos) const
{
    if (parentWidget() || isMaximized() || isFullScreen())
        return HtClient;
    const int e = quint16(2 * fontMetrics().xHeight());
    // The active length is passed even while the window is inactive, as the card does not move. An
    // axis whose minimum equals its maximum gets no zones.
    return hitTest(frameGeometry(), globalPos, e, shadow_len, minimumWidth() != maximumWidth(),
                   minimumHeight() != maximumHeight());
}

void BaseDlg::mousePressEvent(QMouseEvent* event)
{
    pressZone = HtClient;
    systemHandled = false;
    if (event->button() == Qt::LeftButton) {
        const QPoint global = event->globalPosition().toPoint();
        pressGlobal = global;
        pressGeometry = geometry();
        pressZone = hitTestAt(global);
        if (pressZone != HtClient) {
            if (QWindow* w = windowHandle())
                systemHandled = w->startSystemResize(edgesFor(pressZone));
        } else if (ui->wnd_title->isVisible()) {
            // This only arms the drag; the move starts with the first mouse movement, so a plain
            // click on the title moves nothing.
            const QPoint local = ui->wnd_title->mapFromGlobal(event->globalPosition()).toPoint();
            if (QRect(0, 0, ui->wnd_title->width(), ui->wnd_title->height()).contains(local))
                dragging = true;
        }
    }
    QDialog::mousePressEvent(event);
}

void BaseDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (dragging && !parentWidget()) {
        // A frame embedded in another widget has no window of its own to move.
        if (!systemHandled) {
            QWindow* w = windowHandle();
            systemHandled = w && w->startSystemMove();
            if (!systemHandled)
                move(pressGeometry.topLeft() + (global - pressGlobal));
        }
    } else if (pressZone != HtClient && (event->buttons() & Qt::LeftButton)) {
        if (!systemHandled) {
            QRect g = pressGeometry;
            const QPoint delta = global - pressGlobal;
            const Qt::Edges edges = edgesFor(pressZone);
            // The cap stops the edge near the minimum size: with right at 499 and a minimum width
            // of 200, left goes no further than 299. Without it setGeometry would hold the size
            // and push the window along.
            if (edges & Qt::LeftEdge)
                g.setLeft(std::min(g.left() + delta.x(), g.right() - minimumWidth()));
            if (edges & Qt::RightEdge)
                g.setRight(g.right() + delta.x());
            if (edges & Qt::TopEdge)
                g.setTop(std::min(g.top() + delta.y(), g.bottom() - minimumHeight()));
            if (edges & Qt::BottomEdge)
                g.setBottom(g.bottom() + delta.y());
            setGeometry(g);
        }
    } else if (!(event->buttons() & Qt::LeftButton)) {
        const int zone = hitTestAt(global);
        if (zone == HtClient)
            unsetCursor();
        else
            setCursor(cursorFor(zone));
    }
    QDialog::mouseMoveEvent(event);
}

void BaseDlg::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    pressZone = HtClient;
    systemHandled = false;
    QDialog::mouseReleaseEvent(event);
}

// Esc does not reach QDialog, which would reject the dialog at once without a fade. With
// closeOnEsc off the key is still swallowed.
void BaseDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (closeOnEsc)
            Ani::FadeOutClose(this, 130);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void BaseDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        update(); // the shadow differs between the active and the inactive window
}

void BaseDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The native window may not exist before the first show, hence not in the constructor. The
    // flag keeps repeated shows from adding connections; without a handle it stays unset and the
    // next show tries again.
    if (!screenHooked && windowHandle()) {
        screenHooked = true;
        // A move to a screen of another ratio is this system's DPI change; emitted from the event loop.
        connect(windowHandle(), &QWindow::screenChanged, this, [this] {
            qCDebug(lcWnd) << "BaseDlg::sigDPIChanged";
            QTimer::singleShot(0, this, [this] { emit sigDPIChanged(); });
        });
    }
}
