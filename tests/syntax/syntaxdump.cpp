/*
 * Brings the highlighting of the same lines by two programs into one form, a LineDump per line, so
 * that tests can compare them. The engine reports through callbacks that DumpHighlighter collects;
 * kate-syntax-highlighter runs as a child process, and its ANSI trace is parsed back into text
 * lines and the graph lines drawn around them. In the format trace a graph follows its text line,
 * in the region trace it comes before it, so the two readers close a line at different moments.
 * Both ways end in normalise(), without which equal results could differ in how runs are cut.
 * Region ids are numbered differently on each side, so compareRegions() pairs them up instead of
 * comparing them.
 */
#include "syntaxdump.h"

#include "syntax/abstracthighlighter.h"

#include <QHash>
#include <QMap>
#include <QProcess>

#include <algorithm>

namespace syntaxtest {

namespace {

// Gathers what the engine reports for one line. The callbacks only append to `current`, so line()
// empties it first, and a caller has to copy it before the next call.
class DumpHighlighter : public glim_syntax::AbstractHighlighter {
public:
    LineDump current;

protected:
    void applyFormat(int offset, int length, const glim_syntax::Format& format) override
    {
        current.runs.append({offset, length, format.name()});
    }
    // The length is dropped: a region event is compared by its column, its direction and its id.
    void applyFolding(int offset, int, glim_syntax::FoldingRegion region) override
    {
        current.regions.append({offset, region.type() == glim_syntax::FoldingRegion::Begin, int(region.id())});
    }

public:
    // The state returned has to be passed in with the next line, or constructs that span lines,
    // such as block comments, would be lost.
    glim_syntax::State line(const QString& text, const glim_syntax::State& state)
    {
        current = {};
        return highlightLine(text, state);
    }
};

// One line of kate's ANSI output: the visible text, the label segments (reverse video) and the '|' marks.
struct AnsiLine {
    // The line without its escape sequences; all columns in labels and marks are indexes into this
    // text.
    QString visible;
    // Each label with the column of its first character.
    QList<QPair<int, QString>> labels;
    QList<int> marks;
    // Set once a label or a mark is found; this is how the readers tell graph lines from text
    // lines.
    bool graph = false;
    // Kept so that a text line can be parsed a second time once its expected text is known.
    QString raw;
};

// A text line that holds escape sequences itself (a coloured log) comes out with them as they are; given the
// expected text, a sequence that it holds at that point is read as text.
AnsiLine parseAnsi(const QString& raw, const QString* expected = nullptr)
{
    AnsiLine line;
    line.raw = raw;
    bool inLabel = false;
    int labelStart = 0;
    QString label;
    bool markNext = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QChar(0x1b) && i + 1 < raw.size() && raw[i + 1] == u'[') {
            // Finds the letter that ends the sequence. If there is none, j reaches the end of the
            // line and the rest is dropped.
            qsizetype j = i + 2;
            while (j < raw.size() && !raw[j].isLetter())
                ++j;
            // With "a", ESC, "[31mb" expected, visible is "a" when the sequence is met and the
            // expected text goes on with ESC "[31m" at column 1, so the sequence is copied as
            // text. Otherwise it would vanish and shift every later column.
            if (expected && !inLabel && j < raw.size() &&
                QStringView(*expected).mid(line.visible.size()).startsWith(QStringView(raw).mid(i, j + 1 - i))) {
                line.visible += QStringView(raw).mid(i, j + 1 - i);
                i = j;
                markNext = false;
                continue;
            }
            const QString params = raw.mid(i + 2, j - i - 2);
            // Any sequence ends an open label, even one that starts another, so two labels side by
            // side stay two entries.
            if (inLabel) {
                line.labels.append({labelStart, label});
                inLabel = false;
            }
            if (j < raw.size() && raw[j] == u'm') {
                if (params == u"7") {
                    inLabel = true;
                    labelStart = int(line.visible.size());
                    label.clear();
                    line.graph = true;
                }
                // Only a '|' directly after this sequence is a mark; one in the source text itself
                // is not.
                markNext = params == u"21;23;24";
            }
            i = j;
            continue;
        }
        // Label characters go into the visible text as well, so that the columns after a label
        // stay right.
        if (inLabel)
            label += raw[i];
        else if (markNext && raw[i] == u'|') {
            line.marks.append(int(line.visible.size()));
            line.graph = true;
        }
        markNext = false;
        line.visible += raw[i];
    }
    // A label that reaches the end of the line has no closing sequence to store it.
    if (inLabel)
        line.labels.append({labelStart, label});
    return line;
}

