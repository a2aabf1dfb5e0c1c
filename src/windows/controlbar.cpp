#include "windows/controlbar.h"
#include "utilities/utilitieslog.h"

#include "framework/extensionrules.h"
#include "framework/resolvers/pathrequest.h"
#include "platform/shell.h"
#include "plugins/controlcapabilityhandler.h"
#include "plugins/extensionstateservice.h"
#include "services/placeholders.h"
#include "settings/settingshelper.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/tooltipmenu.h"
#include "utilities/filecollector.h"
#include "utilities/utilitiesprj.h"
#include "utilities/widgetscreenshot.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>
#include <QToolButton>

namespace {

constexpr char16_t kGlyphPrev = 0xE92A;
constexpr char16_t kGlyphNext = 0xE929;
constexpr char16_t kGlyphMore = 0xE913;
constexpr int kMaxOpenerButtons = 3;
constexpr int kTooltipArgLength = 64;
constexpr qint64 kMaxOpenerIconBytes = 1024 * 1024;

QString openerLetter(const QString& name)
{
    for (const QChar c : name)
        if (c.isLetterOrNumber())
            return QString(c.toUpper());
    return QStringLiteral("?");
}

// A round badge with the name's letter, in a colour the name picks: what a button without a picture of its own
// shows, so that two of them never look alike.
QIcon openerBadge(const QString& name, int side)
{
    static const QRgb colours[] = {0xFF1E88E5, 0xFF43A047, 0xFFE53935, 0xFF8E24AA,
                                   0xFFF4511E, 0xFF00897B, 0xFF3949AB, 0xFF6D4C41};
    const QColor colour = QColor::fromRgba(colours[qHash(name) % (sizeof(colours) / sizeof(colours[0]))]);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1.0, side - 1.0));
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, side * 9 / 16));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, openerLetter(name));
    return QIcon(pixmap);
}

// Runs on a pool thread: the plug-in's own picture when it names a small regular file, else the program's icon from
// the theme; null when neither.
QImage openerIconImage(const QString& icon, const QString& program, int side)
{
    const QFileInfo fi(icon);
    if (fi.isAbsolute() && fi.isFile() && fi.size() <= kMaxOpenerIconBytes) {
        QImageReader reader(icon);
        if (reader.canRead()) {
            reader.setScaledSize(QSize(side, side));
            const QImage image = reader.read();
            if (!image.isNull())
                return image;
        }
    }
    return glim::platform::programIconImage(program, side);
}
constexpr int kLoggedErrorLength = 256;

QKeySequence keysOf(const char* key, const char* fallback)
{
    return QKeySequence(SettingsHelper::instance()->getIni(key, QString::fromLatin1(fallback)).toString(),
                        QKeySequence::NativeText);
}

} // namespace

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
    : QWidget(parent), m_wgt_containers(new QWidget), m_wgt_bar(new QWidget), m_wnd_options(options)
{
    qCDebug(lcWnd) << "[wnd]"
                   << "[ctrl_bar]" << this;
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
    m_icon_folder = m_icon_provider.icon(QFileIconProvider::Folder);
    m_icon_file = m_icon_provider.icon(QFileIconProvider::File);

    m_label_sep = createBarSeparator(nullptr);
    m_btn_open_with_def = makeToolButton(
        0, tr("Open With Default Application"),
        SettingsHelper::instance()->getIni("Keyboard/open_with_def", QStringLiteral("Ctrl+O")).toString());
    m_btn_reveal_in_explorer = makeToolButton(
        0, tr("Reveal In File Manager"),
        SettingsHelper::instance()->getIni("Keyboard/reveal_in_explorer", QStringLiteral("Ctrl+R")).toString());
    m_btn_reveal_in_explorer->defaultAction()->setIcon(m_icon_folder);
    // The path as it is at the moment of the click.
    connect(m_btn_open_with_def->defaultAction(), &QAction::triggered, this,
            [this] { emit sigOpenByDefault(m_wnd_options ? m_wnd_options->path() : QString()); });
    connect(m_btn_reveal_in_explorer->defaultAction(), &QAction::triggered, this,
            [this] { emit sigRevealInExplorer(m_wnd_options ? m_wnd_options->path() : QString()); });

    if (m_wnd_options && m_wnd_options->isMainWnd()) {
        m_btn_go4type_prev = makeToolButton(
            kGlyphPrev, QString(),
            SettingsHelper::instance()->getIni("Keyboard/go4type_prev", QStringLiteral("Ctrl+Shift+Left")).toString());
        m_btn_go4type_next = makeToolButton(
            kGlyphNext, QString(),
            SettingsHelper::instance()->getIni("Keyboard/go4type_next", QStringLiteral("Ctrl+Shift+Right")).toString());
        m_btn_go4type_prev->hide();
        m_btn_go4type_next->hide();
        m_label_sep_go4type = createBarSeparator(nullptr);
        m_label_sep_go4type->hide();
        connect(m_btn_go4type_prev->defaultAction(), &QAction::triggered, this, [this] { onSwitcherAction(false); });
        connect(m_btn_go4type_next->defaultAction(), &QAction::triggered, this, [this] { onSwitcherAction(true); });
        m_file_collector = new FileCollector(this);
        connect(m_file_collector, &FileCollector::sigSiblingFilesChanged, this, &ControlBar::onSiblingFilesChanged);
    }

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_wgt_bar);
    auto* row = new QHBoxLayout(m_wgt_bar);
    // In this order; the same-type switcher's buttons and separator only where they were made.
    const std::initializer_list<QWidget*> inOrder = {m_btn_open_with_def, m_btn_reveal_in_explorer, m_label_sep,
                                                     m_btn_go4type_prev,  m_btn_go4type_next,       m_label_sep_go4type,
                                                     m_wgt_containers};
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
    m_extension_state = state;
    if (state && !m_control_handler) {
        const ExtensionStateService* service = ExtensionStateService::fromObject(state);
        m_control_handler = new ControlCapabilityHandler(service ? service->currentState() : nullptr, this);
        connect(m_control_handler, &ControlCapabilityHandler::invocationFinished, this,
                &ControlBar::onControlActionFinished);
        // The handler reads the records the state object owns: it goes with them.
        connect(state, &QObject::destroyed, m_control_handler, [this] {
            clearOpenerButtons();
            m_pending_controls.clear();
            delete m_control_handler;
            m_control_handler = nullptr;
        });
    }
    if (m_initialized)
        resetPluginState();
}

