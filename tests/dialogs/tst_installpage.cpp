// The installation tasks page: its form object by object, the progress mapping, the queue (appended, the ended
// request removed, duplicates refused), the log's '%' lines and what it renders as markup, the failure texts, the
// cancel button and the sizes at a pixel ratio. Tasks are held in their unzip stage by a 7-Zip that never answers.
#include "formwalk.h"
#include "installtestkit.h"
#include "plugins/ziptestkit.h"
#include "services/sevenziprunner.h"
#include "support/testsupport.h"

#include "settingsdialog/install/settingswndpluginsinstall.h"
#include "ui_settingswndpluginsinstall.h"

#include "plugins/pluginzipreader.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

namespace {

// One string per object, in the order formwalk::walk() visits the form: name, class, parent
// widget, place, size. Layouts held by another layout and spacers have "-" as parent, and only
// spacers fill the last column. A place is either a grid cell, as in "gridLayout_3 (1,0)", or an
// index, as in "verticalLayout #2". Rows are compared as whole strings, so the trailing blank
// after the last bar counts.
const char* const kFormRows[] = {
    "gridLayout_2 | QGridLayout | SettingsWndPluginsInstall | on SettingsWndPluginsInstall | ",
    "stackedWidget | QStackedWidget | SettingsWndPluginsInstall | gridLayout_2 (0,0) | ",
    "page_idle | QWidget | stackedWidget | page 0 | ",
    "gridLayout_6 | QGridLayout | page_idle | on page_idle | ",
    "verticalLayout | QVBoxLayout | - | gridLayout_6 (0,0) | ",
    " | QSpacerItem | - | verticalLayout #0 | 20x40 Minimum/Expanding",
    "horizontalLayout | QHBoxLayout | - | verticalLayout #1 | ",
    " | QSpacerItem | - | horizontalLayout #0 | 40x20 Expanding/Minimum",
    "label_idle | QLabel | page_idle | horizontalLayout #1 | ",
    " | QSpacerItem | - | horizontalLayout #2 | 40x20 Expanding/Minimum",
    "horizontalLayout_2 | QHBoxLayout | - | verticalLayout #2 | ",
    " | QSpacerItem | - | horizontalLayout_2 #0 | 40x20 Expanding/Minimum",
    "pushButton_idle_goto | QPushButton | page_idle | horizontalLayout_2 #1 | ",
    " | QSpacerItem | - | horizontalLayout_2 #2 | 40x20 Expanding/Minimum",
    " | QSpacerItem | - | verticalLayout #3 | 20x40 Minimum/Expanding",
    "page_install | QWidget | stackedWidget | page 1 | ",
    "gridLayout_3 | QGridLayout | page_install | on page_install | ",
    "widget_progress_grp | QWidget | page_install | gridLayout_3 (1,0) | ",
    "gridLayout_5 | QGridLayout | widget_progress_grp | on widget_progress_grp | ",
    "label_group_title_task | QLabel | widget_progress_grp | gridLayout_5 (1,0) | ",
    "widget_progress | QWidget | widget_progress_grp | gridLayout_5 (1,1) | ",
    "horizontalLayout_6 | QHBoxLayout | widget_progress | on widget_progress | ",
    "pushButton_cancel | QPushButton | widget_progress | horizontalLayout_6 #0 | ",
    "widget_info | QWidget | page_install | gridLayout_3 (3,0) | ",
    "gridLayout | QGridLayout | widget_info | on widget_info | ",
    "textBrowser | QTextBrowser | widget_info | gridLayout (0,0) | ",
};

// Gives the bare text of each block. That tells rendered markup from literal text: a heading that
// was rendered comes back without its tags, a refused line still has its angle brackets.
QStringList blocks(const QTextDocument* doc)
{
    QStringList out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

} // namespace

class TestInstallPage : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // One file serves every request; request() tells them apart by URL fragment.
    QString m_archive;
    QString m_sevenZip; // holds every task at its unpacking

