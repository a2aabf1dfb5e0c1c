// The featured view's search on real viewports and a real find bar: stepping with wrap in both directions, match
// case, the 5000-hit cap of the highlighted hits and what the bar is told beyond it, the hit cache rebuilt when the
// document or the flags change, a longer query that keeps its place, page switches, and closing the bar.
#include "support/testsupport.h"
#include "uikit/widgets/findbar.h"
#include "viewers/text/FeaturedView/featuredsearch.h"
#include "viewers/text/FeaturedView/featuredviewport.h"

#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// A viewer-like host with two pages (as source and format page) and the find bar over them.
struct SearchFixture {
    // Declared first and so destroyed last: the search object goes while the pages and the bar,
    // which are children of this widget, still exist.
    QWidget host;
    FeaturedViewport* pageA = nullptr;
    FeaturedViewport* pageB = nullptr;
    FindBar* bar = nullptr;
    // The page the search works on. The search asks for it through a callback, so a test switches
    // pages just by assigning this pointer, and then calls refreshSearch() as a viewer would.
    FeaturedViewport* current = nullptr;
    std::unique_ptr<FeaturedSearch> search;

    // Builds the widgets before the search. The callbacks capture this and read the members at
    // call time, so later changes of current or bar take effect, and the fixture has to stay at
    // its address.
    explicit SearchFixture(const QString& textA, const QString& textB = QString())
    {
        auto* layout = new QVBoxLayout(&host);
        pageA = new FeaturedViewport(&host);
        pageB = new FeaturedViewport(&host);
        for (FeaturedViewport* page : {pageA, pageB}) {
            page->init();
            layout->addWidget(page);
        }
        pageA->setPlainText(textA);
        pageB->setPlainText(textB);
        bar = new FindBar(&host);
        current = pageA;
        search = std::make_unique<FeaturedSearch>(
            &host, [this] { return current; }, [this] { return bar; });
        host.resize(640, 480);
        host.show();
        // The bar has to be visible, because refreshSearch() leaves everything alone while it is
        // hidden.
        bar->show();
    }

    // A step leaves the caret at the start of the hit, so the expected positions in the tests are
    // the start offsets of the matches.
    int caret() const { return current->textCursor().position(); }
    // The index is zero-based and must be within the selections, since at() does not accept an
    // index out of range.
    QColor background(int index) const { return current->searchSelections().at(index).format.background().color(); }
};

} // namespace

// Each test builds its own fixture, so no search state passes from one test or data row to the
// next. Those with a _data partner run once for each of its rows.
class TestFeaturedSearch : public QObject {
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void hitsAsDocumentFind_data();
    void hitsAsDocumentFind();
    void capAtMaxHits_data();
    void capAtMaxHits();
    void currentHitColour();
    void caseSwitchRebuildsHits();
    void editedDocumentRebuildsHits();
    void longerQueryKeepsItsPlace();
    void noHitKeepsCaret();
    void emptyQuery();
    void pageSwitchRepeatsOpenSearch();
    void closingClearsBothPages();
};

void TestFeaturedSearch::steps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("caseSensitive");
    // One letter is one call, and numbers and carets hold the expected result after each letter,
    // so the three must have the same length.
    QTest::addColumn<QString>("steps"); // s search, n next, p previous
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QList<int>>("carets");
    QTest::addColumn<int>("total");

    const QString text = QStringLiteral("alpha beta Alpha\nbeta ALPHA alpha");
    // Hits without case: 0, 11, 22, 28; with case: 0, 28.
    QTest::newRow("forward, wrap to first")
        << text << "alpha" << false << "snnnn" << QList<int>{1, 2, 3, 4, 1} << QList<int>{0, 11, 22, 28, 0} << 4;
    // Previous from hit 1 at offset 0 goes to hit 4 at 28, then back through 22 and 11.
    QTest::newRow("backward from first wraps to last")
        << text << "alpha" << false << "sppp" << QList<int>{1, 4, 3, 2} << QList<int>{0, 28, 22, 11} << 4;
    // With just the hits at 0 and 28 left, the second next wraps to 0 and previous wraps to 28
    // again.
    QTest::newRow("match case") << text << "alpha" << true << "snnp" << QList<int>{1, 2, 1, 2}
                                << QList<int>{0, 28, 0, 28} << 2;
    // The single exact hit is at 22, so next and previous both wrap around to the same place.
    QTest::newRow("upper-case query, match case")
        << text << "ALPHA" << true << "snp" << QList<int>{1, 1, 1} << QList<int>{22, 22, 22} << 1;
    // The text does hold these three characters around its line break, but a match cannot span two
    // lines, so the count and the caret stay at 0.
    QTest::newRow("hit across words") << text << "a\nb" << false << "s" << QList<int>{0} << QList<int>{0} << 0;
}

