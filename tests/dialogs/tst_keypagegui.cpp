// The Keyboard page under X: pictures of its Common and Media tabs, light and dark, at ratio 1 and 1.5; and its
// changes reaching real programs: driven here over the settings folder that Glim and GlimViewer read, it adds Ctrl to
// the normal trigger and moves "Word Wrap" to another key, and is confirmed; Glim then previews on Ctrl+Space in the
// fake file manager and no longer on plain Space, and GlimViewer wraps text on the new key.
#include "dialogframe.h"
#include "support/fakeprocess.h"
#include "support/settledgrab.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "support/xwindows.h"
#include "trigger/glimrun.h"

#include "settings/settingshelper.h"
#include "settingsdialog/keys/settingswndkey.h"
#include "settingsdialog/settingsdlg.h"
#include "settingsdialog/settingsdlgnavbtn.h"
#include "uikit/themes/apptheme.h"
#include "uikit/themes/materialstyle.h"
#include "utilities/dpihelper.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

namespace {
struct Open {
    SettingsDlg* dlg = nullptr;
    QPointer<BaseDlg> frame;
    Open()
    {
        frame = framed(&dlg, QStringLiteral("Settings"));
        dlg->retranslateNav();
    }
    ~Open() { delete frame.data(); }
};

bool hasContent(const QImage& image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

QString shotsDir()
{
    const QString dir = glimtest::buildDir() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// The picture of the largest visible window of a process once two grabs in a row agree.
QImage settledWindowShot(qint64 pid, WId* window = nullptr)
{
    QImage last;
    QImage shot;
    glimtest::waitUntil(
        [&] {
            WId best = 0;
            qint64 area = -1;
            for (const QString& line : glimtest::visibleWindows(pid)) {
                const WId id = line.trimmed().toULongLong();
                const QImage img = QGuiApplication::primaryScreen()->grabWindow(id).toImage();
                if (qint64(img.width()) * img.height() > area) {
                    area = qint64(img.width()) * img.height();
                    best = id;
                    shot = img;
                }
            }
            if (window)
                *window = best;
            const bool settled = hasContent(shot) && shot == last;
            last = shot;
            return settled;
        },
        20000);
    return shot;
}

void keysTo(WId window, const QStringList& keys)
{
    glimtest::runProgram(QStringLiteral("xdotool"), {"windowfocus", "--sync", QString::number(window)}, nullptr, 5000);
    for (const QString& k : keys)
        glimtest::runProgram(QStringLiteral("xdotool"), {"key", "--window", QString::number(window), k}, nullptr, 5000);
}
} // namespace

class TestKeyPageGui : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The folders Glim itself reads: the same organisation and application name.
        QCoreApplication::setApplicationName(QStringLiteral("Glim"));
        QVERIFY(SettingsHelper::init(false, 0));
        QVERIFY(SettingsHelper::instance()->mainStore());
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<double>("ratio");
        QTest::newRow("light 1") << 0 << 1.0;
        QTest::newRow("light 1.5") << 0 << 1.5;
        QTest::newRow("dark 1") << 1 << 1.0;
        QTest::newRow("dark 1.5") << 1 << 1.5;
    }
    void screenshots()
    {
        QFETCH(int, theme);
        QFETCH(double, ratio);
        auto* style = new MaterialStyle();
        QApplication::setStyle(style);
        style->applyTheme(theme == 1 ? MaterialStyle::Dark : MaterialStyle::Light);
        app_theme::setCurrentTheme(theme);
        // A screen of 96 x ratio dots per inch, as the style and the dialog measure it.
        DpiHelper::setDpiSource([ratio](QScreen*) { return 96.0 * ratio; });
        DpiHelper::instance()->clearCache();
        Open o;
        o.dlg->applyRatio(ratio);
        o.dlg->updateTheme(theme);
        o.frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.frame));
        QTest::mousePress(o.dlg->findChild<SettingsDlgNavBtn*>(QStringLiteral("pushButton_keyboard")), Qt::LeftButton);
        QVERIFY(o.dlg->keyboardPage());
        SettingsWndKey* page = o.dlg->keyboardPage();
        auto* tabs = page->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        auto* cap = page->findChild<QLabel*>(QStringLiteral("label_key_res_normal"));
        QVERIFY(!cap->pixmap().isNull());
        QCOMPARE(cap->font().pixelSize(), int(12 * ratio));
        QRgb background = 0;
        for (const int tab : {0, 3}) {
            tabs->setCurrentIndex(tab);
            const QImage shot = glimtest::settledGrab(o.frame);
            QVERIFY(hasContent(shot));
            const QString name = QStringLiteral("keypage-%1-%2-%3.png")
                                     .arg(tab == 0 ? QStringLiteral("common") : QStringLiteral("media"),
                                          theme == 1 ? QStringLiteral("dark") : QStringLiteral("light"))
                                     .arg(ratio);
            QVERIFY(shot.save(shotsDir() + QLatin1Char('/') + name));
            background = shot.pixel(shot.width() / 2, shot.height() / 2);
        }
        // The end of the Folder tab: its fixed texts drawn as key caps.
        tabs->setCurrentIndex(1);
        auto* area = tabs->currentWidget()->findChild<QScrollArea*>();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QImage end = glimtest::settledGrab(o.frame);
        QVERIFY(end.save(shotsDir() + QStringLiteral("/keypage-folder-end-%1-%2.png")
                                          .arg(theme == 1 ? QStringLiteral("dark") : QStringLiteral("light"))
                                          .arg(ratio)));
        // The page is drawn in the theme asked for.
        QCOMPARE(qGray(background) < 128, theme == 1);
        QApplication::setStyle(QStringLiteral("Fusion"));
        app_theme::setCurrentTheme(0);
        DpiHelper::setDpiSource({});
        DpiHelper::instance()->clearCache();
    }

    void changesReachGlim()
    {
        // A file with one long line: wrapped it takes many rows, unwrapped one.
        const QString docs = QDir::homePath() + QStringLiteral("/docs");
        QDir().mkpath(docs);
        const QString text = docs + QStringLiteral("/long.txt");
        {
            QFile f(text);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 60; ++i)
                f.write("wrapping words run on and on across the whole window ");
            f.write("\nsecond line\n");
        }

        {
            Open o;
            o.frame->show();
            QVERIFY(QTest::qWaitForWindowExposed(o.frame));
            o.dlg->loadKeyboardPage(true);
            SettingsWndKey* page = o.dlg->keyboardPage();
            auto* ctrl = page->findChild<QCheckBox*>(QStringLiteral("checkBox_trigger_c"));
            QTest::mouseClick(ctrl, Qt::LeftButton, {}, QPoint(8, ctrl->height() / 2));
            QVERIFY(ctrl->isChecked());
            page->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(4);
            auto* wrap = page->findChild<QKeySequenceEdit*>(QStringLiteral("keySequenceEdit_text_wrap"));
            wrap->setFocus();
            QTest::keyClick(wrap, Qt::Key_J, Qt::AltModifier);
            QCOMPARE(wrap->keySequence(), QKeySequence(Qt::ALT | Qt::Key_J));
            QTest::mouseClick(o.dlg->findChild<QPushButton*>(QStringLiteral("pushButton_confirm")), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!o.frame, 10000);
        }
        QSettings written(SettingsHelper::instance()->mainStore()->fileName(), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("key_ctrl")).toBool(), true);
        QCOMPARE(written.value(QStringLiteral("key_shift")).toBool(), false);
        QCOMPARE(written.value(QStringLiteral("Keyboard/text_wrap")).toString(), QStringLiteral("Alt+J"));
        QCOMPARE(written.value(QStringLiteral("Keyboard/reload")).toString(), QStringLiteral("F5"));

        // Glim on that folder: plain Space no longer previews, Ctrl+Space does.
        {
            GlimRun glim;
            QVERIFY2(glim.start(), qPrintable(glim.output() + glim.log().right(3000)));
            FakeProcess fm;
            QVERIFY(fm.start(QStringLiteral("explorerfake"), {QStringLiteral("--select"), text}));
            QVERIFY(fm.command(QStringLiteral("focus")));
            QVERIFY(waitForFocus(fm.pid()));
            const qsizetype mark = glim.logSize();
            QVERIFY(typeKey(QStringLiteral("space")));
            // Had plain Space triggered, Ctrl+Space right after would be refused or would hide that preview again.
            QVERIFY2(
                glim.typeTrigger([&] { return glim.isPreviewVisible() == 1; }, 20000, QStringLiteral("ctrl+space")),
                qPrintable(glim.logSince(mark)));
            const QString since = glim.logSince(mark);
            QCOMPARE(since.count(QStringLiteral("trigger \"%1\"").arg(text)), 1);
            QVERIFY2(!since.contains(QStringLiteral("triggered twice")), qPrintable(since));
            QVERIFY(glim.quit());
        }

        // GlimViewer reads the same settings: Alt+J unwraps the text, Z no longer does.
        glimtest::TestProgram viewer(QStringLiteral("GlimViewer"), {QStringLiteral("--"), text});
        viewer.setOutput(glimtest::TestProgram::Output::Forward);
        QVERIFY(viewer.start());
        QVERIFY(glimtest::waitForWindow("GlimViewerWindowClass", viewer.pid(), true, {}, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(viewer.log().contains(QStringLiteral("onLoaded end")), 20000);
        WId window = 0;
        const QImage wrapped = settledWindowShot(viewer.pid(), &window);
        QVERIFY(window);
        QVERIFY(wrapped.save(shotsDir() + QStringLiteral("/keypage-viewer-wrapped.png")));
        // Z then Alt+J: had Z still toggled, the two would cancel out and the picture stay as it was.
        keysTo(window, {QStringLiteral("z"), QStringLiteral("alt+j")});
        QImage unwrapped;
        QVERIFY(glimtest::waitUntil(
            [&] {
                unwrapped = settledWindowShot(viewer.pid());
                return !unwrapped.isNull() && unwrapped != wrapped;
            },
            20000));
        QVERIFY(unwrapped.save(shotsDir() + QStringLiteral("/keypage-viewer-unwrapped.png")));
        viewer.stop();
    }
};

GLIM_TEST_CLASS(TestKeyPageGui)
#include "tst_keypagegui.moc"