// Appends one AnsiLine per output line to `out`. A final line break in the output yields one more,
// empty entry, which the callers ignore by stopping when their own lines run out.
bool runKate(const QString& file, const QString& syntax, const QString& trace, QList<AnsiLine>* out, QString* error,
             const QString& dataHome)
{
    QProcess p;
    if (!dataHome.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        p.setProcessEnvironment(env);
    }
    p.setProgram(QStringLiteral("kate-syntax-highlighter"));
    p.setArguments({QStringLiteral("--output-format=ansi"), QStringLiteral("--syntax-trace=") + trace,
                    QStringLiteral("-s"), syntax, file});
    p.start();
    // waitForFinished() is also false when the program could not be started, not only after the 60
    // seconds.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("kate-syntax-highlighter failed: ") + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    const QString all = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& raw : all.split(u'\n'))
        out->append(parseAnsi(raw));
    return true;
}

// Assigns the region labels of the graph lines above one text line to columns. The graph is a stack of rows, each a
// line of labels over a line of marks; a row's marks are those of its own labels plus those of every row above.
// Begin labels "(N" start at their column; unmatched ends "N>" too; ends "-N)" put their ')' on it unless the
// label would start before column 0.
bool parseRegionGraph(const QList<AnsiLine>& graph, QList<RegionEvent>* events, QString* error)
{
    // The marks of the previous row, which already include those of the rows before it.
    QList<int> above;
    for (int i = 0; i < graph.size(); ++i) {
        const AnsiLine& g = graph[i];
        if (g.labels.isEmpty())
            continue;
        // The marks normally stand on the line below the labels; without such a line, those among
        // the labels themselves are used.
        QList<int> marks = g.marks;
        if (i + 1 < graph.size() && graph[i + 1].labels.isEmpty() && !graph[i + 1].marks.isEmpty())
            marks = graph[i + 1].marks;
        // What remains after removing the marks of the rows above belongs to this row's labels.
        // With marks {2, 9} above and {2, 5, 9} here, only 5 is left.
        QList<int> own = marks;
        for (int c : std::as_const(above))
            own.removeAll(c);
        // Takes the rightmost mark between `from` and `to`, first among the row's own. The second
        // search covers a column shared with a row above, which was removed from `own`; the
        // fallback serves when no mark is in range.
        auto pick = [&](int from, int to, int fallback) {
            int best = -1;
            for (int c : std::as_const(own)) {
                if (c >= from && c <= to)
                    best = std::max(best, c);
            }
            if (best < 0) {
                for (int c : std::as_const(marks)) {
                    if (c >= from && c <= to)
                        best = std::max(best, c);
                }
            }
            return best < 0 ? fallback : best;
        };
        for (const auto& [col, text] : g.labels) {
            QString digits;
            for (QChar c : text) {
                if (c.isDigit())
                    digits += c;
            }
            if (digits.isEmpty())
                continue; // a region that only passes through
            const int id = digits.toInt();
            const int last = col + int(text.size()) - 1;
            // A label such as "(5)" at column 4 both begins and ends region 5. It begins at 4; the
            // end is the mark found in columns 5 to 6, or 6 when there is none.
            if (text.startsWith(u'(')) {
                events->append({col, true, id});
                if (text.endsWith(u')'))
                    events->append({pick(col + 1, last, last), false, id});
            } else if (text.endsWith(u'>')) {
                // The column is that of the first digit, so "7>" at column 3 ends region 7 at 3.
                events->append({col + int(text.indexOf(digits.front())), false, id});
            } else if (text.endsWith(u')')) {
                // A label at column 0 without its '-' was moved right to fit, so its ')' may stand
                // past the real end. For "12)" with a mark at column 1, the end is 1 and not 2.
                const bool clamped = col == 0 && !text.startsWith(u'-');
                events->append({clamped ? pick(0, last, last) : last, false, id});
            } else {
                *error = QStringLiteral("unknown region label '%1'").arg(text);
                return false;
            }
        }
        above = marks;
    }
    // Stable, so events of one column keep the order in which the labels were read.
    std::stable_sort(events->begin(), events->end(),
                     [](const RegionEvent& a, const RegionEvent& b) { return a.column < b.column; });
    return true;
}

} // namespace

