/*
 * Draws the file-properties overlay: a rounded card with a scrolling property widget, a dimming
 * layer behind it, and a presenter that places, fades and hides the pair. The presenter computes
 * the geometry, shows the backdrop first and the card above it, and hides both when the card's
 * fade-out ends. The two windows share the "is_hiding" property: the presenter sets it during a
 * fade-out so that the card does not take its own loss of activation for the user leaving. Without
 * blending, the backdrop grabs the screen while both are hidden, and the card uses a cut-out of
 * that picture behind its transparent margin.
 */
#include "windows/inspector/inspectorwindow.h"

#include "platform/compositor.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/textinputfocus.h"
#include "utilities/utilitiesprj.h"
#include "viewers/unknown/core/inspectordocument.h"
#include "viewers/unknown/inspectorwidget.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// The dimmed layer between the preview and the property window. Where the window system cannot blend (no
// compositor) a translucent top-level would come out opaque black, so it then paints a darkened copy of what lies
// beneath it, taken from the screen when it is shown.
class DimBackdrop : public QWidget {
public:
    // A top-level window without a parent, so whoever creates it has to delete it. It neither
    // activates on show nor takes mouse events, which leaves the activation with the property
    // window.
    DimBackdrop() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SubWindow | Qt::Tool)
    {
        setObjectName(QStringLiteral("inspector_backdrop"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // Called before each show while the window system cannot blend.
    void captureBeneath()
    {
        // Dropping the old picture first sends paintEvent back to the translucent fill if blending
        // has become available, or if no screen contains the centre.
        m_beneath = QPixmap();
        if (canBlend())
            return;
        // grabWindow counts from the screen's own corner while geometry() is global, hence the
        // subtraction: a backdrop at x 2000 on a screen starting at 1920 is grabbed from x 80. The
        // geometry must be set before this runs.
        if (QScreen* screen = QGuiApplication::screenAt(geometry().center()))
            m_beneath = screen->grabWindow(0, geometry().x() - screen->geometry().x(),
                                           geometry().y() - screen->geometry().y(), width(), height());
    }
    bool paintsOwnPicture() const { return !m_beneath.isNull(); }
    // The dimmed picture under a global rectangle inside the backdrop; null while the window system blends.
    QPixmap dimmedPicture(const QRect& global) const
    {
        if (m_beneath.isNull())
            return {};
        QPixmap out(global.size());
        out.fill(Qt::black);
        QPainter p(&out);
        const QRect local = global.translated(-geometry().topLeft());
        p.drawPixmap(QRect(QPoint(0, 0), global.size()), m_beneath, local);
        p.fillRect(out.rect(), QColor(0, 0, 0, dimAlpha));
        return out;
    }
    // Window opacity does not blend either: darken by what alpha 80 at opacity 0.42 gives.
    static constexpr int dimAlpha = 34;

    static bool canBlend() { return glim::platform::windowSystemCanBlend(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (!m_beneath.isNull()) {
            p.drawPixmap(rect(), m_beneath);
            p.fillRect(rect(), QColor(0, 0, 0, dimAlpha));
            return;
        }
        // The window opacity of 0.42 thins this further: 80 * 0.42 = 33.6, which is where the 34
        // of the self-painted picture comes from.
        p.fillRect(rect(), QColor(0, 0, 0, 80));
    }

private:
    QPixmap m_beneath;
};

InspectorWindow::InspectorWindow(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SubWindow)
{
    setObjectName(QStringLiteral("inspector_wnd"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setProperty("is_hiding", false);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // The margin leaves a transparent frame around the card in which paintEvent draws the shadow.
    const int margin = shadowMargin();
    layout->setContentsMargins(margin, margin, margin, margin);
    m_scroll = new QScrollArea(this);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->verticalScrollBar()->setProperty("is_readonly", true);
    m_scroll->setAutoFillBackground(true);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_scroll->setWidgetResizable(true);
    m_widget = new InspectorWidget(nullptr);
    // The scroll area takes ownership of the widget here, which is why it was made without a
    // parent.
    m_scroll->setWidget(m_widget);
    connect(m_widget, &InspectorWidget::sigCopyValue, this, &InspectorWindow::sigCopyValue);
    m_pin = new QPushButton(this);
    m_pin->setObjectName(QStringLiteral("inspector_pin"));
    m_pin->setFlat(true);
    m_pin->setAutoFillBackground(true);
    m_pin->hide();
    m_pin->raise();
    connect(m_pin, &QPushButton::toggled, this, [this] {
        refreshPinPalette();
        update();
    });
}

void InspectorWindow::refreshPinPalette()
{
    QPalette pal = m_pin->palette();
    pal.setColor(QPalette::ButtonText, app_theme::getColor(m_pin->isChecked() ? 1 : 30));
    pal.setColor(QPalette::Window, app_theme::getColor(24));
    m_pin->setPalette(pal);
}

// Makes the pin usable and unchecked. isVisible() is also false while the window itself is hidden,
// so a call made then clears an earlier pin, whereas a call with the pin on screen changes
// nothing.
void InspectorWindow::showPinButton()
{
    if (!m_pin || m_pin->isVisible())
        return;
    m_pin->setCheckable(true);
    m_pin->setChecked(false);
    m_pin->setFocusPolicy(Qt::NoFocus);
    m_pin->setToolTip(trFileProperty("Pin"));
    m_pin->setText(QString(QChar(0xE91A)));
    m_pin->setFont(app_theme::iconFont(18));
    m_pin->show();
}

bool InspectorWindow::isPinned() const
{
    // The button becomes checkable in showPinButton, so the answer is false until then.
    return m_pin && m_pin->isCheckable() && m_pin->isChecked();
}

void InspectorWindow::updateDPR(double dpr)
{
    // Stored before anything else because placePin below reads it. The pin's side is 28 units, so
    // a ratio of 1.5 gives 42 pixels.
    m_dpr = dpr;
    const int margin = shadowMargin();
    layout()->setContentsMargins(margin, margin, margin, margin);
    applyScrollMask();
    if (m_pin) {
        m_pin->setFont(app_theme::iconFont(int(18 * dpr)));
        const int size = qRound(28 * dpr);
        m_pin->setFixedSize(size, size);
        placePin();
    }
    if (m_widget)
        m_widget->updateDPR(dpr);
}

void InspectorWindow::updateTheme(int theme)
{
    if (!m_scroll)
        return;
    // The viewport fills its own background, so it needs the colour as well as the scroll area
    // around it.
    for (QWidget* w : {static_cast<QWidget*>(m_scroll), m_scroll->viewport()}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, app_theme::getColor(64));
        pal.setColor(QPalette::Base, app_theme::getColor(64));
        w->setPalette(pal);
    }
    if (m_widget)
        m_widget->updateTheme(theme);
    if (m_pin)
        refreshPinPalette();
    update();
}

// Cuts the scroll area and its viewport to rounded corners; as filled rectangles they would
// otherwise cover the corners of the painted card. The region is built from the current size, so
// each resize has to rebuild it.
void InspectorWindow::applyScrollMask()
{
    if (!m_scroll)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(m_scroll->rect()), 7, 7);
    const QRegion region(path.toFillPolygon().toPolygon(), Qt::OddEvenFill);
    m_scroll->setMask(region);
    m_scroll->viewport()->setMask(region);
}

void InspectorWindow::placePin()
{
    // isHidden() is true for a pin that was itself hidden, not for one whose window is not on
    // screen yet, so the pin can be placed before the window appears.
    if (!m_pin || m_pin->isHidden())
        return;
    const int inset = qRound(8 * m_dpr);
    const int margin = shadowMargin();
    m_pin->move(width() - m_pin->width() - inset - margin, inset + margin);
    m_pin->raise();
}

void InspectorWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Stands in for what lies behind the margin where the window system cannot blend; null
    // otherwise, and the margin then stays transparent.
    if (!m_underlay.isNull())
        p.drawPixmap(rect(), m_underlay);
    const int margin = shadowMargin();
    const QRectF card = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    const int n = qMax(8, qRound(8 * m_dpr));
    p.setPen(Qt::NoPen);
    // Paints the shadow from the outermost ring inwards; the rings overlap, so it darkens towards
    // the card. At ratio 1 there are 8 rings with alpha from round(0.75) = 1 outside to 6 next to
    // the card. At ratio 2 there are 16 fainter ones, ending at 3.
    for (int b = n; b >= 1; --b) {
        const int alpha = qRound((12 / m_dpr) * (n - b + 1) / (2.0 * n));
        p.setBrush(QColor(25, 24, 22, alpha));
        p.drawRoundedRect(card.adjusted(-b, -b, b, b), 8 + b, 8 + b);
    }
    p.setBrush(app_theme::getColor(24));
    p.drawRoundedRect(card, 8, 8);
    p.setBrush(app_theme::getColor(64));
    p.drawRoundedRect(card.adjusted(1, 1, -1, -1), 7, 7);
    p.setPen(QPen(app_theme::getColor(58), 1.0));
    p.drawRoundedRect(card, 8, 8);
}

void InspectorWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyScrollMask();
    placePin();
}

void InspectorWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_widget)
        m_widget->reloadPersistedState();
    setFocus(Qt::ActiveWindowFocusReason);
    placePin();
}

