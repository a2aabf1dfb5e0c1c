#pragma once
// The entities an XML document (an SVG drawing, an XHTML page) declares in its document type, checked before a
// parser that expands them reads it: an entity made of other entities can stand for gigabytes of text in a file of
// a few hundred bytes, and a few thousand characters used a few hundred thousand times do the same.

#include <QByteArrayView>
#include <QtGlobal>

namespace glim_util::xml {

// The most text one entity may stand for once every reference in it is replaced: Qt's own XML reader stops at the
// same length by default.
inline constexpr qsizetype kMaxEntityExpansion = 4096;
// The most text all the references of a document to its declared entities may stand for together.
inline constexpr qsizetype kMaxDocumentExpansion = 1024 * 1024;
// How much of a file is read to find the end of its document type declaration.
inline constexpr qsizetype kEntityScanBytes = 64 * 1024;

enum class EntityCheck {
    Fine,      // no internal declarations, or each entity stands for little text
    TooLarge,  // an entity stands for more than kMaxEntityExpansion characters, or for itself, or the document's
               // references more than kMaxDocumentExpansion in all
    Unchecked, // the declarations don't end within the bytes given, or declare more through parameter entities,
               // or entities are declared and the rest of the document was not given
};

// `head` is the start of the file (UTF-8 or any ASCII-based encoding, or UTF-16 with its byte-order mark);
// `whole` says it is the whole file.
EntityCheck checkDeclaredEntities(QByteArrayView head, bool whole);

} // namespace glim_util::xml
