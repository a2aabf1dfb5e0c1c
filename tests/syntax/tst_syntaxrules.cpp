// The rule kinds, context switches, dynamic captures and folding regions of the definition format, on a small
// definition written for the purpose (data/syntax/glimrules.xml).

#include "support/testsupport.h"
#include "syntaxdump.h"

#include "syntax/abstracthighlighter.h"
#include "syntax/repository.h"
#include "syntax/state_p.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace syntaxtest;

namespace {

// Runs as "start+length:Format", regions as "(n@col" / ")n@col" with ids renumbered by first appearance, lines
// separated by " | ".
QString render(const QList<LineDump>& lines)
{
    QHash<int, int> ids;
    QStringList out;
    for (const LineDump& line : lines) {
        QStringList parts;
        for (const Run& r : line.runs)
            parts.append(QStringLiteral("%1+%2:%3").arg(r.start).arg(r.length).arg(r.format));
        for (const RegionEvent& e : line.regions) {
            if (!ids.contains(e.id))
                ids.insert(e.id, int(ids.size()) + 1);
            parts.append(QStringLiteral("%1%2@%3")
                             .arg(e.begin ? QStringLiteral("(") : QStringLiteral(")"))
                             .arg(ids.value(e.id))
                             .arg(e.column));
        }
        out.append(parts.join(u' '));
    }
    return out.join(QStringLiteral(" | "));
}

// Highlights one line at a time and counts the characters of its last line that got a format.
// Where the first plain run of a line starts (-1: none); the engine reports give-up as a plain run to the end.
class PlainFromProbe : public glim_syntax::AbstractHighlighter {
public:
    int plainFrom = -1;
    glim_syntax::State line(const QString& t, const glim_syntax::State& s)
    {
        plainFrom = -1;
        return highlightLine(t, s);
    }

protected:
    void applyFormat(int offset, int, const glim_syntax::Format& format) override
    {
        if (!format.isValid() && plainFrom < 0)
            plainFrom = offset;
    }
};

class FormattedProbe : public glim_syntax::AbstractHighlighter {
public:
    int formatted = 0;
    glim_syntax::State line(const QString& t, const glim_syntax::State& s)
    {
        formatted = 0;
        return highlightLine(t, s);
    }

protected:
    void applyFormat(int, int length, const glim_syntax::Format& format) override
    {
        if (format.isValid())
            formatted += length;
    }
};

} // namespace

class TstSyntaxRules : public QObject {
    Q_OBJECT
private:
    glim_syntax::Repository* repo = nullptr;

private slots:
    void initTestCase()
    {
        repo = new glim_syntax::Repository;
        repo->addCustomSearchPath(glimtest::sourceDir() + QStringLiteral("/tests/syntax/data"));
        QVERIFY(repo->definitionForName(QStringLiteral("GlimRules")).isValid());
    }
    void cleanupTestCase() { delete repo; }

