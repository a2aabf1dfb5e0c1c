// The inspector controller: merging its sources, dropping late results, remarks before the basic reply, the 7-Zip
// details job, plug-in results, and its life against running work.
#include "framework/resolvers/sevenzip.h"
#include "peimage.h"
#include "services/sevenziprunner.h"
#include "services/subtask.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "uikit/themes/apptheme.h"
#include "utilities/remarks/remarkhelper.h"
#include "viewers/unknown/core/inspectordocument.h"
#include "viewers/unknown/inspectorwidget.h"
#include "viewers/unknown/worker/propertyreader.h"
#include "windows/inspector/inspectorcontroller.h"
#include "windows/inspector/inspectorwindow.h"
#include "windows/wndoptions.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace inspector;

namespace {

// A stand-in for 7-Zip that runs `body`.
bool writeStandIn(const QString& path, const QByteArray& body)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\n" + body) < 0)
        return false;
    script.close();
    return script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A made-up program for the header details.
bool writeSampleProgram(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(peimage::sampleImage()) > 0;
}

Group remarksGroup(const QString& path, const QString& text)
{
    Group g(QStringLiteral("remarks"), trFileProperty("Remarks & Notes"), SectionKind::Remarks, QString());
    g.children << GroupChild(Remark(QStringLiteral("remarks/note"), path, text, false));
    return g;
}

InspectorDocument basicDoc(const QString& name)
{
    InspectorDocument d;
    Group g(QStringLiteral("basic"), QStringLiteral("Basic"), SectionKind::Basic, QStringLiteral("PropertyReader"));
    g.children << GroupChild(Row(QStringLiteral("basic/name"), "Name", name, {}, ItemKind::Path, "Name"));
    d.groups << g;
    return d;
}

QStringList groupIds(const InspectorDocument& d)
{
    QStringList ids;
    for (const Group& g : d.groups)
        ids << g.id;
    return ids;
}

InspectorDocument lastDocument(const QSignalSpy& spy)
{
    return spy.last().first().value<InspectorDocument>();
}

} // namespace

