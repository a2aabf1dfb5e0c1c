// The Markdown worker: reads the file (any encoding, bounded), picks template and stylesheets by theme, writes the
// page into the auto-delete folder and reports exactly once.
#include "support/testsupport.h"
#include "utilities/glimthread.h"
#include "viewers/web/markdownpage.h"
#include "viewers/web/markdownworker.h"
#include "viewers/web/webresources.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString dir = glimtest::privateRoot() + QStringLiteral("/md");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray resource(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray readPage(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a configured worker on this thread; returns its one report: the page path, or {"error": reason}.
QVariant runWorkerReport(MarkdownWorker* worker)
{
    // The worker deletes itself, so after run() its lifetime is followed through the guard. The
    // spy holds its own copy of the report, which stays readable once the worker is gone.
    QPointer<MarkdownWorker> guard(worker);
    QSignalSpy finished(worker, &AbstractWorker::sigFinished);
    worker->run();
    // run() works on this thread, so the report must be there when it returns. The deletion may
    // come later from the event loop, which qWaitFor() keeps turning for up to 10 seconds.
    if (finished.size() != 1 || !QTest::qWaitFor([&] { return guard.isNull(); }, 10000))
        return QStringLiteral("<reported %1 times or not deleted>").arg(finished.size());
    return finished.first().first();
}

QString failureOf(MarkdownWorker* worker)
{
    // A page path, or the text for a wrong number of reports, is no map, so toMap() gives an empty
    // one and the result is an empty string. A worker that unexpectedly makes a page therefore
    // fails the comparison with the expected reason.
    return runWorkerReport(worker).toMap().value(QStringLiteral("error")).toString();
}

// Runs a configured worker on this thread; returns its one report.
QString runWorker(MarkdownWorker* worker)
{
    QPointer<MarkdownWorker> guard(worker);
    QSignalSpy finished(worker, &AbstractWorker::sigFinished);
    worker->run();
    if (finished.size() != 1)
        return QStringLiteral("<reported %1 times>").arg(finished.size());
    // It deletes itself after reporting.
    if (!QTest::qWaitFor([&] { return guard.isNull(); }, 10000))
        return QStringLiteral("<not deleted>");
    // An error report is a map and becomes an empty string here; readPage() then returns no bytes,
    // and the callers' checks on the page's content fail.
    return finished.first().first().toString();
}

QByteArray injectedCss(const QByteArray& page)
{
    // The 7 is the length of <style>. The search for the end relies on the stylesheets having been
    // escaped for the style block, which leaves the template's own end tag as the first one found.
    const qsizetype a = page.indexOf("<style>") + 7;
    return page.mid(a, page.indexOf("</style>", a) - a);
}

} // namespace