// The break after the last line adds no line: "a\n" gives one line, "a\n\n" gives two and an empty
// text none.
QStringList splitLines(const QString& text)
{
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void normalise(QList<LineDump>& lines)
{
    for (LineDump& line : lines) {
        QList<Run> merged;
        for (const Run& r : std::as_const(line.runs)) {
            // Dropped before the merge, so that an empty run can't keep its two neighbours apart.
            if (r.length <= 0)
                continue;
            // Runs 0+3 and 3+2 of one format become 0+5; a gap between them keeps them apart. The
            // runs must already be in order, as only the last one is looked at.
            if (!merged.isEmpty() && merged.last().format == r.format &&
                merged.last().start + merged.last().length == r.start)
                merged.last().length += r.length;
            else
                merged.append(r);
        }
        line.runs = merged;
        std::stable_sort(line.regions.begin(), line.regions.end(),
                         [](const RegionEvent& a, const RegionEvent& b) { return a.column < b.column; });
    }
}

QList<LineDump> highlightWithEngine(const glim_syntax::Definition& def, const QStringList& lines, EngineWork* work)
{
    DumpHighlighter h;
    h.setDefinition(def);
    glim_syntax::State state;
    QList<LineDump> out;
    for (const QString& line : lines) {
        // workDone() keeps counting across lines, so a line's share is the difference around its
        // call.
        const qint64 before = h.workDone();
        state = h.line(line, state);
        out.append(h.current);
        if (work)
            work->perLine.append(h.workDone() - before);
    }
    if (work)
        work->gaveUp = h.gaveUp();
    normalise(out);
    return out;
}

bool highlightRunsWithKate(const QString& file, const QString& syntax, const QStringList& lines, QList<LineDump>* out,
                           QString* error, const QString& dataHome)
{
    QList<AnsiLine> formatOut;
    if (!runKate(file, syntax, QStringLiteral("format"), &formatOut, error, dataHome))
        return false;
    out->clear();
    // One entry per input line from the start, so that runs here, and regions in
    // highlightWithKate(), can be stored by line number.
    for (int i = 0; i < lines.size(); ++i)
        out->append(LineDump());

    // Format trace: each text line is followed by its graph, whose labels sit at the start of their runs.
    int line = -1;
    QList<int> starts;
    QHash<int, QString> names;
    // Turns the collected starts and names into the runs of the current line. It can run only once
    // the whole graph has been read, that is at the next text line or after the loop.
    auto finishFormats = [&]() -> bool {
        if (line < 0)
            return true;
        std::sort(starts.begin(), starts.end());
        const int size = int(lines[line].size());
        for (int i = 0; i < starts.size(); ++i) {
            // A run reaches to the next start, the last one to the end of the line: starts {0, 4}
            // in a line of 10 characters give 0+4 and 4+6.
            const int end = i + 1 < starts.size() ? starts[i + 1] : size;
            if (!names.contains(starts[i])) {
                *error = QStringLiteral("line %1: no format label at column %2").arg(line + 1).arg(starts[i]);
                return false;
            }
            (*out)[line].runs.append({starts[i], end - starts[i], names.value(starts[i])});
        }
        return true;
    };
    bool firstGraph = true;
    for (const AnsiLine& a : std::as_const(formatOut)) {
        if (!a.graph) {
            if (line + 1 >= lines.size())
                break;
            // Has to come before `line` moves on and the two containers are cleared, as it reads
            // all three.
            if (!finishFormats())
                return false;
            ++line;
            // The second parse is for text with escape sequences of its own, which the first one
            // strips.
            if (a.visible != lines[line] && parseAnsi(a.raw, &lines[line]).visible != lines[line]) {
                *error = QStringLiteral("format output out of step at line %1").arg(line + 1);
                return false;
            }
            starts.clear();
            names.clear();
            firstGraph = true;
            continue;
        }
        // The run starts come from the first graph line alone; the lines after it add only labels.
        if (firstGraph) {
            starts = a.marks;
            firstGraph = false;
        }
        for (const auto& [col, text] : a.labels)
            names.insert(col, text);
    }
    // No text line follows the last one to close it.
    if (!finishFormats())
        return false;
    normalise(*out);
    return true;
}

// Fills the runs first, then adds the regions to the same entries. If the first run of kate fails,
// the second is not started.
bool highlightWithKate(const QString& file, const QString& syntax, const QStringList& lines, QList<LineDump>* out,
                       QString* error, const QString& dataHome)
{
    QList<AnsiLine> regionOut;
    if (!highlightRunsWithKate(file, syntax, lines, out, error, dataHome) ||
        !runKate(file, syntax, QStringLiteral("region"), &regionOut, error, dataHome))
        return false;

    // Region trace: the graph of a line comes before it.
    QList<AnsiLine> graph;
    int line = -1;
    for (const AnsiLine& a : std::as_const(regionOut)) {
        // Graph lines pile up until the text line they belong to arrives.
        if (a.graph) {
            graph.append(a);
            continue;
        }
        if (line + 1 >= lines.size())
            break;
        ++line;
        if (a.visible != lines[line]) {
            *error = QStringLiteral("region output out of step at line %1").arg(line + 1);
            return false;
        }
        QString why;
        if (!parseRegionGraph(graph, &(*out)[line].regions, &why)) {
            *error = QStringLiteral("line %1: %2").arg(line + 1).arg(why);
            return false;
        }
        // Otherwise the next line would get these regions again.
        graph.clear();
    }
    normalise(*out);
    return true;
}

// Lines beyond the end of the shorter dump are not compared, so callers check the sizes
// themselves. The second pass needs the complete id tables, as a crowded column may hold ids that
// only a later line makes clear.
QString compareRegions(const QList<LineDump>& ours, const QList<LineDump>& theirs)
{
    // Events of one column, per type: kate's graph does not keep their order.
    using Column = QMap<int, QPair<QList<int>, QList<int>>>; // column -> (begin ids, end ids)
    auto columns = [](const LineDump& line) {
        Column c;
        for (const RegionEvent& e : line.regions)
            (e.begin ? c[e.column].first : c[e.column].second).append(e.id);
        return c;
    };
    // Kept in both directions to make the pairing one to one; with the first table alone, our ids
    // 1 and 2 could both stand for their 9.
    QHash<int, int> toTheirs, toOurs;
    // Records a pair, or returns false when either id already has another partner: after 3 and 17,
    // the pair 3 and 18 is refused, while 3 and 17 again is fine.
    auto link = [&](int a, int b) {
        if (toTheirs.contains(a) && toTheirs.value(a) != b)
            return false;
        if (toOurs.contains(b) && toOurs.value(b) != a)
            return false;
        toTheirs.insert(a, b);
        toOurs.insert(b, a);
        return true;
    };
    // First pass: same counts everywhere; unambiguous columns fix the id correspondence.
    for (int i = 0; i < ours.size() && i < theirs.size(); ++i) {
        const Column a = columns(ours[i]), b = columns(theirs[i]);
        if (a.keys() != b.keys())
            return QStringLiteral("line %1: regions at different columns").arg(i + 1);
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto& other = b.value(it.key());
            if (it->first.size() != other.first.size() || it->second.size() != other.second.size())
                return QStringLiteral("line %1 column %2: different region begins or ends").arg(i + 1).arg(it.key());
            // Only a lone event tells for certain which ids belong together; with two, the order
            // is unknown.
            if (it->first.size() == 1 && !link(it->first.front(), other.first.front()))
                return QStringLiteral("line %1 column %2: begins another region").arg(i + 1).arg(it.key());
            if (it->second.size() == 1 && !link(it->second.front(), other.second.front()))
                return QStringLiteral("line %1 column %2: ends another region").arg(i + 1).arg(it.key());
        }
    }
    // Second pass: columns with several events hold the same regions, as far as the ids are known.
    for (int i = 0; i < ours.size() && i < theirs.size(); ++i) {
        const Column a = columns(ours[i]), b = columns(theirs[i]);
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto& other = b.value(it.key());
            for (const auto& [mine, yours] : {qMakePair(it->first, other.first), qMakePair(it->second, other.second)}) {
                QList<int> mapped, known;
                for (int id : mine) {
                    if (toTheirs.contains(id))
                        mapped.append(toTheirs.value(id));
                }
                for (int id : yours) {
                    if (toOurs.contains(id))
                        known.append(id);
                }
                std::sort(mapped.begin(), mapped.end());
                std::sort(known.begin(), known.end());
                // Judged only when every id on both sides has a partner. With 1 paired to 8 and 2
                // to 9, our {1, 2} agrees with their {9, 8}, since both lists are sorted; an id
                // without a partner leaves the column unreported.
                if (mapped.size() == mine.size() && known.size() == yours.size() && mapped != known)
                    return QStringLiteral("line %1 column %2: other regions").arg(i + 1).arg(it.key());
            }
        }
    }
    return {};
}

// For failure messages: a run of 3 characters at column 0 reads "0+3:Keyword", and region 2
// beginning at column 5 reads "(2@5".
QString describe(const LineDump& line)
{
    QStringList parts;
    for (const Run& r : line.runs)
        parts.append(QStringLiteral("%1+%2:%3").arg(r.start).arg(r.length).arg(r.format));
    for (const RegionEvent& e : line.regions)
        parts.append(QStringLiteral("%1%2@%3").arg(e.begin ? QStringLiteral("(") : QStringLiteral(")")).arg(e.id).arg(e.column));
    return parts.join(u' ');
}

} // namespace syntaxtest