QList<QAction*> ControlBar::getActions() const
{
    QList<QAction*> actions;
    for (QToolButton* b : {m_btn_open_with_def, m_btn_reveal_in_explorer, m_btn_go4type_prev, m_btn_go4type_next})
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
            if (m_file_collector)
                m_file_collector->reset();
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
    updateOpenRevealButtons();
    updateSameTypeNav();
    updateOpenerButtons();
}

void ControlBar::resetPluginState()
{
    clearPendingControls();
    updateOpenerButtons();
}

void ControlBar::clearPendingControls()
{
    m_pending_controls.clear();
    if (m_control_handler)
        m_control_handler->clearPending();
}

void ControlBar::updateOpenerButtons()
{
    clearOpenerButtons();
    if (!m_control_handler || !m_wnd_options || m_wnd_options->path().isEmpty())
        return;
    const QList<OpenerItem> items = collectOpenerItems();
    if (!items.isEmpty())
        buildOpenerButtons(items);
}

QList<ControlBar::OpenerItem> ControlBar::collectOpenerItems()
{
    QList<OpenerItem> items;
    if (!m_control_handler || !m_wnd_options)
        return items;
    const QString path = m_wnd_options->path();
    for (const ExtensionRecord& record : m_control_handler->matchingRecords(path)) {
        const ExtensionInvocation inv = findInvocation(record.invocations, ExtensionCapability::Control);
        OpenerItem item;
        item.name = record.name.isEmpty() ? QFileInfo(inv.command).completeBaseName() : record.name;
        item.program = inv.command;
        if (!inv.entry.isEmpty())
            item.arguments << inv.entry;
        item.arguments += inv.arguments;
        item.icon = record.iconPath;
        item.recordId = record.id;
        item.closeAfterSuccess = record.effectiveCloseAfterSuccess();
        item.target = path;
        items << item;
    }
    return items;
}

QList<QToolButton*> ControlBar::openerButtons() const
{
    QList<QToolButton*> out;
    for (const QPointer<QToolButton>& b : m_opener_btns)
        if (b)
            out << b.data();
    return out;
}

