#pragma once
// One search hit of the chunked text view.

#include <QList>
#include <QMetaType>
#include <QtGlobal>

struct ChunkTextMatch {
    qint64 line = 0; // index into the line index
    int column = 0;  // in UTF-16 code units of the decoded line
    int length = 0;  // in UTF-16 code units: the length of the query

    friend bool operator==(const ChunkTextMatch&, const ChunkTextMatch&) = default;
};

Q_DECLARE_METATYPE(ChunkTextMatch)
