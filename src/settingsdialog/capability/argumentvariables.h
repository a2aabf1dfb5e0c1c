#pragma once
// One-line descriptions of the placeholder variables that a plug-in command line may hold, for the tool tips of the
// arguments editor's insert menu.

#include <QString>

// The translated description of the token (with its "${" and "}"), exact and case-sensitive; empty for any token
// the table does not describe.
QString argumentVariableDescription(const QString& token);
