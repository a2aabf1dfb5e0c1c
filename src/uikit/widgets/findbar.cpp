/*
 * Combines a search field, a match counter and navigation buttons in a bar that slides in over its
 * host. Typing goes through debounceTimer to searchTextChanged; the host answers with
 * setMatchStatus, setStatusNote or setSearching, and moves on findNext and findPrev. The bar does
 * not close itself: it emits closed, and slideVisible(false) does the hiding. The host first gives
 * it a place through setAnchorRect or placeTopRight, and the slide ends there. The flag hiding
 * marks a bar that is still visible but already on its way out.
 */
#include "uikit/widgets/findbar.h"

#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "uikit/widgets/smallprogresswgt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {
int rnd(double v)
{
    return int(std::lround(v));
}
} // namespace

// Mode 1 makes the bar a tool window of its own, any other mode a child of the parent. Signals and
// shortcuts use the widgets, so setupUi has to run before they are connected.
FindBar::FindBar(QWidget* parent, int mode)
    : QWidget(parent, mode == 1 ? (Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) : Qt::Widget)
{
    setObjectName(QStringLiteral("FindBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    installEventFilter(this);
    setupUi();
    connectSignals();
    createShortcuts();
    slideAnimation = new QPropertyAnimation(this, "geometry", this);
    slideAnimation->setDuration(140);
    // The bar is really hidden only here, at the end of the slide out. Stopping the animation does
    // not emit finished, so a slide that is turned back does not hide it.
    connect(slideAnimation, &QPropertyAnimation::finished, this, [this] {
        if (hiding) {
            hide();
            hiding = false;
        }
    });
    glowAnimation = new QVariantAnimation(this);
    glowAnimation->setDuration(120);
    connect(glowAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        glowProgress = v.toDouble();
        update();
    });
    debounceTimer.setSingleShot(true);
    debounceTimer.setInterval(200);
    connect(&debounceTimer, &QTimer::timeout, this, &FindBar::emitSearch);
}

double FindBar::ratio() const
{
    return app_theme::getWidgetDpr(this);
}

// Decides whether a margin is kept for the shadow. applyMetrics and paintEvent both ask here and
// must agree on the answer.
bool FindBar::isShadowed() const
{
    return isWindow() || !testAttribute(Qt::WA_NativeWindow);
}

void FindBar::setupUi()
{
    auto* layout = new QHBoxLayout(this);

    lineEdit = new QLineEdit(this);
    lineEdit->setClearButtonEnabled(false);
    lineEdit->setPlaceholderText(tr("Find"));

    caseButton = new QToolButton(lineEdit);
    caseButton->setCheckable(true);
    caseButton->setFocusPolicy(Qt::NoFocus);
    caseButton->setToolTip(tr("Match Case (Alt+C)"));
    caseButton->setAutoRaise(true);
    caseButton->setText(QStringLiteral("Aa"));
    // The button is a child of lineEdit, so the ChildAdded handling in event() does not reach it.
    caseButton->installEventFilter(this);
    // This layout sits inside the line edit and pushes the case button to its right end, over the
    // text area.
    auto* inner = new QHBoxLayout(lineEdit);
    inner->addStretch(1);
    inner->addWidget(caseButton);
    layout->addWidget(lineEdit, 1);

    spinner = new SmallProgressWgt(this);
    spinner->setInset(2);
    layout->addWidget(spinner, 0);

    statusLabel = new QLabel(this);
    statusLabel->setAlignment(Qt::AlignCenter);
    statusLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    layout->addWidget(statusLabel, 0);

    auto makeButton = [this](const QString& tip, char16_t glyph) {
        auto* b = new QToolButton(this);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        b->setToolTip(tip);
        b->setText(QString(QChar(glyph)));
        return b;
    };
    prevButton = makeButton(tr("Previous"), 0xF006);
    nextButton = makeButton(tr("Next"), 0xF007);
    closeButton = makeButton(tr("Close"), 0xE92D);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(prevButton);
    buttons->addWidget(nextButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons, 0);

    spinner->setDark(isDarkPalette());
    // Needs all the widgets above, so it stays at the end.
    applyMetrics();
    setMatchStatus(QString(), 0, 0);
}

void FindBar::connectSignals()
{
    connect(lineEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
        // An empty field is reported at once, so old matches need not stay marked for another 200
        // ms.
        if (!t.isEmpty()) {
            debounceTimer.start();
        } else {
            debounceTimer.stop();
            emitSearch();
        }
    });
    connect(caseButton, &QToolButton::toggled, this, [this] { emitSearch(); });
    connect(nextButton, &QToolButton::clicked, this, [this] { requestFind(true); });
    connect(prevButton, &QToolButton::clicked, this, [this] { requestFind(false); });
    connect(closeButton, &QToolButton::clicked, this, &FindBar::closed);
}