void ControlBar::buildOpenerButtons(const QList<OpenerItem>& items)
{
    QWidget* container = getVisibleContainerWgt();
    if (!container)
        return;
    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    if (!layout) {
        GLIM_ERROR(lcWnd) << glim_log::noquote << "visible control container has no horizontal box layout"
                          << ptrToString(container);
        return;
    }
    QStringList ids;
    for (const OpenerItem& item : items)
        ids << item.recordId;
    qCDebug(lcWnd) << "[wnd]"
                   << "[ctrl_bar]"
                   << "opener buttons" << ids;
    const bool overflow = items.size() > kMaxOpenerButtons;
    const int badgeSide = qMax(16, int(24 * m_wnd_options->devicePixelRatio()));
    QList<QPointer<QAction>> actions;
    for (const OpenerItem& item : items) {
        QAction* action = nullptr;
        if (!overflow || m_opener_btns.size() < 2) {
            auto* button = new QToolButton;
            button->setFocusPolicy(Qt::NoFocus);
            action = new QAction(button);
            // Until its picture is read, and without one, each button shows a badge of its name's first letter.
            action->setText(openerLetter(item.name));
            action->setIcon(openerBadge(item.name, badgeSide));
            button->setDefaultAction(action);
            m_opener_btns << button;
        } else if (m_opener_btns.size() == 2) {
            auto* more = new QToolButton;
            more->setText(QString(QChar(kGlyphMore)));
            more->setFocusPolicy(Qt::NoFocus);
            more->setToolTip(tr("More"));
            m_opener_btns << more;
            auto* menu = new TooltipMenu(more);
            action = menu->addAction(item.name);
            connect(more, &QToolButton::clicked, menu,
                    [more, menu] { menu->popup(more->mapToGlobal(QPoint(0, -menu->sizeHint().height()))); });
        } else {
            QToolButton* more = m_opener_btns.last();
            const QList<TooltipMenu*> menus = more ? more->findChildren<TooltipMenu*>() : QList<TooltipMenu*>();
            if (menus.size() != 1)
                continue;
            action = menus.first()->addAction(item.name);
        }
        actions << action;
        QStringList tip{item.name, QString()};
        tip += expandPlaceholders(QStringList{QFileInfo(item.program).absoluteFilePath()} + item.arguments,
                                  m_wnd_options->path(), QString(), kTooltipArgLength);
        action->setToolTip(tip.join(QLatin1Char('\n')));
        connect(action, &QAction::triggered, action, [this, item] { runOpenerItem(item); });
    }
    readOpenerIcons(items, actions);
    for (qsizetype i = m_opener_btns.size() - 1; i >= 0; --i)
        if (m_opener_btns.at(i))
            layout->insertWidget(0, m_opener_btns.at(i));
    updateOpenerButtonsDPR(m_wnd_options->devicePixelRatio());
    updateOpenerButtonsTheme(m_wnd_options->theme());
}

void ControlBar::readOpenerIcons(const QList<OpenerItem>& items, const QList<QPointer<QAction>>& actions)
{
    // Reading a picture file or the icon theme runs on a pool thread; a button rebuilt since drops the answer.
    const int side = qMax(16, int(24 * (m_wnd_options ? m_wnd_options->devicePixelRatio() : 1.0)));
    QList<QPair<QString, QString>> sources;
    for (const OpenerItem& item : items)
        sources.append({item.icon, item.program});
    QThreadPool::globalInstance()->start([sources, actions, side] {
        QList<QImage> images;
        for (const auto& [icon, program] : sources)
            images << openerIconImage(icon, program, side);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [actions, images] {
            for (qsizetype i = 0; i < actions.size() && i < images.size(); ++i) {
                QAction* action = actions.at(i);
                if (!action || images.at(i).isNull())
                    continue;
                action->setIcon(QIcon(QPixmap::fromImage(images.at(i))));
            }
        });
    });
}

void ControlBar::updateOpenerButtonsDPR(double dpr)
{
    for (const QPointer<QToolButton>& b : std::as_const(m_opener_btns)) {
        if (!b)
            continue;
        b->setFixedSize(int(30 * dpr), int(30 * dpr));
        b->setIconSize(QSize(int(24 * dpr), int(24 * dpr)));
        b->setFont(app_theme::iconFont(int(22 * dpr)));
    }
}

void ControlBar::updateOpenerButtonsTheme(int)
{
    // The opener buttons take their colours from the bar's palette.
}

void ControlBar::runOpenerItem(const OpenerItem& item)
{
    if (!m_control_handler)
        return;
    const QString target = item.target.isEmpty() && m_wnd_options ? m_wnd_options->path() : item.target;
    std::optional<ExtensionRecord> record;
    for (const ExtensionRecord& r : m_control_handler->matchingRecords(target)) {
        if (r.id == item.recordId) {
            record = r;
            break;
        }
    }
    if (!record) {
        GLIM_ERROR(lcWnd) << glim_log::noquote << "plugin control record disappeared" << item.recordId;
        emit sigWiggleMainWnd();
        return;
    }
    QString screenshot;
    if (!prepareScreenshot(item, screenshot))
        return;
    const QUuid id = QUuid::createUuid();
    qCDebug(lcWnd) << "[wnd]"
                   << "[ctrl_bar]"
                   << "invoke" << item.recordId << "request:" << id << "target:" << target;
    m_pending_controls.append({id, QPointer<QWidget>(getVisibleContainerWgt()), target, item.closeAfterSuccess});
    m_control_handler->run(*record, target, id, screenshot);
}

