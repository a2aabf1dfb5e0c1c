#pragma once
// Guards for stored values in the "@Variant(...)" form: their decoding recurses once per nested list, map or variant,
// so a damaged or hostile value could overflow the stack while the store loads. Values nested deeper than
// kMaxStoredVariantDepth are refused before anything decodes them.

#include <QByteArray>
#include <QDataStream>
#include <QString>

inline constexpr int kMaxStoredVariantDepth = 16;

// True when the streamed variant (QDataStream, Qt 4.0 format, as the "@Variant(...)" form carries it) nests no deeper
// than maxDepth. False for malformed bytes too (Qt's decoder reads on past a part it could not read, a map's key say,
// and decodes from there what no walk saw), and for a value holding a GUI or widgets type anywhere (no setting is
// one), which is refused without being decoded; the program's own registered types are read.
bool storedVariantWithinDepth(const QByteArray& streamed, int maxDepth = kMaxStoredVariantDepth);
// The same for the variant at the stream's position, in the stream's own version; the stream is left after it.
bool streamedVariantWithinDepth(QDataStream& in, int maxDepth = kMaxStoredVariantDepth);

// Removes from an INI file every entry whose value holds a "@Variant(...)" nested too deeply, logging each, so the
// store reads the rest and the entry falls back to its default. Returns the number of entries removed; the file is
// rewritten only when there is one.
int dropTooDeepIniVariants(const QString& iniPath);
