/*
 * Notes the kind of each ViewEvent it receives, then lets ViewerBase handle the event.
 */
#include "testviewer.h"

#include "framework/viewevent.h"

void TestViewer::customEvent(QEvent* e)
{
    if (e->type() == ViewEvent::kType)
        eventKinds.append(static_cast<ViewEvent*>(e)->kind());
    ViewerBase::customEvent(e);
}
