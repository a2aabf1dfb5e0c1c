// The preview pane: results of superseded requests are dropped, the process-wide thumbnail slots cap the shell
// fetches, and a hanging thumbnailer gives the icon at the time-out while its slot stays taken until the call
// returns.
#include "dirviewfixture.h"
#include "platform/thumbnails.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "viewers/dirs/dirpreviewpane.h"
#include "viewers/syshandler/syshandlerthumb.h"

#include <QPainter>
#include <QPdfWriter>

#include <QTemporaryDir>
#include <QTest>

using namespace dirstest;

class TestDirPreviewPane : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    QString picture(const QString& name, const QSize& size, const QColor& color)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(color);
        const QString p = dir.filePath(name);
        return img.save(p) ? p : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QDir().mkpath(dir.filePath(QStringLiteral("thumbnailers")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("thumbnailers/hang.thumbnailer")),
                          "[Thumbnailer Entry]\nTryExec=/usr/bin/sleep\nExec=/usr/bin/sleep 120\n"
                          "MimeType=text/plain;\n"));
        glim::platform::setThumbnailerFolders({dir.filePath(QStringLiteral("thumbnailers"))});
    }
    void cleanupTestCase() { glim::platform::setThumbnailerFolders({}); }

    // Two quick requests: only the second picture is shown, whatever order their tasks end in.
    void staleResultsDropped_data()
    {
        QTest::addColumn<bool>("slowFirst");
        QTest::newRow("first is slower") << true;
        QTest::newRow("first is faster") << false;
    }
    void staleResultsDropped()
    {
        QFETCH(bool, slowFirst);
        const QString big = picture(QStringLiteral("big.png"), QSize(3000, 2000), Qt::red);
        const QString small = picture(QStringLiteral("small.png"), QSize(40, 30), Qt::blue);
        QVERIFY(!big.isEmpty() && !small.isEmpty());
        DirPreviewPane pane(true);
        pane.resize(400, 300);
        const int finished = DirPreviewPane::finishedTasks();
        QVERIFY(pane.showPath(slowFirst ? big : small));
        QVERIFY(pane.showPath(slowFirst ? small : big));
        QTRY_COMPARE_WITH_TIMEOUT(DirPreviewPane::finishedTasks(), finished + 2, 30000);
        QVERIFY(drainZeroTimers());
        QCOMPARE(pane.shownPath(), slowFirst ? small : big);
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Picture);
        QCOMPARE(pane.shownImage().pixelColor(0, 0), slowFirst ? QColor(Qt::blue) : QColor(Qt::red));
        // Read at most at the pane's size.
        QVERIFY(pane.shownImage().width() <= 400 * pane.devicePixelRatioF());
    }

    // A PDF shows its cover page (the page the PDF viewer last had selected), fitted to the pane; a damaged one
    // falls back to the thumbnail or icon.
    void pdfCover_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("recentPage");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("first page") << false << -1 << QColor(Qt::red);
        QTest::newRow("remembered second page") << false << 1 << QColor(Qt::blue);
        QTest::newRow("remembered page past the end") << false << 7 << QColor(Qt::blue);
        QTest::newRow("damaged") << true << -1 << QColor();
    }
    void pdfCover()
    {
        QFETCH(bool, damaged);
        QFETCH(int, recentPage);
        QFETCH(QColor, colour);
        const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + ".pdf");
        if (damaged) {
            QVERIFY(writeFile(path, "%PDF-1.4\n1 0 obj <<\n"));
        } else {
            QPdfWriter writer(path);
            writer.setPageSize(QPageSize(QPageSize::A5));
            QPainter p(&writer);
            p.fillRect(p.viewport(), Qt::red);
            writer.newPage();
            p.fillRect(p.viewport(), Qt::blue);
        }
        SettingsHelper* settings = SettingsHelper::instance();
        if (!settings && recentPage >= 0) {
            settings = SettingsHelper::init(false, 0);
            const QString store = dir.filePath(QStringLiteral("settings"));
            QDir().mkpath(store);
            settings->loadStoresFrom(store + QStringLiteral("/user.ini"),
                                     {MainStoreChoice::Kind::Ini, store + QStringLiteral("/config.ini")});
        }
        if (recentPage >= 0) {
            MapInfoList list{
                {{QStringLiteral("path"), path.toUpper()}, {QStringLiteral("index_selected"), recentPage}}};
            settings->setIni(QStringLiteral("PDF/recent_list"), QVariant::fromValue(list));
        }
        DirPreviewPane pane(true);
        pane.resize(300, 400);
        const int finished = DirPreviewPane::finishedTasks();
        QVERIFY(pane.showPath(path));
        QTRY_VERIFY_WITH_TIMEOUT(
            DirPreviewPane::finishedTasks() > finished && pane.shownPage() != DirPreviewPane::Page::None, 30000);
        if (settings)
            settings->setIni(QStringLiteral("PDF/recent_list"), QVariant());
        if (damaged) {
            QVERIFY(pane.shownPage() != DirPreviewPane::Page::Picture);
            return;
        }
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Picture);
        const QImage img = pane.shownImage();
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() / 2), colour);
        // Fitted: one side meets the pane's pixel size.
        const QSize target = QSize(300, 400) * pane.devicePixelRatioF();
        QVERIFY(img.width() == target.width() || img.height() == target.height());
    }

    // A pane destroyed while its task runs is never touched.
    void paneGoneBeforeResult()
    {
        const QString big = picture(QStringLiteral("big2.png"), QSize(3000, 2000), Qt::green);
        const int finished = DirPreviewPane::finishedTasks();
        {
            DirPreviewPane pane(true);
            QVERIFY(pane.showPath(big));
        }
        QTRY_COMPARE_WITH_TIMEOUT(DirPreviewPane::finishedTasks(), finished + 1, 30000);
        QVERIFY(drainZeroTimers());
    }

    void badInputs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("page");
        QTest::newRow("empty path") << "" << false << int(DirPreviewPane::Page::None);
        QTest::newRow("missing") << "nothing.png" << false << int(DirPreviewPane::Page::None);
        QTest::newRow("folder") << "." << true << int(DirPreviewPane::Page::Icon);
        QTest::newRow("truncated picture") << "broken.png" << true << int(DirPreviewPane::Page::Icon);
    }
    void badInputs()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QFETCH(int, page);
        QVERIFY(writeFile(dir.filePath(QStringLiteral("broken.png")), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)));
        DirPreviewPane pane(true);
        // No thumbnails here: a picture that cannot be read gets the icon.
        std::vector<std::shared_ptr<syshandler_thumb::ThumbSlot>> held;
        while (auto s = syshandler_thumb::tryAcquireSlot())
            held.push_back(s);
        QCOMPARE(pane.showPath(name.isEmpty() ? QString() : dir.filePath(name)), taken);
        QTRY_COMPARE_WITH_TIMEOUT(int(pane.shownPage()), page, 30000);
    }

    // Four fetches in flight: the pane shows the icon at once instead of waiting.
    void slotCap()
    {
        QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.txt")), "text"));
        std::vector<std::shared_ptr<syshandler_thumb::ThumbSlot>> held;
        for (int i = 0; i < syshandler_thumb::kMaxInFlight; ++i)
            held.push_back(syshandler_thumb::tryAcquireSlot());
        QVERIFY(held.back());
        DirPreviewPane pane(true);
        QVERIFY(pane.showPath(dir.filePath(QStringLiteral("notes.txt"))));
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Icon);
        QCOMPARE(syshandler_thumb::slotsInFlight(), syshandler_thumb::kMaxInFlight);
        held.clear();
        QCOMPARE(syshandler_thumb::slotsInFlight(), 0);
    }

    // A hanging thumbnailer: the icon comes at the pane's time-out, but the slot is given back only when the fetch
    // returns (its own bound ends the thumbnailer), so hung fetches cannot pile up threads.
    void hangingThumbnailer()
    {
        const QString text = dir.filePath(QStringLiteral("hang.txt"));
        QVERIFY(writeFile(text, "hang"));
        DirPreviewPane pane(true);
        pane.setShellTimeout(300);
        const int finished = DirPreviewPane::finishedTasks();
        QVERIFY(pane.showPath(text));
        QCOMPARE(syshandler_thumb::slotsInFlight(), 1);
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::None);
        QTRY_COMPARE_WITH_TIMEOUT(pane.shownPage(), DirPreviewPane::Page::Icon, 20000);
        QCOMPARE(syshandler_thumb::slotsInFlight(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(syshandler_thumb::slotsInFlight(), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(DirPreviewPane::finishedTasks(), finished + 1, 30000);
        QVERIFY(drainZeroTimers());
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Icon);
    }
};

GLIM_TEST_CLASS(TestDirPreviewPane)
#include "tst_dirpreviewpane.moc"
