// Markdown pages in the real engine: the DOM that marked, our extensions, KaTeX, mermaid and DOMPurify build, the
// table of contents, Debian's own README files in both themes, and the fallbacks.
#include "webfixture.h"

#include "uikit/widgets/findbar.h"
#include "viewers/web/markdownpage.h"

#include <QDirIterator>
#include <QImage>
#include <QResource>
#include <QStandardPaths>
#include <QWebEngineScriptCollection>

namespace {

// The text and the expected values in fixtureRendersEveryFeatureSafely go together: an added
// heading, mark, alert, inline code span or mermaid fence changes a count or a joined string
// there. The first heading is an h2, so the table of contents has to start below the top level and
// still place the later h1 beside it.
const char* const kFixture = R"MD(## Intro

Some ==marked== text, H~2~O and x^2^, but == spaced == stays. Emoji :tada: here.

### Detail

> [!WARNING]
> Mind the gap.

> [!BOGUS]
> Not an alert.

Inline $\frac{1}{2}$ and a broken one $\frac{1}{$ and then more text after it.

Literal `</script>` and `</SCRIPT>` and `</ScRiPt >` in code; bare </script> </SCRIPT> <!--<script>--> end.

<script>window.pwned = 1;</script>
<img src="x" onerror="window.pwned = 2">
<iframe src="about:blank"></iframe>
<a href="javascript:window.pwned=3" id="jslink">js</a>

```mermaid
graph TD; A-->B;
```

```mermaid
this is not a diagram ))) [[[
```

```mermaid
   
```

```cpp
int main() {}
```

# Second top

Last paragraph.
)MD";

} // namespace

