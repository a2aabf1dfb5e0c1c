#pragma once
// The log category of the web and Markdown viewer ("[web]").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWeb)
