#include "mainwindow.h"

#include "pagestyle.h"

#include "finishpage.h"
#include "installpage.h"
#include "installtarget.h"
#include "progresspage.h"
#include "setuplog.h"
#include "setupmain.h"
#include "setupprofile.h"
#include "setuputilities.h"
#include "setupworker.h"
#include "uninstallpage.h"
#include "uninstallstaging.h"
#include "widgets/footerwidget.h"

#include "external/utils/winadminaccess.h"
#include "platform/core/programnames.h"
#include "platform/detachedcleanup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using setup_style::setRole;
using setup_style::setSegoeFont;

namespace {

QWidget* spacer(QWidget* parent, int height, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setFixedHeight(height);
    return w;
}

} // namespace

MainWindow::MainWindow(const AppContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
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
             << "init: uninstall=" << m_context.uninstall << "updateMode=" << m_context.update_mode
             << "silent=" << m_context.silent << "installDir=" << m_context.dir_app;
    setWindowTitle(setup_profile::appName());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    m_logoLabel = new QLabel(this);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    m_logoLabel->setAlignment(Qt::AlignCenter);
    m_logoSpacer = spacer(this, 2, "logoSpacer");
    m_nameLabel = new QLabel(setup_profile::appName(), this);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameSpacer = spacer(this, 4, "nameSpacer");
    m_taglineLabel = new QLabel(
        QLatin1String(m_context.uninstall ? setup_profile::kUninstallTagline : setup_profile::kInstallTagline), this);
    m_taglineLabel->setObjectName(QStringLiteral("taglineLabel"));
    m_taglineLabel->setAlignment(Qt::AlignCenter);
    m_taglineSpacer = spacer(this, 24, "taglineSpacer");
    m_pageStack = new QStackedWidget(this);
    m_pageStack->setObjectName(QStringLiteral("pageStack"));
    // A silent run is never shown and its steps go to the log: its pages, the logo and the window's look would load
    // the fonts and the image readers for nothing.
    const bool shown = !m_context.silent;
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
        connect(m_finishPage, &FinishPage::closeClicked, this, [] { QCoreApplication::quit(); });
    }
    if (m_context.uninstall && m_progressPage)
        m_progressPage->setUninstallMode(true);
    m_stackSpacer = spacer(this, 0, "stackSpacer");
    m_separatorLine = new QFrame(this);
    m_separatorLine->setObjectName(QStringLiteral("separatorLine"));
    m_separatorLine->setFrameShape(QFrame::HLine);
    m_separatorLine->setFrameShadow(QFrame::Plain);
    m_separatorLine->setAutoFillBackground(true);
    m_separatorLine->setFixedHeight(1);
    m_separatorSpacer = spacer(this, 0, "separatorSpacer");
    m_footer = new FooterWidget(this);
    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setAutoFillBackground(true);
    auto* footerLayout = new QHBoxLayout(m_footer);
    m_versionLabel = new QLabel(QStringLiteral("Version ") + setup_profile::version(), m_footer);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_linkLabel = new QLabel(m_footer);
    m_linkLabel->setObjectName(QStringLiteral("linkLabel"));
    m_linkLabel->setTextFormat(Qt::RichText);
    m_linkLabel->setOpenExternalLinks(true);
    if (shown)
        m_linkLabel->setText(QStringLiteral("<a href='%1' style='color: #2563EB; text-decoration: none;'>%1</a>")
                                 .arg(QLatin1String(setup_profile::kHomepageUrl)));
    footerLayout->addWidget(m_versionLabel);
    footerLayout->addStretch();
    footerLayout->addWidget(m_linkLabel);
    for (QWidget* w :
         {static_cast<QWidget*>(m_logoLabel), m_logoSpacer, static_cast<QWidget*>(m_nameLabel), m_nameSpacer,
          static_cast<QWidget*>(m_taglineLabel), m_taglineSpacer, static_cast<QWidget*>(m_pageStack), m_stackSpacer,
          static_cast<QWidget*>(m_separatorLine), m_separatorSpacer, static_cast<QWidget*>(m_footer)})
        layout->addWidget(w);

    if (!shown)
        return true;
    m_installPage->setTargetPath(m_context.dir_app);
    m_uninstallPage->setInstallPath(m_context.dir_app);
    connect(m_installPage, &InstallPage::sigInstallClicked, this, [this](const QString& targetPath) {
        m_context.dir_app = targetPath;
        startInstall(targetPath, true);
    });
    connect(m_uninstallPage, &UninstallPage::uninstallClicked, this, &MainWindow::startUninstall);
    updateDpr();
    updateTheme();
    setWindowIcon(QIcon(m_context.uninstall ? QStringLiteral(":/uninstall.png") : QStringLiteral(":/install.png")));
    m_pageStack->setCurrentWidget(m_context.uninstall ? static_cast<QWidget*>(m_uninstallPage) : m_installPage);
    centreOnScreen();
    return true;
}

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
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void MainWindow::showFinished(const QString& headline, const QString& place, const QString& note)
{
    m_taglineLabel->setText(
        QLatin1String(m_context.uninstall ? setup_profile::kUninstallTagline : setup_profile::kInstallTagline));
    m_finishPage->setOutcome(headline, place, setup_utils::normalizeDirPath(m_context.dir_app), note);
    m_pageStack->setCurrentWidget(m_finishPage);
    m_finishPage->setFocus();
}

