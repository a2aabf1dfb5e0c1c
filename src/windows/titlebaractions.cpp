/*
 * Decides what the title bar's buttons show and do. After init has connected them, clicks mostly
 * become signals of MainWnd, while the standalone viewer and the inspector are opened from here.
 * The separate button's look is derived in update from the settings, the kind of window and the
 * pinned flag; setCloseAllMode lays the number of separated windows over it until the mode ends.
 * Shift is read from the window system on user actions and from the last input event when the bar
 * shows.
 */
#include "windows/titlebaractions.h"

#include "framework/viewerbase.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/textinputfocus.h"
#include "utilities/errorlog.h"
#include "utilities/remarks/remarkhelper.h"
#include "utilities/utilitiesprj.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspectorbutton.h"
#include "windows/mainwnd.h"
#include "windows/mainwndtitlebar.h"
#include "windows/viewerhost.h"
#include "windows/wndlog.h"
#include "windows/wndoptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QTimer>

namespace {

// These code points lie in Unicode's private use area, so the button's font has to supply the
// shapes.
constexpr char16_t kGlyphPin = 0xF008;
constexpr char16_t kGlyphPinned = 0xF009;
constexpr char16_t kGlyphSeparate = 0xE901;
constexpr char16_t kGlyphSeparated = 0xE900;
constexpr char16_t kGlyphStandalone = 0xF00A;

QString glyph(char16_t c)
{
    return QString(QChar(c));
}

std::function<Qt::KeyboardModifiers()>& modifierQuery()
{
    static std::function<Qt::KeyboardModifiers()> query;
    return query;
}

} // namespace

bool TitleBarActions::shiftHeld()
{
    // Either source is enough: a Shift released just after the click is still found in the last
    // input event. A replaced query that reports no modifiers can therefore still give true.
    const Qt::KeyboardModifiers now = modifierQuery() ? modifierQuery()() : QApplication::queryKeyboardModifiers();
    return now.testFlag(Qt::ShiftModifier) || shiftLastKnown();
}

bool TitleBarActions::shiftLastKnown()
{
    return QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

void TitleBarActions::setModifierQuery(std::function<Qt::KeyboardModifiers()> query)
{
    modifierQuery() = std::move(query);
}

TitleBarActions::TitleBarActions(MainWnd& wnd, WndOptions* options, MainWndTitleBar* titleBar)
    : m_wnd(wnd), m_options(options), m_title(titleBar)
{
}

int TitleBarActions::sepMode()
{
    return SettingsHelper::instance()->getIni("Others/titlebar_sep_action", 1).toInt();
}

// The caller chooses pin glyphs through pinMode, whatever the setting says. Otherwise a separated
// window has its own glyph, and in the main window modes other than 2 get the separate glyph.
QString TitleBarActions::glyphFor(bool pinMode) const
{
    if (pinMode)
        return glyph(m_pinned ? kGlyphPinned : kGlyphPin);
    if (!m_options->isMainWnd())
        return glyph(kGlyphSeparated);
    return glyph(sepMode() == 2 ? kGlyphStandalone : kGlyphSeparate);
}

void TitleBarActions::setPinned(bool pinned)
{
    m_pinned = pinned;
    update();
}

// The cases are tested in order: read-only settings, pin mode, main window, separated window. Each
// of the last three sets the checkable, checked and enabled states anew, because the button keeps
// what an earlier mode or close-all left on it.
void TitleBarActions::update()
{
    if (!m_title->sepButton() || !m_options)
        return;
    if (SettingsHelper::instance()->isReadOnly()) {
        m_title->sepButton()->hide();
        m_title->minButton()->show();
        m_title->maxButton()->show();
        updateMaxButton();
        return;
    }
    m_title->minButton()->hide();
    m_title->maxButton()->hide();
    const int action = sepMode();
    if (action == 0) {
        m_title->sepButton()->show();
        m_title->sepButton()->setCheckable(true);
        m_title->sepButton()->setChecked(m_pinned);
        // A pinned button takes no clicks; setPinned(false) enables it again through this method.
        m_title->sepButton()->setEnabled(!m_pinned);
        m_title->sepButton()->setText(glyphFor(true));
        m_title->sepButton()->setToolTip(m_pinned ? MainWnd::tr("Pinned") : MainWnd::tr("Pin"));
    } else if (m_options->isMainWnd()) {
        m_title->sepButton()->setCheckable(false);
        m_title->sepButton()->setChecked(false);
        m_title->sepButton()->setEnabled(true);
        m_title->sepButton()->setText(glyphFor(false));
        // The hiding setting applies only here: pin mode and separated windows show the button
        // regardless.
        m_title->sepButton()->setVisible(
            !SettingsHelper::instance()->getIni("titlebar_hide_separate_btn", false).toBool());
        m_title->sepButton()->setToolTip(action == 2 ? MainWnd::tr("Open in Standalone Window")
                                                     : MainWnd::tr("Separate"));
    } else {
        m_title->sepButton()->show();
        m_title->sepButton()->setCheckable(true);
        m_title->sepButton()->setChecked(true);
        // In a separated window the button is only a sign of that state, checked and not
        // clickable.
        m_title->sepButton()->setEnabled(false);
        m_title->sepButton()->setText(glyph(kGlyphSeparated));
        m_title->sepButton()->setToolTip(MainWnd::tr("Separate"));
    }
}

void TitleBarActions::setCloseAllMode(bool on)
{
    // The early return leaves m_closeAll as it was, so the flag changes only in a main window
    // whose bar is visible.
    if (!m_options->isMainWnd() || !m_title->isVisible())
        return;
    m_closeAll = on;
    if (!on) {
        update();
        return;
    }
    // The receiver answers by writing into count during the emit, which needs a direct connection;
    // with no receiver it stays 0 and the button is disabled with its usual glyph.
    quint16 count = 0;
    emit m_wnd.sigGetSubWndCount(count);
    m_title->sepButton()->setEnabled(count != 0);
    m_title->sepButton()->setText(count != 0 ? QString(app_theme::indexGlyph(count)) : glyphFor(sepMode() == 0));
}

void TitleBarActions::trigger()
{
    if (SettingsHelper::instance()->isReadOnly())
        return;
    const int action = sepMode();
    if (action == 0) {
        emit m_wnd.sig2ExTogglePin();
        return;
    }
    // The enabled test matters for calls that are not clicks: separate() disables the button, and
    // a second call is then refused until update() enables it again.
    if (!m_options->isMainWnd() || !m_title->sepButton()->isEnabled())
        return;
    if (action == 2)
        launchStandaloneViewer();
    else
        separate();
}

void TitleBarActions::separate()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "onSepBtnClicked";
    if (shiftHeld()) {
        emit m_wnd.sigCloseAllSubWnds();
        return;
    }
    const QString path = m_options->requestedPath().isEmpty() ? m_options->path() : m_options->requestedPath();
    if (m_wnd.isShowingViewer() && !path.isEmpty()) {
        // Disabled before the signal, so that a second click cannot ask for the same separation
        // twice.
        m_title->sepButton()->setEnabled(false);
        emit m_wnd.sigSeparateWnd(path);
    }
}

