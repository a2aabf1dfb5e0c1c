#pragma once
// What the text views share of the featured view's syntax support: the process-wide syntax repository, the name of
// the definition a file gets, and the translation context of the text viewer. This is the part the chunked view
// needs; the featured view completes it.

#include "viewers/text/syntax/repository.h"
#include "viewers/text/syntax/syntaxnamespace.h"

#include <QString>

QString textViewerTr(const char* text);

namespace glim_text {

// The lower-case name of the definition the repository picks for the file name, or "none".
QString definitionNameForFile(const QString& path);

namespace highlighting {
// The process-wide repository of the user-interface thread, created on first use.
KSyntaxHighlighting::Repository& repository();
} // namespace highlighting

} // namespace glim_text