// Settings written through webtest::settings() outlast the Host that used them, so a test that
// depends on a setting writes it before making its Host. Each rendering test skips when the page
// libraries are absent; the last test takes them away itself.
class TstMarkdownPageDom : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once, before the first test function.
    void initTestCase() { webtest::setUp(); }

    // Loads kFixture once and questions the finished DOM, in three stages that need their order:
    // the static content, then the diagrams, then the table of contents, whose state the last
    // stage changes.
    void fixtureRendersEveryFeatureSafely()
    {
        if (!glim_web::pageLibrariesAvailable())
            QSKIP("page libraries missing (npm was not reachable at build time)");
        // Both values must be stored before the Host is made: the "toc visible" row and the
        // checked state of the action further down rest on them.
        webtest::settings()->setIni(QStringLiteral("WebView/markdown_show_toc"), true);
        webtest::settings()->setIni(QStringLiteral("WebView/markdown_toc_expanded"), true);
        webtest::Host host(webtest::writeFile(QStringLiteral("fixture/fixture.md"), kFixture));
        QVERIFY(host.waitLoaded());
        QVERIFY(host.waitJs(QStringLiteral("window.glimRenderState === 'rendered'")));
        QVERIFY(host.hasCommand(VCT_StateChange, 1));

        // One question to the page. The label appears only in the failure message, the script is
        // an expression evaluated in the page, and its value must equal the expected one. QVariant
        // compares numbers across types, so an int here also matches a JavaScript number that
        // arrives as a double.
        struct Check {
            const char* what;
            const char* script;
            QVariant expected;
        };
        // The first row writes each top entry as its title with its children in brackets: "Intro"
        // holds "Detail" and "Second top" holds nothing, giving "Intro[Detail];Second top[]".
        // Several counts prove a negative: one mark means "== spaced ==" stayed text, and one
        // alert means [!BOGUS] did. The selector "p code" takes inline code only, so fenced blocks
        // don't join the list of script end tags.
        const Check checks[] = {
            {"toc nesting: h2 holds h3, h1 second",
             "Array.from(document.querySelectorAll('#toc-content > ul > li')).map(li => li.firstChild.textContent + "
             "'[' + Array.from(li.querySelectorAll(':scope > ul > li > a')).map(a => a.textContent).join(',') + "
             "']').join(';')",
             QStringLiteral("Intro[Detail];Second top[]")},
            {"toc visible", "document.getElementById('toc-container').style.display !== 'none'", true},
            {"mark", "document.querySelector('#markdown-body mark').textContent", QStringLiteral("marked")},
            {"spaced == stays text", "document.querySelectorAll('#markdown-body mark').length", 1},
            {"sub", "document.querySelector('#markdown-body sub').textContent", QStringLiteral("2")},
            {"sup", "document.querySelector('#markdown-body sup').textContent", QStringLiteral("2")},
            {"emoji", "document.body.textContent.includes('\\u{1F389}')", true},
            {"warning alert", "!!document.querySelector('.markdown-alert.markdown-alert-warning')", true},
            {"one alert only", "document.querySelectorAll('.markdown-alert').length", 1},
            {"katex rendered", "document.querySelectorAll('#markdown-body .katex').length > 0", true},
            {"katex error in place", "!!document.querySelector('#markdown-body .katex-error')", true},
            {"text after error", "document.body.textContent.includes('and then more text after it')", true},
            {"script end tags literal",
             "Array.from(document.querySelectorAll('#markdown-body p code')).map(c => c.textContent).join('|')",
             QStringLiteral("</script>|</SCRIPT>|</ScRiPt >")},
            {"rest of page after literals", "document.body.textContent.includes('Last paragraph.')", true},
            {"no script ran", "typeof window.pwned", QStringLiteral("undefined")},
            {"no script element in article", "document.querySelectorAll('#markdown-body script').length", 0},
            {"no handler attribute", "document.querySelectorAll('#markdown-body [onerror]').length", 0},
            {"no iframe", "document.querySelectorAll('iframe').length", 0},
            {"no javascript link", "!!document.querySelector('a[href^=\"javascript:\"]')", false},
            {"code copy button", "!!document.querySelector('#markdown-body pre > .copy-code-btn')", true},
        };
        // The first row that differs ends the test, since QVERIFY2 returns from the function. The
        // script is run again to put the actual value into the message.
        for (const Check& c : checks)
            QVERIFY2(host.js(QString::fromUtf8(c.script)) == c.expected,
                     qPrintable(QStringLiteral("%1: got %2")
                                    .arg(QString::fromUtf8(c.what), host.js(QString::fromUtf8(c.script)).toString())));

        // Diagrams come after the load event.
        QVERIFY(host.waitJs(QStringLiteral("window.glimDiagramsDone === true")));
        // The fixture's three mermaid fences must end in three different ways: the valid graph as
        // an SVG, the nonsense as an error block, and the blank one left as ordinary code. Each of
        // the three counts is therefore 1.
        QCOMPARE(host.js(QStringLiteral("document.querySelectorAll('.mermaid-block.loaded > svg').length")).toInt(), 1);
        QCOMPARE(host.js(QStringLiteral("document.querySelectorAll('.mermaid-block.error').length")).toInt(), 1);
        // A diagram that failed still offers its copy button, as a direct child of the error
        // block.
        QCOMPARE(host.js(QStringLiteral("document.querySelector('.mermaid-block.error > .copy-code-btn') !== null")),
                 QVariant(true));
        // This is the fence holding only spaces; the other two no longer have a code element of
        // this class directly in a pre.
        QCOMPARE(host.js(QStringLiteral("document.querySelectorAll('pre > code.language-mermaid').length")).toInt(), 1);

        // The viewer's action hides the table of contents; the page's title click reports back through the bridge.
        QAction* toc = host.viewer->action(HtmlViewerAction::ToggleToc);
        // The pointer is tested first, so a missing action fails the check instead of crashing in
        // isChecked().
        QVERIFY(toc && toc->isChecked());
        toc->trigger();
        // The page changes some time after trigger() returns, so its state is polled, while the
        // stored setting is read once that change has been seen.
        QVERIFY(host.waitJs(QStringLiteral("document.getElementById('toc-container').style.display === 'none'")));
        QCOMPARE(webtest::settings()->getIni(QStringLiteral("WebView/markdown_show_toc")).toBool(), false);
        // The action has just hidden the panel, so the page is first set to shown and expanded
        // from script; the title click then folds it. The report has to carry both states: the
        // stored expanded value turns false, and the action becomes checked again because the
        // panel is visible.
        host.js(QStringLiteral("updateTocState(true, true); document.getElementById('toc-title').click();"));
        // The report crosses from the page to the viewer asynchronously, so the setting and the
        // action are both polled.
        QTRY_COMPARE_WITH_TIMEOUT(webtest::settings()->getIni(QStringLiteral("WebView/markdown_toc_expanded")).toBool(),
                                  false, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(toc->isChecked(), 30000);
    }

    // An open table of contents stands beside the text, not over it, when the view is wide enough for both; the
    // find bar stays inside the viewer at every width. Pictures of both for looking at.
    void tocAndFindBarLeaveTheTextFree_data()
    {
        // The width is given to the whole window before the page has loaded. In the 420 px row
        // only the overlap check is left out; the find bar checks run for all three widths.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("room"); // wide enough for text and table of contents side by side
        QTest::newRow("1000 px") << 1000 << true;
        QTest::newRow("760 px") << 760 << true;
        QTest::newRow("420 px") << 420 << false;
    }
    void tocAndFindBarLeaveTheTextFree()
    {
        QFETCH(int, width);
        QFETCH(bool, room);
        if (!glim_web::pageLibrariesAvailable())
            QSKIP("page libraries missing (npm was not reachable at build time)");
        // The fixture test ends with the expanded state stored as false, so a folded panel would
        // be the starting point if these were not written again.
        webtest::settings()->setIni(QStringLiteral("WebView/markdown_show_toc"), true);
        webtest::settings()->setIni(QStringLiteral("WebView/markdown_toc_expanded"), true);
        // The long title and the sentence repeated four times fill their lines to the right edge,
        // where the panel stands. With short lines the overlap check would pass even if the page
        // made no room.
        QByteArray md = "# A title long enough to reach under the panel when nothing stops it there\n\n";
        md += QByteArray("The first paragraph runs across the whole width of the page and would pass under a "
                         "floating table of contents. ")
                  .repeated(4) +
              "\n\n## Second\n\nMore.\n";
        webtest::Host host(webtest::writeFile(QStringLiteral("toc/toc.md"), md));
        host.window->resize(width, 700);
        QVERIFY(host.waitLoaded());
        QVERIFY(host.waitJs(QStringLiteral("window.glimRenderState === 'rendered'")));
        QVERIFY(host.waitJs(QStringLiteral("document.getElementById('toc-container').classList.contains('visible')")));
        // The panel's slide has ended once its box stops moving.
        const QString overlap = QStringLiteral(
            "(() => { const t = document.getElementById('toc-container').getBoundingClientRect();"
            " return Array.from(document.querySelectorAll('#markdown-body > *')).some(e => {"
            "   const r = document.createRange(); r.selectNodeContents(e);"
            "   return Array.from(r.getClientRects()).some(b => b.right > t.left && b.left < t.right &&"
            "                                                  b.bottom > t.top && b.top < t.bottom); }); })()");
        // A computed opacity is a string that takes fractions during a transition, so only the
        // exact '1' is accepted. The overlap script, so far just a string, is run after this wait.
        QVERIFY(
            host.waitJs(QStringLiteral("getComputedStyle(document.getElementById('toc-container')).opacity === '1'")));
        // The script measures the contents of each top-level element through a Range, not the
        // element's own box, which spans the column even when its text is as short as "More.". The
        // comparisons are strict: with the panel's left edge at 700, a line ending at 700 is clear
        // of it and one ending at 701 overlaps if their heights meet.
        if (room)
            QVERIFY2(!host.js(overlap).toBool(), "text under the table of contents");

        QAction* find = host.viewer->action(HtmlViewerAction::Find);
        QVERIFY(find);
        find->trigger();
        FindBar* bar = host.viewer->findBar();
        QTRY_VERIFY(bar->isVisible());
        // Being a child widget and not a window of its own, the bar has a geometry() in its
        // parent's coordinates, which the comparisons with the viewer's rect() below depend on.
        QVERIFY(!bar->isWindow());
        // Slid into place: fully inside the viewer, at its top right.
        QTRY_VERIFY_WITH_TIMEOUT(bar->geometry().top() >= 0, 5000);
        QTRY_VERIFY(host.viewer->rect().contains(bar->geometry()));
        // In a viewer 420 pixels wide the right edge must lie beyond 280. Together with the
        // containment check this pins the bar to the right side without fixing its exact margin.
        QVERIFY(bar->geometry().right() > host.viewer->width() * 2 / 3);
        QVERIFY(webtest::waitPainted(host.viewer->webView()));
        const QString shots = glimtest::buildDir() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        // The width in the name keeps the rows from overwriting each other's picture.
        QVERIFY(host.window->grab().save(shots + QStringLiteral("/markdown-toc-find-%1.png").arg(width)));
    }

    // Finds a README on the machine, then shows the same file once per theme and compares the
    // brightness of the two backgrounds. Which file is taken depends on the installed packages.
    void debianReadmeInLightAndDark()
    {
        if (!glim_web::pageLibrariesAvailable())
            QSKIP("page libraries missing (npm was not reachable at build time)");
        // A real README that ships with Debian; the largest one with headings under a size that stays quick.
        QString readme;
        qint64 best = 0;
        QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("README.md")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QFile f(p);
            // Size is tested before opening, so only a file that would beat the best so far is
            // read. Sizes from 2000 to 60000 bytes count, and of two equal files the first found
            // stays.
            if (f.size() < 2000 || f.size() > 60000 || f.size() <= best || !f.open(QIODevice::ReadOnly))
                continue;
            // The best size moves only when a second-level heading is found, so a larger file
            // without one does not shut out a smaller file that has it. The heading also backs the
            // h1/h2 check on the rendered page.
            if (f.readAll().contains("\n## ")) {
                readme = p;
                best = f.size();
            }
        }
        // A machine without a suitable file says nothing about the viewer, so the test is skipped,
        // not failed.
        if (readme.isEmpty())
            QSKIP("no README.md under /usr/share/doc");
        qInfo() << "README:" << readme;
        QList<QRgb> backgrounds;
        // The order matters: the light background lands at index 0 of the list and the dark one at
        // index 1, as the final checks expect.
        for (int theme : {0, 1}) {
            webtest::settings()->setIni(QStringLiteral("WebView/markdown_theme"), QStringLiteral("default"));
            webtest::Host host(readme, theme);
            QVERIFY(host.waitLoaded());
            QVERIFY(host.waitJs(QStringLiteral("window.glimRenderState === 'rendered'")));
            QVERIFY(host.js(QStringLiteral("document.querySelectorAll('#markdown-body h1, #markdown-body h2').length"))
                        .toInt() > 0);
            QCOMPARE(host.js(QStringLiteral("document.documentElement.dataset.darkmode")).toString(),
                     theme ? QStringLiteral("dark") : QStringLiteral("light"));
            // The chosen README may hold no diagram at all, so the flag has to turn true on such a
            // page too.
            QVERIFY(host.waitJs(QStringLiteral("window.glimDiagramsDone === true")));
            // Let the compositor put the page on screen before the picture.
            QVERIFY(webtest::waitPainted(host.viewer->webView()));
            const QImage shot = host.window->grab().toImage();
            QVERIFY(shot.save(webtest::screenshotDir() + (theme ? "/readme-dark.png" : "/readme-light.png")));
            // One pixel near the left edge stands for the page background. It is taken from a
            // picture of the web view alone, so the window's frame and other widgets don't shift
            // the position.
            backgrounds.append(host.viewer->webView()->grab().toImage().pixel(15, 400));
        }
        // qGray weighs the channels as (11 r + 16 g + 5 b) / 32 and runs from 0 to 255. White
        // gives 255, while a dark background of (13, 17, 23) gives 530 / 32 = 16. Values from 60
        // to 200 pass neither check.
        QVERIFY(qGray(backgrounds.at(0)) > 200);
        QVERIFY(qGray(backgrounds.at(1)) < 60);
    }

    // Saves the same page twice. The name is cut at the first dot, so notes.v2.md becomes
    // notes.pdf, and the second save must leave that file alone and take notes(1).pdf.
    void savesPdfUnderAFreeName()
    {
        if (!glim_web::pageLibrariesAvailable())
            QSKIP("page libraries missing (npm was not reachable at build time)");
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(QDir().mkpath(downloads));
        // Files left by an earlier run would push the first save on to a higher number, so both
        // names are freed first.
        QFile::remove(downloads + QStringLiteral("/notes.pdf"));
        QFile::remove(downloads + QStringLiteral("/notes(1).pdf"));
        webtest::Host host(webtest::writeFile(QStringLiteral("pdf/notes.v2.md"), "# Notes\n\nSome text.\n"));
        QAction* save = host.viewer->action(HtmlViewerAction::SaveAsPdf);
        QVERIFY(save);
        // The action can't be triggered while disabled, so the test waits until the page can be
        // saved.
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 60000);
        for (const QString& name : {QStringLiteral("notes.pdf"), QStringLiteral("notes(1).pdf")}) {
            // Without this the toast of the first save would satisfy the check of the second
            // round.
            host.commands->clear();
            save->trigger();
            // The action goes disabled within trigger() itself and comes back when the save is
            // over. That keeps a second save from starting meanwhile and gives the next line its
            // signal that the file is written.
            QVERIFY(!save->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 60000);
            const QString file = downloads + QLatin1Char('/') + name;
            // QFileInfo reports size 0 for a file that doesn't exist, so this one check covers a
            // missing file and a nearly empty one.
            QVERIFY2(QFileInfo(file).size() > 1000, qPrintable(file));
            QFile pdf(file);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            QVERIFY(pdf.read(5) == "%PDF-");
            // In each recorded command the first argument is the command and the second its
            // parameter. Other commands may come before or after the toast, so the whole list is
            // searched.
            bool toast = false;
            for (const auto& c : *host.commands)
                toast |= c.at(0).toInt() == VCT_ShowToastMsg &&
                         c.at(1).toString().startsWith(QStringLiteral("Successfully saved as PDF\n"));
            QVERIFY(toast);
        }
    }

    // Texts that make marked scan what is left of a paragraph at each step: unbounded, the first takes minutes and
    // the page shows nothing until then. They end as plain text with the reason. A long paragraph of closed marks
    // passes the count and renders well within the time; a page of many short paragraphs renders too (the library's
    // own walk over its links took a minute there).
    void costlyMarkdownEndsAsPlainText_data()
    {
        // The last two columns are read only when costly is false, hence the zeros in the costly
        // rows. Those inputs hold no blank line, so each is a single paragraph: single line
        // breaks, as in the underscore row, don't end one.
        QTest::addColumn<QByteArray>("markdown");
        QTest::addColumn<bool>("costly");
        QTest::addColumn<int>("ems");
        QTest::addColumn<int>("links");
        QTest::newRow("unclosed emphasis in one paragraph") << QByteArray("*a ").repeated(30000) << true << 0 << 0;
        QTest::newRow("unclosed underscores over lines") << QByteArray("_a _b\n").repeated(15000) << true << 0 << 0;
        QTest::newRow("nested brackets") << QByteArray("[").repeated(100000) + "a" + QByteArray("]").repeated(100000)
                                         << true << 0 << 0;
        // Each repeat gives one em, 1000 in all: the underscores inside a word open no emphasis.
        QTest::newRow("long paragraph of closed marks")
            << QByteArray("word_with_underscore and *em* text ").repeated(1000) << false << 1000 << 0;
        // Each paragraph has two emphases and one link, so 20000 of them give 40000 em elements
        // and 20000 links.
        QTest::newRow("many paragraphs of emphasis")
            << QByteArray("Some *words* and _more_ of `them` [here](u).\n\n").repeated(20000) << false << 40000
            << 20000;
    }
    void costlyMarkdownEndsAsPlainText()
    {
        QFETCH(QByteArray, markdown);
        QFETCH(bool, costly);
        QFETCH(int, ems);
        QFETCH(int, links);
        if (!glim_web::pageLibrariesAvailable())
            QSKIP("page libraries missing (npm was not reachable at build time)");
        webtest::Host host(webtest::writeFile(QStringLiteral("costly/costly.md"), markdown));
        QVERIFY(host.waitLoaded());
        // Waits for any state at all, so that a wrong one is named by the comparison below instead
        // of running into the time limit.
        QVERIFY(host.waitJs(QStringLiteral("!!window.glimRenderState")));
        QCOMPARE(host.js(QStringLiteral("window.glimRenderState")).toString(),
                 costly ? QStringLiteral("too-costly") : QStringLiteral("rendered"));
        if (costly) {
            QVERIFY(host.js(QStringLiteral("document.querySelector('.glim-page-note').textContent"))
                        .toString()
                        .contains(QStringLiteral("shown as plain text")));
            // The length in the page counts UTF-16 units and size() counts bytes. They agree
            // because the rows are plain ASCII, and equality shows that none of the source was
            // dropped; a row with other characters would need a different count.
            QCOMPARE(
                host.js(QStringLiteral("document.querySelector('pre.glim-raw-markdown').textContent.length")).toInt(),
                markdown.size());
        } else {
            QCOMPARE(host.js(QStringLiteral("document.querySelectorAll('#markdown-body em').length")).toInt(), ems);
            QCOMPARE(host.js(QStringLiteral("document.querySelectorAll('#markdown-body a').length")).toInt(), links);
        }
    }

    // Diagrams are drawn until those drawn have taken the page's budget (none here, so one is drawn): the rest stay
    // as their source, after a note that says how many.
    void diagramsPastTheBudgetStayText()
    {
        if (!glim_web::pageLibrariesAvailable())
            QSKIP("page libraries missing (npm was not reachable at build time)");
        // The blank line at the end separates the repeated fences, so three copies are three
        // diagrams.
        const QByteArray diagram = "```mermaid\ngraph TD\n  A --> B\n  B --> C\n```\n\n";
        webtest::Host host(
            webtest::writeFile(QStringLiteral("diagrams/three.md"), "# Three\n\n" + diagram.repeated(3)));
        // Before the page loads: the viewer makes it once the conversion, queued, has come back.
        QWebEngineScript budget;
        budget.setSourceCode(QStringLiteral("window.glimDiagramBudgetMs = 0;"));
        // The page's own scripts read window in the main world; a value set in an isolated world
        // would not be visible to them.
        budget.setWorldId(QWebEngineScript::MainWorld);
        // Runs before any script of the page, so the budget is in place when the diagrams start.
        budget.setInjectionPoint(QWebEngineScript::DocumentCreation);
        host.viewer->page()->scripts().insert(budget);
        QVERIFY(host.waitLoaded());
        QVERIFY(host.waitJs(QStringLiteral("window.glimDiagramsDone === true")));
        // The time used is still zero before the first diagram, so one is drawn even with a budget
        // of 0. That leaves 3 - 1 = 2 as source, and the note, placed at the first of them, speaks
        // of "this one and the 1 after it".
        QCOMPARE(host.js(QStringLiteral("document.querySelectorAll('.mermaid-block.loaded > svg').length")).toInt(), 1);
        QCOMPARE(host.js(QStringLiteral("document.querySelectorAll('pre > code.language-mermaid').length")).toInt(), 2);
        QCOMPARE(host.js(QStringLiteral("window.glimDiagramsLeft")).toInt(), 2);
        QVERIFY(host.js(QStringLiteral("document.querySelector('#markdown-body .glim-page-note').textContent"))
                    .toString()
                    .contains(QStringLiteral("this one and the 1 after it are shown as text")));
    }

    // A README's pictures and links beside it come as file URLs of its folder: the picture shows, the link is one;
    // a picture outside the folder does not load.
    void picturesAndLinksBesideTheFile()
    {
        if (!glim_web::pageLibrariesAvailable())
            QSKIP("page libraries missing (npm was not reachable at build time)");
        webtest::writeFile(QStringLiteral("beside/docs/logo.png"), webtest::pngBytes(Qt::darkGreen));
        // The file really exists where ../outside/secret.png leads, so an image that stays empty
        // was refused and not merely missing.
        webtest::writeFile(QStringLiteral("outside/secret.png"), webtest::pngBytes(Qt::red));
        const QString path = webtest::writeFile(
            QStringLiteral("beside/readme.md"),
            "# Readme\n\n![logo](docs/logo.png) ![secret](../outside/secret.png)\n\n"
            "See [the other page](docs/other.md), [a site](https://example.org/) and [the title](#readme).\n");
        webtest::Host host(path);
        QVERIFY(host.waitLoaded());
        QVERIFY(host.waitJs(QStringLiteral("window.glimRenderState === 'rendered'")));
        const QString folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString();
        // getAttribute returns the address as it stands in the markup, while the src property
        // would resolve a relative one. The check thus proves that the conversion itself wrote the
        // full file URL.
        QCOMPARE(host.js(QStringLiteral("document.querySelector('img[alt=logo]').getAttribute('src')")).toString(),
                 folder + QStringLiteral("/docs/logo.png"));
        QVERIFY(host.waitJs(QStringLiteral("document.querySelector('img[alt=logo]').naturalWidth === 40")));
        // complete also turns true for an image that failed. Without this wait a width of 0 could
        // just mean that loading had not ended yet.
        QVERIFY(host.waitJs(QStringLiteral("document.querySelector('img[alt=secret]').complete")));
        QCOMPARE(host.js(QStringLiteral("document.querySelector('img[alt=secret]').naturalWidth")).toInt(), 0);
        // Only the relative link is rewritten; the web address and the fragment must come through
        // unchanged.
        QCOMPARE(host.js(QStringLiteral("Array.from(document.querySelectorAll('#markdown-body p a'), "
                                        "a => a.getAttribute('href')).join(' ')"))
                     .toString(),
                 folder + QStringLiteral("/docs/other.md https://example.org/ #readme"));
    }

    void largeMarkdownGoesToTheTextViewer()
    {
        const QString path = webtest::writeFile(QStringLiteral("big/big.md"), QByteArray());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // One byte over the cap is the smallest size that must be handed on. resize() fills the
        // file with zero bytes, which are not text either, so the size has to decide before the
        // content is looked at.
        QVERIFY(f.resize(glim_web::kMarkdownSizeCap + 1));
        f.close();
        webtest::Host host(path);
        QTRY_VERIFY_WITH_TIMEOUT(host.hasCommand(VCT_LoadViewerWithNewType, QStringLiteral("Text")), 30000);
    }

    // Runs in builds with and without the libraries: where they exist they are unregistered for
    // the length of the test, and an empty file name means there is nothing to take away.
    void missingLibrariesShowAMessage()
    {
        const QString libs = glim_web::pageLibrariesFile();
        // This returns true only when nothing refers to the resource any more, so no viewer from
        // an earlier test may still be holding it.
        if (!libs.isEmpty())
            QVERIFY(QResource::unregisterResource(libs));
        // The guard also runs when a failed check returns early. It is declared before the Host
        // and so runs after the Host is destroyed, which keeps the libraries absent for the
        // viewer's whole life.
        auto restore = qScopeGuard([&] {
            if (!libs.isEmpty())
                QResource::registerResource(libs);
        });
        QVERIFY(!glim_web::pageLibrariesAvailable());
        webtest::Host host(webtest::writeFile(QStringLiteral("nolibs/a.md"), "# Title\n"));
        QVERIFY(host.waitLoaded());
        QVERIFY(host.waitJs(QStringLiteral("!!document.getElementById('glim-message')")));
        QVERIFY(host.js(QStringLiteral("document.body.textContent"))
                    .toString()
                    .contains(QStringLiteral("Page libraries missing")));
    }
};

// Q_OBJECT in a .cpp file needs the generated .moc included in the same file, after the class.
GLIM_TEST_CLASS(TstMarkdownPageDom)
#include "tst_markdownpagedom.moc"
