#pragma once
// A dialog in its frame, as the coordinator's factory makes it.

#include "uikit/widgets/basedlg.h"

#include <QVariant>

template <class T> BaseDlg* framed(T** dlg, const QString& title)
{
    auto* frame = new BaseDlg(title, nullptr);
    *dlg = new T(nullptr);
    frame->setContentWidget(*dlg);
    (*dlg)->setProperty("BaseDlg", QVariant::fromValue(frame));
    return frame;
}