void MainWindow::updateDpr()
{
    const double dpr = devicePixelRatioF();
    qDebug() << "[MainWindow]"
             << "updateDpr: dpr=" << dpr;
    setFixedSize(400, 460);
    layout()->setContentsMargins(0, 32, 0, 0);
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
    QFont name = m_nameLabel->font();
    name.setPointSizeF(22);
    name.setWeight(QFont::Bold);
    setup_profile::setSetupFamily(name);
    m_nameLabel->setFont(name);
    QFont tagline = m_taglineLabel->font();
    tagline.setPointSizeF(9.5);
    setup_profile::setSetupFamily(tagline);
    m_taglineLabel->setFont(tagline);
    QFont version = m_versionLabel->font();
    version.setPointSizeF(9);
    m_versionLabel->setFont(version);
    QFont link = m_linkLabel->font();
    link.setPointSizeF(9);
    link.setWeight(QFont::Medium);
    m_linkLabel->setFont(link);
}

void MainWindow::updateTheme()
{
    qDebug() << "[MainWindow]"
             << "updateTheme: hwnd=" << winId();
    // Caption colours belong to the Windows compositor; window managers here draw their own.
    qDebug() << "[MainWindow]"
             << "caption colours: white, #202124 (not applied by this window manager)";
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
    line.setColor(QPalette::All, QPalette::Window, QColor(236, 239, 241));
    line.setColor(QPalette::All, QPalette::WindowText, QColor(236, 239, 241));
    m_separatorLine->setPalette(line);
    setRole(m_versionLabel, QPalette::WindowText, QColor(128, 134, 139));
    QPalette linkPal = m_linkLabel->palette();
    linkPal.setColor(QPalette::All, QPalette::Link, QColor(37, 99, 235));
    linkPal.setColor(QPalette::All, QPalette::LinkVisited, QColor(37, 99, 235));
    m_linkLabel->setPalette(linkPal);
}

void MainWindow::installSilent()
{
    qDebug() << "[MainWindow]"
             << "installSilent: target=" << m_context.dir_app;
    startInstall(m_context.dir_app, false);
}

void MainWindow::uninstallSilent()
{
    qDebug() << "[MainWindow]"
             << "uninstallSilent";
    uninstallHelper(false, false);
}

void MainWindow::startUpdate()
{
    m_pageStack->setCurrentWidget(m_progressPage);
    QTimer::singleShot(0, this, [this] { startInstall(m_context.dir_app, true); });
}

void MainWindow::startFailure(const QString& logText, const QString& userText)
{
    SETUP_ERROR() << "startInstall" << logText;
    if (!m_context.silent) {
        QMessageBox::critical(this, setup_profile::appName(), userText, QMessageBox::Ok);
        if (!m_context.update_mode)
            return;
    }
    QCoreApplication::exit(1);
}

