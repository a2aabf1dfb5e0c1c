// The whole featured text view as a user sees it in a preview window: the text viewer above its control bar, with
// the application's style and theme, on a C++ and a JSON file in the light and the dark theme, one fold closed. The
// pictures go to build/screenshots/featured-*.png for a look by eye; the checks are what a picture shows at once.
#include "framework/viewevent.h"
#include "support/testsupport.h"
#include "support/workerthreads.h"
#include "syntax/theme.h"
#include "text/textuifixture.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "viewers/text/FeaturedView/featuredminimapwidget.h"
#include "viewers/text/FeaturedView/featuredsidebar.h"
#include "viewers/text/FeaturedView/featuredviewport.h"
#include "viewers/text/FeaturedView/textviewer4feature.h"
#include "viewers/text/FeaturedView/textviewpanel4feature.h"
#include "viewers/text/textviewer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The line order matters: the test folds block 21, counted from zero, which is the opening brace
// of takeNext(). A line added or removed above it would move the fold elsewhere. The mix of
// comments, includes, keywords and float and hex numbers gives the highlighter different kinds of
// token to colour.
QByteArray cppSource()
{
    return "// A small job queue: workers take jobs in order and report what they did.\n"
           "#include <deque>\n"
           "#include <string>\n"
           "\n"
           "namespace jobs {\n"
           "\n"
           "struct Job {\n"
           "    std::string name;\n"
           "    int priority = 0;\n"
           "};\n"
           "\n"
           "class Queue {\n"
           "public:\n"
           "    void push(Job job)\n"
           "    {\n"
           "        if (job.name.empty())\n"
           "            return;\n"
           "        m_jobs.push_back(std::move(job));\n"
           "    }\n"
           "\n"
           "    bool takeNext(Job& out)\n"
           "    {\n"
           "        if (m_jobs.empty()) {\n"
           "            return false;\n"
           "        }\n"
           "        out = m_jobs.front();\n"
           "        m_jobs.pop_front();\n"
           "        return true;\n"
           "    }\n"
           "\n"
           "private:\n"
           "    std::deque<Job> m_jobs;\n"
           "};\n"
           "\n"
           "int runAll(Queue& queue)\n"
           "{\n"
           "    int done = 0;\n"
           "    Job job;\n"
           "    while (queue.takeNext(job)) {\n"
           "        const double weight = job.priority * 1.5e0; /* heavier jobs count more */\n"
           "        done += weight > 0x10 ? 2 : 1;\n"
           "    }\n"
           "    return done;\n"
           "}\n"
           "\n"
           "} // namespace jobs\n";
}

// Block 4, counted from zero, is the line that opens the "text" object, and the JSON rows fold it.
// Keep the lines above it in place, or change the row's block number with them.
QByteArray jsonSource()
{
    return "{\n"
           "    \"name\": \"glim\",\n"
           "    \"version\": \"4.8.0\",\n"
           "    \"viewers\": {\n"
           "        \"text\": {\n"
           "            \"wrap\": true,\n"
           "            \"minimap\": true,\n"
           "            \"threshold\": 3145728\n"
           "        },\n"
           "        \"image\": {\n"
           "            \"formats\": [\"png\", \"jpg\", \"webp\", \"svg\"],\n"
           "            \"maxReadSize\": 268435456\n"
           "        }\n"
           "    },\n"
           "    \"recent\": [\n"
           "        { \"path\": \"/home/user/notes.md\", \"line\": 12 },\n"
           "        { \"path\": \"/home/user/main.cpp\", \"line\": 240 }\n"
           "    ],\n"
           "    \"enabled\": null\n"
           "}\n";
}

} // namespace