bool ControlBar::prepareScreenshot(const OpenerItem& item, QString& screenshotPath)
{
    screenshotPath.clear();
    if (!hasPlaceholder(item.arguments, QStringLiteral("${screenshot}")))
        return true;
    if (m_wnd_options->isLoading()) {
        emit sigToastMessage(tr("Loading, please try again shortly."));
        return false;
    }
    QWidget* viewer = m_wnd_options->viewer();
    if (!viewer) {
        emit sigToastMessage(tr("No current view to capture."));
        return false;
    }
    if (!viewer->isVisible()) {
        emit sigToastMessage(tr("The current view is not visible."));
        return false;
    }
    QString error;
    const QString path = saveWidgetScreenshot(viewer, &error);
    if (path.isEmpty()) {
        GLIM_ERROR(lcWnd) << glim_log::noquote << "screenshot capture failed" << error;
        emit sigToastMessage(tr("Failed to capture the current view."));
        return false;
    }
    screenshotPath = path;
    return true;
}

void ControlBar::onControlActionFinished(const QUuid& invocationId, const QString& recordId, bool success,
                                         const QString& error)
{
    std::optional<PendingControlInvocation> entry;
    for (qsizetype i = 0; i < m_pending_controls.size(); ++i) {
        if (m_pending_controls.at(i).invocationId == invocationId) {
            entry = m_pending_controls.takeAt(i);
            break;
        }
    }
    const bool sameContainer = entry && entry->container && entry->container == getVisibleContainerWgt();
    if (success) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[ctrl_bar]"
                       << "finished success" << recordId;
        if (entry && entry->closeAfterSuccess && sameContainer && m_wnd_options &&
            isSamePreviewPath(entry->target, m_wnd_options->path()))
            emit sigHideMainWnd();
        return;
    }
    GLIM_ERROR(lcWnd) << glim_log::noquote << "plugin control failed" << recordId << error.left(kLoggedErrorLength);
    if (sameContainer) {
        emit sigToastMessage(error);
        emit sigWiggleMainWnd();
    }
}

void ControlBar::clearOpenerButtons()
{
    for (const QPointer<QToolButton>& b : std::as_const(m_opener_btns)) {
        if (!b)
            continue;
        if (QWidget* p = b->parentWidget(); p && p->layout())
            p->layout()->removeWidget(b);
        delete b.data();
    }
    m_opener_btns.clear();
}

void ControlBar::updateOpenRevealButtons()
{
    const QString path = m_wnd_options ? m_wnd_options->path() : QString();
    if (SettingsHelper::instance()->getIni("Controls/open_with_default_btn", true).toBool()) {
        const QFileInfo fi(path);
        if (fi.isDir()) {
            ++m_defaultAppLookup;
            m_btn_open_with_def->defaultAction()->setIcon(m_icon_provider.icon(fi));
        } else {
            m_btn_open_with_def->defaultAction()->setIcon(m_icon_file);
            lookUpDefaultApplicationIcon(path);
        }
    }
    if (SettingsHelper::instance()->getIni("Controls/reveal_in_explorer_btn", true).toBool()) {
        QDir dir(path);
        dir.cdUp();
        const QIcon icon = m_icon_provider.icon(QFileInfo(dir.absolutePath()));
        m_btn_reveal_in_explorer->defaultAction()->setIcon(icon.isNull() ? m_icon_folder : icon);
    }
}

void ControlBar::lookUpDefaultApplicationIcon(const QString& path)
{
    // Finding the default application reads the file's start and the system's associations: that runs on a pool
    // thread, and the plain file icon stands until the answer comes. An answer for an earlier file is dropped.
    const quint64 ticket = ++m_defaultAppLookup;
    QPointer<ControlBar> self(this);
    QThreadPool::globalInstance()->start([self, ticket, path] {
        const QString exe = findAssociatedExecutable(path);
        QCoreApplication* app = QCoreApplication::instance();
        if (exe.isEmpty() || !app)
            return;
        QMetaObject::invokeMethod(app, [self, ticket, exe] {
            if (!self || self->m_defaultAppLookup != ticket)
                return;
            self->m_btn_open_with_def->defaultAction()->setIcon(self->m_icon_provider.icon(QFileInfo(exe)));
            emit self->sigDefaultApplicationIconChanged(exe);
        });
    });
}

