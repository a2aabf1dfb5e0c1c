#include "custominput.h"

#include "setup/setupprofile.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

CustomInput::CustomInput(QWidget* parent) : QWidget(parent)
{
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::All, QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::All, QPalette::Highlight,
                 QColor::fromString(QLatin1String(glim_setup::profile::kAccentColor)));
    pal.setColor(QPalette::All, QPalette::HighlightedText, Qt::white);
    m_edit->setPalette(pal);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->addWidget(m_edit);
}

void CustomInput::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(218, 220, 224), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4, Qt::AbsoluteSize);
}
