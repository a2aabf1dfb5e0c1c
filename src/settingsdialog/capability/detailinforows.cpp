// The info rows: made on demand, filled from the record, styled for the ratio and theme.
#include "settingsdialog/capability/detailinforows.h"

#include "plugins/manifestrules.h"
#include "uikit/themes/apptheme.h"
#include "uikit/widgets/zerowidthspaces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The rows get a box with a layout of their own, so the spacing applyMetrics sets between them
// leaves the other items of layout alone.
DetailInfoRows::DetailInfoRows(QWidget* parent, QVBoxLayout* layout, QObject* owner) : QObject(owner)
{
    m_box = new QWidget(parent);
    m_layout = new QVBoxLayout(m_box);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    layout->addWidget(m_box);
}

DetailInfoRows::~DetailInfoRows() = default;

void DetailInfoRows::applyMetrics(double ratio)
{
    m_dpr = ratio;
    for (const DetailInfoRow& row : std::as_const(m_rows)) {
        row.openPathButton->setFont(app_theme::iconFont(int(22 * ratio)));
        row.openPathButton->setFixedSize(qRound(30 * ratio), qRound(30 * ratio));
    }
    // The int casts round down: a ratio of 1.25 gives 22 between rows (from 22.5) and 6 inside a
    // row (from 6.25).
    m_layout->setSpacing(int(18 * ratio));
    for (const DetailInfoRow& row : std::as_const(m_rows))
        row.container->layout()->setSpacing(int(5 * ratio));
}

void DetailInfoRows::updateTheme(int theme)
{
    m_theme = theme;
    for (const DetailInfoRow& row : std::as_const(m_rows)) {
        QPalette pal = row.openPathButton->palette();
        pal.setColor(QPalette::ButtonText, app_theme::getColorForTheme(4, theme));
        row.openPathButton->setPalette(pal);
    }
}

// Hides and empties the rows but keeps them in m_rows for the next update. A path button keeps its
// old click handler; it stays hidden until update has a new path for it and replaces the handler.
void DetailInfoRows::clear()
{
    for (const DetailInfoRow& row : std::as_const(m_rows)) {
        row.container->hide();
        row.titleLabel->clear();
        row.detailLabel->clear();
        row.openPathButton->hide();
    }
}

// Makes the widgets of one row; update adds the container to the layout and the row to m_rows. The
// path button starts hidden and without a click handler, because its path is known only once a
// record fills the row.
DetailInfoRow DetailInfoRows::createRow(QWidget* parent)
{
    DetailInfoRow row;
    row.container = new QWidget(parent);
    auto* column = new QVBoxLayout(row.container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* header = new QWidget(row.container);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    row.titleLabel = new QLabel(header);
    row.titleLabel->setObjectName(QStringLiteral("label_title"));
    row.openPathButton = new QPushButton(QString(QChar(char16_t(0xF003))), header);
    row.openPathButton->setObjectName(QStringLiteral("pushButton_open_path"));
    row.openPathButton->setFlat(true);
    row.openPathButton->setToolTip(pluginTr("Display in the file manager"));
    row.openPathButton->hide();
    line->addWidget(row.titleLabel);
    line->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    line->addWidget(row.openPathButton);
    row.detailLabel = new QLabel(row.container);
    row.detailLabel->setObjectName(QStringLiteral("label_detail"));
    row.detailLabel->setWordWrap(true);
    // With this off the label emits linkActivated instead of opening the link itself, so the
    // receiver of sigLinkActivated decides what happens.
    row.detailLabel->setOpenExternalLinks(false);
    row.detailLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    connect(row.detailLabel, &QLabel::linkActivated, this, &DetailInfoRows::sigLinkActivated);
    column->addWidget(header);
    column->addWidget(row.detailLabel);
    // Styled like the panel's other icon buttons from the start.
    row.openPathButton->setFont(app_theme::iconFont(int(22 * m_dpr)));
    row.openPathButton->setFixedSize(qRound(30 * m_dpr), qRound(30 * m_dpr));
    QPalette pal = row.openPathButton->palette();
    pal.setColor(QPalette::ButtonText, app_theme::getColorForTheme(4, m_theme));
    row.openPathButton->setPalette(pal);
    return row;
}

void DetailInfoRows::update(const QList<QPair<QString, QString>>& sections, bool linksEnabled)
{
    bool created = false;
    // Rows are added but not removed: after a record with five sections, one with three refills
    // the first three rows and the loop below hides the other two.
    while (m_rows.size() < sections.size()) {
        const DetailInfoRow row = createRow(m_box);
        m_layout->addWidget(row.container);
        m_rows << row;
        created = true;
    }
    // createRow leaves a fixed spacing of 5; at a ratio of 2 this makes it 10, as applyMetrics
    // does for existing rows.
    if (created) {
        for (const DetailInfoRow& row : std::as_const(m_rows))
            row.container->layout()->setSpacing(int(5 * m_dpr));
    }
    // The path row is recognised by its title alone, so whoever fills sections has to title it
    // with this same translated text, or the button stays hidden.
    const QString pathTitle = pluginTr("Path");
    for (int i = 0; i < m_rows.size(); ++i) {
        const DetailInfoRow& row = m_rows[i];
        const QString title = i < sections.size() ? sections[i].first : QString();
        const QString value = i < sections.size() ? sections[i].second : QString();
        const bool visible = !title.trimmed().isEmpty() && !value.trimmed().isEmpty();
        row.container->setVisible(visible);
        row.titleLabel->setText(title);
        row.detailLabel->setText(value);
        row.detailLabel->setOpenExternalLinks(false);
        row.detailLabel->setTextInteractionFlags(linksEnabled ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                                              : Qt::TextSelectableByMouse);
        const bool pathRow = title == pathTitle;
        row.openPathButton->setVisible(visible && pathRow);
        if (visible && pathRow) {
            const QString path = removeZeroWidthSpaces(value);
            // Rows are reused, so the handler for the previous record goes first; otherwise one
            // click would emit sigRevealRequested for each path the row has held. This drops all
            // connections from the button's signals.
            disconnect(row.openPathButton, nullptr, nullptr, nullptr);
            connect(row.openPathButton, &QPushButton::clicked, this, [this, path] { emit sigRevealRequested(path); });
        }
    }
}
