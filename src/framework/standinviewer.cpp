/*
 * Shows a centred note in place of a viewer, then reports a failed load through sigCommand.
 */
#include "framework/standinviewer.h"

#include <QLabel>
#include <QTimer>

StandInViewer::StandInViewer(const QString& typeName, QWidget* parent) : ViewerBase(parent), m_typeName(typeName) {}

QSize StandInViewer::getPreferredSize()
{
    return {510, 430};
}

void StandInViewer::loadImpl(QBoxLayout* content, QHBoxLayout*)
{
    // The note is a child of this widget and is deleted with it.
    auto* note = new QLabel(tr("The %1 viewer is not available in this build.").arg(m_typeName), this);
    note->setAlignment(Qt::AlignCenter);
    content->addWidget(note);
    // Reported from the event loop, like a real viewer's asynchronous load.
    QTimer::singleShot(0, this, [this] { emit sigCommand(VCT_StateChange, int(VCV_LoadFailed)); });
}
