/*
 * Writes messages by several routes: the VIEWER_LOG macro, categorised and plain Qt calls, and
 * myqDebug.
 */
#include "viewer/viewerlog.h"

#define READER_ERROR qWarning() << "ERROR" << __LINE__

void read()
{
    VIEWER_LOG("[reader]") << "start";
    qCDebug(lcViewer) << "categorised";
    myqDebug() << "not Qt's";
    qDebug() << "plain";
    qCWarning(lcViewer) << "ERROR" << __LINE__ << "by hand";
}
