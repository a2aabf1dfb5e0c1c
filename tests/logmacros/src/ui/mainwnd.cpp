// Starts a warning with the line number of the macro's use.
#define WND_ERROR qWarning() << "ERROR" << __LINE__
