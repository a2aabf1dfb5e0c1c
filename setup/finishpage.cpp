/*
 * Shows a centred headline, a folder line and an optional note above a Close button, and keeps the
 * folder to one line. setOutcome() stores the place and the full folder, and updateFolder()
 * derives the shown text from them, so folder() returns the whole path even when the label is cut.
 * The cut depends on the label's font, so applyStyle() ends by deriving the text again. A click is
 * only passed on as closeClicked(); the page does not close anything itself.
 */
#include "finishpage.h"

#include "pagestyle.h"

#include "widgets/custombutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using glim_setup::style::setRole;
using glim_setup::style::setSegoeFont;

namespace {

// The page's text width: the window's 400 less the page's margins.
constexpr int kTextWidth = 340;

} // namespace

FinishPage::FinishPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_headlineLabel = new QLabel(this);
    m_headlineLabel->setObjectName(QStringLiteral("headlineLabel"));
    m_headlineLabel->setAlignment(Qt::AlignCenter);
    m_folderLabel = new QLabel(this);
    m_folderLabel->setObjectName(QStringLiteral("folderLabel"));
    m_folderLabel->setAlignment(Qt::AlignCenter);
    m_folderLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_noteLabel = new QLabel(this);
    m_noteLabel->setObjectName(QStringLiteral("noteLabel"));
    m_noteLabel->setAlignment(Qt::AlignCenter);
    m_noteLabel->setWordWrap(true);
    m_closeButton = new CustomButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setDefault(true);
    layout->addWidget(m_headlineLabel);
    layout->addSpacing(8);
    layout->addWidget(m_folderLabel);
    layout->addSpacing(6);
    layout->addWidget(m_noteLabel);
    layout->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_closeButton);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(m_closeButton, &QPushButton::clicked, this, &FinishPage::closeClicked);
    setFocusProxy(m_closeButton);
    applyStyle();
}

FinishPage::~FinishPage() = default;

void FinishPage::setOutcome(const QString& headline, const QString& place, const QString& folder, const QString& note)
{
    m_headlineLabel->setText(headline);
    m_place = place;
    m_folder = folder;
    m_noteLabel->setText(note);
    // An empty note hides its label, but the fixed gaps of 6 and 20 around it are layout items of
    // their own and stay.
    m_noteLabel->setVisible(!note.isEmpty());
    updateFolder();
}

QString FinishPage::headline() const
{
    return m_headlineLabel->text();
}

void FinishPage::updateFolder()
{
    // A long folder is cut in its middle, so that its end (the product's folder) stays readable; the whole of it is
    // in the tooltip and can be selected.
    const QFontMetrics fm(m_folderLabel->font());
    // Only the folder is shortened, not the prefix: if "In " measures 15 pixels, the folder gets
    // 340 - 15 = 325.
    const QString prefix = m_place.isEmpty() ? QString() : m_place + QLatin1Char(' ');
    m_folderLabel->setText(prefix +
                           fm.elidedText(m_folder, Qt::ElideMiddle, kTextWidth - fm.horizontalAdvance(prefix)));
    m_folderLabel->setToolTip(m_folder);
}

void FinishPage::applyStyle()
{
    // The side margins of 30 each leave kTextWidth in a window 400 wide (400 - 60 = 340), so the
    // two must change together.
    layout()->setContentsMargins(30, 8, 30, 12);
    layout()->setSpacing(0);
    setSegoeFont(m_headlineLabel, 12, 700);
    setRole(m_headlineLabel, QPalette::WindowText, QColor(32, 33, 36));
    setSegoeFont(m_folderLabel, 9.5);
    setRole(m_folderLabel, QPalette::WindowText, QColor(60, 64, 67));
    setSegoeFont(m_noteLabel, 9);
    setRole(m_noteLabel, QPalette::WindowText, QColor(95, 99, 104));
    glim_setup::style::styleMainButton(m_closeButton);
    updateFolder();
}