    // A page whose requests stay in their unzip stage until the test ends them through the task's signals.
    std::unique_ptr<SettingsWndPluginsInstall> makePage()
    {
        // The 7-Zip program is replaced before any request can start, so no task of this class
        // runs the default one. Ratio 1.0 and theme 0 are the base state; ratio() applies its own
        // value on top.
        auto page = std::make_unique<SettingsWndPluginsInstall>();
        page->setSevenZipProgram(m_sevenZip);
        page->init();
        page->updateDPR(1.0);
        page->updateTheme(0);
        return page;
    }
    // The name is appended to the archive's URL as a fragment, so "A" and "B" are different
    // sources although both lead to the same local file. The duplicate check in queue() relies on
    // this: the same name gives the same URL, another name gives another.
    PluginInstallRequest request(const QString& name) const
    {
        return {name, "zip", QUrl::fromLocalFile(m_archive).toString() + "#" + name, QString(), 0};
    }

private slots:
    // Runs once before the tests; if a check fails here, Qt Test skips the rest of the class.
    void initTestCase()
    {
        QVERIFY(SettingsHelper::init(false, 0));
        const QString root = m_dir.filePath("plugins");
        QVERIFY(QDir().mkpath(root));
        // The path is stored with two blanks on each side, so every task here starts from a padded
        // setting.
        SettingsHelper::instance()->setIni("Plugins/install_dir", "  " + root + "  ");
        m_archive = m_dir.filePath("held.zip");
        QVERIFY(ziptest::makeZip(m_archive, {{"plugin.json", "{}"}}));
        // With exec the sleep takes the place of the shell, so killing the started process ends
        // the sleep itself and leaves no child behind. Sixty seconds is far longer than the QTRY
        // macros wait by default, so a task does not end by itself during a test.
        m_sevenZip = ziptest::makeStandIn(m_dir.path(), "exec sleep 60");
    }

    // Looks at the page as constructed, without init(). That is why the spacing is still 0 and no
    // progress bar is in the rows; setUp() covers what init(), updateDPR() and updateTheme()
    // change.
    void form()
    {
        SettingsWndPluginsInstall page;
        QStringList expected;
        for (const char* row : kFormRows)
            expected << QString::fromUtf8(row);
        const QStringList got = formwalk::walk(&page);
        // Runs to the longer of the two lists. value() gives an empty string past the end, so a
        // missing or surplus object fails as a mismatch at its own row instead of going unnoticed.
        for (int i = 0; i < qMax(got.size(), expected.size()); ++i)
            QCOMPARE(got.value(i), expected.value(i));
        QCOMPARE(page.size(), QSize(400, 300));
        QCOMPARE(page.form()->stackedWidget->currentIndex(), 0);
        QCOMPARE(page.form()->widget_progress_grp->minimumHeight(), 100);
        QCOMPARE(page.form()->horizontalLayout_6->spacing(), 0);
    }

    void setUp()
    {
        auto page = makePage();
        Ui::SettingsWndPluginsInstall* ui = page->form();
        QCOMPARE(ui->label_idle->text(),
                 QString("Packages can provide Viewers, Controls, or Properties. No tasks are currently running."));
        QCOMPARE(ui->pushButton_idle_goto->text(), QString("Explore available plugins"));
        QCOMPARE(ui->pushButton_cancel->text(), QString(QChar(0xE92D)));
        QCOMPARE(ui->pushButton_cancel->toolTip(), QString("Cancel"));
        QVERIFY(ui->pushButton_cancel->property("btn_no_bg").toBool());
        QVERIFY(ui->pushButton_cancel->isHidden());
        // The bar is not part of the form. It is put in at index 0, which pushes the cancel
        // button, #0 in the form, behind it.
        QCOMPARE(ui->horizontalLayout_6->indexOf(page->progressBar()), 0);
        QCOMPARE(ui->horizontalLayout_6->spacing(), 6);
        QCOMPARE(ui->textBrowser->placeholderText(), QString("No tasks are running"));
        // With openLinks off the browser does not follow a clicked link by itself.
        QVERIFY(!ui->textBrowser->openLinks());
        QCOMPARE(ui->stackedWidget->currentWidget(), ui->page_idle);
        QSignalSpy goTo(page.get(), &SettingsWndPluginsInstall::sigGotoAvailTab);
        ui->pushButton_idle_goto->click();
        QCOMPARE(goTo.size(), 1);
    }