void MainWindow::startInstall(const QString& target, bool allowPrompt)
{
    if (m_busy) {
        SETUP_ERROR() << "startInstall: already running, ignored";
        return;
    }
    qDebug() << "[MainWindow]"
             << "startInstall: target=" << target << allowPrompt;
    const QString app = setup_profile::appName();
    if (!target.isEmpty())
        m_context.dir_app = target.trimmed();
    if (m_context.dir_app.isEmpty())
        m_context.dir_app = setup_utils::existingInstallDir();
    if (m_context.dir_app.isEmpty()) {
        if (m_context.update_mode) {
            startFailure(QStringLiteral("update: install dir not found, aborting"),
                         QStringLiteral("No existing %1 installation found.").arg(app));
            return;
        }
        m_context.dir_app = setup_utils::defaultInstallDir();
        qDebug() << "[MainWindow]"
                 << "using fallback dir" << m_context.dir_app;
    }
    const InstallTarget checked = checkInstallTarget(m_context.dir_app, setup_utils::tempDir(),
                                                     setup_profile::kRequiredSpaceBytes, m_context.update_mode);
    m_context.dir_app = checked.dir;
    if (!checked.ok) {
        startFailure(checked.logText, checked.userText);
        return;
    }
    showPage(m_progressPage);
    if (!ensureProcessesStopped(allowPrompt)) {
        showPage(m_installPage);
        if (!allowPrompt || m_context.update_mode)
            QCoreApplication::exit(1);
        return;
    }
    m_taglineLabel->setText(QLatin1String(setup_profile::kInstallingText) + QStringLiteral("..."));
    m_busy = true;
    auto* worker = new SetupWorker(m_context.dir_app, m_context.update_mode, false);
    worker->setAllowPrompt(allowPrompt);
    wireWorker(worker);
    connect(worker, &SetupWorker::workFinished, this, &MainWindow::onInstallFinished);
    QTimer::singleShot(0, worker, &SetupWorker::doWork);
}

void MainWindow::startUninstall()
{
    const bool clear = m_uninstallPage->removeSettingsChecked();
    qDebug() << "[MainWindow]"
             << "startUninstall: clear_settings=" << clear;
    uninstallHelper(clear, true);
}

void MainWindow::uninstallHelper(bool clearSettings, bool allowPrompt)
{
    if (m_busy) {
        SETUP_ERROR() << "uninstallHelper: already running, ignored";
        return;
    }
    if (m_context.dir_app.isEmpty())
        m_context.dir_app = setup_utils::existingInstallDir();
    if (m_context.dir_app.isEmpty())
        m_context.dir_app = setup_utils::defaultInstallDir();
    m_context.dir_app = setup_utils::normalizeDirPath(m_context.dir_app);
    qDebug() << "[MainWindow]"
             << "uninstallHelper: target=" << m_context.dir_app << "clear_settings=" << clearSettings
             << "allow_prompt=" << allowPrompt;
    if (!ensureProcessesStopped(allowPrompt)) {
        if (!allowPrompt)
            QCoreApplication::exit(1);
        return;
    }
    showPage(m_progressPage);
    m_taglineLabel->setText(QStringLiteral("Removing %1...").arg(setup_profile::appName()));
    m_busy = true;
    auto* worker = new SetupWorker(m_context.dir_app, false, true);
    worker->setClearSettings(clearSettings);
    worker->setAllowPrompt(allowPrompt);
    wireWorker(worker);
    connect(worker, &SetupWorker::workFinished, this, &MainWindow::onUninstallFinished);
    QTimer::singleShot(0, worker, &SetupWorker::doWork);
}

bool MainWindow::ensureProcessesStopped(bool allowPrompt)
{
    const QStringList names = setup_profile::targetProcesses();
    QStringList remaining = setup_utils::stopTargetProcessesServingEvents(m_context.dir_app, names);
    while (!remaining.isEmpty()) {
        qDebug() << "[MainWindow]" << QStringLiteral("%1 processes still running:").arg(setup_profile::appName())
                 << remaining.join(QStringLiteral(", "));
        if (!allowPrompt)
            return false;
        QMessageBox::StandardButtons buttons = QMessageBox::Retry | QMessageBox::Cancel;
        if (!m_context.update_mode)
            buttons |= QMessageBox::Ignore;
        const auto answer =
            QMessageBox::warning(this, setup_profile::appName(),
                                 QStringLiteral("The following processes are still running:\n") +
                                     remaining.join(QStringLiteral(", ")) + QStringLiteral("\n\nRetry stopping them?"),
                                 buttons, QMessageBox::Retry);
        if (answer == QMessageBox::Retry)
            remaining = setup_utils::stopTargetProcessesServingEvents(m_context.dir_app, names);
        else
            return answer == QMessageBox::Ignore;
    }
    return true;
}

