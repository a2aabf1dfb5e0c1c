#include "windows/controlbar.h"
#include "utilities/utilitieslog.h"

#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "utilities/filecollector.h"
#include "windows/openerbuttons.h"
#include "windows/openrevealbuttons.h"
#include "windows/sametypenav.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

QKeySequence shortcutSetting(const char* key, const char* fallback)
{
    return QKeySequence(SettingsHelper::instance()->getIni(key, QString::fromLatin1(fallback)).toString(),
                        QKeySequence::NativeText);
}

QString ptrToString(const QObject* object)
{
    if (!object)
        return QStringLiteral("nullptr");
    return QStringLiteral("0x%1").arg(quintptr(object), 0, 16);
}

QToolButton* makeToolButton(const QString& text, const QString& tooltip, const QString& shortcut, QAction* action)
{
    auto* button = new QToolButton;
    if (!action)
        action = new QAction(button);
    if (!tooltip.isEmpty())
        action->setToolTip(tooltip);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut, QKeySequence::NativeText));
    action->setText(text);
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefaultAction(action);
    action->setParent(button);
    return button;
}

QToolButton* makeToolButton(int glyph, const QString& tooltip, const QString& shortcut, QAction* action)
{
    return makeToolButton(glyph ? QString(QChar(glyph)) : QString(), tooltip, shortcut, action);
}

ControlBar::ControlBar(WndOptions* options, QWidget* parent)
    : QWidget(parent), m_wgt_containers(new QWidget), m_wgt_bar(new QWidget), m_wnd_options(options),
      m_runs(new ControlRunner(options, this)), m_openers(new OpenerButtons(options, m_runs, this))
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[ctrl_bar]" << this;
    connect(m_runs, &ControlRunner::sigHideMainWnd, this, &ControlBar::sigHideMainWnd);
    connect(m_runs, &ControlRunner::sigWiggleMainWnd, this, &ControlBar::sigWiggleMainWnd);
    connect(m_runs, &ControlRunner::sigToastMessage, this, &ControlBar::sigToastMessage);
    connect(m_runs, &ControlRunner::sigRecordsGone, m_openers, &OpenerButtons::clear);
}

ControlBar::~ControlBar()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[ctrl_bar]"
                   << "~" << this;
    // Parentless until initUI placed them.
    if (!m_wgt_bar->parent())
        delete m_wgt_bar;
    if (!m_wgt_containers->parent())
        delete m_wgt_containers;
}

void ControlBar::initUI()
{
    m_files = new OpenRevealButtons(m_wnd_options, this);
    connect(m_files, &OpenRevealButtons::sigOpenByDefault, this, &ControlBar::sigOpenByDefault);
    connect(m_files, &OpenRevealButtons::sigRevealInExplorer, this, &ControlBar::sigRevealInExplorer);
    connect(m_files, &OpenRevealButtons::sigDefaultApplicationIconChanged, this,
            &ControlBar::sigDefaultApplicationIconChanged);

    if (m_wnd_options && m_wnd_options->isMainWnd()) {
        m_nav = new SameTypeNav(m_wnd_options, this);
        connect(m_nav, &SameTypeNav::sigSwitchFile, this, &ControlBar::sigSwitchFile);
    }

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_wgt_bar);
    auto* row = new QHBoxLayout(m_wgt_bar);
    // In this order; the same-type switcher's buttons and separator only where they were made.
    const std::initializer_list<QWidget*> inOrder = {
        openWithDefaultButton(), revealButton(),  separator(), prevButton(), nextButton(),
        navSeparator(),          m_wgt_containers};
    for (QWidget* w : inOrder)
        if (w)
            row->addWidget(w);
    auto* containers = new QHBoxLayout(m_wgt_containers);
    containers->setContentsMargins(0, 0, 0, 0);
    m_initialized = true;
    updateDPR(m_wnd_options ? m_wnd_options->devicePixelRatio() : 1.0);
}

void ControlBar::setExtensionState(QObject* state)
{
    m_runs->setExtensionState(state);
    if (m_initialized)
        resetPluginState();
}

QList<QAction*> ControlBar::getActions() const
{
    QList<QAction*> actions;
    for (QToolButton* b : {openWithDefaultButton(), revealButton(), prevButton(), nextButton()})
        if (b)
            actions << b->defaultAction();
    return actions;
}

QHBoxLayout* ControlBar::createContainer4Viewer(QObject* viewer)
{
    for (QObject* child : m_wgt_containers->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w)
            continue;
        w->hide();
        w->setProperty("hidden_ctrl", true);
        qCDebug(lcWnd) << "[wnd]"
                       << "[ctrl_bar]"
                       << "hide previous control container" << w;
    }
    auto* container = new QWidget(m_wgt_containers);
    QPointer<QWidget> weak(container);
    const QString containerText = ptrToString(container);
    connect(container, &QObject::destroyed, this, [containerText] {
        qCDebug(lcWnd) << "[wnd]"
                       << "[ctrl_bar]"
                       << "control container destroyed" << containerText;
    });
    if (viewer) {
        const QString viewerText = ptrToString(viewer);
        connect(viewer, &QObject::destroyed, this, [this, viewerText, weak, containerText] {
            qCDebug(lcWnd) << "[wnd]"
                           << "[ctrl_bar]" << viewerText << "destroyed, deleting control container" << containerText;
            if (!weak)
                GLIM_ERROR(lcWnd) << glim_log::noquote << "control container already gone" << containerText;
            else
                weak->deleteLater();
            if (m_nav)
                m_nav->fileCollector()->reset();
        });
    }
    m_wgt_containers->layout()->addWidget(container);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