void TestFeaturedSearch::steps()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, caseSensitive);
    QFETCH(QString, steps);
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, carets);
    QFETCH(int, total);

    SearchFixture f(text);
    for (int i = 0; i < steps.size(); ++i) {
        const QChar step = steps.at(i);
        if (step == u's')
            f.search->search(query, caseSensitive);
        else if (step == u'n')
            f.search->findNext(caseSensitive);
        else
            f.search->findPrev(caseSensitive);
        // The status is checked after each step and not just at the end, so a wrong wrap in the
        // middle is caught where it happens.
        const SearchMatchStatus& status = f.search->matchStatus();
        QCOMPARE(status.query, query);
        QCOMPARE(status.current, numbers.at(i));
        QCOMPARE(status.total, total);
        QCOMPARE(f.caret(), carets.at(i));
        // These totals are far below the cap, so the number of highlighted hits equals the number
        // of matches.
        QCOMPARE(int(f.current->searchSelections().size()), total);
    }
    // The backward flag is never kept.
    QVERIFY(!f.search->state().flags.testFlag(QTextDocument::FindBackward));
    QCOMPARE(f.search->state().flags.testFlag(QTextDocument::FindCaseSensitively), caseSensitive);
    // The bar shows the last step's number and the total, such as "2/4" after the backward row.
    QCOMPARE(f.bar->currentStatusText(),
             total ? QStringLiteral("%1/%2").arg(numbers.last()).arg(total) : QStringLiteral("0/0"));
}

// The rows carry no expected offsets: the test takes them from QTextDocument::find(), so the
// search has to agree with Qt on the odd cases too.
void TestFeaturedSearch::hitsAsDocumentFind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("caseSensitive");
    const QChar nbsp(0x00A0);
    // Hits do not overlap, as each search goes on at the end of the last hit: the expected starts
    // are 0, 2 and 6, not 0, 1, 2, 3.
    QTest::newRow("overlapping candidates") << "aaaaa\naaa"
                                            << "aa" << false;
    // A plain space at offset 1 and a no-break space at 3, so the next two rows look for each kind
    // in a text that has both.
    const QString spaced = QStringLiteral("a b") + nbsp + QStringLiteral("c");
    QTest::newRow("no-break space matches a space") << spaced << " " << false;
    QTest::newRow("no-break space in the query") << spaced << QString(nbsp) << false;
    // The UTF-16 literals with escapes keep the text independent of the encoding of the source
    // file.
    QTest::newRow("accented, without case")
        << QStringView(u"\u00c9t\u00e9 \u00e9T\u00c9").toString() << QStringView(u"\u00e9t\u00e9").toString() << false;
    QTest::newRow("accented, with case") << QStringView(u"\u00c9t\u00e9 \u00e9t\u00e9").toString()
                                         << QStringView(u"\u00e9t\u00e9").toString() << true;
    // Offsets count UTF-16 units and each of these characters takes two, so the hits start at 0, 3
    // and 6 and end at 2, 5 and 8.
    QTest::newRow("surrogate pairs") << QStringView(u"\U0001F600x\U0001F600\n\U0001F600").toString()
                                     << QStringView(u"\U0001F600").toString() << true;
    QTest::newRow("line breaks never match") << "ab\ncd"
                                             << "b\nc" << false;
    QString longLine;
    // One word in ten is key3, which makes 5500 matches in a single line, 500 more than the cap.
    for (int i = 0; i < 55000; ++i)
        longLine += QStringLiteral("key%1 ").arg(i % 10);
    QTest::newRow("one long line past the cap") << longLine << "KEY3" << false;
}

