#pragma once
// The header block of 7-Zip's list output for a program or library: the key = value lines between the first "--"
// line and the file table.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace inspector {

using Rows = QList<std::pair<QString, QString>>;

// Why the walk over the header block stopped; the controller logs it.
enum class ExeDetailStop { NoHeader, ColumnHeader, EmptyLine, CommentLine, EndOfText };

Rows parseExeDetailListing(const QByteArray& output, ExeDetailStop* stop = nullptr);

} // namespace inspector