void InspectorWindow::hideEvent(QHideEvent* event)
{
    // Comes when the window is really hidden, so after hideOverlay it follows the end of the fade,
    // not its start.
    emit sigOverlayHidden();
    QWidget::hideEvent(event);
}

void InspectorWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_pin)
        m_pin->setToolTip(trFileProperty("Pin"));
    // Losing the activation while shown asks for the parent to be hidden. The property check
    // excludes the presenter's own fade-out, during which the window is still visible.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() &&
        !property("is_hiding").toBool())
        emit sigHideParent();
    QWidget::changeEvent(event);
}

void InspectorWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        emit sigClosePreview();
        return;
    case Qt::Key_Space:
        event->accept();
        emit sigHideParent();
        return;
    case Qt::Key_Shift:
        // While the user types, Shift belongs to the text input, so the event goes on to the base
        // class instead of switching the text.
        if (isEditableTextInput(QApplication::focusWidget()))
            break;
        event->accept();
        if (m_widget)
            m_widget->toggleAltText();
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void InspectorWindow::keyReleaseEvent(QKeyEvent* event)
{
    // Unlike the press, the release does not ask for the focus widget, so a latch is cleared even
    // if the focus has since moved to a text input.
    if (event->key() == Qt::Key_Shift && m_widget)
        m_widget->setAltToggleLatch(false);
    QWidget::keyReleaseEvent(event);
}

