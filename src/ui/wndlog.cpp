/*
 * Defines the category behind lcWnd, which logging filter rules address as "glim.wnd".
 */
#include "ui/wndlog.h"

Q_LOGGING_CATEGORY(lcWnd, "glim.wnd")