    // The download takes the span from 5 to 85: overall = 5 + 0.8 * percent, so 50 gives 45. The
    // other known stages have fixed values (5, 90, 95) whatever their percent, and an unknown
    // stage gives 0. A negative percent counts as 0 for the download and makes the bar busy.
    void progressMapping_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("overall");
        QTest::addColumn<bool>("busy");
        QTest::newRow("validate") << 0 << 100 << 5 << false;
        QTest::newRow("download 0") << 1 << 0 << 5 << false;
        QTest::newRow("download 50") << 1 << 50 << 45 << false;
        QTest::newRow("download 100") << 1 << 100 << 85 << false;
        QTest::newRow("download negative") << 1 << -1 << 5 << true;
        // The reported value is not capped: 5 + 0.8 * 150 = 125.
        QTest::newRow("download above 100") << 1 << 150 << 125 << false;
        QTest::newRow("unzip") << 2 << 10 << 90 << false;
        QTest::newRow("unzip negative") << 2 << -5 << 90 << true;
        QTest::newRow("add") << 3 << 40 << 95 << false;
        QTest::newRow("unknown stage") << 7 << 40 << 0 << false;
    }
    void progressMapping()
    {
        QFETCH(int, stage);
        QFETCH(int, percent);
        QFETCH(int, overall);
        QFETCH(bool, busy);
        auto page = makePage();
        page->startInstall(request("P"));
        // Puts the queued request to work. runningTask() is used only after this call; with an
        // empty queue it returns false, as queue() checks.
        QVERIFY(page->updateTaskView());
        // Attached after the task has started, so the count of 1 covers just the signal emitted
        // below.
        QSignalSpy reported(page.get(), &SettingsWndPluginsInstall::sigInstallProgress);
        emit page->runningTask()->sigProgress(plugin_install::Stage(stage), percent);
        QCOMPARE(reported.size(), 1);
        QCOMPARE(reported.first().first().toInt(), overall);
        // A QProgressBar whose minimum and maximum are both 0 shows the busy animation, so a
        // maximum of 0 stands for "busy" here.
        QCOMPARE(page->progressBar()->maximum() == 0, busy);
        // QProgressBar ignores a value outside its range, so the row that reports 125 has no bar
        // value to compare; nor does a busy bar.
        if (!busy && overall <= 100)
            QCOMPARE(page->progressBar()->value(), overall);
    }

    // The queue goes [A, B], then [A, B, C] while A runs, then loses its first entry at each
    // ending: cancelled, failed, finished. The running request stays in the queue until it ends,
    // so the size counts it too.
    void queue()
    {
        auto page = makePage();
        QVERIFY(!page->updateTaskView());
        QVERIFY(!page->isBusy());
        // Every ending reports -1, whichever way the task ended. The three endings below must give
        // exactly three of them.
        QSignalSpy ended(page.get(), &SettingsWndPluginsInstall::sigInstallProgress);
        page->startInstall(request("A"));
        page->startInstall(request("B"));
        page->startInstall(request("A")); // the same source again: ignored
        QCOMPARE(page->queue().size(), 2);
        QVERIFY(page->updateTaskView());
        QCOMPARE(page->form()->label_group_title_task->text(), QString("Installing: A"));
        QCOMPARE(page->form()->stackedWidget->currentWidget(), page->form()->page_install);
        // A request added while A runs goes behind it; A's end removes A, not the newest.
        page->startInstall(request("C"));
        // A guarded pointer, because the task is destroyed once it has ended and a plain pointer
        // would dangle.
        QPointer<PluginInstallerTask> a = page->runningTask();
        // Handled within the emit: A is removed and B started before the next line, with no event
        // loop pass between. Only the deletion of A needs the loop, hence the QTRY further down.
        emit a->sigCancelled();
        QCOMPARE(page->queue().size(), 2);
        QCOMPARE(page->queue().first().name, QString("B"));
        QCOMPARE(page->form()->label_group_title_task->text(), QString("Installing: B"));
        QTRY_VERIFY(!a); // deleted later
        emit page->runningTask()->sigError("B failed");
        QCOMPARE(page->queue().first().name, QString("C"));
        // An empty result list counts as a failure, which is why the title checked at the end is
        // "Failed: C".
        emit page->runningTask()->sigFinished({});
        QVERIFY(!page->isBusy());
        QCOMPARE(ended.count(QVariantList{-1}), 3);
        // After the last task the install page keeps its end state.
        QCOMPARE(page->form()->stackedWidget->currentWidget(), page->form()->page_install);
        QCOMPARE(page->form()->label_group_title_task->text(), QString("Failed: C"));
    }

    void percentLinesAndMarkup()
    {
        auto page = makePage();
        page->startInstall(request("P"));
        page->updateTaskView();
        PluginInstallerTask* task = page->runningTask();
        QTextDocument* doc = page->form()->textBrowser->document();
        // Starting the task may already have written to the log. Counting the blocks now lets the
        // comparison below look at the new lines alone.
        const int start = doc->blockCount();
        emit task->sigAddLine("Downloading P: 10% complete");
        emit task->sigAddLine("between");
        emit task->sigAddLine("<b>Downloading</b> P: 20% complete");
        emit task->sigAddLine("<a href='file:///etc/passwd'>open me</a>");
        emit task->sigAddLine("<h4>Heading &amp; more</h4>");
        emit task->sigAddLine("<h4><img src='file:///x'></h4>");
        const QStringList got = blocks(doc).mid(start);
        // Six lines give five blocks: the 20% line takes the place of the 10% line, above
        // "between", and is not added at the end. The '%' line and the lines with a link or an
        // image keep their tags as text; only the plain heading is rendered, with its entity
        // decoded.
        QCOMPARE(got, (QStringList{"<b>Downloading</b> P: 20% complete", "between",
                                   "<a href='file:///etc/passwd'>open me</a>", "Heading & more",
                                   "<h4><img src='file:///x'></h4>"}));
        // toHtml() escapes literal text, so a tag shown as text appears with "&lt;". A match for
        // either pattern would therefore mean a real link or image in the document.
        const QString html = doc->toHtml();
        QVERIFY(!html.contains("href=\"file:"));
        QVERIFY(!html.contains("<img"));
        // The next task's first '%' line is appended anew.
        emit task->sigCancelled();
        page->startInstall(request("Q"));
        page->updateTaskView();
        emit page->runningTask()->sigAddLine("Downloading Q: 5% complete");
        QCOMPARE(blocks(doc).last(), QString("Downloading Q: 5% complete"));
        // P's last progress line is still there, so Q's did not overwrite it.
        QVERIFY(blocks(doc).contains("<b>Downloading</b> P: 20% complete"));
        // The outer tag alone does not decide: a coloured span passes, the same span around a link
        // is refused.
        QVERIFY(SettingsWndPluginsInstall::isTaskMarkup("<span style='color:red;'>late</span>"));
        QVERIFY(!SettingsWndPluginsInstall::isTaskMarkup("<span style='color:red;'><a href='x'>y</a></span>"));
    }

    void endings_data()
    {
        QTest::addColumn<QString>("how"); // error:<message>, finished:<n records>, cancelled
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("failed"); // "-" for no sigFailed
        QTest::addColumn<QString>("title");
        QTest::newRow("error with a message") << "error:No room"
                                              << "ignored"
                                              << "No room"
                                              << "Failed: P";
        // With no message in the error, the reason is the last log line stripped of its markup:
        // "<h4>X</h4>" becomes "X". In the row above, the message wins over the log line.
        QTest::newRow("error, last log line") << "error:"
                                              << "<h4>X</h4>"
                                              << "X"
                                              << "Failed: P";
        // Finishing without a single record is reported as a failure, with a fixed text.
        QTest::newRow("finished, empty list") << "finished:0"
                                              << ""
                                              << "Failed to install plugin."
                                              << "Failed: P";
        QTest::newRow("finished, two records") << "finished:2"
                                               << ""
                                               << "-"
                                               << "Complete: a-1.0 b-2.0";
        QTest::newRow("cancelled") << "cancelled"
                                   << ""
                                   << "-"
                                   << "Cancelled: P";
    }
    void endings()
    {
        QFETCH(QString, how);
        QFETCH(QString, lastLine);
        QFETCH(QString, failed);
        QFETCH(QString, title);
        auto page = makePage();
        page->startInstall(request("P"));
        page->updateTaskView();
        QSignalSpy failures(page.get(), &SettingsWndPluginsInstall::sigFailed);
        PluginInstallerTask* task = page->runningTask();
        if (!lastLine.isEmpty())
            emit task->sigAddLine(lastLine);
        if (how.startsWith("error:")) {
            // Skips the six characters of "error:", so the row "error:" emits an empty message.
            emit task->sigError(how.mid(6));
        } else if (how == "cancelled") {
            emit task->sigCancelled();
        } else {
            QList<plugin_install::JsonParseRet> parsed;
            // Skips the nine characters of "finished:", so "finished:2" builds two records, a-1.0
            // and then b-2.0.
            for (int i = 0; i < how.mid(9).toInt(); ++i) {
                plugin_install::JsonParseRet r;
                r.data = {{"name", i ? "b" : "a"}, {"version", i ? "2.0" : "1.0"}};
                parsed << r;
            }
            emit task->sigFinished(parsed);
        }
        QCOMPARE(failures.size(), failed == "-" ? 0 : 1);
        if (failed != "-")
            QCOMPARE(failures.first().first().toString(), failed);
        QCOMPARE(page->form()->label_group_title_task->text(), title);
        QVERIFY(page->form()->pushButton_cancel->isHidden());
        // The bar is left full only after success; a failed or cancelled task puts it back to 0.
        QCOMPARE(page->progressBar()->value(), title.startsWith("Complete") ? 100 : 0);
        const QString log = page->form()->textBrowser->toPlainText();
        if (title.startsWith("Complete"))
            QVERIFY(log.contains("Save settings to activate the plugin.\n\n🎉 a-1.0 b-2.0 is installed."));
        else if (title.startsWith("Failed"))
            QVERIFY(log.contains("😥 Failed to install plugin."));
        QVERIFY(!page->runningTask());
    }

    void cancelButton()
    {
        auto page = makePage();
        page->cancelTask(); // nothing runs: nothing happens
        page->startInstall(request("P"));
        page->updateTaskView();
        QPushButton* cancel = page->form()->pushButton_cancel;
        // The page is never shown, so isVisible() is false for its children. isHidden() tells
        // whether the button itself was hidden, which is what the page controls.
        QVERIFY(cancel->isVisible() || !cancel->isHidden());
        QSignalSpy failures(page.get(), &SettingsWndPluginsInstall::sigFailed);
        // Starts as true, so the check after the click also fails when the task logs no line at
        // all during the click.
        bool enabledWhileCancelling = true;
        connect(page->runningTask(), &PluginInstallerTask::sigAddLine, this,
                [&](const QString&) { enabledWhileCancelling = cancel->isEnabled(); });
        cancel->click();
        QVERIFY(!enabledWhileCancelling); // disabled before the task was asked
        // click() does nothing on a disabled button; the single "Installation cancelled." counted
        // below confirms it.
        cancel->click();                  // no second cancel
        // The held 7-Zip is killed and the reader reports the cancellation.
        QTRY_COMPARE(page->form()->label_group_title_task->text(), QString("Cancelled: P"));
        QVERIFY(cancel->isHidden());
        // Enabled again although hidden, so the next task finds a usable button.
        QVERIFY(cancel->isEnabled());
        QCOMPARE(failures.size(), 0);
        QCOMPARE(page->form()->textBrowser->toPlainText().count("Installation cancelled."), 1);
        QVERIFY(!page->isBusy());
        QTRY_COMPARE(installtest::leftovers(), QStringList());
    }

    void ratio()
    {
        auto page = makePage();
        page->updateDPR(1.25);
        Ui::SettingsWndPluginsInstall* ui = page->form();
        // The page's own layout is gridLayout_2, the outermost one of the form.
        QCOMPARE(page->layout()->contentsMargins(), QMargins(0, 0, 20, 0));
        QCOMPARE(ui->widget_progress_grp->maximumHeight(), 37);
        QCOMPARE(ui->gridLayout_5->spacing(), 37);
        // pixelSize() is -1 for a font sized in points, so these checks also show that the size
        // was set in pixels.
        QCOMPARE(ui->label_group_title_task->font().pixelSize(), 16);
        QCOMPARE(ui->label_group_title_task->maximumHeight(), 37);
        QCOMPARE(ui->widget_progress->maximumHeight(), 22);
        // This is horizontalLayout_6, whose spacing is 6 at ratio 1: 6 * 1.25 = 7.5, and the
        // expected 8 fixes that the half is rounded up.
        QCOMPARE(ui->widget_progress->layout()->spacing(), 8);
        QCOMPARE(page->progressBar()->maximumHeight(), 22);
        QCOMPARE(ui->pushButton_cancel->font().pixelSize(), 13);
        QCOMPARE(ui->pushButton_cancel->maximumSize(), QSize(22, 22));
        QCOMPARE(ui->label_idle->font().pixelSize(), 17);
        QCOMPARE(ui->pushButton_idle_goto->font().pixelSize(), 17);
        QCOMPARE(ui->label_idle->minimumHeight(), 37);
        QVERIFY(ui->label_idle->wordWrap());
    }
};

// The .moc include below has to stay: the Q_OBJECT class is defined in a .cpp file, so its
// generated code is compiled from here.
GLIM_TEST_CLASS(TestInstallPage)
#include "tst_installpage.moc"