// Return and the keypad's Enter are different keys and are both bound. The shortcuts work only
// while the focus is in the bar.
void FindBar::createShortcuts()
{
    auto add = [this](const QKeySequence& keys, auto fn) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, fn);
    };
    add(QKeySequence(Qt::Key_Return), [this] { requestFind(true); });
    add(QKeySequence(Qt::Key_Enter), [this] { requestFind(true); });
    add(QKeySequence(Qt::SHIFT | Qt::Key_Return), [this] { requestFind(false); });
    add(QKeySequence(Qt::SHIFT | Qt::Key_Enter), [this] { requestFind(false); });
    add(QKeySequence(Qt::ALT | Qt::Key_C), [this] {
        if (caseButton && caseButton->isEnabled())
            caseButton->toggle();
    });
}

void FindBar::applyMetrics()
{
    const double d = ratio();
    const bool shadowed = isShadowed();
    const int m = shadowed ? rnd(6 * d) : 0;
    const int dy = shadowed ? rnd(2 * d) : 0;
    const int p = rnd(6 * d), v = rnd(5 * d);
    // The shadow falls downwards, so the lower margin is larger than the upper one. With a shadow
    // at ratio 1, m is 6, dy 2, p 6 and v 5, which gives 12 at the sides, 9 above and 13 below.
    layout()->setContentsMargins(m + p, m - dy + v, m + p, m + dy + v);
    layout()->setSpacing(rnd(6 * d));
    spinner->updateDPR(d);
    lineEdit->setFixedHeight(rnd(28 * d));
    lineEdit->setMinimumWidth(rnd(180 * d));
    if (QLayout* inner = lineEdit->layout()) {
        inner->setContentsMargins(0, 0, rnd(2 * d), 0);
        inner->setSpacing(rnd(2 * d));
    }
    // Keeps typed text from running under the case button: 22 + 2 + 2 - 6 = 20 at ratio 1.
    const int t = std::max(0, rnd(22 * d) + rnd(2 * d) + rnd(2 * d) - rnd(6 * d));
    lineEdit->setTextMargins(0, 0, t, 0);
    caseButton->setFixedSize(rnd(22 * d), rnd(20 * d));
    QFont caseFont = font();
    caseFont.setPixelSize(std::max(1, rnd(11 * d)));
    caseFont.setBold(true);
    caseButton->setFont(caseFont);
    for (QToolButton* b : {prevButton, nextButton, closeButton}) {
        b->setFixedSize(rnd(24 * d), rnd(24 * d));
        b->setFont(app_theme::iconFont(rnd(17 * d)));
    }
}

// Setting focused here starts the glow directly; the queued updateFocusGlow then finds nothing to
// change.
void FindBar::activate()
{
    if (isWindow())
        activateWindow();
    lineEdit->setFocus();
    lineEdit->selectAll();
    if (!focused) {
        focused = true;
        glowAnimation->stop();
        glowAnimation->setStartValue(glowProgress);
        glowAnimation->setEndValue(1.0);
        glowAnimation->start();
    }
}

// An empty keyword shows 0/0 as a neutral state, while a keyword with no hits also marks the
// field. Numbers from 1000 up are shortened: 3 of 12 gives 3/12, and 5 of 1500 gives 5/999+.
void FindBar::setMatchStatus(const QString& keyword, int current, int total)
{
    bool noMatch = false;
    if (keyword.isEmpty()) {
        statusText = QStringLiteral("0/0");
    } else {
        noMatch = total == 0;
        const QString first = current >= 1000 ? QStringLiteral("999+") : QString::number(noMatch ? 0 : current);
        const QString second = total >= 1000 ? QStringLiteral("999+") : QString::number(total);
        statusText = QStringLiteral("%1/%2").arg(first, second);
    }
    statusLabel->setToolTip(QString());
    setNoMatch(noMatch);
    updateNavButtons();
    updateStatusLabel();
}

