/*
 * Lets the user start the installation and, in a box that is hidden at first, choose its folder.
 * The text of the path field is the single source of the target. setTargetPath() and the Browse
 * button write to it, textChanged leads to onPathChanged(), which normalises the text and enables
 * or disables the Install button, and onInstallClicked() reads it back and hands it on with
 * sigInstallClicked(). The page itself creates no folder and installs nothing.
 */
#include "installpage.h"

#include "pagestyle.h"

#include "setupprofile.h"
#include "setuputilities.h"
#include "widgets/advancedtoggle.h"
#include "widgets/custombutton.h"
#include "widgets/custominput.h"
#include "widgets/roundedbox.h"

#include "platform/knownfolders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

using glim_setup::style::setRole;
using glim_setup::style::setSegoeFont;

InstallPage::InstallPage(QWidget* parent) : QWidget(parent)
{
    m_installButton = new CustomButton(QLatin1String(glim_setup::profile::kInstallText), this);
    m_installButton->setObjectName(QStringLiteral("installButton"));
    m_advancedToggle = new AdvancedToggle(QStringLiteral("Advanced"), this);
    m_advancedToggle->setObjectName(QStringLiteral("advancedToggle"));
    m_advancedBox = new RoundedBox(this);
    m_advancedBox->setObjectName(QStringLiteral("advancedBox"));
    m_locationLabel = new QLabel(QStringLiteral("Installation location"), m_advancedBox);
    m_locationLabel->setObjectName(QStringLiteral("locationLabel"));
    m_pathInput = new CustomInput(m_advancedBox);
    m_pathInput->setObjectName(QStringLiteral("pathInput"));
    m_browseButton = new CustomButton(QStringLiteral("Browse"), m_advancedBox);
    m_browseButton->setObjectName(QStringLiteral("browseButton"));

    auto* layout = new QVBoxLayout(this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_installButton);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    layout->addSpacing(16);
    layout->addWidget(m_advancedToggle);
    layout->addSpacing(12);
    m_advancedBox->setVisible(false);
    layout->addWidget(m_advancedBox);
    layout->addStretch();

    auto* boxLayout = new QVBoxLayout(m_advancedBox);
    boxLayout->addWidget(m_locationLabel);
    m_pathRow = new QHBoxLayout;
    m_pathRow->addWidget(m_pathInput);
    m_pathRow->addWidget(m_browseButton);
    boxLayout->addLayout(m_pathRow);
    // The user cannot type here, so the text changes only through setText(). Signals still fire
    // for that, which the connection to onPathChanged() relies on.
    m_pathInput->lineEdit()->setReadOnly(true);

    connect(m_installButton, &QPushButton::clicked, this, &InstallPage::onInstallClicked);
    connect(m_advancedToggle, &QPushButton::clicked, this, &InstallPage::toggleAdvanced);
    connect(m_pathInput->lineEdit(), &QLineEdit::textChanged, this, &InstallPage::onPathChanged);
    connect(m_browseButton, &QPushButton::clicked, this, &InstallPage::onBrowseClicked);
    // applyStyle() uses the page's layout, the box's layout and m_pathRow, so it can run only
    // after all three exist.
    applyStyle();
    // No textChanged has reached the page yet, so the Install button gets its first enabled state
    // from this direct call.
    onPathChanged();
}

InstallPage::~InstallPage() = default;

QString InstallPage::targetPath() const
{
    return m_pathInput->lineEdit()->text();
}

