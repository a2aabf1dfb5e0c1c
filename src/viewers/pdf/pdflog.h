#pragma once
// The PDF engine's log category and its line forms: "[pdf]" and the view's tag, or, from a render thread, "[pdf]", the
// tag, the thread's role and its id. Error lines go through GLIM_ERROR(lcPdf).

#include "utilities/errorlog.h"

#include <QLoggingCategory>
#include <QString>
#include <QThread>

Q_DECLARE_LOGGING_CATEGORY(lcPdf)

#define PDF_LOG(tag) qCDebug(lcPdf).noquote() << "[pdf]" << QString(tag)
#define PDF_THREAD_LOG(tag, role) qCDebug(lcPdf) << "[pdf]" << (tag) << role << QThread::currentThreadId()
