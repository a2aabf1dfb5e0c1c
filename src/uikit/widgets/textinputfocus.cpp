/*
 * Walks up the parents; the nearest text field decides, so a read-only one gives false whatever
 * encloses it.
 */
#include "uikit/widgets/textinputfocus.h"

#include <QVariant>
#include <QWidget>

bool isEditableTextInput(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->inherits("QPlainTextEdit") || w->inherits("QLineEdit") || w->inherits("QTextEdit"))
            return !w->property("readOnly").toBool();
    }
    return false;
}
