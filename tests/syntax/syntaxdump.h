#pragma once
// Normalised highlighting results, from our engine and from kate-syntax-highlighter, for differential tests.

#include "syntax/definition.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace syntaxtest {

struct Run {
    int start = 0;
    int length = 0;
    QString format;
    bool operator==(const Run& o) const { return start == o.start && length == o.length && format == o.format; }
};

struct RegionEvent {
    int column = 0;
    bool begin = true;
    int id = 0; // as reported; the two highlighters number regions differently
    bool operator==(const RegionEvent& o) const { return column == o.column && begin == o.begin && id == o.id; }
};

struct LineDump {
    QList<Run> runs;
    QList<RegionEvent> regions;
};

// Adjacent runs of the same format name merge; empty runs drop; region events sort by column.
void normalise(QList<LineDump>& lines);

// Compares the folding regions of two dumps of one file: per line and column the same begins and ends, and one
// consistent correspondence between the region ids of both. Empty when they agree, else the first difference.
QString compareRegions(const QList<LineDump>& ours, const QList<LineDump>& theirs);

// The engine's work units per line, and whether it hit a bound.
struct EngineWork {
    QList<qint64> perLine;
    bool gaveUp = false;
};

QList<LineDump> highlightWithEngine(const glim_syntax::Definition& def, const QStringList& lines,
                                    EngineWork* work = nullptr);

// Runs kate-syntax-highlighter with its format and region traces; false with a reason when that fails.
// dataHome, when given, becomes kate's XDG_DATA_HOME (where it finds extra definitions).
bool highlightWithKate(const QString& file, const QString& syntax, const QStringList& lines, QList<LineDump>* out,
                       QString* error, const QString& dataHome = QString());

// The format runs alone (one run of kate instead of two), regions left empty.
bool highlightRunsWithKate(const QString& file, const QString& syntax, const QStringList& lines, QList<LineDump>* out,
                           QString* error, const QString& dataHome = QString());

QString describe(const LineDump& line);

// The input split into lines the way both highlighters see them (no line breaks).
QStringList splitLines(const QString& text);

} // namespace syntaxtest
