#include "viewers/unknown/core/exedetails.h"

namespace inspector {

Rows parseExeDetailListing(const QByteArray& output, ExeDetailStop* stop)
{
    Rows rows;
    auto stopAt = [stop](ExeDetailStop why) {
        if (stop)
            *stop = why;
    };
    const qsizetype start = output.indexOf("\n--");
    if (start < 0) {
        stopAt(ExeDetailStop::NoHeader);
        return rows;
    }
    const QByteArray block = output.mid(start + 3).trimmed();
    stopAt(ExeDetailStop::EndOfText);
    for (const QByteArray& raw : block.split('\n')) {
        if (raw.contains("Date") && raw.contains("Time") && raw.contains("Attr") && raw.contains("Size") &&
            raw.contains("Compressed") && raw.contains("Name")) {
            stopAt(ExeDetailStop::ColumnHeader);
            break;
        }
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) {
            stopAt(ExeDetailStop::EmptyLine);
            break;
        }
        if (line.startsWith("Comment =")) {
            stopAt(ExeDetailStop::CommentLine);
            break;
        }
        if (line.startsWith("Path =") || line.startsWith("Name =") || line.startsWith("Checksum ="))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        rows.append({QString::fromUtf8(line.left(eq).trimmed()), QString::fromUtf8(line.mid(eq + 1).trimmed())});
    }
    return rows;
}

} // namespace inspector