void TitleBarActions::launchStandaloneViewer()
{
    if (SettingsHelper::instance()->isReadOnly())
        return;
    const QString path = m_options->requestedPath().isEmpty() ? m_options->path() : m_options->requestedPath();
    if (path.isEmpty())
        return;
    // A media viewer hands its position over; the window knows it only through its meta-object.
    qint64 position = -1;
    ViewerBase* viewer = m_wnd.viewerHost()->viewer();
    const bool media = viewer && viewer->getViewerName() == QLatin1String("Media");
    // The method is called by name; if the viewer does not offer it, the call fails and position
    // stays -1.
    if (media)
        QMetaObject::invokeMethod(viewer, "currentPositionMs", Qt::DirectConnection, Q_RETURN_ARG(qint64, position));
    const QRect r = m_wnd.ownerRect();
    const bool fullscreen = r.isValid() && isScreenSizedRect(r);
    const int result = openInStandaloneViewer(path, position, fullscreen);
    if (result == 0) {
        // Playback is paused and the preview hidden only after result 0. Any other result keeps
        // the preview open, with a toast and a waggle.
        if (media && m_wnd.viewerHost()->viewer())
            QMetaObject::invokeMethod(m_wnd.viewerHost()->viewer(), "pauseIfPlaying", Qt::DirectConnection);
        emit m_wnd.sig2ExHideWnd();
    } else if (result == 1) {
        m_wnd.showToast(
            MainWnd::tr("GlimViewer.exe is missing.\nPlease reinstall Glim or check the installation folder."));
        emit m_wnd.sig2ExWaggleWnd();
    } else {
        m_wnd.showToast(MainWnd::tr("Failed to start GlimViewer.exe. It may be blocked by antivirus software."));
        emit m_wnd.sig2ExWaggleWnd();
    }
}

void TitleBarActions::onTitleBarShown()
{
    // Applied even when the mode is unchanged, so the number of separated windows is asked for
    // anew each time the bar shows.
    setCloseAllMode(shiftLastKnown() && !isEditableTextInput(QApplication::focusWidget()));
}

void TitleBarActions::onPointerEntered()
{
    const bool on = shiftHeld() && !isEditableTextInput(QApplication::focusWidget());
    // Acting only on a change spares an update of the buttons each time the pointer merely crosses
    // the bar.
    if (on != m_closeAll)
        setCloseAllMode(on);
}

