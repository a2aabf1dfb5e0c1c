// Makes, styles and caps the command chips.
#include "settingsdialog/capability/detailcommandchips.h"
#include "settingsdialog/capability/commandtag.h"

#include "uikit/widgets/flowlayout.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

DetailCommandChips::DetailCommandChips(QWidget* parent, QObject* owner) : QObject(owner)
{
    m_chips = new QWidget(parent);
    auto* chipsBox = new QVBoxLayout(m_chips);
    chipsBox->setContentsMargins(0, 0, 0, 0);
    m_chips->hide();
}

DetailCommandChips::~DetailCommandChips() = default;

void DetailCommandChips::clear()
{
    // The flow layout is made by the first setParts() that has parts; before that there is nothing
    // to remove.
    if (!m_flow)
        return;
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        // takeAt() hands over the layout item but does not delete its widget, so both go here.
        // Deleting at once also keeps findChildren() in updateTheme() and refreshWidths() from
        // finding removed chips.
        delete item->widget();
        delete item;
    }
}

void DetailCommandChips::setParts(const QStringList& parts, double ratio, int theme)
{
    if (parts.isEmpty())
        return;
    if (!m_flow) {
        m_flow = new FlowLayout(0, 0, 0);
        static_cast<QVBoxLayout*>(m_chips->layout())->addLayout(m_flow);
    }
    const int spacing = int(7 * ratio);
    m_flow->setHorizontalSpacing(spacing);
    m_flow->setVerticalSpacing(spacing);
    QFont font = QApplication::font();
    // QFont refuses a pixel size below 1, which a small ratio would give after truncation.
    font.setPixelSize(std::max(1, int(12 * ratio)));
    for (const QString& part : parts) {
        auto* tag = new CommandTag(part, ratio, theme, 40, m_chips);
        tag->setFont(font);
        m_flow->addWidget(tag);
    }
    // The widget has its real width only after the layout has run, so the cap waits for the event
    // loop. With this as context, the call is dropped if the object is gone by then.
    QTimer::singleShot(0, this, [this] { refreshWidths(); });
}

void DetailCommandChips::updateTheme(int theme)
{
    for (CommandTag* tag : m_chips->findChildren<CommandTag*>())
        tag->setTheme(theme);
}

void DetailCommandChips::refreshWidths()
{
    const int width = m_chips->width();
    if (width < 1)
        return;
    for (CommandTag* tag : m_chips->findChildren<CommandTag*>())
        tag->setMaxWidth(width);
}
