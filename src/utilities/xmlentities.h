#pragma once
// The entities an XML document (an SVG drawing, an XHTML page) declares in its document type, checked before the
// engine parses it: an entity made of other entities can stand for gigabytes of text in a file of a few hundred
// bytes, and the engine's parser would expand it all, without end, on the page's process.

#include <QByteArrayView>
#include <QtGlobal>

namespace glim_web {

// The most text one entity may stand for once every reference in it is replaced: Qt's own XML reader stops at the
// same length by default.
inline constexpr qsizetype kMaxEntityExpansion = 4096;
// How much of a file is read to find the end of its document type declaration.
inline constexpr qsizetype kEntityScanBytes = 64 * 1024;

enum class EntityCheck {
    Fine,      // no internal declarations, or each entity stands for little text
    TooLarge,  // an entity stands for more than kMaxEntityExpansion characters, or for itself
    Unchecked, // the declarations don't end within the bytes given, or declare more through parameter entities
};

// `head` is the start of the file (UTF-8 or any ASCII-based encoding, or UTF-16 with its byte-order mark);
// `whole` says it is the whole file.
EntityCheck checkDeclaredEntities(QByteArrayView head, bool whole);

} // namespace glim_web
