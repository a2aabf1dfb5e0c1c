// The preview pane: results of superseded requests are dropped, the process-wide thumbnail slots cap the shell
// fetches, a hanging thumbnailer gives the icon at the time-out while its slot stays taken until the call returns,
// pictures are read again at a larger size once the pane stopped growing, and text files show their text.
#include "dirviewfixture.h"
#include "platform/core/processes.h"
#include "platform/thumbnails.h"
#include "settings/settingshelper.h"
#include "support/svghelpers.h"
#include "support/testsupport.h"
#include "viewers/dirs/dirpreviewpane.h"
#include "viewers/dirs/previewcanvaswgt.h"
#include "viewers/picture/svg/svgrenderclient.h"
#include "viewers/syshandler/syshandlerthumb.h"
#include "viewers/text/simpleview.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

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

    // Shown, so that the canvas has its laid-out size and resizes reach it.
    static bool showAt(DirPreviewPane& pane, const QSize& size)
    {
        pane.resize(size);
        pane.show();
        return QTest::qWaitForWindowExposed(&pane) && pane.canvasWidget()->size() == size;
    }

    // The size meets the target in one dimension and stays within it in the other.
    static bool fitsExactly(const QSize& size, const QSize& target)
    {
        return target.boundedTo(size) == size && (size.width() == target.width() || size.height() == target.height());
    }

    // Takes every free thumbnail slot, so that fallbacks end in the icon.
    static std::vector<std::shared_ptr<syshandler_thumb::ThumbSlot>> holdAllSlots()
    {
        std::vector<std::shared_ptr<syshandler_thumb::ThumbSlot>> held;
        while (auto s = syshandler_thumb::tryAcquireSlot())
            held.push_back(s);
        return held;
    }