void InstallPage::applyStyle()
{
    layout()->setContentsMargins(30, 16, 30, 12);
    // With the spacing at 0, the gaps between the rows are just those added by addSpacing() in the
    // constructor.
    layout()->setSpacing(0);
    m_advancedBox->layout()->setContentsMargins(16, 8, 16, 12);
    m_advancedBox->layout()->setSpacing(6);
    m_pathRow->setSpacing(8);

    glim_setup::style::styleMainButton(m_installButton);

    m_advancedToggle->setTextColor(QColor(95, 99, 104));
    setSegoeFont(m_advancedToggle, 9);
    m_advancedBox->setColors(QColor(248, 249, 250), QColor(232, 234, 237), 6);
    // This covers each label inside the box, so a label added there later takes the same bold
    // style without a line of its own.
    for (QLabel* label : m_advancedBox->findChildren<QLabel*>()) {
        setSegoeFont(label, 8.5, 700);
        setRole(label, QPalette::WindowText, QColor(32, 33, 36));
    }
    m_pathInput->setFixedHeight(30);
    setSegoeFont(m_pathInput->lineEdit(), 8.5);
    setRole(m_pathInput->lineEdit(), QPalette::Text, QColor(60, 64, 67));

    m_browseButton->setFixedSize(70, 30);
    m_browseButton->setColors(Qt::white, QColor(241, 243, 244), QColor(232, 234, 237));
    m_browseButton->setTextColor(QColor(60, 64, 67));
    m_browseButton->setBorderColor(QColor(218, 220, 224));
    m_browseButton->setRadius(4);
    setSegoeFont(m_browseButton, 8.5);
    setRole(m_browseButton, QPalette::Text, QColor(60, 64, 67));
}

// A blank path selects the default folder and opens the Advanced box, so that the folder chosen
// for the user is in view. Otherwise separators and dot parts are resolved first:
// "D:\Tools\..\Glim" becomes "D:/Glim", and onPathChanged() then brings it into the field's normal
// form.
void InstallPage::setTargetPath(const QString& path)
{
    if (path.trimmed().isEmpty()) {
        m_pathInput->lineEdit()->setText(glim_setup::utils::defaultInstallDir());
        // toggleAdvanced() flips the state, so without this test a box that is already open would
        // be closed.
        if (!m_advancedExpanded)
            toggleAdvanced();
        return;
    }
    m_pathInput->lineEdit()->setText(QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))));
}

void InstallPage::onPathChanged()
{
    QLineEdit* edit = m_pathInput->lineEdit();
    const QString text = edit->text();
    const QString normal = glim_setup::utils::normalizeDirPath(text);
    if (normal != text) {
        // Signals are blocked because setText() would otherwise emit textChanged and enter this
        // method again from within itself.
        edit->blockSignals(true);
        edit->setText(normal);
        edit->blockSignals(false);
    }
    m_installButton->setEnabled(!text.trimmed().isEmpty());
}

// m_advancedExpanded holds the state; the box and the arrow are set from it here and nowhere else,
// so they stay in step.
void InstallPage::toggleAdvanced()
{
    m_advancedExpanded = !m_advancedExpanded;
    m_advancedBox->setVisible(m_advancedExpanded);
    m_advancedToggle->setExpanded(m_advancedExpanded, true);
}

void InstallPage::onInstallClicked()
{
    // The button is disabled while the field is blank, so the message below is a second barrier.
    // The signal carries the trimmed path.
    const QString target = targetPath().trimmed();
    if (target.isEmpty()) {
        QMessageBox::information(this, QLatin1String(glim_setup::profile::kInstallText),
                                 QStringLiteral("Please select an installation directory first."));
        if (!m_advancedExpanded)
            toggleAdvanced();
        return;
    }
    emit sigInstallClicked(target);
}

QString InstallPage::folderForChoice(const QString& chosen)
{
    QString dir = QDir::cleanPath(QString(chosen).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (QFileInfo(dir).fileName().compare(glim_setup::profile::appName(), Qt::CaseInsensitive) != 0)
        dir = QDir::cleanPath(dir + QLatin1Char('/') + glim_setup::profile::appName());
    return glim_setup::utils::normalizeDirPath(dir);
}

QString InstallPage::browseStartFolder(const QString& shown)
{
    QString start = shown;
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        // cdUp() succeeds only when the parent exists, so the loop climbs one level at most. With
        // "D:/a/b" and no "D:/a" it stops at once and the Program Files folder is used.
        QDir dir(start);
        if (!dir.cdUp())
            break;
        start = dir.absolutePath();
    }
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = glim::platform::knownFolderPath(glim::platform::KnownFolder::ProgramFiles);
    return start;
}

void InstallPage::onBrowseClicked()
{
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select Installation Directory"),
                                          browseStartFolder(targetPath()), QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, and the field keeps its folder.
    if (chosen.isEmpty())
        return;
    m_pathInput->lineEdit()->setText(folderForChoice(chosen));
}
