#include "progresspage.h"

#include "pagestyle.h"

#include "setupprofile.h"
#include "widgets/customprogressbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>

using glim_setup::style::setRole;
using glim_setup::style::setSegoeFont;

namespace {

QStringList installSteps()
{
    return {QStringLiteral("Preparing"), QStringLiteral("Copying files"),
            QLatin1String(glim_setup::profile::kRegisteringText), QStringLiteral("Creating shortcuts"),
            QStringLiteral("Launching %1...").arg(glim_setup::profile::appName())};
}

QStringList uninstallSteps()
{
    return {QStringLiteral("Stopping %1").arg(glim_setup::profile::appName()), QStringLiteral("Removing files"),
            QStringLiteral("Cleaning shortcuts"), QStringLiteral("Removing registry"),
            QStringLiteral("Completing uninstallation")};
}

// The text in at most two rows of that width, the second cut with an ellipsis when more follows. Line breaks of the
// text become blanks: the rows are the label's, not the message's.
QString fitTwoRows(const QString& text, const QFont& font, int width)
{
    const QString flat = text.simplified();
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    QString out = flat;
    if (first.isValid()) {
        first.setLineWidth(width);
        QTextLine second = layout.createLine();
        if (second.isValid()) {
            second.setLineWidth(width);
            const QString rest = flat.mid(second.textStart());
            out = flat.left(first.textLength()).trimmed() + QLatin1Char('\n') +
                  QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        }
    }
    layout.endLayout();
    return out;
}

} // namespace

QString ProgressPage::waitingForm(const QString& name)
{
    return QStringLiteral("<font color='#BDC1C6'>\u25CB</font>&nbsp;&nbsp;<font color='#9AA0A6'>%1</font>").arg(name);
}

QString ProgressPage::currentForm(const QString& name)
{
    return QStringLiteral("<font color='#1a73e8'>\u25B6</font>&nbsp;&nbsp;<b><font color='#1a73e8'>%1</font></b>")
        .arg(name);
}

QString ProgressPage::doneForm(const QString& name)
{
    return QStringLiteral("<font color='#1a73e8'>\u2714</font>&nbsp;&nbsp;<font color='#3C4043'>%1</font>").arg(name);
}

ProgressPage::ProgressPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_statusText = QStringLiteral("Preparing installation");
    m_statusLabel = new QLabel(m_statusText, this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setMargin(1);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setWordWrap(true); // error texts are longer than the line
    layout->addWidget(m_statusLabel);
    layout->addSpacing(6);
    m_barRow = new QHBoxLayout;
    m_progressBar = new CustomProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_barRow->addStretch();
    m_barRow->addWidget(m_progressBar);
    m_barRow->addStretch();
    layout->addLayout(m_barRow);
    layout->addSpacing(12);
    m_stepsLayout = new QVBoxLayout;
    layout->addLayout(m_stepsLayout);
    layout->addStretch();

    m_steps = installSteps();
    for (qsizetype k = 0; k < m_steps.size(); ++k) {
        auto* label = new QLabel(this);
        label->setMargin(1);
        label->setText(k == 0 ? currentForm(m_steps[k]) : waitingForm(m_steps[k]));
        m_stepsLayout->addWidget(label);
        m_stepLabels << label;
    }
    applyStyle();
}

ProgressPage::~ProgressPage() = default;

void ProgressPage::setStep(int index)
{
    if (index < 0 || index >= m_stepLabels.size())
        return;
    static constexpr int kValues[] = {20, 60, 80, 95, 100};
    m_stepLabels[index]->setText(doneForm(m_steps.value(index)));
    m_progressBar->setValue(index < 5 ? kValues[index] : 0);
    if (index + 1 < m_stepLabels.size())
        m_stepLabels[index + 1]->setText(currentForm(m_steps.value(index + 1)));
}

void ProgressPage::setStatusText(const QString& text)
{
    m_statusText = text;
    fitStatusText();
}

void ProgressPage::fitStatusText()
{
    // The window has a fixed size and the steps stay below the line: a long message (an error naming a folder, a
    // list of missing files) gets two rows here and squeezed the steps into each other before. The message box and
    // the tooltip hold it whole.
    const int width = m_statusLabel->contentsRect().width() - 2 * m_statusLabel->margin();
    const QString shown = width > 0 ? fitTwoRows(m_statusText, m_statusLabel->font(), width) : m_statusText;
    m_statusLabel->setText(shown);
    m_statusLabel->setToolTip(shown == m_statusText ? QString() : m_statusText);
}

void ProgressPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitStatusText();
}

void ProgressPage::setUninstallMode(bool on)
{
    if (!on)
        return;
    setStatusText(QStringLiteral("Preparing uninstallation"));
    m_steps = uninstallSteps();
    for (qsizetype k = 0; k < m_stepLabels.size(); ++k)
        m_stepLabels[k]->setText(k == 0 ? currentForm(m_steps.value(k)) : waitingForm(m_steps.value(k)));
}

void ProgressPage::applyStyle()
{
    layout()->setContentsMargins(30, 16, 30, 12);
    layout()->setSpacing(0);
    m_stepsLayout->setContentsMargins(70, 0, 70, 0);
    m_stepsLayout->setSpacing(5);
    m_progressBar->setFixedSize(300, 8);
    setSegoeFont(m_statusLabel, 9.5);
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::WindowText, QColor(95, 99, 104));
    m_statusLabel->setPalette(pal);
    for (QLabel* label : std::as_const(m_stepLabels))
        setSegoeFont(label, 9.5);
}

QString ProgressPage::statusText() const
{
    return m_statusText;
}

QStringList ProgressPage::stepTexts() const
{
    QStringList out;
    for (const QLabel* label : m_stepLabels)
        out << label->text();
    return out;
}

int ProgressPage::barValue() const
{
    return m_progressBar->value();
}