class TestInspectorController : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        registerInspectorMetaTypes();
    }

    // Each source for a path that is no longer shown is dropped; an empty path counts as current.
    void staleResultsDropped_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("merged");
        for (const char* source : {"extended", "viewer", "plugin"}) {
            QTest::addRow("%s, shown path", source) << source << "/shown" << true;
            QTest::addRow("%s, other path", source) << source << "/other" << false;
            QTest::addRow("%s, empty path", source) << source << "" << true;
        }
    }
    void staleResultsDropped()
    {
        QFETCH(QString, source);
        QFETCH(QString, path);
        QFETCH(bool, merged);
        WndOptions o(1, 0);
        o.setPath("/shown");
        InspectorController c(&o);
        QSignalSpy spy(&c, &InspectorDocumentSource::sigDocumentChanged);
        QString groupId = source;
        if (source == "extended") {
            c.appendExtendedProperties(path, {{"MD5", "abc"}}, ItemKind::Hash);
        } else if (source == "viewer") {
            c.appendFileProperty4Viewer(path, {{"Lines", "12"}});
        } else {
            PropertyScriptResult r;
            r.filePath = path;
            r.extensionId = "ext.one";
            r.rows = {{"Pages", "3"}};
            c.onPropertyExtensionFinished(r);
        }
        QCOMPARE(spy.size(), merged ? 1 : 0);
        QCOMPARE(groupIds(c.document()), merged ? QStringList{groupId} : QStringList{});
    }

    void emptyRowLists()
    {
        WndOptions o(1, 0);
        o.setPath("/shown");
        InspectorController c(&o);
        QSignalSpy spy(&c, &InspectorDocumentSource::sigDocumentChanged);
        c.appendExtendedProperties("/shown", {}, ItemKind::Hash);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR"));
        c.appendFileProperty4Viewer("/shown", {});
        QCOMPARE(spy.size(), 0);
        // Clearing and dropping plug-ins publish even when there is nothing.
        c.clearSources();
        c.resetPluginProperties();
        QCOMPARE(spy.size(), 2);
        QVERIFY(lastDocument(spy).groups.isEmpty());
    }

    void exactValuesAndHashOrder()
    {
        WndOptions o(1, 0);
        o.setPath("/shown");
        InspectorController c(&o);
        c.appendExtendedProperties("/shown",
                                   {{"Total Size", "1 KiB"},
                                    {"Total Size[ext]", "1000"},
                                    {"Total Size[ext]", "1024"},
                                    {"Orphan[ext]", "x"},
                                    {"Upper[EXT]", "y"},
                                    {"SHA1", "s"},
                                    {"MD5", "m"}},
                                   ItemKind::Hash);
        const Group g = c.document().groups.first();
        QStringList labels;
        for (const GroupChild& ch : g.children)
            labels << ch.row.label;
        QCOMPARE(labels, (QStringList{"MD5", "SHA1", "Total Size", "Upper[EXT]"}));
        QCOMPARE(g.children[2].row.exactValue, QStringLiteral("1024"));
        QCOMPARE(g.children[2].row.id, QStringLiteral("extended/total-size"));
        QCOMPARE(g.children[0].row.kind, ItemKind::Hash);
    }

    void remarksBeforeTheBasicReply()
    {
        WndOptions o(1, 0);
        o.setPath("/shown");
        InspectorController c(&o);
        QSignalSpy spy(&c, &InspectorDocumentSource::sigDocumentChanged);
        c.onRemarkGroup("/shown", remarksGroup("/shown", "first"));
        c.onRemarkGroup("/shown", remarksGroup("/shown", "second"));
        c.onRemarkGroup("/other", remarksGroup("/other", "stale"));
        QCOMPARE(spy.size(), 0);
        c.onBasicReply(basicDoc("shown"), false, "/shown");
        // One publication carries the basic group and the later of the two remarks.
        QCOMPARE(spy.size(), 1);
        const InspectorDocument doc = lastDocument(spy);
        QCOMPARE(groupIds(doc), (QStringList{"basic", "remarks"}));
        QCOMPARE(findDocumentRemarkRecord(doc)->text, QStringLiteral("second"));
        // After the basic reply a remark merges at once; an edit changes the document without a publication.
        c.onRemarkGroup("/shown", remarksGroup("/shown", "third"));
        QCOMPARE(spy.size(), 2);
        c.onRemarkChanged("/shown", "edited");
        c.onRemarkChanged("/other", "nope");
        QCOMPARE(spy.size(), 2);
        QCOMPARE(findDocumentRemarkRecord(c.document())->text, QStringLiteral("edited"));
    }

    void basicReplyForAnotherPath()
    {
        WndOptions o(1, 0);
        o.setPath("/shown");
        InspectorController c(&o);
        QSignalSpy spy(&c, &InspectorDocumentSource::sigDocumentChanged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR.*/other"));
        c.onBasicReply(basicDoc("other"), true, "/other");
        QCOMPARE(spy.size(), 0);
        QVERIFY(!c.detailsRunning());
        // A second load of the same path merges into the same groups.
        c.onBasicReply(basicDoc("shown"), false, "/shown");
        c.onBasicReply(basicDoc("shown"), false, "/shown");
        QCOMPARE(c.document().groups.size(), 1);
        QCOMPARE(c.document().groups.first().children.size(), 1);
    }

    // The whole road through the pool: the reader's reply arrives on this thread for the shown file.
    void asyncLoadOfAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("notes.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("hello");
        f.close();
        WndOptions o(1, 0);
        o.setPath(path);
        InspectorController c(&o);
        QSignalSpy spy(&c, &InspectorDocumentSource::sigDocumentChanged);
        c.asyncLoad();
        QVERIFY(spy.wait(20000));
        QCOMPARE(groupIds(lastDocument(spy)).first(), QStringLiteral("basic"));
        QVERIFY(documentText(c.document()).contains("notes.txt"));
    }

    // Destroyed while its reader waits in the pool: the late reply is skipped, nothing touches the dead object.
    void destroyedWhileATaskRuns()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        QSemaphore gate;
        pool->start([&gate] { gate.acquire(); });
        WndOptions o(1, 0);
        o.setPath(QDir::tempPath());
        auto* c = new InspectorController(&o);
        c->asyncLoad();
        delete c;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("callback skipped"));
        gate.release();
        QVERIFY(pool->waitForDone(30000));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        pool->setMaxThreadCount(threads);
    }

    // 7-Zip lists the header of a made-up program; the rows land in "Details+" of the extended group.
    void detailsJob()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tool.exe");
        QVERIFY(writeSampleProgram(path));
        WndOptions o(1, 0);
        o.setPath(path);
        InspectorController c(&o);
        QSignalSpy spy(&c, &InspectorDocumentSource::sigDocumentChanged);
        // The first job is killed by the second; only the second one's report counts.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR"));
        c.startDetailsJob(path);
        c.startDetailsJob(path);
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() >= 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!c.detailsRunning(), 30000);
        QCOMPARE(spy.size(), 1);
        const Group g = c.document().groups.first();
        QCOMPARE(g.id, QStringLiteral("extended"));
        const Subgroup sub = g.children.first().subgroup;
        QCOMPARE(sub.title, trFileProperty("Details") + "+");
        QCOMPARE(sub.id, QStringLiteral("extended/details%2B"));
        QVERIFY(!sub.rows.isEmpty());
        QCOMPARE(sub.rows.first().kind, ItemKind::ExecutableDetail);
        QCOMPARE(sub.rows.first().label, QStringLiteral("Type"));
        // Listed again for the same file: merged into the same subgroup.
        c.startDetailsJob(path);
        QTRY_VERIFY_WITH_TIMEOUT(spy.size() == 2, 30000);
        QCOMPARE(c.document().groups.first().children.size(), 1);
        // A job whose file is no longer shown is dropped.
        c.startDetailsJob(path);
        o.setPath(dir.filePath("other.exe"));
        QTRY_VERIFY_WITH_TIMEOUT(!c.detailsRunning(), 30000);
        QCOMPARE(spy.size(), 2);
        // A listing that hangs (7-Zip waits on a pipe without a writer and ignores SIGTERM) is ended, changing nothing.
        const QString pipe = dir.filePath("pipe.exe");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        o.setPath(pipe);
        c.setDetailsTimeLimit(300);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR.*timed out"));
        c.startDetailsJob(pipe);
        QTRY_VERIFY_WITH_TIMEOUT(!c.detailsRunning(), 30000);
        QCOMPARE(spy.size(), 2);
    }

    // 7-Zip gets nothing to read (an archive asking for a password would hold the job until its time limit) and "--"
    // before the name (a name beginning with "-" would be read as a switch). The stand-in waits on its input the way
    // 7-Zip waits for a password, and lists only a name that follows "--".
    void detailsJobClosesInputAndEndsSwitches()
    {
        QTemporaryDir dir;
        const QString standIn = dir.filePath("7z-standin");
        QVERIFY(writeStandIn(standIn, "cat >/dev/null\n"
                                      "prev=; last=\n"
                                      "for a in \"$@\"; do prev=$last; last=$a; done\n"
                                      "[ \"$prev\" = \"--\" ] || exit 2\n"
                                      "printf 'Listing archive: %s\\n\\n--\\nPath = %s\\nType = PE\\n\\n' \"$last\" "
                                      "\"$last\"\n"));

        const QString path = dir.filePath("-tool.exe");
        QVERIFY(writeSampleProgram(path));
        WndOptions o(1, 0);
        o.setPath(path);
        InspectorController c(&o);
        c.setDetailsTimeLimit(120000);
        c.setSevenZipProgram(standIn);
        QSignalSpy spy(&c, &InspectorDocumentSource::sigDocumentChanged);
        c.startDetailsJob(path);
        // Well before the time limit: the stand-in saw the end of its input at once.
        QTRY_VERIFY_WITH_TIMEOUT(!c.detailsRunning(), 20000);
        QCOMPARE(spy.size(), 1);
        const Subgroup sub = c.document().groups.first().children.first().subgroup;
        QCOMPARE(sub.rows.size(), 1);
        QCOMPARE(sub.rows.first().label, QStringLiteral("Type"));
        QCOMPARE(sub.rows.first().value, QStringLiteral("PE"));
    }

    // 7-Zip's output is read up to a bound: a listing that never ends is stopped long before the time limit and
    // adds nothing.
    void detailsJobBoundsItsOutput()
    {
        QTemporaryDir dir;
        const QString standIn = dir.filePath("7z-standin");
        QVERIFY(writeStandIn(standIn, "printf 'Listing archive: x\\n\\n--\\n'\nexec yes 'Type = PE'\n"));
        const QString path = dir.filePath("tool.exe");
        QVERIFY(writeSampleProgram(path));
        WndOptions o(1, 0);
        o.setPath(path);
        InspectorController c(&o);
        c.setDetailsTimeLimit(120000);
        c.setSevenZipProgram(standIn);
        QSignalSpy spy(&c, &InspectorDocumentSource::sigDocumentChanged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ERROR.*output too large"));
        c.startDetailsJob(path);
        QTRY_VERIFY_WITH_TIMEOUT(!c.detailsRunning(), 20000);
        QCOMPARE(spy.size(), 0);
    }

    void pluginResults()
    {
        WndOptions o(1, 0);
        o.setPath("/shown");
        InspectorController c(&o);
        QImage img(4, 2, QImage::Format_ARGB32);
        img.fill(Qt::blue);
        PropertyScriptResult second;
        second.filePath = "/shown";
        second.extensionId = "b";
        second.order = 1;
        second.rows = {{"Name", "B"}, {"Name[ext]", "B-exact"}};
        second.images = {{"", "Plot", img}, {"", "", img}, {"Info", "Pic", img}, {"", "Null", QImage()}};
        second.subgroups = {{"Info", {{"K", "v"}}}, {"", {{"x", "y"}}}, {"Empty", {}}};
        PropertyScriptResult first;
        first.filePath = "/shown";
        first.extensionId = "a";
        first.order = 0;
        first.rows = {{"Name", "A"}};
        PropertyScriptResult failed = first;
        failed.error = "property output is empty";
        c.onPropertyExtensionFinished(second);
        c.onPropertyExtensionFinished(first);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("extension failed"));
        c.onPropertyExtensionFinished(failed);
        const Group g = c.document().groups.first();
        QStringList ids;
        for (const GroupChild& ch : g.children)
            ids << childId(ch);
        // Plug-in a (order 0) first; within b rows, charts, then its subgroups; same names of two plug-ins differ.
        QCOMPARE(ids, (QStringList{"plugin/a/name", "plugin/b/name", "plugin/b/plot", "plugin/b/info"}));
        QCOMPARE(g.children[1].row.exactValue, QStringLiteral("B-exact"));
        const Subgroup info = g.children[3].subgroup;
        QCOMPARE(info.rows.size(), 1);
        QCOMPARE(info.charts.size(), 1);
        QCOMPARE(info.charts.first().id, QStringLiteral("plugin/b/info/pic"));
        c.resetPluginProperties();
        QVERIFY(c.document().groups.isEmpty());
    }

    void theWindowIsMadeOnItsFirstShow()
    {
        WndOptions main(1, 0);
        InspectorController c(&main);
        c.updateDPR(2.0);
        c.updateTheme(1);
        c.appendFileProperty4Viewer(QString(), {{"Lines", "12"}});
        // Everything a window without its properties shown does, with no window made.
        c.hideAndClear();
        c.flushRemarks();
        c.closeWindow();
        c.appendFileProperty4Viewer(QString(), {{"Lines", "13"}});
        QVERIFY(!c.window());
        QVERIFY(!c.isPropertyButtonChecked());

        QVERIFY(c.showWindow(QRect(100, 50, 1200, 900)));
        InspectorWindow* window = c.window();
        QVERIFY(window);
        // Made with the look given before, and the document of now.
        QCOMPARE(window->shadowMargin(), 36);
        auto* scroll = window->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QCOMPARE(scroll->palette().color(QPalette::Window), app_theme::getColor(64));
        QVERIFY(documentText(window->inspectorWidget()->document()).contains("13"));
        QVERIFY(c.toggleAction());
        c.hideAndClear();
        QVERIFY(c.showWindow(QRect(100, 50, 1200, 900)));
        QCOMPARE(c.window(), window); // made once
        c.hideAndClear();
    }

    void aHiddenWindowCatchesUpWhenShown()
    {
        WndOptions main(1, 0);
        InspectorController c(&main);
        c.initWindow();
        InspectorWidget* widget = c.window()->inspectorWidget();
        // Changes while the window is hidden leave its cards alone; showing it builds the latest document.
        c.appendFileProperty4Viewer(QString(), {{"Lines", "12"}});
        c.appendFileProperty4Viewer(QString(), {{"Lines", "13"}, {"Words", "40"}});
        QVERIFY(widget->cards().isEmpty());
        QVERIFY(c.showWindow(QRect(100, 50, 1200, 900)));
        QCOMPARE(widget->cards().size(), 1);
        QCOMPARE(documentText(widget->document()), documentText(c.document()));
        QVERIFY(documentText(widget->document()).contains("Words"));
        // While shown, every change reaches the window at once.
        c.appendFileProperty4Viewer(QString(), {{"Chars", "900"}});
        QCOMPARE(documentText(widget->document()), documentText(c.document()));
        QVERIFY(documentText(widget->document()).contains("Chars"));
        // Hidden and cleared, then shown some other way than through the controller: the window is current.
        c.hideAndClear();
        c.appendFileProperty4Viewer(QString(), {{"Pages", "3"}});
        QVERIFY(!documentText(widget->document()).contains("Pages"));
        c.window()->show();
        QVERIFY(documentText(widget->document()).contains("Pages"));
        QCOMPARE(widget->cards().size(), 1);
        c.window()->hide();
    }

    void propertyWindow()
    {
        SettingsHelper::instance()->setIni("Keyboard/property", QStringLiteral("Alt+P"));
        WndOptions main(1, 0);
        WndOptions other(1, 3);
        InspectorController c(&main);
        InspectorController d(&other);
        QVERIFY(!c.isPropertyButtonChecked());
        c.initWindow();
        d.initWindow();
        QCOMPARE(c.toggleAction()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
        SettingsHelper::instance()->setIni("Keyboard/property", QString());
        c.updateShortcut();
        QVERIFY(c.toggleAction()->shortcut().isEmpty());
        QVERIFY(c.window()->pinButton()->isVisible() || !c.window()->pinButton()->isHidden());
        QVERIFY(d.window()->pinButton()->isHidden());
        c.window()->pinButton()->setChecked(true);
        QVERIFY(c.isPropertyButtonChecked());
        d.window()->pinButton()->setChecked(true);
        QVERIFY(!d.isPropertyButtonChecked());
        // The window shows the published document and is emptied by hide-and-clear.
        c.appendFileProperty4Viewer(QString(), {{"Lines", "12"}});
        c.showWindow(QRect(100, 50, 1200, 900));
        QVERIFY(c.window()->isVisible());
        QVERIFY(c.presenter()->isBackdropVisible());
        QCOMPARE(c.window()->geometry().size(), QSize(560, 280));
        QCOMPARE(c.window()->inspectorWidget()->cards().size(), 1);
        c.hideAndClear();
        QVERIFY(!c.window()->isVisible());
        QVERIFY(!c.presenter()->isBackdropVisible());
        QVERIFY(c.document().groups.isEmpty());
        // Destroyed from outside: every window operation does nothing.
        delete c.window();
        QVERIFY(!c.isPropertyButtonChecked());
        QVERIFY(!c.showWindow(QRect(0, 0, 300, 200)));
        c.updateDPR(2.0);
        c.updateShortcut();
        c.hideAndClear();
        SettingsHelper::instance()->setIni("Keyboard/property", QStringLiteral("Ctrl+I"));
    }
};