QWidget* ControlBar::getVisibleContainerWgt() const
{
    QList<QWidget*> children;
    for (QObject* child : m_wgt_containers->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            children << w;
    if (children.isEmpty()) {
        GLIM_ERROR(lcWnd) << glim_log::noquote << "no control container";
        return nullptr;
    }
    for (QWidget* w : children)
        if (!w->property("hidden_ctrl").toBool())
            return w;
    GLIM_ERROR(lcWnd) << glim_log::noquote << "every control container is hidden";
    return nullptr;
}

void ControlBar::updateData()
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[ctrl_bar]"
                   << "control bar update data";
    if (QWidget* container = getVisibleContainerWgt()) {
        auto* box = qobject_cast<QBoxLayout*>(container->layout());
        if (box && container->findChildren<QWidget*>().isEmpty())
            box->addStretch(0);
    }
    m_files->updateIcons();
    if (m_nav)
        m_nav->update();
    updateOpenerButtons();
}

void ControlBar::resetPluginState()
{
    clearPendingControls();
    updateOpenerButtons();
}

void ControlBar::clearPendingControls()
{
    m_runs->clearPending();
}

void ControlBar::updateOpenerButtons()
{
    m_openers->update();
}

QList<ControlBar::OpenerItem> ControlBar::collectOpenerItems()
{
    return m_openers->collectItems();
}

QList<QToolButton*> ControlBar::openerButtons() const
{
    return m_openers->buttons();
}

void ControlBar::runOpenerItem(const OpenerItem& item)
{
    m_runs->run(item);
}

bool ControlBar::prepareScreenshot(const OpenerItem& item, QString& screenshotPath)
{
    return m_runs->prepareScreenshot(item, screenshotPath);
}

void ControlBar::onSwitcherAction(bool next)
{
    if (!m_wnd_options || !m_wnd_options->isMainWnd() || !m_nav)
        return;
    m_nav->switchFile(next);
}

QToolButton* ControlBar::openWithDefaultButton() const
{
    return m_files ? m_files->openButton() : nullptr;
}

QToolButton* ControlBar::revealButton() const
{
    return m_files ? m_files->revealButton() : nullptr;
}

QToolButton* ControlBar::prevButton() const
{
    return m_nav ? m_nav->prevButton() : nullptr;
}

QToolButton* ControlBar::nextButton() const
{
    return m_nav ? m_nav->nextButton() : nullptr;
}

QLabel* ControlBar::separator() const
{
    return m_files ? m_files->separator() : nullptr;
}

QLabel* ControlBar::navSeparator() const
{
    return m_nav ? m_nav->separator() : nullptr;
}

FileCollector* ControlBar::fileCollector() const
{
    return m_nav ? m_nav->fileCollector() : nullptr;
}

void ControlBar::updatePosition()
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    const QSize sz = p->geometry().size();
    const int b = barHeight();
    move(0, sz.height() - b);
    setFixedSize(sz.width(), b);
    m_wgt_containers->setFixedHeight(b);
}

int ControlBar::barHeight() const
{
    return m_wgt_bar->height();
}

void ControlBar::updateDPR(double dpr)
{
    m_wgt_bar->setFixedHeight(int(36 * dpr));
    if (m_wgt_bar->layout())
        m_wgt_bar->layout()->setContentsMargins(int(12 * dpr), 0, int(12 * dpr), 0);
    for (QToolButton* b : {openWithDefaultButton(), revealButton(), nextButton(), prevButton()}) {
        if (!b)
            continue;
        b->setFixedSize(int(30 * dpr), int(30 * dpr));
        b->setIconSize(QSize(int(24 * dpr), int(24 * dpr)));
        b->setFont(app_theme::iconFont(int(22 * dpr)));
    }
    QFont f = QApplication::font();
    f.setPixelSize(qMax(1, int(14 * dpr)));
    for (QLabel* l : {separator(), navSeparator()})
        if (l)
            l->setFont(f);
    m_openers->updateDPR(dpr);
    updatePosition();
}

void ControlBar::updateTheme(int)
{
    // The opener buttons take their colours from this palette too.
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, app_theme::getColor(59));
    setPalette(pal);
    pal.setColor(QPalette::WindowText, app_theme::getColor(26));
    for (QLabel* l : {separator(), navSeparator()})
        if (l)
            l->setPalette(pal);
}

void ControlBar::updateShortcuts()
{
    if (m_files)
        m_files->updateShortcuts();
    if (m_nav)
        m_nav->updateShortcuts();
}

void ControlBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A preview window never takes the focus, and Qt shows tool tips only over the active window unless its top
    // level asks for them always: without this no button of the bar ever names itself.
    if (QWidget* top = window(); top && top != this)
        top->setAttribute(Qt::WA_AlwaysShowToolTips);
    updatePosition();
    m_files->updateVisibility();
}

void ControlBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_files)
        m_files->retranslate();
    QWidget::changeEvent(event);
}