void ControlBar::updateSameTypeNav()
{
    if (!m_file_collector)
        return;
    m_btn_go4type_prev->hide();
    m_btn_go4type_next->hide();
    m_label_sep_go4type->hide();
    if (!SettingsHelper::instance()->getIni("Controls/same_type_nav_btn", false).toBool()) {
        m_file_collector->reset();
        return;
    }
    m_file_collector->setFolder(m_wnd_options->path());
}

void ControlBar::onSiblingFilesChanged(const QString& pre, const QString& next)
{
    if (!m_file_collector)
        return;
    const bool show = !pre.isEmpty() && !next.isEmpty();
    m_label_sep_go4type->setVisible(show);
    m_btn_go4type_prev->setVisible(show);
    m_btn_go4type_next->setVisible(show);
    if (show) {
        m_btn_go4type_prev->defaultAction()->setToolTip(pre);
        m_btn_go4type_next->defaultAction()->setToolTip(next);
    }
}

void ControlBar::onSwitcherAction(bool next)
{
    if (!m_wnd_options || !m_wnd_options->isMainWnd() || !m_file_collector)
        return;
    const QList<QFileInfo> list = FileCollector::GetSameTypeFileList(m_wnd_options->path());
    if (list.size() < 2) {
        GLIM_ERROR(lcWnd) << glim_log::noquote << "fewer than two same-type files" << m_wnd_options->path();
        return;
    }
    const QFileInfo neighbour = m_file_collector->neighbourOf(next, list, m_wnd_options->path());
    qCDebug(lcWnd) << "[wnd]"
                   << "[ctrl_bar]"
                   << "switch file" << next << neighbour.absoluteFilePath();
    emit sigSwitchFile(neighbour.absoluteFilePath());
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
    for (QToolButton* b : {m_btn_open_with_def, m_btn_reveal_in_explorer, m_btn_go4type_next, m_btn_go4type_prev}) {
        if (!b)
            continue;
        b->setFixedSize(int(30 * dpr), int(30 * dpr));
        b->setIconSize(QSize(int(24 * dpr), int(24 * dpr)));
        b->setFont(app_theme::iconFont(int(22 * dpr)));
    }
    QFont f = QApplication::font();
    f.setPixelSize(qMax(1, int(14 * dpr)));
    for (QLabel* l : {m_label_sep, m_label_sep_go4type})
        if (l)
            l->setFont(f);
    updateOpenerButtonsDPR(dpr);
    updatePosition();
}

void ControlBar::updateTheme(int theme)
{
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, app_theme::getColor(59));
    setPalette(pal);
    pal.setColor(QPalette::WindowText, app_theme::getColor(26));
    for (QLabel* l : {m_label_sep, m_label_sep_go4type})
        if (l)
            l->setPalette(pal);
    updateOpenerButtonsTheme(theme);
}

void ControlBar::updateShortcuts()
{
    if (m_btn_open_with_def)
        m_btn_open_with_def->defaultAction()->setShortcut(keysOf("Keyboard/open_with_def", "Ctrl+O"));
    if (m_btn_reveal_in_explorer)
        m_btn_reveal_in_explorer->defaultAction()->setShortcut(keysOf("Keyboard/reveal_in_explorer", "Ctrl+R"));
    if (m_wnd_options && m_wnd_options->isMainWnd() && m_btn_go4type_next) {
        m_btn_go4type_next->defaultAction()->setShortcut(keysOf("Keyboard/go4type_next", "Ctrl+Shift+Right"));
        m_btn_go4type_prev->defaultAction()->setShortcut(keysOf("Keyboard/go4type_prev", "Ctrl+Shift+Left"));
    }
}

void ControlBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A preview window never takes the focus, and Qt shows tool tips only over the active window unless its top
    // level asks for them always: without this no button of the bar ever names itself.
    if (QWidget* top = window(); top && top != this)
        top->setAttribute(Qt::WA_AlwaysShowToolTips);
    updatePosition();
    const bool open = SettingsHelper::instance()->getIni("Controls/open_with_default_btn", true).toBool();
    const bool reveal = SettingsHelper::instance()->getIni("Controls/reveal_in_explorer_btn", true).toBool();
    m_btn_open_with_def->setVisible(open);
    m_btn_reveal_in_explorer->setVisible(reveal);
    m_label_sep->setVisible(open || reveal);
}

void ControlBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        if (m_btn_open_with_def)
            m_btn_open_with_def->defaultAction()->setToolTip(tr("Open With Default Application"));
        if (m_btn_reveal_in_explorer)
            m_btn_reveal_in_explorer->defaultAction()->setToolTip(tr("Reveal In File Manager"));
    }
    QWidget::changeEvent(event);
}