// Its own process: the remarks library is held back as in the standalone viewer's first frame.
class TestInspectorRemarksAfterLoad : public QObject {
    Q_OBJECT
    QTemporaryDir m_data;

private slots:
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        registerInspectorMetaTypes();
        RemarkHelper::setLibraryDir(glimtest::binDir());
        RemarkHelper::instance()->init(
            m_data.path() + '/', [] { return true; }, true);
    }

    // The basic facts come without waiting for the library; the remark section follows once it is in, for the file
    // still shown only.
    void remarkSectionFollowsTheLoad()
    {
        QTemporaryDir dir;
        const QString left = dir.filePath("left.txt");
        const QString path = dir.filePath("notes.txt");
        for (const QString& p : {left, path}) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello");
        }
        WndOptions o(1, 0);
        InspectorController c(&o);
        QSignalSpy spy(&c, &InspectorDocumentSource::sigDocumentChanged);
        o.setPath(left);
        c.asyncLoad();
        QTRY_VERIFY(documentText(c.document()).contains("left.txt"));
        o.setPath(path);
        c.asyncLoad();
        QTRY_VERIFY(documentText(c.document()).contains("notes.txt"));
        QVERIFY(!RemarkHelper::instance()->isLoaded());
        QCOMPARE(groupIds(c.document()), QStringList{"basic"});

        RemarkHelper::instance()->startLoading();
        QTRY_COMPARE(groupIds(c.document()), (QStringList{"basic", "remarks"}));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::sendPostedEvents();
        const Group& remarks = c.document().groups.last();
        QCOMPARE(remarks.children.size(), 1);
        QCOMPARE(remarks.children.first().remark.path, path);
    }
};

GLIM_TEST_CLASS(TestInspectorController)
GLIM_TEST_CLASS(TestInspectorRemarksAfterLoad)
#include "tst_controller.moc"
