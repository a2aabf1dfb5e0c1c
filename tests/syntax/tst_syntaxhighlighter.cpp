// SyntaxHighlighter on a QTextDocument: formats from the theme, state carried from block to block, re-highlighting
// after edits, and the folding queries the featured view asks.

#include "support/testsupport.h"

#include "syntax/definition_p.h"
#include "syntax/repository.h"
#include "syntax/syntaxhighlighter.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace {

// The format the highlighter gave the character at a position of a block.
QTextCharFormat formatAt(const QTextBlock& block, int pos)
{
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        if (pos >= r.start && pos < r.start + r.length)
            return r.format;
    }
    return {};
}

} // namespace

class TstSyntaxHighlighter : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<glim_syntax::Repository> repo;

private slots:
    void initTestCase() { repo = std::make_unique<glim_syntax::Repository>(); }

    void formatsComeFromTheTheme()
    {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("int x = 42; // note"));
        auto* h = new glim_syntax::SyntaxHighlighter(&doc);
        const auto theme = repo->theme(QStringLiteral("Breeze Light"));
        h->setTheme(theme);
        h->setDefinition(repo->definitionForName(QStringLiteral("C++")));
        const QTextBlock block = doc.firstBlock();
        QCOMPARE(formatAt(block, 0).foreground().color(), QColor(theme.textColor(glim_syntax::Theme::DataType)));
        QCOMPARE(formatAt(block, 8).foreground().color(), QColor(theme.textColor(glim_syntax::Theme::DecVal)));
        const QTextCharFormat comment = formatAt(block, 14);
        QCOMPARE(comment.foreground().color(), QColor(theme.textColor(glim_syntax::Theme::Comment)));
        QCOMPARE(comment.fontItalic(), theme.isItalic(glim_syntax::Theme::Comment));

        // Another theme takes effect with the next re-highlight.
        const auto dark = repo->theme(QStringLiteral("Breeze Dark"));
        h->setTheme(dark);
        h->rehighlight();
        QCOMPARE(formatAt(doc.firstBlock(), 14).foreground().color(),
                 QColor(dark.textColor(glim_syntax::Theme::Comment)));
        QCOMPARE(h->theme().name(), QStringLiteral("Breeze Dark"));
    }

    void noDefinitionLeavesTextPlain()
    {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("int x;"));
        glim_syntax::SyntaxHighlighter h(&doc);
        h.rehighlight();
        QVERIFY(doc.firstBlock().layout()->formats().isEmpty());
    }

    void stateCarriesAcrossBlocksAndEdits()
    {
        // As in the text view: a laid-out document (only those report their changes) with the highlighter attached
        // while it is empty (one attached to a filled document ignores edits until its delayed first pass has run).
        QTextDocument doc;
        QVERIFY(doc.documentLayout());
        auto* h = new glim_syntax::SyntaxHighlighter(&doc);
        const auto theme = repo->theme(QStringLiteral("Breeze Light"));
        h->setTheme(theme);
        h->setDefinition(repo->definitionForName(QStringLiteral("C++")));
        doc.setPlainText(QStringLiteral("int a;\nint b;\nint c;"));
        const QColor commentColor(theme.textColor(glim_syntax::Theme::Comment));
        const QTextBlock third = doc.findBlockByNumber(2);
        QVERIFY(formatAt(third, 0).foreground().color() != commentColor);

        // Opening a block comment on the first line turns every following line into comment.
        QTextCursor cursor(&doc);
        cursor.insertText(QStringLiteral("/* "));
        QCOMPARE(formatAt(doc.findBlockByNumber(1), 0).foreground().color(), commentColor);
        QCOMPARE(formatAt(doc.findBlockByNumber(2), 0).foreground().color(), commentColor);

        // Closing it on the second line gives the third line back.
        QTextCursor second(doc.findBlockByNumber(1));
        second.insertText(QStringLiteral("*/ "));
        QVERIFY(formatAt(doc.findBlockByNumber(2), 0).foreground().color() != commentColor);
    }

    void folding()
    {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("void f() {\n"    // 0: opens brace
                                        "    if (x) {\n" // 1: opens nested brace
                                        "        g();\n" // 2
                                        "    }\n"        // 3: closes nested
                                        "    {}\n"       // 4: opens and closes: no fold
                                        "}\n"            // 5: closes
                                        "/* long\n"      // 6: opens comment
                                        "*/\n"           // 7
                                        "int open() {\n" // 8: never closed
                                        "  x;"));
        auto* h = new glim_syntax::SyntaxHighlighter(&doc);
        h->setDefinition(repo->definitionForName(QStringLiteral("C++")));
        const auto block = [&](int n) { return doc.findBlockByNumber(n); };
        QVERIFY(h->startsFoldingRegion(block(0)));
        QVERIFY(h->startsFoldingRegion(block(1)));
        QVERIFY(!h->startsFoldingRegion(block(2)));
        QVERIFY(!h->startsFoldingRegion(block(4)));
        QVERIFY(h->startsFoldingRegion(block(6)));
        QCOMPARE(h->findFoldingRegionEnd(block(0)).blockNumber(), 5);
        QCOMPARE(h->findFoldingRegionEnd(block(1)).blockNumber(), 3);
        QCOMPARE(h->findFoldingRegionEnd(block(6)).blockNumber(), 7);
        QVERIFY(h->startsFoldingRegion(block(8)));
        QVERIFY(!h->findFoldingRegionEnd(block(8)).isValid());
        QVERIFY(!h->findFoldingRegionEnd(block(2)).isValid());
        QCOMPARE(glim_syntax::SyntaxHighlighter::foldingRegions(block(4)).size(), 2);

        // A definition without folding regions reports none.
        h->setDefinition(repo->definitionForName(QStringLiteral("Normal")));
        QVERIFY(!h->startsFoldingRegion(block(0)));
    }

    // The first-character tables never keep a regular expression from a position where it matches: every
    // regular-expression rule of every built-in definition, at every position of a mixed sample, characters
    // beyond ASCII (one bit for all of them) included.
    void firstCharacterTablesAreSafe()
    {
        const QStringList samples{
            QStringLiteral("int main() { return 0x1F + 'a' - \"s\\n\"; } // c /* d */ #include <x> @decorator "),
            QStringLiteral("$var ${x} <tag attr=\"v\">&amp;</tag> def f(x): pass # comment \\begin{doc} %% "),
            QStringLiteral("[link](url) **b** _i_ SELECT * FROM t WHERE a = 1; `code` ~tilde^ |pipe| ?q! "),
            QStringLiteral("1.5e-3 0b101 0o17 :key => \"v\", <!-- x --> <?php ?> {{ t }} ${ 'k' } \t\tx"),
            QStringLiteral("    - item: [1, 2] # y\tkey = \"value\" ; ini [section] END; begin (* p *) --"),
            QStringLiteral(
                "\u00c0\u00d6 stra\u00dfe \u017ftra\u212a \u03a9\u03bc\u03ad\u03b3\u03b1 \u4e2d\u6587 \u201cq\u201d "
                "x\u00a0y \u2003 \u0660\u0661 $\u00e9t\u00e9 _\u00fc\u00df \U0001F600 \u00bd"),
        };
        glim_syntax::RegexMatcher matcher;
        int known = 0;
        int matches = 0;
        for (const auto& def : repo->definitions()) {
            glim_syntax::DefinitionData* data = glim_syntax::DefinitionData::get(def);
            QVERIFY(data);
            if (!data->ensureReady())
                continue;
            for (const auto& ctx : data->contexts) {
                for (const auto& rule : ctx->ownRules) {
                    if (rule->type != glim_syntax::RuleType::RegExpr || rule->dynamic || !rule->regexFirstKnown)
                        continue;
                    ++known;
                    for (const QString& text : samples) {
                        for (int pos = 0; pos < text.size(); ++pos) {
                            const auto m = matcher.matchAt(rule->regex, text, pos, qint64(1) << 30, nullptr);
                            if (m.outcome != glim_syntax::RegexMatcher::Outcome::Match || m.end == pos)
                                continue;
                            ++matches;
                            const char16_t c = text[pos].unicode();
                            QVERIFY2(
                                rule->regexFirst.test(std::min<char16_t>(c, 128)),
                                qPrintable(
                                    QStringLiteral("%1: /%2/ matches at '%3'").arg(def.name(), rule->str, QChar(c))));
                        }
                    }
                }
            }
        }
        QVERIFY2(known > 1000, qPrintable(QString::number(known)));
        QVERIFY2(matches > 1000, qPrintable(QString::number(matches)));
    }

    // Regular expressions read a line unchecked: every lone surrogate is replaced, wherever it lies among the units
    // checked eight and four at a time and one by one, and the line is left as it is when it has none or only pairs.
    void loneSurrogatesAreReplaced_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("high");
        QTest::addColumn<QList<int>>("low");
        QTest::addColumn<QList<int>>("replaced");
        QTest::newRow("none") << 21 << QList<int>{} << QList<int>{} << QList<int>{};
        QTest::newRow("a pair across eight units") << 21 << QList<int>{7} << QList<int>{8} << QList<int>{};
        QTest::newRow("high first") << 21 << QList<int>{0} << QList<int>{} << QList<int>{0};
        QTest::newRow("low at the eighth") << 21 << QList<int>{} << QList<int>{7} << QList<int>{7};
        QTest::newRow("in the second eight") << 21 << QList<int>{12} << QList<int>{} << QList<int>{12};
        QTest::newRow("in the four after") << 21 << QList<int>{} << QList<int>{17} << QList<int>{17};
        QTest::newRow("the last unit") << 21 << QList<int>{20} << QList<int>{} << QList<int>{20};
        QTest::newRow("short line") << 3 << QList<int>{} << QList<int>{1} << QList<int>{1};
        QTest::newRow("two lows after a pair") << 21 << QList<int>{9} << QList<int>{10, 11, 19}
                                               << QList<int>{11, 19};
    }
    void loneSurrogatesAreReplaced()
    {
        QFETCH(int, length);
        QFETCH(QList<int>, high);
        QFETCH(QList<int>, low);
        QFETCH(QList<int>, replaced);
        QString line(length, u'x');
        for (int at : high)
            line[at] = QChar(0xD83D);
        for (int at : low)
            line[at] = QChar(0xDE00);
        QString storage;
        const QStringView valid = glim_syntax::RegexMatcher::validUtf16(line, storage);
        QCOMPARE(valid.size(), line.size());
        QString expected = line;
        for (int at : replaced)
            expected[at] = QChar(QChar::ReplacementCharacter);
        QCOMPARE(valid.toString(), expected);
        QCOMPARE(valid.data() == line.constData(), replaced.isEmpty());
    }
};

GLIM_TEST_CLASS(TstSyntaxHighlighter)
#include "tst_syntaxhighlighter.moc"