void TestFeaturedSearch::hitsAsDocumentFind()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(bool, caseSensitive);
    SearchFixture f(text);
    f.search->search(query, caseSensitive);

    // What stepping the document's own find from the start gives.
    const QTextDocument::FindFlags flags =
        caseSensitive ? QTextDocument::FindCaseSensitively : QTextDocument::FindFlags();
    QList<int> starts;
    QList<int> ends;
    QTextCursor c(f.current->document());
    // The reference loop stops at the same cap as the search, otherwise the long line would give
    // 5500 starts against 5000.
    while (starts.size() < FeaturedSearch::MaxHits) {
        const QTextCursor hit = f.current->document()->find(query, c, flags);
        // A null cursor means no further match, as the document's find does not wrap around.
        if (hit.isNull())
            break;
        starts.append(hit.selectionStart());
        ends.append(hit.selectionEnd());
        c = hit;
        // Drops the selection and leaves the cursor at the end of the hit, so the next find cannot
        // return the same hit or one that overlaps it.
        c.setPosition(hit.selectionEnd());
    }
    QCOMPARE(f.search->state().hitStarts, starts);
    // The sizes are compared first, so that the loop below cannot index past the end of the
    // shorter list.
    QCOMPARE(int(f.search->state().hitSelections.size()), int(ends.size()));
    for (int i = 0; i < ends.size(); ++i)
        QCOMPARE(f.search->state().hitSelections.at(i).cursor.selectionEnd(), ends.at(i));
    QCOMPARE(f.search->matchStatus().total, int(starts.size()));
}

// The rows lie above, at and just below the cap. With 12000 hits the last one is not among the
// listed ones, and its reported number is then the cap itself, 5000.
void TestFeaturedSearch::capAtMaxHits_data()
{
    QTest::addColumn<int>("hits");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("lastNumber"); // reported for the document's last hit
    QTest::newRow("12000 hits") << 12000 << 5000 << 5000;
    QTest::newRow("exactly 5000") << 5000 << 5000 << 5000;
    QTest::newRow("4999") << 4999 << 4999 << 4999;
}

void TestFeaturedSearch::capAtMaxHits()
{
    QFETCH(int, hits);
    QFETCH(int, total);
    QFETCH(int, lastNumber);

    QString text;
    // Each line has one match at its fifth character offset, so the first hit in the document is
    // at 5.
    for (int i = 0; i < hits; ++i)
        text += QStringLiteral("line needle %1\n").arg(i);
    SearchFixture f(text);
    // The offset in the string is also the position in the document, because each newline becomes
    // one block separator.
    const int lastHit = int(text.lastIndexOf(QLatin1String("needle")));

    f.search->search(QStringLiteral("NEEDLE"), false);
    QCOMPARE(f.search->matchStatus().current, 1);
    QCOMPARE(f.search->matchStatus().total, total);
    // A reference to the live state: currentHit is read through it again after findPrev().
    const SearchState& state = f.search->state();
    QCOMPARE(int(state.hitSelections.size()), total);
    QCOMPARE(int(state.hitStarts.size()), total);
    // The first hits from the document start, in order.
    QCOMPARE(state.hitStarts.first(), 5);
    for (int i = 1; i < state.hitStarts.size(); ++i)
        QVERIFY(state.hitStarts.at(i - 1) < state.hitStarts.at(i));
    QCOMPARE(state.hitSelections.last().cursor.selectionStart(), state.hitStarts.last());
    QCOMPARE(int(f.current->searchSelections().size()), total);

    // Previous from the first hit wraps to the document's last hit.
    f.search->findPrev(false);
    QCOMPARE(f.caret(), lastHit);
    QCOMPARE(f.search->matchStatus().current, lastNumber);
    QCOMPARE(f.search->matchStatus().total, total);
    // currentHit is an index into the listed hits, so a last hit beyond the cap gives -1 although
    // the caret stands on it. With exactly 5000 hits it is 4999, and with 4999 it is 4998.
    QCOMPARE(state.currentHit, hits > total ? -1 : total - 1);
    // The first hit has gone back to the plain colour, also when no listed hit is the current one.
    QCOMPARE(f.background(0), FeaturedSearch::hitColor());

    // And next wraps back to the first one.
    f.search->findNext(false);
    QCOMPARE(f.caret(), 5);
    QCOMPARE(f.search->matchStatus().current, 1);
    QCOMPARE(f.background(0), FeaturedSearch::currentHitColor());
}

void TestFeaturedSearch::currentHitColour()
{
    SearchFixture f(QStringLiteral("ab ab ab"));
    f.search->search(QStringLiteral("ab"), false);
    f.search->findNext(false);
    // This index counts from zero, while the number in matchStatus() counts from one: the second
    // hit is 1 here and 2 there.
    QCOMPARE(f.search->state().currentHit, 1);
    QCOMPARE(f.background(0), FeaturedSearch::hitColor());
    QCOMPARE(f.background(1), FeaturedSearch::currentHitColor());
    QCOMPARE(f.background(2), FeaturedSearch::hitColor());
    QCOMPARE(FeaturedSearch::hitColor(), QColor(255, 255, 0, 100));
    QCOMPARE(FeaturedSearch::currentHitColor(), QColor(255, 140, 0, 200));
    // The hit selections follow the caret's line in the viewport.
    const QList<QTextEdit::ExtraSelection> extra = f.current->extraSelections();
    // One selection for the caret's line and three for the hits. Index 2 is therefore the second
    // hit, which starts at offset 3.
    QCOMPARE(int(extra.size()), 4);
    QCOMPARE(extra.at(2).cursor.selectionStart(), 3);
    QCOMPARE(extra.at(2).format.background().color(), FeaturedSearch::currentHitColor());
}