void MainWindow::wireWorker(SetupWorker* worker)
{
    connect(worker, &SetupWorker::workFinished, worker, &QObject::deleteLater);
    connect(worker, &SetupWorker::sigError, worker, &QObject::deleteLater);
    if (m_progressPage) {
        connect(worker, &SetupWorker::progressStep, m_progressPage, &ProgressPage::setStep);
        connect(worker, &SetupWorker::progressText, m_progressPage, &ProgressPage::setStatusText);
    }
    connect(worker, &SetupWorker::sigError, this, &MainWindow::onInstallError);
    connect(worker, &SetupWorker::sigRequestRetryOrAbort, this, &MainWindow::onRequestRetryOrAbort,
            Qt::DirectConnection);
}

void MainWindow::onInstallError(const QString& msg)
{
    m_busy = false;
    m_exitCode = 1;
    qDebug() << "[MainWindow]"
             << "onInstallError:" << msg;
    if (m_progressPage)
        m_progressPage->setStatusText(QStringLiteral("Error: ") + msg);
    if (m_context.silent) {
        QCoreApplication::exit(1);
        return;
    }
    QMessageBox::critical(this, setup_profile::appName(), msg, QMessageBox::Ok);
}

void MainWindow::onRequestRetryOrAbort(const QString& msg, bool& outRetry)
{
    qDebug() << "[MainWindow]"
             << "onRequestRetryOrAbort: prompt=" << msg;
    const auto answer = QMessageBox::warning(this, setup_profile::appName(), msg,
                                             QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry);
    outRetry = answer == QMessageBox::Retry;
}

void MainWindow::onInstallFinished()
{
    if (!m_busy)
        return;
    m_busy = false;
    const QString launchPath = QDir(m_context.dir_app).filePath(QLatin1String(setup_profile::kAppExe));
    qDebug() << "[MainWindow]"
             << "onInstallFinished: silent=" << m_context.silent << "launchPath=" << launchPath;
    const QString app = setup_profile::appName();
    const QString folder = setup_utils::normalizeDirPath(m_context.dir_app);
    std::fputs(
        qPrintable(QStringLiteral("%1 %2 is %3 in %4\n")
                       .arg(app, setup_profile::version(),
                            m_context.update_mode ? QStringLiteral("updated") : QStringLiteral("installed"), folder)),
        stdout);
    std::fflush(stdout);
    if (!m_context.silent) {
        qDebug() << "[MainWindow]"
                 << "Attempting to launch" << app << "as standard user...";
        const bool started = runWithUser(launchPath, {});
        if (started) {
            qDebug() << "[MainWindow]"
                     << "Successfully launched" << app << "as standard user.";
        } else {
            SETUP_ERROR() << "Failed to launch" << app << "as standard user.";
            QMessageBox::warning(this, app,
                                 QStringLiteral("Installation completed successfully, but %1 could not be started "
                                                "automatically.\n\nPlease launch %1 manually from the desktop "
                                                "shortcut or installation directory.")
                                     .arg(app),
                                 QMessageBox::Ok);
        }
        // An update ends as it was asked for, with the new Glim started; an installation says what it did and where.
        if (!m_context.update_mode) {
            showFinished(QStringLiteral("%1 is installed").arg(app), QStringLiteral("In"),
                         started ? QStringLiteral("%1 has been started.").arg(app)
                                 : QStringLiteral("Start %1 from its desktop shortcut or its folder.").arg(app));
            return;
        }
    }
    QCoreApplication::quit();
}

void MainWindow::onUninstallFinished()
{
    if (!m_busy)
        return;
    m_busy = false;
    qDebug() << "[MainWindow]"
             << "onUninstallFinished: quitting";
    // Only the numbered stage this program runs from, never the work folder or anything else in it.
    const QString running = QDir::cleanPath(QString::fromStdString(glim::platform::programFolder()));
    if (isStageFolder(m_context.dir_work, running)) {
        qDebug() << "[MainWindow]"
                 << "removing stage after exit:" << running;
        QString error;
        if (!glim::platform::removeFolderAfterExit(running, &error))
            SETUP_ERROR() << "Warning: Failed to start the clean-up of the staging folder:" << error;
    }
    const QString app = setup_profile::appName();
    const QString folder = setup_utils::normalizeDirPath(m_context.dir_app);
    std::fputs(qPrintable(QStringLiteral("%1 has been removed from %2\n").arg(app, folder)), stdout);
    std::fflush(stdout);
    if (!m_context.silent) {
        showFinished(QStringLiteral("%1 has been removed").arg(app), QStringLiteral("From"), QString());
        return;
    }
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    if (m_busy) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void MainWindow::showEvent(QShowEvent* e)
{
    qDebug() << "[MainWindow]"
             << "showEvent";
    QWidget::showEvent(e);
    updateTheme();
}
