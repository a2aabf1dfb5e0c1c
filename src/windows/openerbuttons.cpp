#include "windows/openerbuttons.h"
#include "utilities/utilitieslog.h"

#include "platform/shell.h"
#include "plugins/controlcapabilityhandler.h"
#include "services/placeholders.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/tooltipmenu.h"
#include "windows/controlbar.h"
#include "windows/wndoptions.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QThreadPool>
#include <QToolButton>

namespace {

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

} // namespace

OpenerButtons::OpenerButtons(WndOptions* options, ControlRunner* runner, ControlBar* bar)
    : QObject(bar), m_wnd_options(options), m_runner(runner), m_bar(bar)
{
}

void OpenerButtons::update()
{
    clear();
    if (!m_runner->handler() || !m_wnd_options || m_wnd_options->path().isEmpty())
        return;
    const QList<OpenerItem> items = collectItems();
    if (!items.isEmpty())
        build(items);
}

QList<OpenerButtons::OpenerItem> OpenerButtons::collectItems()
{
    QList<OpenerItem> items;
    ControlCapabilityHandler* handler = m_runner->handler();
    if (!handler || !m_wnd_options)
        return items;
    const QString path = m_wnd_options->path();
    for (const ExtensionRecord& record : handler->matchingRecords(path)) {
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

QList<QToolButton*> OpenerButtons::buttons() const
{
    QList<QToolButton*> out;
    for (const QPointer<QToolButton>& b : m_opener_btns)
        if (b)
            out << b.data();
    return out;
}

void OpenerButtons::build(const QList<OpenerItem>& items)
{
    QWidget* container = m_bar->getVisibleContainerWgt();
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
            more->setToolTip(ControlBar::tr("More"));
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
        connect(action, &QAction::triggered, action, [this, item] { m_runner->run(item); });
    }
    readIcons(items, actions);
    for (qsizetype i = m_opener_btns.size() - 1; i >= 0; --i)
        if (m_opener_btns.at(i))
            layout->insertWidget(0, m_opener_btns.at(i));
    updateDPR(m_wnd_options->devicePixelRatio());
}

void OpenerButtons::readIcons(const QList<OpenerItem>& items, const QList<QPointer<QAction>>& actions)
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

void OpenerButtons::updateDPR(double dpr)
{
    for (const QPointer<QToolButton>& b : std::as_const(m_opener_btns)) {
        if (!b)
            continue;
        b->setFixedSize(int(30 * dpr), int(30 * dpr));
        b->setIconSize(QSize(int(24 * dpr), int(24 * dpr)));
        b->setFont(app_theme::iconFont(int(22 * dpr)));
    }
}

void OpenerButtons::clear()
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