void TitleBarActions::init()
{
    for (QWidget* w : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_title->label()), m_title->leftArea(),
                       m_title->rightArea()})
        m_options->addWndWidget(w);
    m_title->layout()->setSpacing(0);
    m_title->layout()->setContentsMargins(0, 0, 0, 0);
    m_title->hide();
    m_title->installEventFilter(&m_wnd);
    m_title->setAutoFillBackground(true);
    updateMaxButton();
    // The lambdas capture this but are bound to m_wnd, so this object has to live as long as the
    // window can still run them.
    QObject::connect(m_title, &MainWndTitleBar::sigMaxButtonHovered, &m_wnd, [this] { updateMaxButton(); });
    QObject::connect(m_title->sepButton(), &QPushButton::clicked, &m_wnd, [this] {
        // Shift is tested before the mode, so a Shift click closes the separated windows in pin
        // and standalone mode too, where trigger() would not reach separate().
        if (shiftHeld())
            separate();
        else
            trigger();
    });
    QObject::connect(m_title->infoButton(), &QPushButton::clicked, &m_wnd, [this] { onInfoClicked(); });
    QObject::connect(m_title->minButton(), &QPushButton::clicked, &m_wnd, &MainWnd::sig2ExMinimizeWnd);
    QObject::connect(m_title->maxButton(), &QPushButton::clicked, &m_wnd, [this] {
        emit m_wnd.sig2ExToggleMaximize();
        // Deferred to the event loop, since the window's state may not have changed yet when the
        // signal returns.
        QTimer::singleShot(0, &m_wnd, [this] { updateMaxButton(); });
    });
    QObject::connect(m_title->closeButton(), &QPushButton::clicked, &m_wnd, [this] { onCloseClicked(); });
    // The queued connection delivers a result in the window's thread after the emitting code has
    // gone on, and ends with the window.
    if (RemarkHelper* remarks = RemarkHelper::instance())
        QObject::connect(
            remarks, &RemarkHelper::sigProbeResult, &m_wnd,
            [this](const QString& path, RemarkHelper::Presence presence) { onRemarkProbeResult(path, int(presence)); },
            Qt::QueuedConnection);
    retranslate();
}

void TitleBarActions::retranslate()
{
    // "Close" is looked up in the "QObject" context, the other texts in MainWnd's; a changed
    // context would lose the translation.
    m_title->closeButton()->setToolTip(QCoreApplication::translate("QObject", "Close"));
    m_title->minButton()->setToolTip(MainWnd::tr("Minimize"));
    updateMaxButton();
    m_title->infoButton()->updateToolTip();
    update();
}

void TitleBarActions::updateTitleText()
{
    // A hidden bar keeps its old name, so this has to be called again once the bar is visible.
    if (!m_title->isVisible())
        return;
    const QString path = m_options->path();
    const QFileInfo fi(path);
    QString name = fi.fileName();
    // A root such as "/" has an empty file name, so the volume's display name is shown instead.
    if (!path.isEmpty() && fi.isRoot())
        name = QStorageInfo(path).displayName();
    m_title->setShownName(name, m_options->devicePixelRatio());
}

QString TitleBarActions::maxButtonToolTip() const
{
    return MainWndTitleBar::maxButtonToolTip(m_wnd.window()->isMaximized());
}

void TitleBarActions::updateMaxButton()
{
    // The maximised state belongs to the top-level window, which m_wnd may only be a child of.
    if (m_title)
        m_title->updateMaxButton(m_wnd.window()->isMaximized());
}

void TitleBarActions::onCloseClicked()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "onCloseBtnClicked" << m_options->wndIndex();
    // A window hidden under the pointer may bring its button no Leave event, and the hover look
    // would still be there at the next show. The event is sent after the click has been handled.
    if (m_options->isMainWnd())
        QTimer::singleShot(0, &m_wnd, [this] {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(m_title->closeButton(), &leave);
        });
    emit m_wnd.sig2ExHideWnd();
}

void TitleBarActions::onInfoClicked()
{
    if (!m_wnd.isShowingViewer())
        return;
    auto* viewer = qobject_cast<ViewerBase*>(m_wnd.m_stacked_wnd->currentWidget());
    if (!viewer)
        return;
    if (viewer->getViewerName() == QLatin1String("Unknown")) {
        GLIM_ERROR(lcWnd) << "the property page is itself the inspector";
        return;
    }
    const QRect r = m_wnd.ownerRect();
    if (!r.isValid())
        return;
    const double dpr = m_options->devicePixelRatio();
    const int top = qRound(32 * dpr);
    const int bottom = qRound(36 * dpr);
    // At ratio 1.5 a window 800 high gives top 48 and bottom 54, leaving 698 for the inspector; a
    // window lower than both margins gives height 0, not a negative one.
    m_wnd.m_inspector->showWindow(QRect(r.left(), r.top() + top, r.width(), qMax(0, r.height() - top - bottom)));
}

// The answer arrives later, when the window may already show another file; a result for a
// different path is dropped.
void TitleBarActions::onRemarkProbeResult(const QString& path, int presence)
{
    // Letter case counts where the file system counts it: a.txt and A.txt are two files here.
    if (isSameFilePath(path, m_options->path()))
        m_wnd.updateRemarkMark(presence);
}
