#pragma once
// Log category of the syntax engine and its definitions ("[syntax]").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSyntax)
