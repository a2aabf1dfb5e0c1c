#pragma once
// The engine lives in glim_syntax; the text views are written against the well-known KSyntaxHighlighting names, so
// the same names reach our engine through this alias.

namespace glim_syntax {
}
namespace KSyntaxHighlighting = glim_syntax;
