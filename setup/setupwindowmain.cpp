#include "setupwindowmain.h"

#include "mainwindow.h"
#include "setupprofile.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace {

QCoreApplication* makeWindowApplication(int& argc, char** argv)
{
    return new QApplication(argc, argv);
}

void warnAlreadyRunning()
{
    QMessageBox::warning(nullptr, glim_setup::profile::appName(),
                         QStringLiteral("%1 is already running.").arg(glim_setup::profile::appName()), QMessageBox::Ok);
}

int runWindow(const AppContext& context)
{
    MainWindow window(context);
    if (!window.init())
        return -1;
    if (context.uninstall) {
        qDebug() << "[main]"
                 << "mode: uninstall"
                 << "gui";
        window.show();
    } else if (context.update_mode) {
        qDebug() << "[main]"
                 << "mode: gui update";
        window.show();
        QTimer::singleShot(0, &window, &MainWindow::startUpdate);
    } else {
        qDebug() << "[main]"
                 << "mode: gui install";
        window.show();
    }
    const int loop = QApplication::exec();
    return loop != 0 ? loop : window.exitCode();
}

} // namespace

const SetupWindowEntry& linkedSetupWindowEntry()
{
    static const SetupWindowEntry entry{makeWindowApplication, warnAlreadyRunning, runWindow};
    return entry;
}
