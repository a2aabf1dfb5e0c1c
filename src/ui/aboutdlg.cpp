/*
 * Fills the about content in init, apart from construction, because the frame must already be set
 * as a property by then.
 */
#include "ui/aboutdlg.h"

#include "ui/widgets/basedlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

AboutDlg::AboutDlg(QWidget* parent) : QWidget(parent) {}

void AboutDlg::init()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion(), this));
    // Without that property the pointer is null and no close behaviour is set.
    if (auto* frame = property("BaseDlg").value<BaseDlg*>())
        frame->setAttribute(Qt::WA_DeleteOnClose, true);
}

void AboutDlg::updateTheme(int theme)
{
    setProperty("theme", theme);
}