PropertyOverlayPresenter::PropertyOverlayPresenter(QObject* parent) : QObject(parent) {}

PropertyOverlayPresenter::~PropertyOverlayPresenter()
{
    // The fade-outs act on the backdrop and the window, so they end before the backdrop is
    // deleted. The property window is not deleted here.
    stopAnimations();
    if (m_backdrop) {
        m_backdrop->hide();
        delete m_backdrop;
    }
}

QWidget* PropertyOverlayPresenter::backdrop() const
{
    return m_backdrop;
}

// Centres the overlay in the area, sized by the hint within scaled limits. At ratio 1, an area of
// 1000 x 700 and a hint of 600 x 400 give 600 x 400 at offset (200, 150). An area of 400 x 200 is
// smaller than the preferred minimum, so the overlay fills it.
QRect PropertyOverlayPresenter::overlayGeometry(const QRect& area, double dpr, const QSize& hint)
{
    auto s = [dpr](double v) { return qRound(v * dpr); };
    const int maxW = qMin(s(760), qMax(0, area.width()));
    // Capped by maxW because qBound needs a lower limit that does not exceed the upper one.
    const int minW = qMin(qRound(560 * dpr * 0.6), maxW);
    const int width = qBound(minW, qMax(s(560), hint.width()), maxW);
    const int minH = qMin(s(280), area.height());
    const int maxH = qMax(minH, qMin(qMin(s(520), qMax(0, area.height())), area.height()));
    const int height = qBound(minH, qMax(hint.height(), minH), maxH);
    return {area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height};
}

// Finds room for a notice beside the overlay: the taller of the strips below and above it, below
// on a tie. With an area 700 high and the overlay covering rows 150 to 549, both strips are 150
// high, so a notice of 40 goes below, while one of 200 gets the whole area back.
QRect PropertyOverlayPresenter::noticeArea(const QRect& area, const QRect& overlay, int noticeHeight)
{
    const QRect covered = overlay.intersected(area);
    if (covered.isEmpty())
        return area;
    const QRect below(area.left(), covered.bottom() + 1, area.width(), area.bottom() - covered.bottom());
    const QRect above(area.left(), area.top(), area.width(), covered.top() - area.top());
    const QRect& larger = below.height() >= above.height() ? below : above;
    return larger.height() >= noticeHeight ? larger : area;
}

