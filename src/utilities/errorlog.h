#pragma once
// Error lines of the utilities: warnings that carry "ERROR", the source line, the source file and the function
// signature, then the message items. Each source file names itself without extension ("src/utilities/filecollector").

#include <QDebug>

#define GLIM_ERROR_LINE(srcFile) qWarning() << "ERROR" << __LINE__ << srcFile << Q_FUNC_INFO
// The shorter debug form: "ERROR", the source line and the function signature.
#define GLIM_ERROR_DEBUG() qDebug() << "ERROR" << __LINE__ << Q_FUNC_INFO