void FindBar::setStatusNote(const QString& note, const QString& reason)
{
    statusText = note;
    statusLabel->setToolTip(reason);
    setNoMatch(false);
    updateStatusLabel();
    // Must follow the text change: a note has no matches to step through, and the buttons stay off
    // until another status call enables them.
    prevButton->setEnabled(false);
    nextButton->setEnabled(false);
}

void FindBar::setNoMatch(bool on)
{
    if (lineEdit->property("input_no_match").toBool() == on)
        return;
    lineEdit->setProperty("input_no_match", on);
    // Style rules that depend on a property are not evaluated again when it changes; unpolish and
    // polish force that. The early return above spares this work when nothing changed.
    lineEdit->style()->unpolish(lineEdit);
    lineEdit->style()->polish(lineEdit);
    lineEdit->update();
}

void FindBar::updateNavButtons()
{
    const bool enabled = !text().isEmpty() && statusText != QLatin1String("0/0");
    prevButton->setEnabled(enabled);
    nextButton->setEnabled(enabled);
}

void FindBar::updateStatusLabel()
{
    if (statusText.isEmpty())
        statusText = QStringLiteral("0/0");
    const QFontMetrics fm(font());
    // Reserving at least the width of 00/00 keeps the bar steady while small counts change.
    const int w =
        std::max(fm.horizontalAdvance(statusText), fm.horizontalAdvance(QStringLiteral("00/00"))) + rnd(6 * ratio());
    const bool changed = statusLabel->width() != w;
    statusLabel->setFixedWidth(w);
    statusLabel->setVisible(true);
    statusLabel->setText(statusText);
    QPalette pal = statusLabel->palette();
    pal.setColor(QPalette::WindowText, app_theme::getColor(4));
    statusLabel->setPalette(pal);
    if (changed) {
        updateGeometry();
        // Lets the host place the bar again for its new width; a hidden bar does not report the
        // change.
        if (isVisible())
            emit statusWidthChanged();
    }
}

void FindBar::setSearching(bool busy)
{
    spinner->setBusy(busy);
    if (busy) {
        statusText = QString(QChar(0x2026));
        statusLabel->setToolTip(QString());
        updateStatusLabel();
        prevButton->setEnabled(false);
        nextButton->setEnabled(false);
    } else if (statusText == QString(QChar(0x2026))) {
        statusText = QStringLiteral("0/0");
        updateStatusLabel();
        updateNavButtons();
    }
}

// Stopping the timer keeps a search that was sent early from being sent a second time.
void FindBar::emitSearch()
{
    debounceTimer.stop();
    emit searchTextChanged(text(), isCaseSensitive());
}

// Enter pressed within 200 ms of typing sends the new search, and only the next press moves to a
// match. An empty field does nothing.
void FindBar::requestFind(bool next)
{
    if (debounceTimer.isActive()) {
        emitSearch(); // flush the pending search instead of moving
        return;
    }
    if (text().isEmpty())
        return;
    if (next)
        emit findNext(isCaseSensitive());
    else
        emit findPrev(isCaseSensitive());
}

void FindBar::requestNext()
{
    requestFind(true);
}

void FindBar::requestPrev()
{
    requestFind(false);
}

QString FindBar::text() const
{
    return lineEdit ? lineEdit->text() : QString();
}

bool FindBar::isCaseSensitive() const
{
    return caseButton && caseButton->isChecked();
}

// A bar that is sliding out counts as closed, so open() can bring it back.
bool FindBar::isOpen() const
{
    return isVisible() && !hiding;
}

// Returns true only if the bar was closed and still holds text from before, which tells the caller
// that the old search can be repeated.
bool FindBar::open()
{
    const bool wasOpen = isOpen();
    if (!wasOpen)
        slideVisible(true);
    activate();
    return !wasOpen && !text().isEmpty();
}

