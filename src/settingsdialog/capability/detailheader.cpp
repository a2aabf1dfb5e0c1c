// Lays out and colours the header for the shown record.
#include "settingsdialog/capability/detailheader.h"
#include "settingsdialog/capability/capabilitydetaildata.h"
#include "settingsdialog/capability/elidedlabel.h"

#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>

namespace {

void setWindowText(QWidget* w, const QColor& color)
{
    // Changes a copy of the widget's palette, so its other colours stay as they are.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

} // namespace

DetailHeader::DetailHeader(QWidget* parent, QObject* owner) : QObject(owner)
{
    m_header = new QWidget(parent);
    m_grid = new QGridLayout(m_header);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(0);
    // The first column takes all spare width and the status column only what it needs. The title
    // is not in the grid yet; update() puts it there when the record has one.
    m_grid->setColumnStretch(0, 1);
    m_grid->setColumnStretch(1, 0);
    m_title = new ElidedLabel(m_header, Qt::ElideRight);
    m_title->setObjectName(QStringLiteral("label_hero_title"));
    m_title->hide();
    m_subtitle = new QLabel(QString(), m_header);
    m_subtitle->setObjectName(QStringLiteral("label_hero_subtitle"));
    m_subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    // A subtitle may be a long diagnostic: it wraps in its column instead of running under the status.
    m_subtitle->setWordWrap(true);
    m_status = new QLabel(QString(), m_header);
    m_status->setObjectName(QStringLiteral("label_hero_status"));
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_grid->addWidget(m_subtitle, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_grid->addWidget(m_status, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    connect(m_subtitle, &QLabel::linkActivated, this, &DetailHeader::sigLinkActivated);
}

DetailHeader::~DetailHeader() = default;

void DetailHeader::applyMetrics(double ratio)
{
    // Scaled sizes are cut, not rounded: 15 at ratio 1.25 is 18.75 and becomes 18. The font sizes
    // are therefore kept at 1 or more, as QFont refuses 0.
    const auto px = [ratio](double v) { return int(v * ratio); };
    m_grid->setContentsMargins(0, 0, 0, px(6));
    QFont title = QApplication::font();
    title.setPixelSize(std::max(1, px(15)));
    title.setWeight(QFont::Bold);
    m_title->setFont(title);
    QFont small = QApplication::font();
    small.setPixelSize(std::max(1, px(11)));
    m_subtitle->setFont(small);
    m_status->setFont(small);
    for (QWidget* w :
         {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_subtitle), static_cast<QWidget*>(m_status)}) {
        // Lifts the fixed width that fitWidth() put on the subtitle. The maximum is the largest
        // width Qt allows, so it means no limit.
        w->setMinimumWidth(0);
        w->setMaximumWidth(16777215);
    }
}

void DetailHeader::update(const CapabilityDetailData& data, int theme, double ratio)
{
    const bool hasTitle = !data.title.trimmed().isEmpty();
    const bool hasSubtitle = !data.subtitle.trimmed().isEmpty();
    // The cells depend on the record, so all three labels leave the grid before any is placed
    // again. With a title, the title and status share the first row and the subtitle spans the
    // second; without one, the subtitle moves up beside the status.
    m_grid->removeWidget(m_title);
    m_grid->removeWidget(m_status);
    m_grid->removeWidget(m_subtitle);
    if (hasTitle) {
        m_title->setText(data.title);
        m_title->show();
        m_grid->addWidget(m_title, 0, 0, Qt::AlignVCenter);
        m_grid->addWidget(m_status, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
        if (hasSubtitle)
            m_grid->addWidget(m_subtitle, 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
        m_grid->setVerticalSpacing(hasSubtitle ? int(3 * ratio) : 0);
    } else {
        m_title->clear();
        m_title->hide();
        // An empty subtitle stays out of the grid and is hidden below, so it takes no room.
        if (hasSubtitle)
            m_grid->addWidget(m_subtitle, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_grid->addWidget(m_status, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setVerticalSpacing(0);
    }
    m_subtitle->setText(data.subtitle);
    m_subtitle->setVisible(hasSubtitle);
    setWindowText(m_title, app_theme::getColorForTheme(3, theme));
    setWindowText(m_subtitle, app_theme::getColorForTheme(4, theme));
    m_status->setText(data.stateText);
    setWindowText(m_status, data.stateColor);
    m_status->setVisible(!data.stateText.isEmpty());

    // Links are only clickable; the panel opens them itself (web addresses only).
    m_subtitle->setOpenExternalLinks(false);
    // Without the link flag the mouse can only select text, so a click on a link does not reach
    // sigLinkActivated.
    m_subtitle->setTextInteractionFlags(
        data.linksOpenExternally ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse : Qt::TextSelectableByMouse);
}

// Replaces the status alone, leaving the title, the subtitle and the record untouched; the next
// update() puts the record's state text back.
void DetailHeader::setStatus(const QString& text, const QColor& color)
{
    m_status->setText(text);
    setWindowText(m_status, color);
    m_status->show();
}

void DetailHeader::clear()
{
    m_title->clear();
    m_title->hide();
    m_subtitle->clear();
    m_status->clear();
    // Returns to the arrangement the constructor made, whichever one update() had left: no title,
    // with subtitle and status side by side.
    m_grid->removeWidget(m_title);
    m_grid->removeWidget(m_subtitle);
    m_grid->removeWidget(m_status);
    m_grid->addWidget(m_subtitle, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_grid->addWidget(m_status, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    m_grid->setVerticalSpacing(0);
}

void DetailHeader::fitWidth(int width, double ratio)
{
    // The subtitle wraps in what the status leaves it (the whole row under a title), as high as its lines.
    if (m_subtitle->isHidden())
        return;
    // Only without a title does the status share the subtitle's row. For a width of 400, a status
    // of 80 and ratio 1, the subtitle gets 400 - (80 + 8) = 312 pixels.
    if (m_title->isHidden() && !m_status->isHidden())
        width -= m_status->sizeHint().width() + int(8 * ratio);
    // In a narrow panel the status can be wider than the row, which would leave a negative width.
    width = std::max(1, width);
    m_subtitle->setFixedWidth(width);
    // The height is fixed from the wrapped text at this width, so this has to be called again
    // whenever the width, text or font changes.
    m_subtitle->setFixedHeight(m_subtitle->heightForWidth(width));
}