private slots:
    void initTestCase()
    {
        ensureViewerTypes();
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
        QVERIFY(showAt(pane, QSize(400, 300)));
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

    // A drawing's small picture is rendered by a helper of its own: once the pane moves on, or goes, the helper is
    // killed, whatever processor time it had left, and its late result is dropped.
    void movingOnEndsADrawingsRendering_data()
    {
        QTest::addColumn<bool>("rich");
        QTest::addColumn<bool>("paneGoes");
        QTest::newRow("moving on") << true << false;
        QTest::newRow("moving on, plain mode") << false << false;
        QTest::newRow("the pane goes") << true << true;
    }
    void movingOnEndsADrawingsRendering()
    {
        QFETCH(bool, rich);
        QFETCH(bool, paneGoes);
        // A million octaves of turbulence: the rendering would run until the helper's processor time is up.
        const QString busy = dir.filePath(QStringLiteral("turbulence.svg"));
        QVERIFY(writeFile(busy, "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><filter id='t'>"
                                "<feTurbulence baseFrequency='0.05' numOctaves='1000000'/></filter>"
                                "<rect width='100' height='100' filter='url(#t)'/></svg>"));
        const QString next = picture(QStringLiteral("next.png"), QSize(40, 30), Qt::blue);
        const auto held = holdAllSlots();
        auto pane = std::make_unique<DirPreviewPane>(rich);
        QVERIFY(showAt(*pane, QSize(300, 200)));
        const int finished = DirPreviewPane::finishedTasks();
        QVERIFY(pane->showPath(busy));
        QTRY_COMPARE_WITH_TIMEOUT(glimtest::renderingSvgHelpers().size(), 1, 15000);
        if (paneGoes)
            pane.reset();
        else
            QVERIFY(pane->showPath(next));
        // Long before the 5 s of processor time that would end it otherwise.
        QTRY_VERIFY_WITH_TIMEOUT(glimtest::renderingSvgHelpers().isEmpty(), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(DirPreviewPane::finishedTasks(), finished + (paneGoes ? 1 : 2), 15000);
        QVERIFY(drainZeroTimers());
        if (!pane)
            return;
        QCOMPARE(pane->shownPath(), next);
        QCOMPARE(pane->shownPage(), DirPreviewPane::Page::Picture);
        QCOMPARE(pane->shownImage().pixelColor(0, 0), QColor(Qt::blue));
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
        if (!settings->mainStore() && recentPage >= 0) {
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
        QVERIFY(showAt(pane, QSize(300, 400)));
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

    // A picture is read at the pane's pixel size; a burst of resizes is checked once, after the pause, and a pane
    // that grew reads the picture again at the larger size. No reload for a pane that did not grow, for a picture
    // already at its own size, nor for icons and thumbnails.
    void growthReload_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("large picture, pane grows") << "large" << QSize(200, 150) << QSize(600, 450) << true << true;
        QTest::newRow("grows in one direction") << "large" << QSize(200, 150) << QSize(200, 450) << true << true;
        QTest::newRow("large picture, pane shrinks") << "large" << QSize(600, 450) << QSize(200, 150) << true << false;
        QTest::newRow("picture at its own size") << "small" << QSize(200, 150) << QSize(600, 450) << true << false;
        QTest::newRow("folder icon") << "folder" << QSize(200, 150) << QSize(600, 450) << false << false;
        QTest::newRow("icon fallback") << "other" << QSize(200, 150) << QSize(600, 450) << false << false;
        QTest::newRow("unreadable picture, icon fallback")
            << "broken" << QSize(200, 150) << QSize(600, 450) << false << false;
    }
    void growthReload()
    {
        QFETCH(QString, file);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        QFETCH(bool, checked);
        QFETCH(bool, reloaded);
        QString path;
        if (file == QLatin1String("large"))
            path = picture(QStringLiteral("ladder.png"), QSize(3000, 2000), Qt::red);
        else if (file == QLatin1String("small"))
            path = picture(QStringLiteral("tiny.png"), QSize(40, 30), Qt::red);
        else if (file == QLatin1String("folder"))
            path = dir.path();
        else if (file == QLatin1String("broken"))
            QVERIFY(writeFile(path = dir.filePath(QStringLiteral("cut.png")), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)));
        else
            QVERIFY(writeFile(path = dir.filePath(QStringLiteral("other.bin")), "data"));
        QVERIFY(!path.isEmpty());
        const auto held = holdAllSlots();
        // A child of a shown window, so that its resizes arrive at once, as in the gallery.
        QWidget host;
        host.resize(from.expandedTo(to));
        auto* pane = new DirPreviewPane(true, &host);
        pane->resize(from);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(pane->canvasWidget()->size(), from);
        const double dpr = pane->devicePixelRatioF();
        QVERIFY(pane->showPath(path));
        const bool isPicture = file == QLatin1String("large") || file == QLatin1String("small");
        const auto expectedPage = isPicture ? DirPreviewPane::Page::Picture : DirPreviewPane::Page::Icon;
        QTRY_COMPARE_WITH_TIMEOUT(pane->shownPage(), expectedPage, 30000);
        if (file == QLatin1String("large")) // fitted to the pane, not read at the picture's full size
            QVERIFY(fitsExactly(pane->shownImage().size(), from * dpr));
        const quint64 request = pane->currentRequest();
        const int checks = pane->reloadChecks();
        const QImage before = pane->shownImage();
        for (int step = 1; step <= 5; ++step)
            pane->resize(from + (to - from) * step / 5);
        QCOMPARE(pane->canvasWidget()->size(), to);
        QCOMPARE(pane->isReloadPending(), checked);
        if (checked)
            QTRY_COMPARE_WITH_TIMEOUT(pane->reloadChecks(), checks + 1, 20000);
        // One new request for the whole burst.
        QCOMPARE(pane->currentRequest(), request + (reloaded ? 1 : 0));
        if (reloaded) {
            QTRY_COMPARE_WITH_TIMEOUT(pane->loadedPixelSize(), to * dpr, 30000);
            QVERIFY(fitsExactly(pane->shownImage().size(), to * dpr));
        } else {
            QCOMPARE(pane->shownImage(), before);
        }
        QVERIFY(drainZeroTimers());
        QCOMPARE(pane->currentRequest(), request + (reloaded ? 1 : 0));
        QCOMPARE(pane->reloadChecks(), checks + (checked ? 1 : 0));
    }

    // Text files: the icon at once in plain mode, then the first lines of the text (UTF-8 or UTF-16), never more
    // than the page's line and length bounds however large the file. Files the pane cannot read as text get the
    // icon.
    void textPage_data()
    {
        QTest::addColumn<bool>("rich");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("shows");
        const QString words = QStringLiteral("Grüße, ★ text\nsecond line\n");
        QByteArray utf16("\xFF\xFE", 2);
        for (const QChar c : words)
            utf16 += QByteArray(reinterpret_cast<const char*>(&c), 2);
        QByteArray huge;
        for (int i = 0; i < 2000; ++i)
            huge += QByteArray(3000, 'a' + i % 26) + '\n';
        const int text = int(DirPreviewPane::Page::Text);
        const int icon = int(DirPreviewPane::Page::Icon);
        QTest::newRow("UTF-8") << false << "utf8.txt" << words.toUtf8() << true << text << words;
        QTest::newRow("UTF-16 with BOM") << false << "utf16.txt" << utf16 << true << text << words;
        QTest::newRow("UTF-8, rich mode") << true << "rich.txt" << words.toUtf8() << true << text << words;
        QTest::newRow("huge file") << false << "huge.txt" << huge << true << text << QString(900, u'a');
        QTest::newRow("binary, plain mode") << false << "blob.bin" << QByteArray("\x00\x01\xFF\xFE", 4) << false
                                            << int(DirPreviewPane::Page::None) << QString();
        QTest::newRow("binary, rich mode")
            << true << "blob.bin" << QByteArray("\x00\x01\xFF\xFE", 4) << true << icon << QString();
    }
    void textPage()
    {
        QFETCH(bool, rich);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, taken);
        QFETCH(int, page);
        QFETCH(QString, shows);
        const QString path = dir.filePath(name);
        QVERIFY(writeFile(path, content));
        const auto held = holdAllSlots();
        DirPreviewPane pane(rich);
        QVERIFY(showAt(pane, QSize(500, 400)));
        QCOMPARE(pane.showPath(path), taken);
        if (!rich && taken)
            QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Icon);
        QTRY_COMPARE_WITH_TIMEOUT(int(pane.shownPage()), page, 30000);
        if (page != int(DirPreviewPane::Page::Text))
            return;
        const QString label = pane.textPage()->label()->text();
        QVERIFY2(label.startsWith(shows), qPrintable(label.left(80)));
        // At most 100 lines of at most 1000 characters each, whatever the file's size.
        QVERIFY(label.size() <= SimpleView::kMaxLines * 1001);
        QVERIFY(label.count(u'\n') <= SimpleView::kMaxLines);
    }

    // A newer request while a text is parsed: the parse's result is not shown, and the newest text is parsed next.
    void textWhileParsing_data()
    {
        QTest::addColumn<bool>("thenPicture");
        QTest::newRow("then another text") << false;
        QTest::newRow("then a picture") << true;
    }
    void textWhileParsing()
    {
        QFETCH(bool, thenPicture);
        const QString first = dir.filePath(QStringLiteral("first.txt"));
        const QString second = dir.filePath(QStringLiteral("second.txt"));
        QVERIFY(writeFile(first, "first text\n"));
        QVERIFY(writeFile(second, "second text\n"));
        const QString pic = picture(QStringLiteral("after.png"), QSize(64, 48), Qt::blue);
        DirPreviewPane pane(true);
        QVERIFY(showAt(pane, QSize(400, 300)));
        QVERIFY(pane.showPath(first));
        QVERIFY(pane.showPath(thenPicture ? pic : second));
        if (thenPicture) {
            QTRY_COMPARE_WITH_TIMEOUT(pane.shownPage(), DirPreviewPane::Page::Picture, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(!pane.textPage()->isLoading(), 30000);
            QVERIFY(drainZeroTimers());
            QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Picture);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(pane.shownPage(), DirPreviewPane::Page::Text, 30000);
        QCOMPARE(pane.shownPath(), second);
        QCOMPARE(pane.textPage()->label()->text(), QStringLiteral("second text\n"));
    }

    // What each mode can preview, and the kind it reports: PDF only in rich mode, nothing for folders, files
    // without a suffix, switched-off suffixes or switched-off viewers.
    void previewableKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("rich");
        QTest::addColumn<QString>("settingKey");
        QTest::addColumn<QVariant>("settingValue");
        QTest::addColumn<QString>("kind");
        const QString none;
        QTest::newRow("picture") << "k.png" << false << none << QVariant() << "Image";
        QTest::newRow("text") << "k.txt" << false << none << QVariant() << "Text";
        QTest::newRow("PDF, plain mode") << "k.pdf" << false << none << QVariant() << "Unknown";
        QTest::newRow("PDF, rich mode") << "k.pdf" << true << none << QVariant() << "PDF";
        QTest::newRow("PDF viewer off") << "k.pdf" << true << "PDF/enabled" << QVariant(false) << "Unknown";
        QTest::newRow("picture viewer off") << "k.png" << true << "Image/enabled" << QVariant(false) << "Unknown";
        QTest::newRow("suffix switched off")
            << "k.png" << true << "Others/disabled_types" << QVariant(QStringList{".png"}) << "Unknown";
        QTest::newRow("no suffix") << "k" << true << none << QVariant() << "Unknown";
        QTest::newRow("folder") << "" << true << none << QVariant() << "Unknown";
    }
    void previewableKinds()
    {
        QFETCH(QString, name);
        QFETCH(bool, rich);
        QFETCH(QString, settingKey);
        QFETCH(QVariant, settingValue);
        QFETCH(QString, kind);
        const QString path = name.isEmpty() ? dir.path() : dir.filePath(name);
        if (!name.isEmpty())
            QVERIFY(writeFile(path, "x"));
        SettingsHelper* settings = SettingsHelper::instance();
        QVERIFY(settings->mainStore());
        const QVariant saved = settingKey.isEmpty() ? QVariant() : settings->getIni(settingKey);
        if (!settingKey.isEmpty())
            settings->setIni(settingKey, settingValue);
        DirPreviewPane pane(rich);
        QString got;
        const bool previewable = pane.isPreviewable(path, got);
        if (!settingKey.isEmpty())
            settings->setIni(settingKey, saved);
        QCOMPARE(got, kind);
        QCOMPARE(previewable, kind != QLatin1String("Unknown"));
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

    // Plain mode reads pictures on a task thread: the call returns with the file's icon shown, the picture follows;
    // of two quick requests only the second is shown, and an unreadable picture is reported, not shown.
    void plainModeReadsOffThread()
    {
        const QString first = picture(QStringLiteral("plain-first.png"), QSize(900, 600), Qt::red);
        const QString second = picture(QStringLiteral("plain-second.png"), QSize(900, 600), Qt::blue);
        const QString broken = dir.filePath(QStringLiteral("plain-broken.png"));
        QVERIFY(writeFile(broken, QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)));
        DirPreviewPane pane(false);
        QVERIFY(showAt(pane, QSize(300, 200)));
        QSignalSpy failed(&pane, &DirPreviewPane::sigPreviewFailed);
        QVERIFY(pane.showPath(first));
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Icon);
        QVERIFY(pane.showPath(second));
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Icon);
        QTRY_COMPARE_WITH_TIMEOUT(pane.shownPage(), DirPreviewPane::Page::Picture, 30000);
        QCOMPARE(pane.shownPath(), second);
        const QImage img = pane.shownImage();
        QCOMPARE(img.pixelColor(img.width() / 2, img.height() / 2), QColor(Qt::blue));
        QVERIFY(failed.isEmpty());

        QVERIFY(pane.showPath(broken));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
        QCOMPARE(failed.first().at(0).toString(), broken);
        QVERIFY(pane.shownPage() != DirPreviewPane::Page::Picture);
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
        const auto held = holdAllSlots();
        QCOMPARE(pane.showPath(name.isEmpty() ? QString() : dir.filePath(name)), taken);
        QTRY_COMPARE_WITH_TIMEOUT(int(pane.shownPage()), page, 30000);
    }

    // Four fetches in flight: the pane shows the icon at once instead of waiting.
    void slotCap()
    {
        QVERIFY(writeFile(dir.filePath(QStringLiteral("notes.bin")), "data"));
        std::vector<std::shared_ptr<syshandler_thumb::ThumbSlot>> held;
        for (int i = 0; i < syshandler_thumb::kMaxInFlight; ++i)
            held.push_back(syshandler_thumb::tryAcquireSlot());
        QVERIFY(held.back());
        DirPreviewPane pane(true);
        QVERIFY(pane.showPath(dir.filePath(QStringLiteral("notes.bin"))));
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Icon);
        QCOMPARE(syshandler_thumb::slotsInFlight(), syshandler_thumb::kMaxInFlight);
        held.clear();
        QCOMPARE(syshandler_thumb::slotsInFlight(), 0);
    }

    // A hanging thumbnailer: the icon comes at the pane's time-out, but the slot is given back only when the fetch
    // returns (its own bound ends the thumbnailer), so hung fetches cannot pile up threads.
    void hangingThumbnailer()
    {
        // No suffix: no viewer of its own, so the thumbnailer is asked (it matches the content's text type).
        const QString text = dir.filePath(QStringLiteral("hang"));
        QVERIFY(writeFile(text, "hang"));
        DirPreviewPane pane(true);
        pane.setShellTimeout(300);
        const int finished = DirPreviewPane::finishedTasks();
        QVERIFY(pane.showPath(text));
        QCOMPARE(syshandler_thumb::slotsInFlight(), 1);
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::None);
        QTRY_COMPARE_WITH_TIMEOUT(pane.shownPage(), DirPreviewPane::Page::Icon, 20000);
        // The time-out also cancels the fetch, which then ends soon: whether the slot is still taken at this very
        // moment is a race, so only its release is awaited.
        QTRY_COMPARE_WITH_TIMEOUT(syshandler_thumb::slotsInFlight(), 0, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(DirPreviewPane::finishedTasks(), finished + 1, 30000);
        QVERIFY(drainZeroTimers());
        QCOMPARE(pane.shownPage(), DirPreviewPane::Page::Icon);
    }
};

GLIM_TEST_CLASS(TestDirPreviewPane)
#include "tst_dirpreviewpane.moc"