class TstMarkdownWorker : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the page resources are registered before a
    // worker runs or resource() reads a stylesheet.
    void initTestCase() { glim_web::registerPageResources(); }

    void pageHoldsTheMarkdownAndTheState()
    {
        const QByteArray md = "# Hello\n\nA </script> and </SCRIPT> here.\n";
        auto* w = new MarkdownWorker();
        w->setPath(writeFile(QStringLiteral("hello.md"), md));
        w->setShowToc(true);
        w->setTocExpanded(false);
        const QString page = runWorker(w);
        QVERIFY2(page.contains(QStringLiteral("/md_preview_")) && page.endsWith(QStringLiteral(".html")),
                 qPrintable(page));
        const QByteArray html = readPage(page);
        QVERIFY(html.contains("data-darkmode=\"light\""));
        QVERIFY(html.contains("<\\/script> and <\\/SCRIPT> here."));
        QCOMPARE(html.count("window.initialTocVisible = true; window.initialTocExpanded = false;"), 1);
        // The call carries the folder URL of the Markdown file, not of the generated page, so
        // relative links resolve beside the source.
        QVERIFY(html.contains("glimRenderMarkdown('" +
                              glim_web::markdownBaseUrl(glimtest::privateRoot() + "/md/hello.md") + "')"));
    }

    void themesChooseStylesheetsAndMode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("appTheme");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("palette");
        // appTheme is 0 for light and 1 for dark. The two github names fix the mode against the
        // program's theme, and like default they add no palette.
        QTest::newRow("github_dark on light") << "github_dark" << 0 << "dark"
                                              << ":/css/md_night.css"
                                              << "";
        QTest::newRow("github_light on dark") << "github_light" << 1 << "light"
                                              << ":/css/md_github.css"
                                              << "";
        QTest::newRow("nordic on dark") << "nordic" << 1 << "dark"
                                        << ":/css/md_night.css"
                                        << ":/css/md_nordic.css";
        QTest::newRow("default on light") << "default" << 0 << "light"
                                          << ":/css/md_github.css"
                                          << "";
        // The spaces around the name must be dropped before the lookup, or the palette would not
        // be found and the base stylesheet would stand alone.
        QTest::newRow("padded name") << "  sahara " << 0 << "light"
                                     << ":/css/md_github.css"
                                     << ":/css/md_sahara.css";
    }
    void themesChooseStylesheetsAndMode()
    {
        QFETCH(QString, name);
        QFETCH(int, appTheme);
        QFETCH(QString, mode);
        QFETCH(QString, base);
        QFETCH(QString, palette);
        auto* w = new MarkdownWorker();
        w->setPath(writeFile(QStringLiteral("theme.md"), "text"));
        w->setTheme(appTheme);
        w->setMarkdownTheme(name);
        const QByteArray html = readPage(runWorker(w));
        QVERIFY(html.contains(QStringLiteral("data-darkmode=\"%1\"").arg(mode).toUtf8()));
        QByteArray expected = resource(base);
        // Order matters in CSS: of two rules with equal weight the later one wins, so the palette
        // follows the base and md_theme.css follows the palette. For nordic on a dark program that
        // gives md_night.css, md_nordic.css, md_theme.css, with two line breaks between them.
        if (!palette.isEmpty())
            expected += "\n\n" + resource(palette) + "\n\n" + resource(QStringLiteral(":/css/md_theme.css"));
        // katex.css may be absent from the resources, so the expectation follows what is there.
        // The comparison below is exact, down to these three line breaks.
        if (QFile::exists(QStringLiteral(":/css/katex.css")))
            expected += "\n\n\n" + resource(QStringLiteral(":/css/katex.css"));
        QCOMPARE(injectedCss(html), glim_web::escapeForStyleBlock(expected));
    }

    void userStylesheetAndHeti()
    {
        const QString css = writeFile(QStringLiteral("user.css"), "body { color: red }");
        auto* w = new MarkdownWorker();
        w->setPath(writeFile(QStringLiteral("custom.md"), "text"));
        w->setHeti(true);
        w->setCssPath(css);
        QByteArray html = readPage(runWorker(w));
        // A readable user stylesheet wins over heti: standard template, user CSS first.
        QVERIFY(injectedCss(html).startsWith("body { color: red }"));
        QVERIFY(!html.contains("heti--classic"));

        if (!glim_web::pageLibrariesAvailable())
            QSKIP("page libraries missing (npm was not reachable at build time)");
        w = new MarkdownWorker();
        w->setPath(writeFile(QStringLiteral("heti.md"), "text"));
        w->setHeti(true);
        // A path that cannot be read does not count as a user stylesheet, so the heti setting
        // stays in force.
        w->setCssPath(glimtest::privateRoot() + QStringLiteral("/no-such.css"));
        html = readPage(runWorker(w));
        QVERIFY(html.contains("article heti heti--classic"));
        // The placeholder is still in the page: heti's template is delivered without an injected
        // stylesheet.
        QVERIFY(html.contains("/* __INJECTED_CSS__ */"));
    }

    // A stylesheet path that names a device, a pipe or a file above the cap falls back to the theme's stylesheet
    // at once: /dev/zero reports size 0 and never ends, a FIFO would block the worker in open().
    void userStylesheetThatIsNoFileFallsBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("endless device") << "/dev/zero";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("above the cap") << "big";
        QTest::newRow("folder") << "folder";
    }
    void userStylesheetThatIsNoFileFallsBack()
    {
        QFETCH(QString, kind);
        // For /dev/zero the row's text is the path itself; the other kinds are labels, replaced
        // below by the path of what is made for them.
        QString css = kind;
        const QString dir = glimtest::privateRoot() + QStringLiteral("/md");
        QDir().mkpath(dir);
        if (kind == QLatin1String("fifo")) {
            css = dir + QStringLiteral("/pipe.css");
            // mkfifo() fails when the name already exists, and a check that fails further down
            // returns before the pipe is removed.
            QFile::remove(css);
            QCOMPARE(::mkfifo(QFile::encodeName(css).constData(), 0600), 0);
        } else if (kind == QLatin1String("big")) {
            css = writeFile(QStringLiteral("big.css"), QByteArray());
            QFile f(css);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Growing the file gives it 4,194,305 bytes, one more than 4 MiB, without writing
            // content. f closes at the end of this branch, before the worker opens the path.
            QVERIFY(f.resize(4 * 1024 * 1024 + 1));
        } else if (kind == QLatin1String("folder")) {
            css = dir + QStringLiteral("/folder.css");
            QDir().mkpath(css);
        }
        auto* w = new MarkdownWorker();
        w->setPath(writeFile(QStringLiteral("style.md"), "# styled"));
        w->setCssPath(css);
        const QByteArray html = readPage(runWorker(w));
        QVERIFY(html.contains("data-darkmode=\"light\""));
        QVERIFY(injectedCss(html).startsWith(
            glim_web::escapeForStyleBlock(resource(QStringLiteral(":/css/md_github.css")))));
        if (kind == QLatin1String("fifo"))
            QFile::remove(css);
    }

    void inputsThatGiveNoPageOrAConvertedOne()
    {
        // Unreadable: no page, with the reason, once.
        auto* w = new MarkdownWorker();
        w->setPath(glimtest::privateRoot() + QStringLiteral("/missing.md"));
        QCOMPARE(failureOf(w), QString::fromLatin1(glim_web::markdown_failure::kUnreadable));
        // A folder under a Markdown name is not a regular file.
        QDir().mkpath(glimtest::privateRoot() + QStringLiteral("/md/folder.md"));
        w = new MarkdownWorker();
        w->setPath(glimtest::privateRoot() + QStringLiteral("/md/folder.md"));
        QCOMPARE(failureOf(w), QString::fromLatin1(glim_web::markdown_failure::kNotRegular));

        // Empty file: still a page.
        w = new MarkdownWorker();
        w->setPath(writeFile(QStringLiteral("empty.md"), QByteArray()));
        const QString emptyPage = runWorker(w);
        QVERIFY(!emptyPage.isEmpty());
        QVERIFY(readPage(emptyPage).contains("type=\"text/markdown\"></script>"));

        // Legacy encoding reaches the page as UTF-8.
        const QByteArray latin1 = QByteArray("Caf\xe9 cr\xe8me br\xfbl\xe9"
                                             "e, na\xef"
                                             "ve fa\xe7"
                                             "ade. ")
                                      .repeated(40);
        w = new MarkdownWorker();
        w->setPath(writeFile(QStringLiteral("latin1.md"), latin1));
        const QByteArray html = readPage(runWorker(w));
        // In Latin-1 é is the single byte E9, in UTF-8 the pair C3 A9, so this text is found only
        // if the worker converted the input.
        QVERIFY(html.contains(QStringLiteral("Café crème brûlée").toUtf8()));

        // A binary file under a Markdown name gets no page.
        w = new MarkdownWorker();
        // The explicit length keeps the zero bytes: without it the array would end at the first
        // one, after 7 bytes. The literal has 15 bytes, and the 16th is its own terminating zero.
        // It is split after \x7f because the E that follows would be read as another hex digit.
        w->setPath(writeFile(QStringLiteral("binary.md"), QByteArray("\x7f"
                                                                     "ELF\x02\x01\x01\0\0\0 text",
                                                                     16)));
        QCOMPARE(failureOf(w), QString::fromLatin1(glim_web::markdown_failure::kNotText));

        // Lists nested past the bound go to the text viewer (1,500 of them took the renderer 2.3 GB).
        QByteArray nested;
        for (int i = 0; i < 1500; ++i)
            nested += QByteArray(2 * i, ' ') + "- level\n";
        w = new MarkdownWorker();
        // At about 2.26 MB the file is expected to pass the size check, so that its depth is what
        // rejects it.
        w->setPath(writeFile(QStringLiteral("nested.md"), nested));
        QCOMPARE(failureOf(w), QString::fromLatin1(glim_web::markdown_failure::kTooDeep));

        // Above the size cap the worker refuses rather than reading it whole.
        const QString big = writeFile(QStringLiteral("big.md"), QByteArray());
        QFile f(big);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // One byte past the cap is enough. The added bytes are zeros, yet the expected reason is
        // the size and not the binary content.
        QVERIFY(f.resize(glim_web::kMarkdownSizeCap + 1));
        f.close();
        w = new MarkdownWorker();
        w->setPath(big);
        QCOMPARE(failureOf(w), QString::fromLatin1(glim_web::markdown_failure::kTooLarge));
    }

    void interruptionBeforeWorkGivesNoPage()
    {
        auto* w = new MarkdownWorker();
        w->setPath(writeFile(QStringLiteral("stop.md"), "# stop"));
        QSignalSpy finished(w, &AbstractWorker::sigFinished);
        auto* thread = new GlimThread();
        QPointer<GlimThread> threadGuard(thread);
        w->moveToThread(thread);
        // started is emitted in the new thread, and the direct connection runs the lambda right
        // there, so run() sees that thread as its current one.
        connect(
            thread, &QThread::started, w,
            [thread, w] {
                // The request has to come from inside the running thread: QThread drops one made
                // before start().
                thread->requestInterruption();
                w->run();
            },
            Qt::DirectConnection);
        // This starts the shutdown: the worker's deletion ends the thread's event loop, finished
        // follows, and the thread object is then deleted from the test's event loop. Without the
        // quit the thread would go on waiting for events.
        connect(w, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
        connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.first().first().toString(), QString());
        // A null guard shows that the whole chain ran, the worker's own deletion included, since
        // nothing else here ends the thread.
        QTRY_VERIFY_WITH_TIMEOUT(threadGuard.isNull(), 20000);
    }
};

GLIM_TEST_CLASS(TstMarkdownWorker)
#include "tst_markdownworker.moc"
