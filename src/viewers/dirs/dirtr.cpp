/*
 * Looks texts up at run time in one fixed context.
 */
#include "viewers/dirs/dirtr.h"

#include <QCoreApplication>

QString trDirViewer(const char* sourceText)
{
    return QCoreApplication::translate("DirViewer", sourceText);
}
