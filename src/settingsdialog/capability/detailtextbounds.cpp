/*
 * Cuts the texts of a detail record in place: one-line fields through boundedLine, longer ones
 * through boundedBlock, lists to kMaxListItems entries. Both cutters add the ellipsis after the
 * cut, so 300 characters bounded to 256 come out as 257.
 */
#include "settingsdialog/capability/detailtextbounds.h"

#include "settingsdialog/capability/capabilitydetaildata.h"

namespace glim_settings_plugin::detail_text {

namespace {

const QChar kEllipsis(0x2026);

// Never cut between the halves of a surrogate pair.
qsizetype safeCut(const QString& text, qsizetype at)
{
    // A cut at 5 between halves at 4 and 5 moves back to 4, dropping the whole pair.
    if (at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate())
        --at;
    return at;
}

} // namespace

QString boundedLine(const QString& text, qsizetype maxChars)
{
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    // A break at the very end starts no further line: "abc\n" gives "abc" without an ellipsis.
    const bool moreLines = end >= 0 && end + 1 < text.size();
    if (end < 0)
        end = text.size();
    if (end <= maxChars && !moreLines)
        return end == text.size() ? text : text.left(end);
    return text.left(safeCut(text, qMin(end, maxChars))) + kEllipsis;
}

QString boundedBlock(const QString& text, qsizetype maxChars, int maxLines)
{
    qsizetype end = qMin(text.size(), maxChars);
    int lines = 1;
    for (qsizetype i = 0; i < end; ++i) {
        // With maxLines 2, "a\nb\nc" ends before its second break and becomes "a\nb" plus the
        // ellipsis.
        if (text.at(i) == QLatin1Char('\n') && ++lines > maxLines) {
            end = i;
            break;
        }
    }
    if (end >= text.size())
        return text;
    return text.left(safeCut(text, end)) + kEllipsis;
}

void boundDetailTexts(CapabilityDetailData& data)
{
    data.title = boundedLine(data.title);
    data.subtitle = boundedLine(data.subtitle);
    data.stateText = boundedLine(data.stateText);
    data.description = boundedBlock(data.description);
    data.outputHint = boundedBlock(data.outputHint);
    if (data.infoRows.size() > kMaxListItems)
        data.infoRows.resize(kMaxListItems);
    for (auto& row : data.infoRows) {
        row.first = boundedLine(row.first);
        row.second = boundedBlock(row.second);
    }
    if (data.commandLine.size() > kMaxListItems)
        data.commandLine.resize(kMaxListItems);
    for (QString& part : data.commandLine)
        part = boundedLine(part, kMaxBlockChars);
}

} // namespace glim_settings_plugin::detail_text