bool PropertyOverlayPresenter::showOverlay(const QRect& area, double dpr, const QSize& hint)
{
    // A fade-out left running would hide the window again when it finished.
    stopAnimations();
    if (!m_window)
        return false;
    m_window->setProperty("is_hiding", false);
    const QRect geometry = overlayGeometry(area, dpr, hint);
    const bool wasVisible = m_window->isVisible();
    m_window->move(geometry.topLeft());
    m_window->setFixedSize(geometry.size());
    // A window interrupted in its fade-out still counts as visible: it returns to full opacity at
    // once, without a new fade-in. The screen is not grabbed again, since the picture would now
    // contain the overlay itself.
    if (wasVisible) {
        if (m_backdrop) {
            m_backdrop->setGeometry(area);
            m_backdrop->setWindowOpacity(0.42);
            m_backdrop->show();
        }
        m_window->setWindowOpacity(1.0);
        m_window->setFocus();
    } else {
        // Set before show() so that the window does not flash at full opacity before the fade
        // starts.
        m_window->setWindowOpacity(0);
        if (!m_backdrop)
            m_backdrop = new DimBackdrop;
        // The order matters: the grab reads the backdrop's geometry and needs both windows still
        // hidden, and the underlay is cut from the picture it takes.
        m_backdrop->setGeometry(area);
        m_backdrop->captureBeneath();
        m_window->setUnderlay(m_backdrop->dimmedPicture(geometry));
        m_backdrop->setWindowOpacity(0);
        m_backdrop->show();
        m_window->show();
        m_window->setFocus();
        // The window is raised last so that it ends up above its backdrop.
        m_backdrop->raise();
        m_window->raise();
        m_window->activateWindow();
        auto* fadeWindow = new QPropertyAnimation(m_window, "windowOpacity", m_window);
        fadeWindow->setDuration(150);
        fadeWindow->setStartValue(0.0);
        fadeWindow->setEndValue(1.0);
        fadeWindow->start(QAbstractAnimation::DeleteWhenStopped);
        auto* fadeBackdrop = new QPropertyAnimation(m_backdrop, "windowOpacity", m_backdrop);
        fadeBackdrop->setDuration(150);
        fadeBackdrop->setStartValue(0.0);
        fadeBackdrop->setEndValue(0.42);
        fadeBackdrop->start(QAbstractAnimation::DeleteWhenStopped);
    }
    return moveIntoScreens(m_window);
}

void PropertyOverlayPresenter::hideOverlay()
{
    if (!m_window)
        return;
    stopAnimations();
    // Must follow stopAnimations, which clears this property.
    m_window->setProperty("is_hiding", true);
    auto* fade = new QPropertyAnimation(m_window, "windowOpacity", this);
    fade->setDuration(100);
    // Starting from the current opacity avoids a jump when the window was not fully opaque.
    fade->setStartValue(m_window->windowOpacity());
    fade->setEndValue(0.0);
    m_windowFade = fade;
    connect(fade, &QPropertyAnimation::finished, this, &PropertyOverlayPresenter::onWindowFadeFinished);
    // Kept after it stops because onWindowFadeFinished disposes of it.
    fade->start(QAbstractAnimation::KeepWhenStopped);
    if (m_backdrop && m_backdrop->isVisible()) {
        auto* back = new QPropertyAnimation(m_backdrop, "windowOpacity", this);
        back->setDuration(100);
        back->setStartValue(m_backdrop->windowOpacity());
        back->setEndValue(0.0);
        m_backdropFade = back;
        back->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void PropertyOverlayPresenter::onWindowFadeFinished()
{
    if (!m_windowFade)
        return;
    m_windowFade->deleteLater();
    m_windowFade = nullptr;
    if (m_window) {
        // Hidden before the property is cleared, so the loss of activation this causes does not
        // emit sigHideParent.
        m_window->hide();
        m_window->setProperty("is_hiding", false);
    }
    // Hidden together with the window, whether or not its own fade has quite ended.
    if (m_backdrop)
        m_backdrop->hide();
}

void PropertyOverlayPresenter::relayout(const QRect& area, double dpr, const QSize& hint)
{
    if (!m_window)
        return;
    const QRect geometry = overlayGeometry(area, dpr, hint);
    m_window->move(geometry.topLeft());
    m_window->setFixedSize(geometry.size());
    if (m_backdrop)
        m_backdrop->setGeometry(area);
    moveIntoScreens(m_window);
    // Cut after moveIntoScreens, which may have shifted the window, and from the picture taken at
    // the last show; nothing is grabbed here.
    if (m_backdrop)
        m_window->setUnderlay(m_backdrop->dimmedPicture(m_window->geometry()));
}

// Abandons a running fade-out without hiding anything. The opacity stays where the fade left it,
// so showOverlay sets it anew. Returns the window, null if there is none.
InspectorWindow* PropertyOverlayPresenter::stopAnimations()
{
    if (m_windowFade) {
        // Disconnected first so that an abandoned fade cannot reach onWindowFadeFinished and hide
        // a window that is being shown again.
        disconnect(m_windowFade, nullptr, this, nullptr);
        m_windowFade->stop();
        m_windowFade->deleteLater();
        m_windowFade = nullptr;
    }
    if (m_backdropFade) {
        m_backdropFade->stop();
        if (m_backdropFade)
            m_backdropFade->deleteLater();
        m_backdropFade = nullptr;
    }
    if (m_window)
        m_window->setProperty("is_hiding", false);
    return m_window;
}

void PropertyOverlayPresenter::hideBackdrop()
{
    if (m_backdrop)
        m_backdrop->hide();
}

bool PropertyOverlayPresenter::isBackdropVisible() const
{
    // Stays true throughout the fade-out, until the backdrop is really hidden.
    return m_backdrop && m_backdrop->isVisible();
}
