#include "windows/mainwndtitlebar.h"

#include "windows/inspectorbutton.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolTip>

namespace {

constexpr char16_t kGlyphMin = 0xE92C;
constexpr char16_t kGlyphMax = 0xF00B;
constexpr char16_t kGlyphRestore = 0xF00C;
constexpr char16_t kGlyphClose = 0xE92D;
constexpr char16_t kGlyphInfo = 0xE915;

QString glyph(char16_t c)
{
    return QString(QChar(c));
}

// A side of the title bar: its row starts with a stretch that takes the room the side may give.
QHBoxLayout* titleSide(QWidget* side, const QString& name, const QString& rowName, int stretchWidth)
{
    side->setObjectName(name);
    auto* row = new QHBoxLayout(side);
    row->setObjectName(rowName);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addItem(new QSpacerItem(stretchWidth, 23, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return row;
}

} // namespace

MainWndTitleBar::MainWndTitleBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("wnd_title"));
    auto* titleLayout = new QHBoxLayout(this);
    titleLayout->setObjectName(QStringLiteral("Layout_title"));
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    m_left = new QWidget(this);
    titleSide(m_left, QStringLiteral("widget_left"), QStringLiteral("Layout_title_left"), 215);
    titleLayout->addWidget(m_left);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label_title_text"));
    titleLayout->addWidget(m_label);
    m_right = new QWidget(this);
    QHBoxLayout* right =
        titleSide(m_right, QStringLiteral("widget_right"), QStringLiteral("Layout_title_right_btns"), 214);
    m_btn_sep = new QPushButton(m_right);
    m_btn_sep->setObjectName(QStringLiteral("pushButton_sep"));
    m_btn_info = new InspectorButton(m_right);
    m_btn_info->setObjectName(QStringLiteral("pushButton_info"));
    m_btn_min = new QPushButton(m_right);
    m_btn_min->setObjectName(QStringLiteral("pushButton_min"));
    m_btn_max = new QPushButton(m_right);
    m_btn_max->setObjectName(QStringLiteral("pushButton_max"));
    m_btn_close = new QPushButton(m_right);
    m_btn_close->setObjectName(QStringLiteral("pushButton_close"));
    for (QPushButton* b : {m_btn_sep, static_cast<QPushButton*>(m_btn_info), m_btn_min, m_btn_max, m_btn_close}) {
        right->addWidget(b);
        b->setFocusPolicy(Qt::NoFocus);
    }
    titleLayout->addWidget(m_right);
    m_label->setText(QString());
    m_label->setAlignment(Qt::AlignCenter);
    m_btn_sep->setText(QString());
    m_btn_info->setText(glyph(kGlyphInfo));
    m_btn_min->setText(glyph(kGlyphMin));
    m_btn_close->setText(glyph(kGlyphClose));
    m_btn_max->installEventFilter(this);
}

void MainWndTitleBar::setShownName(const QString& name, double dpr)
{
    if (!isVisible())
        return;
    double side = 50 * dpr;
    for (QPushButton* b : {m_btn_sep, static_cast<QPushButton*>(m_btn_info), m_btn_min, m_btn_max, m_btn_close})
        if (b->isVisible())
            side += b->width();
    const int labelWidth = qMax(0, int(width() - 2 * side));
    if (m_label->width() != labelWidth)
        m_label->setFixedWidth(labelWidth);
    if (name != m_elidedName || labelWidth != m_elidedWidth || m_label->font() != m_elidedFont) {
        const QString text = m_label->fontMetrics().elidedText(name, Qt::ElideMiddle, labelWidth);
        if (m_label->text() != text)
            m_label->setText(text);
        m_elidedName = name;
        m_elidedWidth = labelWidth;
        m_elidedFont = m_label->font();
    }
    for (QWidget* w : {m_left, m_right})
        if (w->width() != int(side))
            w->setFixedWidth(int(side));
}

QString MainWndTitleBar::maxButtonToolTip(bool maximized)
{
    return maximized ? QCoreApplication::translate("MainWnd", "Restore")
                     : QCoreApplication::translate("MainWnd", "Maximize");
}

void MainWndTitleBar::updateMaxButton(bool maximized)
{
    const QString g = glyph(maximized ? kGlyphRestore : kGlyphMax);
    if (m_btn_max->text() != g) {
        m_btn_max->setText(g);
        m_btn_max->setToolTip(maxButtonToolTip(maximized));
    }
}

bool MainWndTitleBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_btn_max) {
        if (event->type() == QEvent::Enter) {
            emit sigMaxButtonHovered();
        } else if (event->type() == QEvent::ToolTip) {
            emit sigMaxButtonHovered();
            QToolTip::showText(QCursor::pos(), m_btn_max->toolTip(), m_btn_max);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