// Lets F3 and Shift+F3 work while the focus is in the host. Call it once per host, since a second
// pair on the same keys would make them ambiguous.
void FindBar::bindShortcuts(QWidget* host)
{
    if (!host)
        return;
    auto* next = new QShortcut(QKeySequence(Qt::Key_F3), host);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, this, [this] {
        if (isOpen())
            requestNext();
    });
    auto* prev = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), host);
    prev->setContext(Qt::WidgetWithChildrenShortcut);
    connect(prev, &QShortcut::activated, this, [this] {
        if (isOpen())
            requestPrev();
    });
}

// Gives every direct child widget the event filter as it is added, so focus changes and keys are
// seen whichever child has the focus.
bool FindBar::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Queued so that the focus has settled when it is read. Moving between two children sends an
    // out and an in, and both then find the focus still inside the bar.
    if (type == QEvent::FocusIn || type == QEvent::FocusOut)
        QMetaObject::invokeMethod(
            this, [this] { updateFocusGlow(); }, Qt::QueuedConnection);
    if (!hiding && (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const bool ours = key->key() == Qt::Key_Escape || key->key() == Qt::Key_F3;
        if (plain && ours) {
            // Accepting the override makes Qt deliver the key as a normal press instead of firing
            // a shortcut on it, such as the host's F3. The action itself follows with that
            // KeyPress.
            if (type == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (key->key() == Qt::Key_Escape)
                emit closed();
            else
                requestFind(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::updateFocusGlow()
{
    QWidget* fw = QApplication::focusWidget();
    const bool f = fw && (fw == this || isAncestorOf(fw));
    if (f == focused)
        return;
    focused = f;
    glowAnimation->stop();
    glowAnimation->setStartValue(glowProgress);
    glowAnimation->setEndValue(f ? 1.0 : 0.0);
    glowAnimation->start();
}

bool FindBar::isDarkPalette() const
{
    return palette().color(QPalette::Window).lightness() < 128;
}

// Takes parent coordinates; for a bar that is its own window the corner is converted to global
// ones.
void FindBar::setAnchorRect(const QRect& rect)
{
    QRect r = rect;
    if (isWindow() && parentWidget())
        r.moveTopLeft(parentWidget()->mapToGlobal(rect.topLeft()));
    applyAnchorRect(r);
}

// The margins are scaled here, but rightInset is used as given. With a host 800 wide, no inset,
// scale 1 and a hint width of 400, the bar starts at x 384 and y 12. A host too narrow for the
// margins leaves the old place unchanged.
void FindBar::placeTopRight(int hostWidth, int rightInset, double scale)
{
    const int margin = qRound(16 * scale);
    const int available = hostWidth - 2 * margin - rightInset;
    if (available <= 0)
        return;
    const QSize hint = sizeHint();
    const int w = std::min(available, hint.width());
    setAnchorRect(QRect(hostWidth - w - margin - rightInset, qRound(12 * scale), w, hint.height()));
    if (isVisible())
        raise();
}

void FindBar::applyAnchorRect(const QRect& rect)
{
    // Stored in all cases, so a hidden bar uses it the next time it opens.
    anchorRect = rect;
    const int hintWidth = sizeHint().width();
    if (hintWidth < anchorRect.width())
        anchorRect.setWidth(hintWidth);
    // A running slide in is only given a new target; setting the geometry directly would fight the
    // animation. A slide out keeps its course.
    if (slideAnimation->state() == QAbstractAnimation::Running) {
        if (hiding)
            return;
        slideAnimation->setEndValue(anchorRect);
    } else if (isVisible()) {
        setGeometry(anchorRect);
    }
}

void FindBar::activateHostWindow()
{
    if (isWindow() && parentWidget() && parentWidget()->window())
        parentWidget()->window()->activateWindow();
}

// Handles both directions, and a call during a slide takes over from the present position. Without
// a parent or a valid anchor the bar is shown or hidden at once.
void FindBar::slideVisible(bool visible)
{
    if (!visible && !isVisible())
        return;
    // A search still waiting is dropped, so none is sent for a bar that is closing.
    if (!visible)
        debounceTimer.stop();
    if (visible && !anchorRect.isValid() && parentWidget()) {
        const QSize hint = sizeHint();
        int w = hint.width();
        const int pw = parentWidget()->width();
        if (pw >= 1)
            w = std::min(w, pw);
        setAnchorRect(QRect(std::max(0, pw - w), 0, w, hint.height()));
    }
    if (!parentWidget() || !anchorRect.isValid()) {
        if (!visible) {
            activateHostWindow();
            emit focusReturnRequested();
        }
        setVisible(visible);
        return;
    }
    slideAnimation->stop();
    const double d = ratio();
    if (!visible) {
        if (!isVisible())
            return;
        hiding = true;
        // Focus goes back before the slide, so typing reaches the host during the 140 ms.
        activateHostWindow();
        emit focusReturnRequested();
        QRect target = geometry();
        // A child slides fully above its parent's top edge, where it is clipped. A separate window
        // is not clipped and moves up only a little.
        if (isWindow())
            target.moveTop(anchorRect.top() - rnd(8 * d));
        else
            target.moveTop(-target.height());
        slideAnimation->setStartValue(geometry());
        slideAnimation->setEndValue(target);
        slideAnimation->start();
        return;
    }
    if (isVisible() && !hiding && geometry() == anchorRect)
        return;
    hiding = false;
    glowAnimation->stop();
    // The glow is put straight to its end value, so an activate() that follows does not animate it
    // again.
    focused = true;
    glowProgress = 1.0;
    QRect start;
    if (isVisible()) {
        start = geometry();
    } else {
        start = anchorRect;
        start.moveTop(isWindow() ? anchorRect.top() - rnd(8 * d) : -anchorRect.height());
        // Set before show(), so the bar does not flash at an old position.
        setGeometry(start);
        show();
    }
    raise();
    slideAnimation->setStartValue(start);
    slideAnimation->setEndValue(anchorRect);
    slideAnimation->start();
}

// The margins m and dy must match those in applyMetrics, which keep the children inside the card
// B.
void FindBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double d = ratio();
    const bool shadowed = isShadowed();
    const int m = shadowed ? rnd(6 * d) : 0;
    const int dy = shadowed ? rnd(2 * d) : 0;
    const double r = (shadowed && !isPreWindows11) ? 4 * d : 0.0;
    const QRectF B = QRectF(rect()).adjusted(m, m - dy, -m, -(m + dy));

    if (shadowed && m > 0) {
        const double g = glowProgress;
        // Both grow with the glow. At full glow and ratio 1, s is 6 and o is 2, so the shadow
        // reaches 6 to each side, 4 above and 8 below, just what the margins leave free.
        const int s = std::max(1, rnd((2.5 + 3.5 * g) * d));
        const double o = (0.6 + 1.4 * g) * d;
        const bool dark = isDarkPalette();
        const double hi = dark ? 42 : 26, lo = dark ? 18 : 10;
        const int A = rnd(lo + (hi - lo) * g);
        p.setPen(Qt::NoPen);
        // Layers are drawn from the largest to the smallest and overlap, so the shadow darkens
        // towards the card. With s 6 and A 26, layer 6 has alpha 0 and is skipped, layer 5 has 1
        // and layer 1 has 4.
        for (int i = s; i >= 1; --i) {
            const double ratioSq = double(i) / s;
            const int alpha = rnd(A * (1 - ratioSq * ratioSq) / s);
            if (alpha <= 0)
                continue;
            p.setBrush(QColor(0, 0, 0, alpha));
            const QRectF layer = B.adjusted(-i, -i + o, i, i + o);
            if (r > 0)
                p.drawRoundedRect(layer, r + i, r + i);
            else
                p.drawRect(layer);
        }
    }
    p.setBrush(app_theme::getColor(60));
    p.setPen(QPen(app_theme::getColor(25), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Half a pixel inwards puts the one-pixel outline on whole pixels.
    const QRectF body = B.adjusted(0.5, 0.5, -0.5, -0.5);
    if (r > 0)
        p.drawRoundedRect(body, r, r);
    else
        p.drawRect(body);
}

// Sizes are worked out again here because the ratio may differ from that of the last layout.
void FindBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyMetrics();
    updateStatusLabel();
}

void FindBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    const QEvent::Type t = event->type();
    if (t == QEvent::PaletteChange || t == QEvent::ApplicationPaletteChange || t == QEvent::FontChange) {
        // Change events can arrive before setupUi has created the widgets.
        if (!lineEdit)
            return;
        applyMetrics();
        updateStatusLabel();
        spinner->setDark(isDarkPalette());
        update();
    }
}