void TestFeaturedSearch::caseSwitchRebuildsHits()
{
    // Without case the hits are at 0, 5, 10 and 15; with case just those at 5 and 15 remain.
    SearchFixture f(QStringLiteral("Word word WORD word"));
    f.search->search(QStringLiteral("word"), false);
    QCOMPARE(f.search->matchStatus().total, 4);
    f.search->findNext(false);
    QCOMPARE(f.caret(), 5);
    QCOMPARE(f.search->matchStatus().current, 2);

    // Match Case switched on: the next step finds the next exact hit and counts only those.
    f.search->findNext(true);
    // From 5 the step passes over WORD at 10. The hit at 15 was number 4 of the old list and is
    // number 2 of the new one, so the old list cannot have been used.
    QCOMPARE(f.caret(), 15);
    QCOMPARE(f.search->matchStatus().current, 2);
    QCOMPARE(f.search->matchStatus().total, 2);
    // The flags are stored with the hits, which lets a step notice that the list was built for
    // another setting.
    QCOMPARE(f.search->state().hitFlags, QTextDocument::FindFlags(QTextDocument::FindCaseSensitively));
}

void TestFeaturedSearch::editedDocumentRebuildsHits()
{
    SearchFixture f(QStringLiteral("cat dog cat"));
    f.search->search(QStringLiteral("cat"), false);
    QCOMPARE(f.search->matchStatus().total, 2);
    const int revision = f.search->state().hitRevision;
    f.search->findNext(false);
    // Stepping changes the caret and the highlights but not the document, so the hit list is still
    // the one from the first search.
    QCOMPARE(f.search->state().hitRevision, revision);

    // Text inserted before the current hit: the next step counts the new hit too.
    QTextCursor insert(f.current->document());
    // A separate cursor makes the edit, and the view's own caret moves along with its text, from 8
    // to 12.
    insert.setPosition(3);
    insert.insertText(QStringLiteral(" cat"));
    f.search->findPrev(false);
    QVERIFY(f.search->state().hitRevision != revision);
    QCOMPARE(f.search->matchStatus().total, 3);
    // The hits are now at 0, 4 and 12. Previous from 12 lands on the inserted word at 4, which is
    // number 2 of 3.
    QCOMPARE(f.search->matchStatus().current, 2);
    QCOMPARE(f.caret(), 4);
}

void TestFeaturedSearch::longerQueryKeepsItsPlace()
{
    // The query "ab" matches at 0, 3, 7 and 10, and "abc" at 3 and 10.
    SearchFixture f(QStringLiteral("ab abc ab abc"));
    f.search->search(QStringLiteral("ab"), false);
    f.search->findNext(false);
    QCOMPARE(f.caret(), 3);
    // Typing on: the search starts again at the current hit, which still matches.
    f.search->search(QStringLiteral("abc"), false);
    // A search that began after the current hit would jump to 10 here, and the text would run away
    // from the user at each typed letter.
    QCOMPARE(f.caret(), 3);
    QCOMPARE(f.search->matchStatus().current, 1);
    QCOMPARE(f.search->matchStatus().total, 2);
}

void TestFeaturedSearch::noHitKeepsCaret()
{
    SearchFixture f(QStringLiteral("one two three"));
    f.search->search(QStringLiteral("two"), false);
    QCOMPARE(f.caret(), 4);
    QCOMPARE(int(f.current->searchSelections().size()), 1);

    f.search->search(QStringLiteral("four"), false);
    // The caret stays on the last hit of the earlier query, although its highlights are removed.
    QCOMPARE(f.caret(), 4);
    QVERIFY(f.current->searchSelections().isEmpty());
    QVERIFY(f.search->state().cursor.isNull());
    QCOMPARE(int(f.search->state().hitStarts.size()), 0);
    // The status keeps the query that failed, which tells "no match" apart from "no query", where
    // the total is 0 as well.
    QCOMPARE(f.search->matchStatus().query, QStringLiteral("four"));
    QCOMPARE(f.search->matchStatus().current, 0);
    QCOMPARE(f.search->matchStatus().total, 0);
    QCOMPARE(f.bar->currentStatusText(), QStringLiteral("0/0"));
}

