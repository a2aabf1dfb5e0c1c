// The featured editor on a real display: syntax choice and the foldable flag, nested folds, search through closed
// folds, wrap, whitespace display, themes, the caret-line and search selections, line selection, the Space key and
// the badge of a cut line with its tooltip.
#include "featuredfixture.h"
#include "support/testsupport.h"
#include "uikit/themes/materialtooltip.h"
#include "viewers/text/FeaturedView/featuredsyntaxhighlighter.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/text/truncationbadge.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using featured::range;
using featured::visibleBlockNumbers;

class TstFeaturedViewport : public QObject {
    Q_OBJECT

    std::unique_ptr<featured::Panel> makePanel(const QString& text = featured::cppSnippet(),
                                               const QString& name = QStringLiteral("main.cpp"))
    {
        return featured::showPanel(text, name, QSize(700, 400));
    }

private slots:
    // The flag follows the definition; "none" (no definition) in any form is not foldable, and only a change of
    // the flag is announced.
    void docFoldableFollowsDefinition_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("foldable");
        QTest::addColumn<int>("announced");
        QTest::newRow("c++") << QStringList{QStringLiteral("A.CPP")} << true << 1;
        QTest::newRow("unknown suffix") << QStringList{QStringLiteral("notes.zzq")} << false << 0;
        QTest::newRow("c++ then unknown")
            << QStringList{QStringLiteral("a.cpp"), QStringLiteral("b.zzq")} << false << 2;
        QTest::newRow("c++ twice") << QStringList{QStringLiteral("a.cpp"), QStringLiteral("b.h")} << true << 1;
    }
    void docFoldableFollowsDefinition()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, foldable);
        QFETCH(int, announced);
        FeaturedViewport view;
        view.init();
        QSignalSpy spy(&view, &FeaturedViewport::sigDocFoldableChanged);
        for (const QString& f : files)
            view.setSyntaxForFile(f);
        QCOMPARE(view.isDocFoldable(), foldable);
        QCOMPARE(spy.count(), announced);
        if (foldable)
            QCOMPARE(view.highlighter()->definition().name(), QStringLiteral("C++"));
        else if (files.size() > 1)
            QCOMPARE(view.highlighter()->definition().name(), QStringLiteral("C++")); // keeps the one it had
    }

    // Fold the inner loop, then the function around it; opening the function opens the loop too. The sidebar's
    // numbers and markers follow, and a sidebar click folds like the viewport call does.
    void nestedFolds()
    {
        auto p = makePanel();
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        QVERIFY(v->isDocFoldable());
        QVERIFY(p->sidebar->foldEnabled());
        QVERIFY(v->isFoldable(p->block(3)));
        QVERIFY(v->isFoldable(p->block(4)));
        QVERIFY(v->isFoldable(p->block(5)));
        QVERIFY(!v->isFoldable(p->block(2)));
        QVERIFY(!v->isFoldable(p->block(6)));
        QSignalSpy toggled(v, &FeaturedViewport::sigFoldToggled);
        const int allLines = int(v->document()->documentLayout()->documentSize().height());

        v->toggleFold(p->block(4));
        QCOMPARE(visibleBlockNumbers(v->document()), QList<int>({0, 1, 2, 3, 4, 10, 11, 12}));
        QVERIFY(v->isFolded(p->block(4)));
        QVERIFY(!v->isFolded(p->block(3)));
        QCOMPARE(int(v->document()->documentLayout()->documentSize().height()), allLines - 5);

        v->toggleFold(p->block(3));
        QCOMPARE(visibleBlockNumbers(v->document()), QList<int>({0, 1, 2, 3, 12}));
        QVERIFY(v->isFolded(p->block(3)));
        p->feedSidebar();
        QCOMPARE(p->sidebar->geometries().keys().size(), 5);
        QCOMPARE(p->sidebar->geometries().lastKey().blockNumber(), 12);
        QCOMPARE(p->sidebar->folds().value(p->block(3)), true);
        QVERIFY(!p->sidebar->folds().contains(p->block(4))); // hidden: no marker
        // The rows stay contiguous over the folded region.
        QCOMPARE(p->sidebar->geometries().value(p->block(12)).top(),
                 p->sidebar->geometries().value(p->block(3)).bottom());

        v->toggleFold(p->block(3));
        QCOMPARE(visibleBlockNumbers(v->document()), range(0, 12));
        QVERIFY(!v->isFolded(p->block(4)));
        QCOMPARE(int(v->document()->documentLayout()->documentSize().height()), allLines);
        QCOMPARE(toggled.count(), 3);

        // The same through the sidebar: a release in the marker column of the loop's row.
        QTRY_VERIFY(p->sidebar->geometries().contains(p->block(4)));
        const QRectF row = p->sidebar->geometries().value(p->block(4));
        const QPoint marker(p->sidebar->width() - int(p->sidebar->marginWidth()) - 3, int(row.center().y()));
        QTest::mouseClick(p->sidebar, Qt::LeftButton, {}, marker);
        QCOMPARE(visibleBlockNumbers(v->document()), QList<int>({0, 1, 2, 3, 4, 10, 11, 12}));
        QTRY_COMPARE(p->sidebar->folds().value(p->block(4)), true);
        QTest::mouseClick(p->sidebar, Qt::LeftButton, {}, marker);
        QCOMPARE(visibleBlockNumbers(v->document()), range(0, 12));
    }

    // A region that never ends hides everything after it; opening shows it all again. An invalid block changes
    // nothing.
    void unclosedRegionAndInvalidBlock()
    {
        auto p = makePanel(QStringLiteral("int f()\n{\n  a();\n  b();\n"), QStringLiteral("open.cpp"));
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        QVERIFY(v->isFoldable(p->block(1)));
        v->toggleFold(p->block(1));
        QCOMPARE(visibleBlockNumbers(v->document()), QList<int>({0, 1}));
        QSignalSpy toggled(v, &FeaturedViewport::sigFoldToggled);
        v->toggleFold(QTextBlock());
        QCOMPARE(toggled.count(), 0);
        QCOMPARE(visibleBlockNumbers(v->document()), QList<int>({0, 1}));
        v->toggleFold(p->block(1));
        QCOMPARE(visibleBlockNumbers(v->document()), range(0, 4));
    }

    void findText_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<int>("caretFrom");     // caret position before the search
        QTest::addColumn<int>("expectedBlock"); // -1: no hit
        QTest::addColumn<bool>("foldFirst");    // close the function and the loop first
        QTest::newRow("forward") << QStringLiteral("return") << false << 0 << 10 << false;
        QTest::newRow("forward wraps to the start") << QStringLiteral("include") << false << 60 << 0 << false;
        QTest::newRow("backward wraps to the end") << QStringLiteral("the end") << true << 5 << 12 << false;
        QTest::newRow("inside nested closed folds") << QStringLiteral("call") << false << 0 << 6 << true;
        QTest::newRow("no hit") << QStringLiteral("absent") << false << 3 << -1 << true;
        QTest::newRow("empty query") << QString() << false << 3 << -1 << false;
    }
    void findText()
    {
        QFETCH(QString, query);
        QFETCH(bool, backward);
        QFETCH(int, caretFrom);
        QFETCH(int, expectedBlock);
        QFETCH(bool, foldFirst);
        auto p = makePanel();
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        if (foldFirst) {
            v->toggleFold(p->block(5));
            v->toggleFold(p->block(3));
        }
        const QList<int> visibleBefore = visibleBlockNumbers(v->document());
        QTextCursor c = v->textCursor();
        c.setPosition(caretFrom);
        v->setTextCursor(c);

        const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
        const QTextCursor hit = v->findText(query, flags, true, false);
        if (expectedBlock < 0) {
            QVERIFY(hit.isNull());
            QCOMPARE(v->textCursor().position(), caretFrom);
            QCOMPARE(visibleBlockNumbers(v->document()), visibleBefore);
            return;
        }
        QVERIFY(!hit.isNull());
        QCOMPARE(hit.selectedText(), query);
        QCOMPARE(hit.block().blockNumber(), expectedBlock);
        QVERIFY(hit.block().isVisible());
        QCOMPARE(v->textCursor().position(), hit.selectionStart());
        QVERIFY(!v->textCursor().hasSelection());
        if (foldFirst) // both enclosing folds opened
            QVERIFY(!v->isFolded(p->block(3)) && !v->isFolded(p->block(5)));
    }

    // A search from the selection's start finds the selected hit again; from its end, the next one.
    void findFromSelectionStartOrEnd()
    {
        auto p = makePanel(QStringLiteral("ab ab ab"), QStringLiteral("t.txt"));
        QVERIFY(p);
        QTextCursor sel(p->view->document());
        sel.setPosition(3);
        sel.setPosition(5, QTextCursor::KeepAnchor);
        QCOMPARE(p->view->findText(QStringLiteral("ab"), {}, true, true, sel).selectionStart(), 3);
        QCOMPARE(p->view->findText(QStringLiteral("ab"), {}, true, false, sel).selectionStart(), 6);
        // A cursor of another document counts as none: the caret is used.
        QTextDocument other(QStringLiteral("ab"));
        QTextCursor foreign(&other);
        foreign.setPosition(2);
        QCOMPARE(p->view->findText(QStringLiteral("ab"), {}, true, false, foreign).selectionStart(), 6);
    }

    void wordWrap()
    {
        auto p = makePanel(QString(400, QLatin1Char('x')) + QStringLiteral("\nshort"), QStringLiteral("w.txt"));
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        QSignalSpy spy(v, &FeaturedViewport::sigWordWrapChanged);
        v->setWordWrap(QTextOption::WrapAnywhere);
        QCOMPARE(v->wordWrapMode(), QTextOption::WrapAnywhere);
        QCOMPARE(v->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QTRY_VERIFY(p->block(0).layout()->lineCount() > 1);
        v->setWordWrap(QTextOption::NoWrap);
        QCOMPARE(v->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QTRY_COMPARE(p->block(0).layout()->lineCount(), 1);
        QTRY_VERIFY(v->horizontalScrollBar()->isVisible());
        QCOMPARE(spy.count(), 2);
    }

    // A line of more format runs than a layout takes at once is coloured around what the view shows: its layout
    // holds at most the bound, and the text at the view's top left and bottom right is coloured wherever it is
    // scrolled to, also when the view shows more characters than the bound has runs (then it holds what is shown).
    void longLineColouredWhereShown_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("grown");
        QTest::addColumn<bool>("blanks");
        QTest::newRow("wrapped, scrolled down") << true << false << false;
        QTest::newRow("not wrapped, scrolled right") << false << false << false;
        QTest::newRow("wrapped, grown past the bound") << true << true << false;
        QTest::newRow("wrapped, blanks shown") << true << false << true;
    }
    void longLineColouredWhereShown()
    {
        QFETCH(bool, wrap);
        QFETCH(bool, grown);
        QFETCH(bool, blanks);
        // With blanks shown, each blank is a run of its own besides the tags' runs.
        const QString open = blanks ? QStringLiteral("<a> ") : QStringLiteral("<a>");
        const QString line = open.repeated(30000) + QStringLiteral("</a>").repeated(30000);
        auto p = makePanel(line, QStringLiteral("nested.xml"));
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        if (blanks)
            v->setShowWhitespace(true);
        v->setWordWrap(wrap ? QTextOption::WrapAnywhere : QTextOption::NoWrap);
        const QTextBlock block = p->block(0);
        const auto runs = [&] { return block.layout()->formats().size(); };
        // A character the view shows at its top left or bottom right (far along one unwrapped line, as the line
        // itself places it), and whether its layout gives it a colour.
        const auto shownAt = [&](bool bottomRight) {
            const QPoint at =
                bottomRight ? QPoint(v->viewport()->width() - 3, v->viewport()->height() - 3) : QPoint(2, 2);
            const int position = wrap ? v->cursorForPosition(at).positionInBlock()
                                      : block.layout()->lineAt(0).xToCursor(v->horizontalScrollBar()->value() + at.x());
            // Past the line's end (its last row is short) the last character is the one shown.
            return std::min(position, int(line.size()) - 1);
        };
        const auto coloured = [&](int at) {
            for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
                if (at >= r.start && at < r.start + r.length)
                    return r.format.hasProperty(QTextFormat::ForegroundBrush);
            }
            return false;
        };
        const auto shownColoured = [&] { return coloured(shownAt(false)) && coloured(shownAt(true)); };
        // At most the bound, or the runs of what is shown where those are more; blanks shown may add twice that.
        const auto withinBound = [&] {
            const int bound = std::max(FeaturedSyntaxHighlighter::kMaxLineRuns, shownAt(true) - shownAt(false) + 2);
            return runs() <= (blanks ? 3 : 1) * bound;
        };
        QTRY_VERIFY(runs() > 0);
        QVERIFY2(withinBound(), qPrintable(QString::number(runs())));
        QVERIFY(shownColoured());
        if (grown) {
            // Small characters in a large window: the view shows more characters than the least bound has runs.
            QFont f = v->font();
            f.setPixelSize(5);
            v->setFont(f);
            p->resize(1600, 1000);
            QTRY_VERIFY(shownAt(true) - shownAt(false) > 2 * FeaturedSyntaxHighlighter::kMaxLineRuns);
            QTRY_VERIFY(shownColoured());
            QVERIFY2(withinBound(), qPrintable(QString::number(runs())));
        }
        QScrollBar* bar = wrap ? v->verticalScrollBar() : v->horizontalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum() / 2);
        QVERIFY(shownAt(false) > line.size() / 4);
        QTRY_VERIFY(shownColoured());
        QVERIFY2(withinBound(), qPrintable(QString::number(runs())));
        bar->setValue(bar->maximum());
        QTRY_VERIFY(shownColoured());
        bar->setValue(0);
        QTRY_VERIFY(shownColoured());
        QCOMPARE(shownAt(false), 0);
        // The keys that move the cursor to the line's end and back scroll the view as well.
        v->setFocus();
        QTest::keyClick(v, Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(shownAt(true) >= int(line.size()) - 1);
        QTRY_VERIFY(shownColoured());
        QTest::keyClick(v, Qt::Key_Home, Qt::ControlModifier);
        QTRY_COMPARE(shownAt(false), 0);
        QTRY_VERIFY(shownColoured());
    }

    // A long last line cut by its window stops its highlighting at the cut; once a line follows it, the line is
    // highlighted again to its end, and the next line starts in the state the whole line leaves (here an open
    // comment), as in a view given both lines at once.
    void lineAfterACutLastLineStartsInItsState()
    {
        const QString first = QStringLiteral("<a>").repeated(30000) + QStringLiteral("<!-- open");
        const QString second = QStringLiteral("still a comment -->");
        const auto formatAt = [](featured::Panel* p, int block, int at) -> QTextCharFormat {
            for (const QTextLayout::FormatRange& r : p->block(block).layout()->formats()) {
                if (at >= r.start && at < r.start + r.length)
                    return r.format;
            }
            return {};
        };
        // The comment's colour, from a short first line that is never cut.
        auto shortOne = makePanel(QStringLiteral("<a><!-- open\n") + second, QStringLiteral("short.xml"));
        QVERIFY(shortOne);
        QTRY_VERIFY(!shortOne->view->highlighter()->isHighlighting() &&
                    !shortOne->block(1).layout()->formats().isEmpty());
        const QTextCharFormat expected = formatAt(shortOne.get(), 1, 2);
        QVERIFY(expected.hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(expected.foreground() != formatAt(shortOne.get(), 0, 1).foreground());

        auto whole = makePanel(first + QLatin1Char('\n') + second, QStringLiteral("both.xml"));
        QVERIFY(whole);
        QTRY_VERIFY(!whole->view->highlighter()->isHighlighting() && !whole->block(1).layout()->formats().isEmpty());
        QVERIFY(whole->view->highlighter()->hasCutLines());
        QCOMPARE(formatAt(whole.get(), 1, 2).foreground(), expected.foreground());

        auto grown = makePanel(first, QStringLiteral("grown.xml"));
        QVERIFY(grown);
        QTRY_VERIFY(!grown->view->highlighter()->isHighlighting() && !grown->block(0).layout()->formats().isEmpty());
        QVERIFY(grown->view->highlighter()->hasCutLines());
        QTextCursor end(grown->view->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QLatin1Char('\n') + second);
        QTRY_VERIFY(!grown->view->highlighter()->isHighlighting() && !grown->block(1).layout()->formats().isEmpty());
        QCOMPARE(formatAt(grown.get(), 1, 2).foreground(), expected.foreground());
    }

    void showWhitespace()
    {
        auto p = makePanel();
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        v->setShowWhitespace(true);
        QVERIFY(v->highlighter()->showWhitespace());
        QVERIFY(v->document()->defaultTextOption().flags().testFlag(QTextOption::ShowTabsAndSpaces));
        const QTextBlock tabs = p->block(8); // "\t\tstep(i);"
        const QList<QTextLayout::FormatRange> ranges = tabs.layout()->formats();
        QVERIFY(!ranges.isEmpty());
        QCOMPARE(ranges.first().start, 0);
        QCOMPARE(ranges.first().length, 2);
        QCOMPARE(ranges.first().format.foreground().color().alpha(), 76);
        const QTextOption::WrapMode wrapBefore = v->wordWrapMode();
        v->setShowWhitespace(false);
        QVERIFY(!v->document()->defaultTextOption().flags().testFlag(QTextOption::ShowTabsAndSpaces));
        QCOMPARE(v->wordWrapMode(), wrapBefore);
        for (const QTextLayout::FormatRange& r : tabs.layout()->formats())
            QVERIFY(r.format.foreground().color().alpha() != 76);
    }

    // The first page is drawn from the glyphs its layout shaped; a change of the font or of the text options after
    // that frame draws what a view made with that change from the start draws, and no layout keeps its glyphs.
    void changeAfterTheFirstPaint_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("font grows") << 0;
        QTest::newRow("font family") << 1;
        QTest::newRow("whitespace shown") << 2;
    }
    void changeAfterTheFirstPaint()
    {
        QFETCH(int, change);
        const auto apply = [change](FeaturedViewport* v) {
            QFont f = v->font();
            if (change == 0)
                f.setPixelSize(20);
            if (change == 1)
                f.setFamilies({QStringLiteral("DejaVu Serif")});
            if (change == 2)
                v->setShowWhitespace(true);
            else
                v->setFont(f);
        };
        QString text;
        for (int i = 0; i < 40; ++i)
            text += featured::cppSnippet().section(QLatin1Char('\n'), i % 13, i % 13) + QLatin1Char('\n');
        const auto make = [&text](const std::function<void(FeaturedViewport*)>& before) {
            auto p = std::make_unique<featured::Panel>();
            p->resize(QSize(600, 400));
            p->view->setCursorWidth(0); // no blinking caret in the pictures
            if (before)
                before(p->view);
            p->show(text, QStringLiteral("t.txt"));
            p->QWidget::show();
            if (!QTest::qWaitForWindowExposed(p.get()))
                return std::unique_ptr<featured::Panel>();
            p->view->viewport()->repaint();
            return p;
        };
        auto changed = make({});
        QVERIFY(changed);
        apply(changed->view);
        changed->sidebar->updateWidth(); // as the panel does at a change of the font
        auto fresh = make(apply);
        QVERIFY(fresh);
        QTRY_COMPARE(changed->view->viewport()->size(), fresh->view->viewport()->size());
        const QImage got = changed->view->viewport()->grab().toImage();
        const QImage want = fresh->view->viewport()->grab().toImage();
        QVERIFY(got != make({})->view->viewport()->grab().toImage()); // the change shows
        QVERIFY(got == want);
        for (QTextBlock b = changed->view->document()->firstBlock(); b.isValid(); b = b.next())
            QVERIFY2(!b.layout()->cacheEnabled(), qPrintable(b.text()));
    }

    // The highlighter walks the document only with a definition or whitespace to colour: plain text gains no
    // per-line state, and whitespace display still colours it, then gives it back.
    void highlighterWorksOnlyWithWork_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("c++") << QStringLiteral("main.cpp") << true;
        QTest::newRow("plain text") << QStringLiteral("notes.zzq") << false;
    }
    void highlighterWorksOnlyWithWork()
    {
        QFETCH(QString, name);
        QFETCH(bool, highlighted);
        auto p = makePanel(QStringLiteral("int a;\n\t\tstep(i);\nend\n"), name);
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        const auto blocksWithState = [v] {
            int n = 0;
            for (QTextBlock b = v->document()->begin(); b.isValid(); b = b.next())
                n += b.userData() ? 1 : 0;
            return n;
        };
        QTRY_COMPARE(blocksWithState() > 0, highlighted);
        QCOMPARE(v->highlighter()->document() == v->document(), highlighted);

        const QTextBlock tabs = p->block(1);
        const auto faintRuns = [&tabs] {
            int n = 0;
            for (const QTextLayout::FormatRange& r : tabs.layout()->formats())
                n += r.format.foreground().color().alpha() == 76 ? 1 : 0;
            return n;
        };
        v->setShowWhitespace(true);
        QCOMPARE(v->highlighter()->document(), v->document());
        QTRY_COMPARE(faintRuns(), 1);
        v->setShowWhitespace(false);
        QTRY_COMPARE(faintRuns(), 0);
        QCOMPARE(v->highlighter()->document() == v->document(), highlighted);
    }

    void themes_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("expected");
        QTest::newRow("light") << 0 << QString() << QStringLiteral("GitHub Light");
        QTest::newRow("dark") << 1 << QString() << QStringLiteral("GitHub Dark");
        QTest::newRow("custom differs in case only")
            << 1 << QStringLiteral("github light") << QStringLiteral("GitHub Light");
        QTest::newRow("unknown custom falls back")
            << 1 << QStringLiteral("No Such Theme") << QStringLiteral("GitHub Dark");
    }
    void themes()
    {
        QFETCH(int, theme);
        QFETCH(QString, custom);
        QFETCH(QString, expected);
        auto p = makePanel();
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        v->updateTheme(theme, custom);
        const KSyntaxHighlighting::Theme t = v->theme();
        QCOMPARE(t.name(), expected);
        using T = KSyntaxHighlighting::Theme;
        const QColor background = QColor::fromRgba(t.editorColor(T::BackgroundColor));
        QCOMPARE(v->palette().color(QPalette::Base), background);
        QCOMPARE(v->palette().color(QPalette::Text), QColor::fromRgba(t.textColor(T::Normal)));
        QCOMPARE(v->palette().color(QPalette::Highlight), QColor::fromRgba(t.editorColor(T::TextSelection)));
        QCOMPARE(v->verticalScrollBar()->property("theme_background_color").value<QColor>(), background);
        QCOMPARE(v->horizontalScrollBar()->property("theme_background_color").value<QColor>(), background);
        QVERIFY(v->cornerWidget());
        QCOMPARE(v->cornerWidget()->palette().color(QPalette::Window), background);
        // The caret line takes the theme's current-line colour.
        QCOMPARE(v->extraSelections().first().format.background().color(),
                 QColor::fromRgba(t.editorColor(T::CurrentLine)));
        // The viewport paints in it.
        const QImage shot = v->viewport()->grab().toImage();
        QCOMPARE(shot.pixelColor(shot.width() - 3, shot.height() - 3).rgb(), background.rgb());
    }

    // Light and dark give the code different colours, and the keyword's colour is the theme's.
    void themeSwitchRecolours()
    {
        auto p = makePanel();
        QVERIFY(p);
        const auto keywordColour = [&] {
            const QTextBlock b = p->block(10); // "    return 0;"
            for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
                if (r.start == 4)
                    return r.format.foreground().color();
            }
            return QColor();
        };
        // The highlighter colours the text in slices from the event loop: wait for the keyword's run.
        p->applyTheme(0);
        QTRY_VERIFY_WITH_TIMEOUT(keywordColour().isValid(), 30000);
        const QColor light = keywordColour();
        const QColor lightBase = p->view->palette().color(QPalette::Base);
        p->applyTheme(1);
        QTRY_VERIFY_WITH_TIMEOUT(keywordColour().isValid() && keywordColour() != light, 30000);
        QVERIFY(lightBase.lightnessF() > 0.5);
        QVERIFY(p->view->palette().color(QPalette::Base).lightnessF() < 0.5);
    }

    // The caret's line comes first, the search selections behind it; clearing removes them.
    void extraSelections()
    {
        auto p = makePanel();
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        QTextEdit::ExtraSelection hit;
        hit.cursor = QTextCursor(p->block(10));
        hit.cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        hit.format.setBackground(Qt::yellow);
        v->setSearchSelections({hit, hit});
        QList<QTextEdit::ExtraSelection> all = v->extraSelections();
        QCOMPARE(all.size(), 3);
        QVERIFY(all.first().format.property(QTextFormat::FullWidthSelection).toBool());
        QVERIFY(!all.first().cursor.hasSelection());
        QCOMPARE(all.at(1).format.background().color(), QColor(Qt::yellow));
        // Moving the caret keeps the hits and moves the line.
        QTextCursor c = v->textCursor();
        c.setPosition(p->block(6).position() + 3);
        v->setTextCursor(c);
        all = v->extraSelections();
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.first().cursor.blockNumber(), 6);
        v->clearSearchSelections();
        QCOMPARE(v->extraSelections().size(), 1);
        QVERIFY(v->searchSelections().isEmpty());
    }

    // A click on a number selects the line without its break; a second click on the same line keeps the caret.
    void selectBlockFromSidebar()
    {
        auto p = makePanel();
        QVERIFY(p);
        QTRY_VERIFY(p->sidebar->geometries().contains(p->block(2)));
        const QRectF row = p->sidebar->geometries().value(p->block(2));
        QTest::mouseClick(p->sidebar, Qt::LeftButton, {}, QPoint(2, int(row.center().y())));
        QCOMPARE(p->view->textCursor().selectedText(), QStringLiteral("int main()"));
        QTextCursor c = p->view->textCursor();
        c.setPosition(p->block(2).position() + 2);
        p->view->setTextCursor(c);
        p->view->selectBlock(p->block(2));
        QVERIFY(!p->view->textCursor().hasSelection());
        p->view->selectBlock(QTextBlock());
        QCOMPARE(p->view->textCursor().position(), p->block(2).position() + 2);
    }

    void spaceKeyDoesNothing()
    {
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        auto p = makePanel(text, QStringLiteral("n.txt"));
        QVERIFY(p);
        p->view->setFocus();
        const int caret = p->view->textCursor().position();
        const int scroll = p->view->verticalScrollBar()->value();
        QTest::keyClick(p->view, Qt::Key_Space);
        QCOMPARE(p->view->textCursor().position(), caret);
        QCOMPARE(p->view->verticalScrollBar()->value(), scroll);
        QCOMPARE(p->view->toPlainText(), text);
        QTest::keyClick(p->view, Qt::Key_Down); // other keys still work
        QVERIFY(p->view->textCursor().position() != caret);
    }

    // The visible blocks: folded ones skipped, rows contiguous, the last one reaching past the bottom.
    void visibleBlockGeometries()
    {
        QString text;
        for (int i = 0; i < 100; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        auto p = makePanel(text, QStringLiteral("n.txt"));
        QVERIFY(p);
        const QMap<QTextBlock, QRectF> g = p->view->visibleBlockGeometries();
        QVERIFY(g.size() > 5);
        QCOMPARE(g.firstKey().blockNumber(), 0);
        QCOMPARE(g.first().top(), qreal(p->view->cursorRect(QTextCursor(p->block(0))).top()));
        qreal top = g.first().top();
        for (auto it = g.cbegin(); it != g.cend(); ++it) {
            QCOMPARE(it.value().top(), top);
            top = it.value().bottom();
        }
        QVERIFY(g.last().bottom() > p->view->height());
        QVERIFY(std::prev(g.cend(), 2).value().bottom() <= p->view->height());
    }

    // A cut line gets a badge behind its text, with the tooltip up to 3 px around it and nowhere else.
    void truncationBadgeAndTooltip()
    {
        auto p = makePanel(QStringLiteral("short\n") + QString(20, QLatin1Char('y')) + QStringLiteral("\nlast"),
                           QStringLiteral("cut.txt"));
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        v->setWordWrap(QTextOption::NoWrap);
        QVERIFY(!v->hasTruncatedLines());
        QVERIFY(v->truncationBadges().isEmpty());
        v->markLineTruncated(1, 12345);
        QVERIFY(v->hasTruncatedLines());
        QList<TruncationBadge> badges = v->truncationBadges();
        QCOMPARE(badges.size(), 1);
        const QTextLine line = p->block(1).layout()->lineAt(0);
        const QRectF row = v->visibleBlockGeometries().value(p->block(1));
        QCOMPARE(badges.first().anchor, QPointF(row.left() + line.x() + line.naturalTextWidth(), row.top() + line.y()));
        QCOMPARE(badges.first().lineHeight, line.height());
        QCOMPARE(badges.first().omittedBytes, quint64(12345));
        v->markLineTruncated(1, 7); // replaces
        QCOMPARE(v->truncationBadges().first().omittedBytes, quint64(7));
        v->markLineTruncated(1, 12345);

        const QRectF rect = glim_text::truncationBadgeRect(badges.first().anchor, badges.first().lineHeight, 1.0,
                                                           v->font(), 12345, v->viewport()->width());
        QVERIFY(rect.isValid());
        // The badge is painted: its fill differs from the background inside the rectangle.
        const QImage shot = v->viewport()->grab().toImage();
        QVERIFY(shot.pixelColor(rect.toRect().center()) != v->palette().color(QPalette::Base));

        const auto tooltipAt = [&](QPointF pos) {
            MaterialToolTip::hideText();
            QHelpEvent e(QEvent::ToolTip, pos.toPoint(), v->viewport()->mapToGlobal(pos.toPoint()));
            const bool taken = QApplication::sendEvent(v->viewport(), &e);
            return taken && MaterialToolTip::instance()->isVisible() ? MaterialToolTip::instance()->currentText()
                                                                     : QString();
        };
        const QString expected = glim_text::truncationTooltipText(12345);
        QCOMPARE(tooltipAt(rect.center()), expected);
        QCOMPARE(tooltipAt(QPointF(rect.right() + 2.5, rect.center().y())), expected);
        QCOMPARE(tooltipAt(QPointF(rect.left() - 2.5, rect.top() - 2.5)), expected);
        QCOMPARE(tooltipAt(QPointF(rect.right() + 5, rect.center().y())), QString());
        QCOMPARE(tooltipAt(QPointF(5, row.center().y())), QString()); // over the text: nothing at all
        // Leaving the viewport hides it.
        tooltipAt(rect.center());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(v->viewport(), &leave);
        QVERIFY(!MaterialToolTip::instance()->isVisible());

        v->clearTruncatedLines();
        QVERIFY(!v->hasTruncatedLines());
        QCOMPARE(tooltipAt(rect.center()), QString());
    }

    // A cut line whose end lies beyond the right edge gets no badge and no tooltip.
    void badgeOfLineScrolledOutOfView()
    {
        auto p = makePanel(QString(600, QLatin1Char('z')) + QStringLiteral("\nx"), QStringLiteral("wide.txt"));
        QVERIFY(p);
        FeaturedViewport* v = p->view;
        v->setWordWrap(QTextOption::NoWrap);
        v->markLineTruncated(0, 100);
        const QList<TruncationBadge> badges = v->truncationBadges();
        QCOMPARE(badges.size(), 1);
        QVERIFY(badges.first().anchor.x() > v->viewport()->width() + 2);
        QVERIFY(glim_text::truncationBadgeRect(badges.first().anchor, badges.first().lineHeight, 1.0, v->font(), 100,
                                               v->viewport()->width())
                    .isNull());
    }
};

GLIM_TEST_CLASS(TstFeaturedViewport)
#include "tst_featuredviewport.moc"
