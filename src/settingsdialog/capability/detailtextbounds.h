#pragma once
// The detail panel shows what a plug-in's manifest says; a manifest may carry megabytes in one field, and a word-
// wrapped label lays out all of it on every resize. Each shown text is cut to a size a reader can take in.

#include <QString>

struct CapabilityDetailData;

namespace glim_settings_plugin::detail_text {

inline constexpr qsizetype kMaxLineChars = 256;
inline constexpr qsizetype kMaxBlockChars = 4000;
inline constexpr int kMaxBlockLines = 40;
inline constexpr int kMaxListItems = 64;

// The first line of text, at most maxChars characters, an ellipsis where it was cut.
QString boundedLine(const QString& text, qsizetype maxChars = kMaxLineChars);
// At most maxChars characters and maxLines lines, an ellipsis where it was cut.
QString boundedBlock(const QString& text, qsizetype maxChars = kMaxBlockChars, int maxLines = kMaxBlockLines);
// Every text field of the record bounded as the panel shows it.
void boundDetailTexts(CapabilityDetailData& data);

} // namespace glim_settings_plugin::detail_text