void TestFeaturedSearch::emptyQuery()
{
    SearchFixture f(QStringLiteral("x y x"), QStringLiteral("x"));
    f.search->search(QStringLiteral("x"), false);
    // The page is not the current one, so this shows that an empty query clears both pages and not
    // just the one in front.
    f.pageB->setSearchSelections(f.pageA->searchSelections()); // stale highlights on the other page
    QCOMPARE(f.caret(), 0);

    // Find next and previous without a query do nothing.
    f.search->search(QString(), false);
    QCOMPARE(f.search->matchStatus().query, QString());
    QCOMPARE(f.search->matchStatus().total, 0);
    QVERIFY(f.pageA->searchSelections().isEmpty());
    QVERIFY(f.pageB->searchSelections().isEmpty());
    QVERIFY(f.search->state().cursor.isNull());
    f.search->findNext(false);
    f.search->findPrev(true);
    QCOMPARE(f.caret(), 0);
    QVERIFY(f.pageA->searchSelections().isEmpty());
    // findPrev(true) returned before it stored its flag, so a step without a query does not change
    // the state either.
    QVERIFY(!f.search->state().flags.testFlag(QTextDocument::FindCaseSensitively));

    // Steps before any search at all are ignored as well.
    SearchFixture g(QStringLiteral("x y x"));
    g.search->findNext(false);
    QCOMPARE(g.caret(), 0);
    QVERIFY(g.pageA->searchSelections().isEmpty());
}

void TestFeaturedSearch::pageSwitchRepeatsOpenSearch()
{
    SearchFixture f(QStringLiteral("k k k"), QStringLiteral("{\n    \"k\": 1\n}"));
    f.search->search(QStringLiteral("k"), false);
    f.search->findNext(false);
    QCOMPARE(f.search->matchStatus().total, 3);

    // The other page shown: the search runs there, from its own caret.
    f.current = f.pageB;
    f.search->refreshSearch();
    QCOMPARE(f.search->matchStatus().current, 1);
    QCOMPARE(f.search->matchStatus().total, 1);
    // The braces, the line break, the indentation and the quote take offsets 0 to 6, so the k is
    // at 7.
    QCOMPARE(f.caret(), 7);
    QCOMPARE(int(f.pageB->searchSelections().size()), 1);
    // The first page keeps what it was given.
    QCOMPARE(int(f.pageA->searchSelections().size()), 3);

    // With the bar closed a page switch leaves everything alone.
    f.bar->hide();
    f.current = f.pageA;
    f.search->refreshSearch();
    QCOMPARE(f.search->matchStatus().total, 1);
    QCOMPARE(f.search->state().hitView.data(), f.pageB);

    // Without a bar, requests are ignored.
    f.bar = nullptr;
    f.search->search(QStringLiteral("k"), false);
    QCOMPARE(f.search->state().hitView.data(), f.pageB);
}

// The search is case-sensitive so that the check for empty flags below has something to reset.
void TestFeaturedSearch::closingClearsBothPages()
{
    SearchFixture f(QStringLiteral("q q"), QStringLiteral("q"));
    f.search->search(QStringLiteral("q"), true);
    f.current = f.pageB;
    f.search->refreshSearch();
    QCOMPARE(int(f.pageA->searchSelections().size()), 2);
    QCOMPARE(int(f.pageB->searchSelections().size()), 1);

    // Called while pageB is current, yet pageA has to lose its highlights too.
    f.search->clearSearch();
    QVERIFY(f.pageA->searchSelections().isEmpty());
    QVERIFY(f.pageB->searchSelections().isEmpty());
    const SearchState& state = f.search->state();
    QVERIFY(state.query.isEmpty());
    QCOMPARE(state.flags, QTextDocument::FindFlags());
    QVERIFY(state.cursor.isNull());
    QVERIFY(state.hitSelections.isEmpty());
    // The cached page is let go together with the hits, and -1 stands for "none" in both the
    // revision and the current index.
    QVERIFY(!state.hitView);
    QCOMPARE(state.hitRevision, -1);
    QCOMPARE(state.currentHit, -1);
    QCOMPARE(f.search->matchStatus().query, QString());
    QCOMPARE(f.search->matchStatus().current, 0);
    // The bar is told as well, so the old count does not stay visible after the search is cleared.
    QCOMPARE(f.bar->currentStatusText(), QStringLiteral("0/0"));
}

GLIM_TEST_CLASS(TestFeaturedSearch)
#include "tst_featuredsearch.moc"