    void rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("keywords and list includes")
            << "alpha beta gamma zeta delta"
            << "0+5:Keyword 5+1:Normal 6+4:Keyword 10+1:Normal 11+5:Keyword 16+1:Normal 17+4:Keyword 21+1:Normal "
               "22+5:Ident";
        QTest::newRow("keyword only as a whole word") << "xalpha alphax" << "0+6:Ident 6+1:Normal 7+6:Ident";
        QTest::newRow("word detect at delimiters") << "word words (word)"
                                                   << "0+4:Word 4+1:Normal 5+5:Ident 10+2:Normal 12+4:Word 16+1:Normal";
        QTest::newRow("numbers") << "0x1F 017 1.5e3 .5 42 7.e" << "0+4:Hex 4+1:Normal 5+3:Oct 8+1:Normal 9+5:Float "
                                                                   "14+1:Normal 15+2:Float 17+1:Normal 18+2:Int "
                                                                   "20+1:Normal 21+2:Float 23+1:Ident";
        QTest::newRow("chars") << "'a' '\\n' ''" << "0+3:Char 3+1:Normal 4+4:Char 8+3:Normal";
        QTest::newRow("string with escapes") << "\"a\\tb\\x4f\" x"
                                             << "0+2:String 2+2:Escape 4+1:String 5+4:Escape 9+1:String 10+1:Normal "
                                                "11+1:Ident";
        QTest::newRow("range, insensitive string, any char") << "[a b] IgNoRe +-*"
                                                             << "0+5:Range 5+1:Normal 6+6:Ignore 12+1:Normal 13+3:Op";
        QTest::newRow("unclosed range") << "[ab" << "0+1:Normal 1+2:Ident";
        QTest::newRow("minimal regex") << "<a> <b>" << "0+3:Minimal 3+1:Normal 4+3:Minimal";
        QTest::newRow("first non-space") << "  # pre" << "0+2:Normal 2+5:Pre";
        QTest::newRow("not first non-space") << "a # b" << "0+1:Ident 1+3:Normal 4+1:Ident";
        QTest::newRow("column") << "@x @" << "0+1:Col 1+1:Ident 2+2:Normal";
        QTest::newRow("look-ahead and fall-through") << "look! lookx"
                                                      << "0+4:LookWord 4+1:After 5+1:Normal 6+4:LookWord 10+1:Ident";
        QTest::newRow("included rules") << "a;b~" << "0+1:Ident 1+1:Semi 2+1:Ident 3+1:Tilde";
        QTest::newRow("switch into another definition") << "= ~ x" << "0+1:Switch 1+1:Other Text 2+1:Tilde "
                                                                     "3+2:Other Text";
        QTest::newRow("regions") << "{ /* c */ }" << "0+1:Brace 1+1:Normal 2+7:Comment 9+1:Normal 10+1:Brace "
                                                     "(1@0 (2@2 )2@7 )1@10";
        QTest::newRow("comment over lines") << "/* a\nb */ c" << "0+4:Comment (1@0 | 0+4:Comment 4+1:Normal "
                                                                 "5+1:Ident )1@2";
        QTest::newRow("line end pops the string") << "\"abc\nx" << "0+4:String | 0+1:Ident";
        QTest::newRow("line continuation keeps the string") << "\"ab\\\ncd\"\nx"
                                                            << "0+4:String | 0+3:String | 0+1:Ident";
        QTest::newRow("line continuation keeps the context") << "# a \\\nstill\nx"
                                                             << "0+5:Pre | 0+5:Pre | 0+1:Ident";
        QTest::newRow("dynamic heredoc") << "<<END\n END\nEN\nEND x\ny"
                                         << "0+5:Heredoc | 0+4:Heredoc | 0+2:Heredoc | 0+3:Heredoc 3+1:Normal "
                                            "4+1:Ident | 0+1:Ident";
        QTest::newRow("empty line") << "\"a\n\nb" << "0+2:String |  | 0+1:Ident";
        QTest::newRow("non-ascii identifier") << "über 数 x" << "0+4:Ident 4+1:Normal 5+1:Ident 6+1:Normal 7+1:Ident";
    }

    void rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto def = repo->definitionForName(QStringLiteral("GlimRules"));
        QList<LineDump> lines = highlightWithEngine(def, text.split(u'\n'));
        QCOMPARE(render(lines), expected);
    }

    // Keyword rules in a row fail together when none of their lists holds the word, and each is charged its try
    // as when they are tried one by one: once at the word's start, never inside the word; a word one of them holds
    // is tried rule by rule up to it. Case-ignoring rules in a row alike.
    void keywordRulesInARow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("units");
        // "zeta": three tries at its start; "beta": the first rule, then the second matches.
        QTest::newRow("in none, then in the second") << "zeta beta" << "0+5:Normal 5+4:Second" << qint64(5);
        // "#ZETA": three tries and the hash; in the case-ignoring context "ZETA" three, "Gamma" three.
        QTest::newRow("ignoring case") << "#ZETA Gamma" << "0+1:Hash 1+5:Normal 6+5:Third" << qint64(10);
        QTest::newRow("each in its own list") << "alpha beta gamma"
                                              << "0+5:First 5+1:Normal 6+4:Second 10+1:Normal 11+5:Third" << qint64(6);
    }

    void keywordRulesInARow()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(qint64, units);
        const auto def = repo->definitionForName(QStringLiteral("GlimKeywordRun"));
        QVERIFY(def.isValid());
        EngineWork work;
        QCOMPARE(render(highlightWithEngine(def, {text}, &work)), expected);
        QCOMPARE(work.perLine.value(0), units);
    }

    // Keyword rules parted in the rule list by rules that can't start where they are tried, and ending their words
    // at two sets of delimiters, are charged and marked as when tried one by one: a word that no list holds under
    // either set costs one try a rule; one that a list holds under one set is tried there, while the rules of the
    // other set fail and mark their own word's end; case-ignoring rules apart from case-keeping ones.
    void keywordRulesApartAndWithTwoDelimiterSets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("units");
        // "zeta": three tries at its start, none inside it.
        QTest::newRow("in no list") << "zeta" << "0+4:Normal" << qint64(3);
        // "b.x" is a word only where "." is no delimiter: the first rule fails at "b", the second matches.
        QTest::newRow("in the second set's list") << "b.x" << "0+3:Second" << qint64(2);
        // "gamma": the first rule fails, the second fails at "gamma.x" and marks it, the third matches; at ".": the
        // second is passed over, the dot matches; at "x": the first and third fail, the second is passed over.
        QTest::newRow("in the first set's list") << "gamma.x" << "0+5:Third 5+1:Dot 6+1:Normal" << qint64(6);
        // "#": the first rule fails at "#BETA", the hash matches. In Upper: "BETA" fails the first, matches the
        // second (both ignore case); "gamma" fails both and the third, which keeps case, matches; "7" is the digit
        // rule's after two failed tries.
        QTest::newRow("ignoring case apart") << "#BETA gamma 7"
                                             << "0+1:Hash 1+4:Second 5+1:Normal 6+5:Third 11+1:Normal 12+1:Hash"
                                             << qint64(2 + 2 + 3 + 3);
    }

    void keywordRulesApartAndWithTwoDelimiterSets()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(qint64, units);
        const auto def = repo->definitionForName(QStringLiteral("GlimKeywordGroups"));
        QVERIFY(def.isValid());
        EngineWork work;
        QCOMPARE(render(highlightWithEngine(def, {text}, &work)), expected);
        QCOMPARE(work.perLine.value(0), units);
    }

    // Two dynamic rules whose patterns read the same once the captures are in, but with other options: each
    // matches with its own, whichever compiled its pattern first. Dynamic strings match what their captures make.
    void dynamicRulesKeepTheirOptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("case-sensitive, then not") << "<end> END end\n[end] END"
                                                 << "0+5:Open 5+5:Body 10+3:Close | 0+5:Open 5+1:Body 6+3:Close";
        QTest::newRow("case-insensitive, then not") << "[end] END\n<end> END end"
                                                   << "0+5:Open 5+1:Body 6+3:Close | 0+5:Open 5+5:Body 10+3:Close";
        QTest::newRow("greedy, then minimal") << "{x} x; x;\n(x) x; x;"
                                             << "0+3:Open 3+1:Body 4+5:Close | 0+3:Open 3+1:Body 4+2:Close "
                                                "6+3:Normal";
        QTest::newRow("minimal, then greedy") << "(x) x; x;\n{x} x; x;"
                                             << "0+3:Open 3+1:Body 4+2:Close 6+3:Normal | 0+3:Open 3+1:Body "
                                                "4+5:Close";
        // Strings made of the captures and the rule's own characters: a capture that is not there is empty, and a
        // string that is empty as a whole matches nothing.
        QTest::newRow("capture between characters") << "R\"ab( )a\" )ab\" z"
                                                    << "0+5:Open 5+5:Body 10+4:Close 14+2:Normal";
        QTest::newRow("capture, then a character") << "R\"ab( AB! ab! z" << "0+5:Open 5+5:Body 10+3:Close 13+2:Normal";
        QTest::newRow("empty capture") << "R\"( ! z" << "0+3:Open 3+1:Body 4+1:Close 5+2:Normal";
    }
    void dynamicRulesKeepTheirOptions()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const auto def = repo->definitionForName(QStringLiteral("GlimDynamic"));
        QVERIFY(def.isValid());
        QCOMPARE(render(highlightWithEngine(def, text.split(u'\n'))), expected);
    }

    void definitionAccessors()
    {
        const auto def = repo->definitionForFileName(QStringLiteral("/some/where/file.glimrules"));
        QCOMPARE(def.name(), QStringLiteral("GlimRules"));
        QCOMPARE(def.section(), QStringLiteral("Other"));
        QCOMPARE(def.extensions(), QStringList{QStringLiteral("*.glimrules")});
        QCOMPARE(def.mimeTypes(), QStringList{QStringLiteral("text/x-glimrules")});
        QCOMPARE(repo->definitionForMimeType(QStringLiteral("text/x-glimrules")), def);
        QCOMPARE(def.version(), 1);
        QVERIFY(!def.isHidden());
        QVERIFY(repo->definitionForName(QStringLiteral("GlimOther")).isHidden());
        QVERIFY(def.foldingEnabled());
        QVERIFY(!def.indentationBasedFoldingEnabled());
        QCOMPARE(def.singleLineCommentMarker(), QStringLiteral("--"));
        QCOMPARE(def.multiLineCommentMarker(), qMakePair(QStringLiteral("/*"), QStringLiteral("*/")));
        QCOMPARE(def.keywordLists(), (QStringList{QStringLiteral("kw"), QStringLiteral("more")}));
        QCOMPARE(def.keywordList(QStringLiteral("kw")),
                 (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                              QStringLiteral("zeta")}));
        QVERIFY(def.isWordDelimiter(u'('));
        QVERIFY(!def.isWordDelimiter(u'a'));
        QCOMPARE(def.includedDefinitions().size(), 1);
        QCOMPARE(def.includedDefinitions().first().name(), QStringLiteral("GlimOther"));
        QStringList names;
        for (const auto& f : def.formats())
            names.append(f.name());
        QVERIFY(names.contains(QStringLiteral("Heredoc")));
        QCOMPARE(names.size(), 24);
    }

    void formatsFollowTheTheme()
    {
        const auto def = repo->definitionForName(QStringLiteral("GlimRules"));
        const auto theme = repo->theme(QStringLiteral("Glim Test Theme"));
        QVERIFY(theme.isValid());
        QHash<QString, glim_syntax::Format> formats;
        for (const auto& f : def.formats())
            formats.insert(f.name(), f);
        // Theme default style.
        QCOMPARE(formats[QStringLiteral("Keyword")].textColor(theme), QColor(QStringLiteral("#202020")));
        QVERIFY(formats[QStringLiteral("Keyword")].isBold(theme));
        QVERIFY(formats[QStringLiteral("Comment")].isItalic(theme));
        QVERIFY(formats[QStringLiteral("Keyword")].isDefaultTextStyle(theme));
        // The definition's own colour beats the theme; the theme's background stays.
        const auto ident = formats[QStringLiteral("Ident")];
        QCOMPARE(ident.textColor(theme), QColor(QStringLiteral("#123456")));
        QVERIFY(ident.isBold(theme));
        QVERIFY(ident.hasBackgroundColor(theme));
        QCOMPARE(ident.backgroundColor(theme), QColor(QStringLiteral("#505050")));
        QVERIFY(!ident.isDefaultTextStyle(theme));
        // The theme's custom style for this definition beats both.
        const auto word = formats[QStringLiteral("Word")];
        QCOMPARE(word.textColor(theme), QColor(QStringLiteral("#ff0000")));
        QVERIFY(word.isUnderline(theme));
        // Unset colours are invalid, never transparent black.
        QVERIFY(!formats[QStringLiteral("Hex")].textColor(theme).isValid());
        QVERIFY(!formats[QStringLiteral("Hex")].hasTextColor(theme));
        QCOMPARE(theme.editorColor(glim_syntax::Theme::BackgroundColor), qRgb(0xfa, 0xfa, 0xfa));
        QCOMPARE(theme.editorColor(glim_syntax::Theme::TextSelection), QRgb(0));
    }

    // Thousands of unclosed brackets stop growing the context stack, so later lines stay cheap to highlight, and
    // the text after them is still highlighted.
    void deepNestingIsBounded()
    {
        class Probe : public glim_syntax::AbstractHighlighter {
        public:
            int runs = 0;
            glim_syntax::State line(const QString& t, const glim_syntax::State& s) { return highlightLine(t, s); }

        protected:
            void applyFormat(int, int, const glim_syntax::Format&) override { ++runs; }
        } probe;
        probe.setDefinition(repo->definitionForName(QStringLiteral("JSON")));
        glim_syntax::State state = probe.line(QString(20000, u'['), glim_syntax::State());
        const glim_syntax::StateData* data = glim_syntax::StateData::get(state);
        QVERIFY(data);
        QVERIFY2(data->stack.size() <= 4096, qPrintable(QString::number(data->stack.size())));
        QVERIFY(data->stack.size() > 100);
        probe.runs = 0;
        state = probe.line(QStringLiteral("\"key\": 1,"), state);
        QVERIFY(probe.runs > 1);
    }

    // Contexts that hand every character to each other by look-ahead rules cost about a thousand regular-expression
    // matches a character: the work stops at its bound, the rest of the text is plain, and the log names the
    // definition. Ordinary definitions on ordinary text stay well below the bound.
    void workIsBounded_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("hostile");
        QTest::newRow("hand-over by look-ahead") << "GlimPingPong"
                                                 << "" << true;
        QTest::newRow("C++") << "C++"
                             << "src/syntax/abstracthighlighter.cpp" << false;
        QTest::newRow("XML") << "XML"
                             << "tests/syntax/data/syntax/glimrules.xml" << false;
        QTest::newRow("Markdown") << "Markdown"
                                  << "src/syntax/README.md" << false;
        QTest::newRow("CMake") << "CMake"
                               << "tests/fuzz/CMakeLists.txt" << false;
    }
    void workIsBounded()
    {
        QFETCH(QString, definition);
        QFETCH(QString, file);
        QFETCH(bool, hostile);
        FormattedProbe probe;
        glim_syntax::Repository hostileRepo;
        hostileRepo.addCustomSearchPath(glimtest::sourceDir() + QStringLiteral("/tests/syntax/hostile"));
        const glim_syntax::Definition def = (hostile ? hostileRepo : *repo).definitionForName(definition);
        QVERIFY(def.isValid());
        probe.setDefinition(def);
        QStringList lines;
        if (hostile) {
            // 300 KB: minutes of work without the bound.
            lines = QStringList(3000, QString(100, u'x'));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("GlimPingPong.*plain")));
        } else {
            QFile f(glimtest::sourceDir() + QLatin1Char('/') + file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            lines = QString::fromUtf8(f.readAll()).split(u'\n');
        }
        qint64 characters = 0;
        glim_syntax::State state;
        for (const QString& text : lines) {
            state = probe.line(text, state);
            characters += text.size();
        }
        qInfo() << definition << "work per character"
                << double(probe.workDone()) / double(std::max<qint64>(1, characters));
        QCOMPARE(probe.gaveUp(), hostile);
        if (hostile) {
            QVERIFY2(probe.workDone() <= (qint64(1) << 18) + 8 * characters + 65536 + 48 * 100,
                     qPrintable(QString::number(probe.workDone())));
            QCOMPARE(probe.formatted, 0);
            // A new definition starts afresh.
            probe.setDefinition(repo->definitionForName(QStringLiteral("JSON")));
            probe.line(QStringLiteral("{\"key\": 1}"), glim_syntax::State());
            QVERIFY(!probe.gaveUp());
            QVERIFY(probe.formatted > 0);
        }
    }

    // Rules whose tries would each run PCRE2 to its match limit, read the rest of the line at every offset, or hand
    // characters back and forth: the line stops after a bounded count of work, the rest plain, and the log names
    // the definition. Counts, not time: the same line stops at the same character on every run.
    void hostileRulesStopAtTheirCount_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("text");
        QTest::newRow("dynamic rule backtracking without end")
            << "GlimBacktracking" << QStringLiteral("b") + QString(1000, u'a') + QStringLiteral("cb");
        QTest::newRow("rules reading the rest of the line") << "GlimRescan" << QString(20000, u'a');
        QTest::newRow("hand-over by look-ahead, 256 K characters") << "GlimPingPong" << QString(262144, u'p');
    }
    void hostileRulesStopAtTheirCount()
    {
        QFETCH(QString, definition);
        QFETCH(QString, text);
        glim_syntax::Repository hostileRepo;
        hostileRepo.addCustomSearchPath(glimtest::sourceDir() + QStringLiteral("/tests/syntax/hostile"));
        const glim_syntax::Definition def = hostileRepo.definitionForName(definition);
        QVERIFY(def.isValid());
        int stoppedAt = -1;
        for (int run = 0; run < 2; ++run) {
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(definition + QStringLiteral(".*more work than its text allows.*plain")));
            PlainFromProbe probe;
            probe.setDefinition(def);
            probe.line(text, glim_syntax::State());
            QVERIFY(probe.gaveUp());
            // A line may take 64 K units and 48 a character, the first no more than the whole text allows; the
            // bound is looked at between tries, so the last try may pass it by its own few units.
            const qint64 size = text.size();
            const qint64 bound = std::min(65536 + 48 * size, (qint64(1) << 18) + 8 * size);
            QVERIFY2(probe.workDone() <= bound + 16, qPrintable(QString::number(probe.workDone())));
            QVERIFY(probe.plainFrom >= 0 && probe.plainFrom < size);
            if (run == 0)
                stoppedAt = probe.plainFrom;
            QCOMPARE(probe.plainFrom, stoppedAt);
        }
    }

    // Lines that each stay within their own bound, but not all of them together: highlighting stops at the same
    // line on every run, every later line is plain, and a new definition starts afresh.
    void documentBoundEndsHighlighting()
    {
        glim_syntax::Repository hostileRepo;
        hostileRepo.addCustomSearchPath(glimtest::sourceDir() + QStringLiteral("/tests/syntax/hostile"));
        const glim_syntax::Definition def = hostileRepo.definitionForName(QStringLiteral("GlimManyRules"));
        QVERIFY(def.isValid());
        const QString text(100, u'x');
        int stoppedAt = -1;
        for (int run = 0; run < 2; ++run) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("GlimManyRules.*plain")));
            FormattedProbe probe;
            probe.setDefinition(def);
            glim_syntax::State state;
            int line = 0;
            for (; line < 1000 && !probe.gaveUp(); ++line) {
                state = probe.line(text, state);
                if (!probe.gaveUp())
                    QCOMPARE(probe.formatted, int(text.size()));
            }
            QVERIFY(probe.gaveUp());
            QVERIFY2(line > 100 && line < 1000, qPrintable(QString::number(line)));
            if (run == 0)
                stoppedAt = line;
            QCOMPARE(line, stoppedAt);
            probe.line(text, state);
            QCOMPARE(probe.formatted, 0);
            probe.setDefinition(repo->definitionForName(QStringLiteral("JSON")));
            probe.line(QStringLiteral("{\"key\": 1}"), glim_syntax::State());
            QVERIFY(!probe.gaveUp());
            QVERIFY(probe.formatted > 0);
        }
    }

    void invalidDefinitionLeavesTextUnformatted()
    {
        QList<LineDump> lines = highlightWithEngine(glim_syntax::Definition(), {QStringLiteral("int x;")});
        QCOMPARE(render(lines), QStringLiteral("0+6:"));
    }
};

GLIM_TEST_CLASS(TstSyntaxRules)
#include "tst_syntaxrules.moc"
