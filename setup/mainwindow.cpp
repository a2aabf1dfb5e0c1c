/*
 * Builds and colours the setup window and shows what the run object m_run reports; the work itself
 * is done by m_run. Clicks on the pages go to m_run, which was given this window and can come back
 * through the show, ask and tagline methods. init() has to run before those methods, since it
 * makes the labels and the page stack. A silent run gets no pages at all, so code that can be
 * reached in one tests the page pointers first.
 */
#include "mainwindow.h"

#include "pagestyle.h"

#include "finishpage.h"
#include "installpage.h"
#include "progresspage.h"
#include "setupmain.h"
#include "setupprofile.h"
#include "setuputilities.h"
#include "setupworker.h"
#include "uninstallpage.h"
#include "widgets/footerwidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using glim_setup::style::setRole;
using glim_setup::style::setSegoeFont;

namespace {

// A gap is a widget of its own and not layout spacing, so updateDpr() can set each height
// separately.
QWidget* spacer(QWidget* parent, int height, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setFixedHeight(height);
    return w;
}

} // namespace

// m_run receives the window while it has no widgets yet, so it must not call back before init() is
// done.
MainWindow::MainWindow(const AppContext& context, QWidget* parent) : QWidget(parent), m_run(context, this)
{
    // Comes before init(), which loads the logo and the window icon from the resources.
    initSetupResources();
    qDebug() << "[MainWindow]" << this;
}

MainWindow::~MainWindow()
{
    qDebug() << "[MainWindow]"
             << "~" << this;
}

