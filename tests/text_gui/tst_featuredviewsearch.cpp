// The featured viewer's search driven through its find bar on a real display: typing, next and previous buttons,
// match case, the search following the page shown (source and formatted page), and closing the bar.
#include "support/testsupport.h"
#include "support/workerthreads.h"
#include "text/textuifixture.h"
#include "uikit/widgets/findbar.h"
#include "viewers/text/FeaturedView/featuredsearch.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "viewers/text/FeaturedView/textviewer4feature.h"
#include "viewers/text/FeaturedView/textviewpanel4feature.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The viewer in a shown window with its control bar, loaded completely, with the find bar open.
struct SearchHost {
    QWidget window;
    std::unique_ptr<ViewerContext> ctx;
    TextViewer4Feature* view = nullptr;
    std::unique_ptr<QSignalSpy> commands;

    explicit SearchHost(const QString& path)
    {
        textui::settings();
        ctx = textui::context(path, false, 0);
        window.resize(900, 600);
        auto* outer = new QVBoxLayout(&window);
        view = new TextViewer4Feature(ctx.get());
        outer->addWidget(view, 1);
        auto* controlBar = new QHBoxLayout();
        outer->addLayout(controlBar);
        commands = std::make_unique<QSignalSpy>(view, &TextViewerBase::sigCmd);
        window.show();
        view->load(controlBar);
    }
    ~SearchHost() { delete view; }

    bool load()
    {
        if (!QTest::qWaitFor([&] { return !commands->isEmpty(); }, 10000))
            return false;
        view->onPostLoaded();
        return QTest::qWaitFor([&] { return view->sourcePanel()->loadState() == 2; }, 20000);
    }
    bool loadAndOpenBar()
    {
        if (!load())
            return false;
        view->action(TextViewerBase::Find)->trigger();
        return view->findBar() && view->findBar()->isOpen();
    }
    // Types the query as the user does; the bar sends it after its debounce.
    void type(const QString& text) { view->findBar()->searchField()->setText(text); }
    QString status() const { return view->findBar()->currentStatusText(); }
    FeaturedViewport* source() const { return view->sourcePanel()->featuredViewport(); }
    // The bar's place in the viewer's coordinates, whether it is a child or a window of its own.
    QRect barRect() const
    {
        const QRect g = view->findBar()->geometry();
        return view->findBar()->isWindow() ? QRect(view->mapFromGlobal(g.topLeft()), g.size()) : g;
    }
};

} // namespace

class TestFeaturedViewSearch : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void initTestCase() { textui::settings(); }

    void barButtonsStepAndWrap()
    {
        const QString path = textui::writeFile(QStringLiteral("steps.txt"), "x a X\na x\n");
        SearchHost host(path);
        QVERIFY(host.loadAndOpenBar());
        FindBar* bar = host.view->findBar();

        host.type(QStringLiteral("x"));
        QTRY_COMPARE(host.status(), QStringLiteral("1/3"));
        QCOMPARE(host.source()->textCursor().position(), 0);
        QCOMPARE(host.source()->searchSelections().size(), 3);

        bar->nextFindButton()->click();
        QCOMPARE(host.status(), QStringLiteral("2/3"));
        QCOMPARE(host.source()->textCursor().position(), 4);
        bar->previousButton()->click();
        bar->previousButton()->click(); // from the first hit to the last
        QCOMPARE(host.status(), QStringLiteral("3/3"));
        QCOMPARE(host.source()->textCursor().position(), 8);

        // Match case: the next step counts only the exact hits.
        bar->caseSwitch()->click();
        bar->nextFindButton()->click();
        QTRY_VERIFY(host.view->searchState().state().flags.testFlag(QTextDocument::FindCaseSensitively));
        QCOMPARE(host.source()->searchSelections().size(), 2);
        QVERIFY(host.status().endsWith(QStringLiteral("/2")));
    }

    // The bar is placed when it opens, after the viewer changed size while it was hidden, and follows the viewer's
    // size while it is open: 16 px from the right edge, 12 px from the top.
    void barSitsAtTheTopRightCorner()
    {
        const QString path = textui::writeFile(QStringLiteral("place.txt"), "some text\n");
        SearchHost host(path);
        QVERIFY(host.load());
        QVERIFY(!host.view->findBar()); // made when first opened
        const int before = host.view->width();
        host.window.resize(700, 600);
        QTRY_VERIFY(host.view->width() != before);

        host.view->action(TextViewerBase::Find)->trigger();
        QTRY_VERIFY(host.view->findBar()->isOpen());
        QTRY_COMPARE(host.barRect().top(), 12);
        QCOMPARE(host.barRect().x() + host.barRect().width(), host.view->width() - 16);

        const int open = host.view->width();
        host.window.resize(820, 600);
        QTRY_VERIFY(host.view->width() != open);
        QTRY_COMPARE(host.barRect().x() + host.barRect().width(), host.view->width() - 16);
        QCOMPARE(host.barRect().top(), 12);
    }

    void searchFollowsTheShownPage()
    {
        // Compact JSON has no ": " at all; the formatted page has one per member.
        const QString path = textui::writeFile(QStringLiteral("pages.json"), R"({"b":"key","a":["key","key"]})");
        SearchHost host(path);
        QVERIFY(host.loadAndOpenBar());
        host.type(QStringLiteral("\": "));
        QTRY_COMPARE(host.view->searchState().matchStatus().query, QStringLiteral("\": "));
        QCOMPARE(host.status(), QStringLiteral("0/0"));
        QVERIFY(host.source()->searchSelections().isEmpty());

        QAction* format = host.view->action(TextViewer4Feature::FormatCode);
        QVERIFY(format && format->isEnabled());
        format->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            host.view->formatPanel() && host.view->pageStack()->currentWidget() == host.view->formatPanel(), 10000);
        FeaturedViewport* formatted = host.view->formatPanel()->featuredViewport();
        // The open search ran again on the formatted page.
        QTRY_COMPARE(host.status(), QStringLiteral("1/2"));
        QCOMPARE(formatted->searchSelections().size(), 2);
        QCOMPARE(formatted->textCursor().block().text(), QStringLiteral("    \"b\": \"key\","));

        // Back on the source page the search repeats there.
        format->trigger();
        QCOMPARE(host.view->pageStack()->currentWidget(), host.view->sourcePanel());
        QCOMPARE(host.status(), QStringLiteral("0/0"));
        QCOMPARE(host.view->searchState().state().hitView.data(), nullptr);

        // Closing the bar clears the highlights of both pages and the status.
        format->trigger();
        QTRY_COMPARE(host.status(), QStringLiteral("1/2"));
        host.view->findBar()->closeFindButton()->click();
        QVERIFY(formatted->searchSelections().isEmpty());
        QVERIFY(host.source()->searchSelections().isEmpty());
        QCOMPARE(host.status(), QStringLiteral("0/0"));
        QVERIFY(host.view->searchState().state().query.isEmpty());
    }
};

GLIM_TEST_CLASS(TestFeaturedViewSearch)
#include "tst_featuredviewsearch.moc"