class TstFeaturedScreenshots : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each data row, when the row's window and viewer, being locals of the
    // test function, are already destroyed. A thread still counted here was left behind by that
    // row.
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void initTestCase()
    {
        textui::settings();
        // addApplicationFont() returns -1 when the font cannot be loaded, and 0 is a valid id.
        QVERIFY(QFontDatabase::addApplicationFont(app_theme::iconFontPath()) >= 0);
        // The old style is remembered by name, because QApplication deletes the style it replaces
        // and a kept pointer would dangle.
        m_styleName = QApplication::style()->name();
        m_palette = QApplication::palette();
        m_style = new MaterialStyle();
        // QApplication takes ownership here, so the class keeps a plain pointer and does not
        // delete it.
        QApplication::setStyle(m_style);
    }
    // Setting the plain style deletes the MaterialStyle, so m_style must not be used after that.
    void cleanupTestCase()
    {
        // Other test classes of this program expect the plain style and palette.
        QApplication::setStyle(QStyleFactory::create(m_styleName));
        // The palette follows the style, because a style change can itself reset the application
        // palette.
        QApplication::setPalette(m_palette);
        app_theme::setCurrentTheme(0);
    }

    void wholeViewWithFold_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("foldBlock");
        // The theme number goes to the style and to the viewer context alike, and a nonzero one
        // names the picture "dark". The last column is a zero-based block number in the sample
        // text.
        QTest::newRow("cpp light") << "queue.cpp" << cppSource() << 0 << 21;
        QTest::newRow("cpp dark") << "queue.cpp" << cppSource() << 1 << 21;
        QTest::newRow("json light") << "settings.json" << jsonSource() << 0 << 4;
        QTest::newRow("json dark") << "settings.json" << jsonSource() << 1 << 4;
    }
    void wholeViewWithFold()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, theme);
        QFETCH(int, foldBlock);
        m_style->applyTheme(MaterialStyle::Theme(theme));
        const QString path = textui::writeFile(name, bytes);
        // Declared before the window, so it is destroyed after it and outlives the viewer that was
        // given its raw pointer.
        auto ctx = textui::context(path, false, theme);

        // The preview window's layout: the viewer above the control bar, in the control bar's colours.
        QWidget window;
        window.resize(980, 560);
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto* viewer = new TextViewer(&window);
        // The stretch of 1 gives the viewer the spare height, while the bar keeps the height its
        // contents need.
        outer->addWidget(viewer, 1);
        auto* bar = new QWidget(&window);
        QPalette barPalette = bar->palette();
        barPalette.setColor(QPalette::Window, app_theme::getColor(59));
        barPalette.setColor(QPalette::WindowText, app_theme::getColor(26));
        bar->setPalette(barPalette);
        // A plain child widget does not paint its own background, so without this the palette's
        // window colour would not show.
        bar->setAutoFillBackground(true);
        auto* controlBar = new QHBoxLayout(bar);
        controlBar->setContentsMargins(12, 4, 12, 4);
        outer->addWidget(bar);
        // A spy records just the signals sent after its creation, so it has to exist before
        // attachViewerContext() can cause a report.
        QSignalSpy commands(viewer, &ViewerBase::sigCommand);
        window.show();
        attachViewerContext(viewer, controlBar, ctx.get());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The view reads its text right after its ready report, before the host's post-load event.
        const auto state = [&] {
            // Searches from the newest report back and skips those with value 0: values 0, 1, 0
            // give 1. With no reports the index starts at -1, the loop is not entered, and 0 means
            // that nothing has been reported yet.
            for (qsizetype i = commands.size() - 1; i >= 0; --i)
                if (commands.at(i).at(0).toInt() == VCT_StateChange && commands.at(i).at(1).toInt() != 0)
                    return commands.at(i).at(1).toInt();
            return 0;
        };
        // Waits for whatever nonzero state comes first and compares it afterwards, so a state
        // other than 1 fails at once with its number instead of using up the ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(state() != 0, 10000);
        QCOMPARE(state(), 1);

        auto* view = qobject_cast<TextViewer4Feature*>(viewer->view());
        QVERIFY(view);
        TextViewPanel4Feature* panel = view->sourcePanel();
        // The event loop takes ownership of a posted event and deletes it, so it must come from
        // new. It is sent after the ready report, in the order a host would use.
        QCoreApplication::postEvent(viewer, new ViewEvent(3, {}));
        QTRY_VERIFY_WITH_TIMEOUT(panel->loadState() == 2, 10000);

        FeaturedViewport* viewport = panel->featuredViewport();
        const QTextBlock fold = viewport->document()->findBlockByNumber(foldBlock);
        // On failure the message shows the text of the block, which tells at once whether the
        // block number still points at the intended line.
        QVERIFY2(viewport->isFoldable(fold), qPrintable(fold.text()));
        viewport->toggleFold(fold);
        QVERIFY(viewport->isFolded(fold));
        QTRY_VERIFY(panel->sidebar()->folds().value(fold)); // the closed marker is drawn
        if (QWidget* map = panel->minimap()) {              // its refresh has run and the new picture is drawn
            // The timer is found by its object name, so a rename in the minimap must be repeated
            // here.
            auto* refresh = map->findChild<QTimer*>(QStringLiteral("_minimap_refresh"));
            QVERIFY(refresh);
            // An idle timer alone is not enough, since the new picture may still be undrawn. A
            // hidden map is not waited for.
            QTRY_VERIFY_WITH_TIMEOUT(!refresh->isActive() && (!map->isVisible() || !panel->minimap()->isPictureStale()),
                                     10000);
        }

        const QImage shot = window.grab().toImage();
        const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots");
        // save() does not create folders, and mkpath() also succeeds when the folder is already
        // there.
        QDir().mkpath(dir);
        const QString file =
            QStringLiteral("featured-%1-%2.png")
                .arg(QFileInfo(name).suffix(), theme ? QStringLiteral("dark") : QStringLiteral("light"));
        QVERIFY(shot.save(dir + QLatin1Char('/') + file));

        // The text in the theme's colours, the caret position and, for JSON, the format button ready to use.
        using T = KSyntaxHighlighting::Theme;
        const QColor background = QColor::fromRgba(viewport->theme().editorColor(T::BackgroundColor));
        // A point near the lower right corner, past the ends of the samples' short lines, where
        // bare background is expected. Window coordinates serve directly as pixel positions, which
        // holds at a device pixel ratio of 1.
        const QPoint inText = viewport->mapTo(&window, QPoint(viewport->width() - 30, viewport->height() - 10));
        QCOMPARE(shot.pixelColor(inText).rgb(), background.rgb());
        QSet<QRgb> colours;
        const QRect textRect(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
        // Looking at every second pixel in both directions reads about a quarter of the area,
        // which is plenty for counting colours.
        for (int y = textRect.top(); y < textRect.bottom(); y += 2)
            for (int x = textRect.left(); x < textRect.right(); x += 2)
                colours.insert(shot.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size()))); // highlighted, not one colour
        QCOMPARE(view->positionButton()->text(), QStringLiteral("Ln 1, Col 1"));
        QVERIFY(panel->minimap() && panel->minimap()->isVisible());
        const bool json = name.endsWith(QLatin1String(".json"));
        // The button's existence is compared in both directions: a JSON file must have one, and
        // the C++ file must give null.
        QCOMPARE(bool(view->formatButton()), json);
        if (json)
            QVERIFY(view->formatButton()->isEnabled() && view->formatButton()->isVisible());
    }

private:
    QString m_styleName;
    QPalette m_palette;
    // Owned by QApplication from initTestCase() on; each row uses it to switch the theme.
    MaterialStyle* m_style = nullptr;
};

GLIM_TEST_CLASS(TstFeaturedScreenshots)
#include "tst_featuredscreenshots.moc"