bool MainWindow::init()
{
    qDebug() << "[MainWindow]"
             << "init: uninstall=" << m_run.context().uninstall << "updateMode=" << m_run.context().update_mode
             << "silent=" << m_run.context().silent << "installDir=" << m_run.context().dir_app;
    setWindowTitle(glim_setup::profile::appName());
    // Title and close button only: the size is fixed in updateDpr(), so there is nothing to
    // maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    // No automatic spacing, as the spacer widgets make up all the gaps.
    layout->setSpacing(0);
    m_logoLabel = new QLabel(this);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    m_logoLabel->setAlignment(Qt::AlignCenter);
    m_logoSpacer = spacer(this, 2, "logoSpacer");
    m_nameLabel = new QLabel(glim_setup::profile::appName(), this);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameSpacer = spacer(this, 4, "nameSpacer");
    m_taglineLabel = new QLabel(QLatin1String(m_run.context().uninstall ? glim_setup::profile::kUninstallTagline
                                                                        : glim_setup::profile::kInstallTagline),
                                this);
    m_taglineLabel->setObjectName(QStringLiteral("taglineLabel"));
    m_taglineLabel->setAlignment(Qt::AlignCenter);
    m_taglineSpacer = spacer(this, 24, "taglineSpacer");
    m_pageStack = new QStackedWidget(this);
    m_pageStack->setObjectName(QStringLiteral("pageStack"));
    // A silent run is never shown and its steps go to the log: its pages, the logo and the window's look would load
    // the fonts and the image readers for nothing.
    const bool shown = !m_run.context().silent;
    if (shown) {
        m_installPage = new InstallPage(m_pageStack);
        m_installPage->setObjectName(QStringLiteral("installPage"));
        m_progressPage = new ProgressPage(m_pageStack);
        m_progressPage->setObjectName(QStringLiteral("progressPage"));
        m_uninstallPage = new UninstallPage(m_pageStack);
        m_uninstallPage->setObjectName(QStringLiteral("uninstallPage"));
        m_pageStack->addWidget(m_installPage);
        m_pageStack->addWidget(m_progressPage);
        m_pageStack->addWidget(m_uninstallPage);
        m_finishPage = new FinishPage(m_pageStack);
        m_finishPage->setObjectName(QStringLiteral("finishPage"));
        m_pageStack->addWidget(m_finishPage);
        // Ends the whole program, not just this window.
        connect(m_finishPage, &FinishPage::closeClicked, this, [] { QCoreApplication::quit(); });
    }
    // The pointer is tested because a silent uninstall has no progress page.
    if (m_run.context().uninstall && m_progressPage)
        m_progressPage->setUninstallMode(true);
    m_stackSpacer = spacer(this, 0, "stackSpacer");
    m_separatorLine = new QFrame(this);
    m_separatorLine->setObjectName(QStringLiteral("separatorLine"));
    m_separatorLine->setFrameShape(QFrame::HLine);
    m_separatorLine->setFrameShadow(QFrame::Plain);
    // Lets the line paint its own background in the colour that updateTheme() gives it.
    m_separatorLine->setAutoFillBackground(true);
    m_separatorLine->setFixedHeight(1);
    m_separatorSpacer = spacer(this, 0, "separatorSpacer");
    m_footer = new FooterWidget(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setAutoFillBackground(true);
    auto* footerLayout = new QHBoxLayout(m_footer);
    m_versionLabel = new QLabel(QStringLiteral("Version ") + glim_setup::profile::version(), m_footer);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_linkLabel = new QLabel(m_footer);
    m_linkLabel->setObjectName(QStringLiteral("linkLabel"));
    m_linkLabel->setTextFormat(Qt::RichText);
    m_linkLabel->setOpenExternalLinks(true);
    if (shown)
        m_linkLabel->setText(QStringLiteral("<a href='%1' style='color: #2563EB; text-decoration: none;'>%1</a>")
                                 .arg(QLatin1String(glim_setup::profile::kHomepageUrl)));
    footerLayout->addWidget(m_versionLabel);
    footerLayout->addStretch();
    footerLayout->addWidget(m_linkLabel);
    // The order in this list is the order on screen, from top to bottom. The casts give all
    // entries one type, which the list needs.
    for (QWidget* w :
         {static_cast<QWidget*>(m_logoLabel), m_logoSpacer, static_cast<QWidget*>(m_nameLabel), m_nameSpacer,
          static_cast<QWidget*>(m_taglineLabel), m_taglineSpacer, static_cast<QWidget*>(m_pageStack), m_stackSpacer,
          static_cast<QWidget*>(m_separatorLine), m_separatorSpacer, static_cast<QWidget*>(m_footer)})
        layout->addWidget(w);

    // Everything below uses the pages or prepares the window for the screen, so a silent run has
    // to leave here.
    if (!shown)
        return true;
    m_installPage->setTargetPath(m_run.context().dir_app);
    m_uninstallPage->setInstallPath(m_run.context().dir_app);
    // The chosen path is handed to m_run before the start. Questions are allowed, since a user has
    // just clicked and can answer.
    connect(m_installPage, &InstallPage::sigInstallClicked, this, [this](const QString& targetPath) {
        m_run.setAppDir(targetPath);
        m_run.startInstall(targetPath, true);
    });
    connect(m_uninstallPage, &UninstallPage::uninstallClicked, this, &MainWindow::startUninstall);
    // Gives the window its fixed size, so it must run before centreOnScreen(), which reads that
    // size.
    updateDpr();
    updateTheme();
    setWindowIcon(QIcon(m_run.context().uninstall ? QStringLiteral(":/uninstall.png") : QStringLiteral(":/install.png")));
    // The cast is needed because the two pages are of different classes and the choice must have
    // one type.
    m_pageStack->setCurrentWidget(m_run.context().uninstall ? static_cast<QWidget*>(m_uninstallPage) : m_installPage);
    centreOnScreen();
    return true;
}

// A null page, as in a silent run, leaves the stack unchanged.
void MainWindow::showPage(QWidget* page)
{
    if (page)
        m_pageStack->setCurrentWidget(page);
}

void MainWindow::centreOnScreen()
{
    // Without a window manager that places it, a new window would open in the screen's corner.
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    // The available area leaves out panels and docks, so the window is centred in the space that
    // is free.
    const QRect area = screen->availableGeometry();
    // On a free area of 1920 by 1040 at the origin the centre is (959, 519); half of 400 by 460 is
    // taken off, which puts the window at (759, 289).
    move(area.center() - QPoint(width() / 2, height() / 2));
}

// Only for a window that is shown, since a silent run has no finish page. The tagline is set again
// because setTagline() may have replaced it during the run.
void MainWindow::showFinished(const QString& headline, const QString& place, const QString& note)
{
    m_taglineLabel->setText(QLatin1String(m_run.context().uninstall ? glim_setup::profile::kUninstallTagline
                                                                    : glim_setup::profile::kInstallTagline));
    m_finishPage->setOutcome(headline, place, glim_setup::utils::normalizeDirPath(m_run.context().dir_app), note);
    m_pageStack->setCurrentWidget(m_finishPage);
    // Sends key presses to the finish page from now on.
    m_finishPage->setFocus();
}

// Sets everything that depends on size: window, margins, gaps, logo and fonts. It needs the
// widgets and the layout from init().
void MainWindow::updateDpr()
{
    const double dpr = devicePixelRatioF();
    qDebug() << "[MainWindow]"
             << "updateDpr: dpr=" << dpr;
    setFixedSize(400, 460);
    layout()->setContentsMargins(0, 32, 0, 0);
    // The logo is scaled to real pixels and then marked with the ratio, so it stays sharp at the
    // same visible size: a ratio of 1.5 gives 150 pixels, drawn as 100 units. Without the mark
    // below it would appear 150 units wide.
    const int s = int(dpr * 100);
    QPixmap logo = QPixmap(QStringLiteral(":/logo.png")).scaled(s, s, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    logo.setDevicePixelRatio(dpr);
    m_logoLabel->setPixmap(logo);
    m_logoSpacer->setFixedHeight(2);
    m_nameSpacer->setFixedHeight(4);
    m_taglineSpacer->setFixedHeight(24);
    m_stackSpacer->setFixedHeight(0);
    m_separatorSpacer->setFixedHeight(0);
    m_footer->setFixedHeight(50);
    m_footer->layout()->setContentsMargins(30, 0, 30, 0);
    // font() gives a copy, so the changes reach the label only through setFont(). The same holds
    // for the three fonts after it.
    QFont name = m_nameLabel->font();
    name.setPointSizeF(22);
    name.setWeight(QFont::Bold);
    glim_setup::profile::setSetupFamily(name);
    m_nameLabel->setFont(name);
    QFont tagline = m_taglineLabel->font();
    tagline.setPointSizeF(9.5);
    glim_setup::profile::setSetupFamily(tagline);
    m_taglineLabel->setFont(tagline);
    QFont version = m_versionLabel->font();
    version.setPointSizeF(9);
    m_versionLabel->setFont(version);
    QFont link = m_linkLabel->font();
    link.setPointSizeF(9);
    link.setWeight(QFont::Medium);
    m_linkLabel->setFont(link);
}

// Runs from init() and again each time the window is shown, so it sets fixed colours and never
// derives one from the colour before; repeating it changes nothing.
void MainWindow::updateTheme()
{
    // winId() creates the native window if there is none yet, so even this log line has an effect.
    qDebug() << "[MainWindow]"
             << "updateTheme: hwnd=" << winId();
    // Caption colours belong to the Windows compositor; window managers here draw their own.
    qDebug() << "[MainWindow]"
             << "caption colours: white, #202124 (not applied by this window manager)";
    // Starts from the current palette, so roles that are not named here keep their colours.
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, Qt::white);
    pal.setColor(QPalette::All, QPalette::WindowText, QColor(32, 33, 36));
    setPalette(pal);
    m_nameLabel->setPalette(pal);
    setRole(m_taglineLabel, QPalette::WindowText, QColor(95, 99, 104));
    if (m_installPage)
        m_installPage->applyStyle();
    if (m_progressPage)
        m_progressPage->applyStyle();
    if (m_uninstallPage)
        m_uninstallPage->applyStyle();
    QPalette line = m_separatorLine->palette();
    // Both roles get the same grey, so the line looks the same whether its background or its frame
    // is painted.
    line.setColor(QPalette::All, QPalette::Window, QColor(236, 239, 241));
    line.setColor(QPalette::All, QPalette::WindowText, QColor(236, 239, 241));
    m_separatorLine->setPalette(line);
    setRole(m_versionLabel, QPalette::WindowText, QColor(128, 134, 139));
    QPalette linkPal = m_linkLabel->palette();
    // The same blue as #2563EB in the link's own style. Visited links get it too, so the colour
    // does not change after a click.
    linkPal.setColor(QPalette::All, QPalette::Link, QColor(37, 99, 235));
    linkPal.setColor(QPalette::All, QPalette::LinkVisited, QColor(37, 99, 235));
    m_linkLabel->setPalette(linkPal);
}

// Reports nothing back here; the run goes on inside m_run without any page.
void MainWindow::installSilent()
{
    m_run.installSilent();
}

void MainWindow::uninstallSilent()
{
    m_run.uninstallSilent();
}

// For a window that is shown, as it switches to the progress page without testing for it.
void MainWindow::startUpdate()
{
    m_pageStack->setCurrentWidget(m_progressPage);
    // Starting through the event loop lets this call return first, so the window can appear with
    // the progress page before the update begins. The folder is read only when the timer fires.
    QTimer::singleShot(0, this, [this] { m_run.startInstall(m_run.context().dir_app, true); });
}

void MainWindow::startInstall(const QString& target, bool allowPrompt)
{
    m_run.startInstall(target, allowPrompt);
}

// Reads the choice from the uninstall page, so it serves only the button there; a silent uninstall
// goes through uninstallSilent().
void MainWindow::startUninstall()
{
    const bool clear = m_uninstallPage->removeSettingsChecked();
    qDebug() << "[MainWindow]"
             << "startUninstall: clear_settings=" << clear;
    m_run.uninstallHelper(clear, true);
}

void MainWindow::uninstallHelper(bool clearSettings, bool allowPrompt)
{
    m_run.uninstallHelper(clearSettings, allowPrompt);
}

// The answer is written to outRetry, so the caller has to wait until this returns. A queued call
// could write to a variable that no longer exists.
void MainWindow::onRequestRetryOrAbort(const QString& msg, bool& outRetry)
{
    m_run.onRequestRetryOrAbort(msg, outRetry);
}

void MainWindow::showProgressPage()
{
    showPage(m_progressPage);
}

void MainWindow::showInstallPage()
{
    showPage(m_installPage);
}

void MainWindow::setTagline(const QString& text)
{
    m_taglineLabel->setText(text);
}

// Call it once for each worker and before it starts: a second call would deliver every step twice,
// and steps sent earlier are lost. Signals from a worker in another thread are queued to the
// page's thread, so the page is changed only there.
void MainWindow::followWorker(SetupWorker* worker)
{
    if (!m_progressPage)
        return;
    connect(worker, &SetupWorker::progressStep, m_progressPage, &ProgressPage::setStep);
    connect(worker, &SetupWorker::progressText, m_progressPage, &ProgressPage::setStatusText);
}

// Without a progress page the text is dropped here.
void MainWindow::showErrorStatus(const QString& text)
{
    if (m_progressPage)
        m_progressPage->setStatusText(text);
}

// Blocks until the user closes the box, so it must not be reached in a silent run, where nobody
// could answer.
void MainWindow::showError(const QString& text)
{
    QMessageBox::critical(this, glim_setup::profile::appName(), text, QMessageBox::Ok);
}

void MainWindow::showWarning(const QString& text)
{
    QMessageBox::warning(this, glim_setup::profile::appName(), text, QMessageBox::Ok);
}

// Ignore is offered only if mayIgnore is set, so the caller can't get that answer otherwise. Retry
// is the default button. Whatever is neither Retry nor Ignore counts as Cancel, including closing
// the box with Escape.
SetupFace::StillRunning MainWindow::askStillRunning(const QStringList& remaining, bool mayIgnore)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Retry | QMessageBox::Cancel;
    if (mayIgnore)
        buttons |= QMessageBox::Ignore;
    const auto answer =
        QMessageBox::warning(this, glim_setup::profile::appName(),
                             QStringLiteral("The following processes are still running:\n") +
                                 remaining.join(QStringLiteral(", ")) + QStringLiteral("\n\nRetry stopping them?"),
                             buttons, QMessageBox::Retry);
    if (answer == QMessageBox::Retry)
        return StillRunning::Retry;
    return answer == QMessageBox::Ignore ? StillRunning::Ignore : StillRunning::Cancel;
}

// True only for the Retry button; closing the box counts as no.
bool MainWindow::askRetry(const QString& question)
{
    const auto answer = QMessageBox::warning(this, glim_setup::profile::appName(), question,
                                             QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry);
    return answer == QMessageBox::Retry;
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // The window refuses to close while a run is busy, as closing it could end the program in the
    // middle of a change. The user gets no message; the window simply stays.
    if (m_run.isBusy()) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

// The colours are applied after the base class has handled the event, and again at every later
// showing.
void MainWindow::showEvent(QShowEvent* e)
{
    qDebug() << "[MainWindow]"
             << "showEvent";
    QWidget::showEvent(e);
    updateTheme();
}
