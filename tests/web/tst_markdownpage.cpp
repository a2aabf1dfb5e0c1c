// The page builder's pure parts: the script-block escaping and the one-pass template filling.
#include "support/testsupport.h"
#include "viewers/web/markdownpage.h"

#include <QRegularExpression>
#include <QTest>

using namespace glim_web;

namespace {

// A cut-down page with one spot for each filled value. The raw block's start tag must match the
// text rawBlockAsParsed() searches for byte for byte. The base URL sits in a single-quoted script
// string, so a bare apostrophe in it would end that string.
const QByteArray kTemplate = "<html data-darkmode=\"#THEME_PLACEHOLDER#\"><head><style>/* __INJECTED_CSS__ */</style>"
                             "</head><body><script id=\"markdown-raw\" type=\"text/markdown\">__MARKDOWN_RAW__</script>"
                             "<script>go('__MARKDOWN_BASE_URL__');</script></body></html>";

// The text between the raw block's start tag and the first end tag an HTML parser would take as its end.
QByteArray rawBlockAsParsed(const QByteArray& page)
{
    const QByteArray open = "type=\"text/markdown\">";
    const qsizetype start = page.indexOf(open) + open.size();
    // An end tag counts in any letter case and with a space, tab, slash or > after the name, so
    // </ScRiPt > and </script/> match while </scripts> does not.
    const QRegularExpression end(QStringLiteral("</script[\\s/>]"), QRegularExpression::CaseInsensitiveOption);
    // Latin-1 turns each byte into exactly one character, so match positions are also byte offsets
    // into the page. Decoding as UTF-8 would shift them after a character such as ü.
    const auto m = end.match(QString::fromLatin1(page), int(start));
    return page.mid(start, m.capturedStart() - start);
}

} // namespace

class TstMarkdownPage : public QObject {
    Q_OBJECT
private slots:
    void escapingKeepsTheBlockClosedAndRoundTrips_data()
    {
        QTest::addColumn<QByteArray>("markdown");
        QTest::newRow("lower") << QByteArray("a </script> b");
        QTest::newRow("upper") << QByteArray("a </SCRIPT> b");
        QTest::newRow("mixed, space") << QByteArray("x</ScRiPt >y</script\t>z</script/>");
        // In HTML, <!-- followed by <script> inside a script block can make the parser pass over
        // the next </script>, so the block could stay open past its end tag. That is why <! has to
        // be escaped as well as </.
        QTest::newRow("comment opener") << QByteArray("<!--<script>alert(1)</script>-->");
        // Text that already looks escaped must still round-trip: left as it is, a typed <\/ would
        // be unescaped to </ and lose its backslash.
        QTest::newRow("already escaped") << QByteArray("<\\/script> and <\\\\/ and <\\!-- and <\\");
        QTest::newRow("at the end") << QByteArray("tail <");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("utf8") << QByteArray("Grüße </stYle> 日本 <!DOCTYPE>");
    }
    void escapingKeepsTheBlockClosedAndRoundTrips()
    {
        QFETCH(QByteArray, markdown);
        const QByteArray escaped = escapeForScriptBlock(markdown);
        QVERIFY(!escaped.contains("</"));
        QVERIFY(!escaped.contains("<!"));
        QCOMPARE(unescapeScriptBlock(escaped), markdown);

        MarkdownPageInput in;
        in.templateHtml = kTemplate;
        in.markdown = markdown;
        const QByteArray page = buildMarkdownPage(in);
        // The parser's view of the block is exactly the escaped text: nothing leaked out, nothing of ours in.
        QCOMPARE(rawBlockAsParsed(page), escaped);
    }

    void nestingDepth_data()
    {
        QTest::addColumn<QByteArray>("markdown");
        QTest::addColumn<int>("depth");
        // Item i is indented by 2 * i spaces, one level below the item before it, so the last of
        // the 1,500 sits behind 2,998 spaces.
        QByteArray nested;
        for (int i = 0; i < 1500; ++i)
            nested += QByteArray(2 * i, ' ') + "- level\n";
        QTest::newRow("plain") << QByteArray("# Title\n\nText *emphasis* and -dash.\n") << 0;
        QTest::newRow("one list") << QByteArray("- a\n- b\n* c\n1. d\n") << 1;
        // The deepest level counts, not the last one: a is at 1, b at 2, c at 3, and d goes back
        // to 2.
        QTest::newRow("three levels") << QByteArray("- a\n  - b\n    1. c\n  - d\n") << 3;
        QTest::newRow("quotes and a list") << QByteArray("> > quoted\n> > - item\n") << 3;
        QTest::newRow("markers on one line") << QByteArray("- - - x\n") << 3;
        QTest::newRow("fenced code counts nothing") << QByteArray("```\n- a\n  - b\n```\ntext\n") << 0;
        QTest::newRow("1,500 nested lists stop past the bound") << nested << glim_web::kMarkdownMaxNesting + 1;
    }
    void nestingDepth()
    {
        QFETCH(QByteArray, markdown);
        QFETCH(int, depth);
        QCOMPARE(glim_web::markdownNestingDepth(markdown), depth);
    }

    void placeholdersAreFilledOnlyInTheTemplate()
    {
        MarkdownPageInput in;
        in.templateHtml = kTemplate;
        // The stylesheet and the Markdown below carry placeholder names and a </head> of their
        // own. Filling one placeholder after another over the whole page would replace these too.
        in.css = "body{} /* __MARKDOWN_RAW__ #THEME_PLACEHOLDER# </head> */ </style>";
        in.dark = true;
        in.baseUrl = "file:///tmp/a%27b/";
        in.showToc = false;
        in.tocExpanded = true;
        in.markdown = "# Title </head> #THEME_PLACEHOLDER# __MARKDOWN_BASE_URL__ /* __INJECTED_CSS__ */";
        const QByteArray page = buildMarkdownPage(in);
        QVERIFY(page.startsWith("<html data-darkmode=\"dark\">"));
        QCOMPARE(page.count("window.initialTocVisible = false; window.initialTocExpanded = true;"), 1);
        // The line sits in the head, right before the template's own end tag.
        QVERIFY(page.contains("window.initialTocExpanded = true;</script></head><body>"));
        QVERIFY(page.contains("go('file:///tmp/a%27b/');"));
        // The stylesheet went in unchanged apart from its end tag, and was not filled itself.
        QVERIFY(page.contains("body{} /* __MARKDOWN_RAW__ #THEME_PLACEHOLDER# <\\/head> */ <\\/style></style>"));
        QCOMPARE(unescapeScriptBlock(rawBlockAsParsed(page)), in.markdown);
        QCOMPARE(page.count("</style>"), 1);

        in.templateHtml = "<html>no raw block</html>";
        QVERIFY(buildMarkdownPage(in).isEmpty());
    }

    void baseUrlAndPalettes()
    {
        const QByteArray url = markdownBaseUrl(QStringLiteral("/tmp/it's here/docs/README.md"));
        // The folder keeps its trailing slash so that relative links resolve inside docs/, and the
        // apostrophe becomes %27 because the URL goes into a single-quoted script string.
        QCOMPARE(url, QByteArray("file:///tmp/it%27s%20here/docs/"));
        QCOMPARE(markdownThemeCss(QStringLiteral("nordic")), QStringLiteral(":/css/md_nordic.css"));
        QCOMPARE(markdownThemeCss(QStringLiteral("Nordic")), QString());
        QCOMPARE(markdownThemeCss(QStringLiteral("default")), QString());
    }
};

GLIM_TEST_CLASS(TstMarkdownPage)
#include "tst_markdownpage.moc"
