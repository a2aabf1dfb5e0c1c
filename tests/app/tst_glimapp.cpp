#include "app/glimapp.h"
#include "settings/languagefiles.h"
#include "settings/settingshelper.h"
#include "support/testprogram.h"
#include "support/testsupport.h"
#include "uikit/widgets/textinputfocus.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>
#include <QWindow>

#include <sys/stat.h>
#include <utime.h>

namespace {

void touch(const QString& path, const QDateTime& when)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("x");
    f.close();
    struct utimbuf t {};
    t.actime = t.modtime = when.toSecsSinceEpoch();
    ::utime(path.toLocal8Bit().constData(), &t);
}

} // namespace

class TstGlimApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SettingsHelper::init(false, 0); }

    void editableTextInput()
    {
        QWidget top;
        auto* roLine = new QLineEdit(&top);
        roLine->setReadOnly(true);
        auto* edit = new QTextEdit(&top);
        auto* inner = new QWidget(edit);
        auto* roInner = new QLineEdit(edit);
        roInner->setReadOnly(true);
        auto* plain = new QPlainTextEdit(&top);
        QVERIFY(!isEditableTextInput(nullptr));
        QVERIFY(!isEditableTextInput(&top));
        QVERIFY(!isEditableTextInput(roLine));
        QVERIFY(isEditableTextInput(inner));    // inside an editable text edit
        QVERIFY(!isEditableTextInput(roInner)); // the nearest text widget decides
        QVERIFY(isEditableTextInput(plain));
        plain->setReadOnly(true);
        QVERIFY(!isEditableTextInput(plain->viewport()));
    }

    void textInputFocus()
    {
        QWidget top;
        auto* findBar = new QWidget(&top);
        findBar->setObjectName("FindBar");
        auto* roInFindBar = new QLineEdit(findBar);
        roInFindBar->setReadOnly(true);
        auto* ro = new QLineEdit(&top);
        ro->setReadOnly(true);
        auto* editable = new QLineEdit(&top);
        top.show();
        QApplication::setActiveWindow(&top);
        QVERIFY(QTest::qWaitForWindowActive(&top));

        editable->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), editable);
        QVERIFY(isTextInputFocused());
        ro->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), ro);
        QVERIFY(!isTextInputFocused());
        roInFindBar->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), roInFindBar);
        QVERIFY(isTextInputFocused()); // anything inside the find bar counts
        top.hide();
        QTRY_VERIFY(!QApplication::focusWidget());
        QVERIFY(!isTextInputFocused());
    }

    void contextMenusOnlyInPreviewWindows()
    {
        QWidget preview;
        auto* main = new QWidget(&preview);
        main->setObjectName("MainWnd");
        auto* child = new QWidget(main);
        QWidget dialog;
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
        QVERIFY(!filterApplicationEvent(child, &e));
        QVERIFY(!filterApplicationEvent(main, &e));
        QVERIFY(filterApplicationEvent(&dialog, &e));
        QVERIFY(filterApplicationEvent(this, &e)); // not a widget
    }

    void tooltipsGoToTheSharedTip()
    {
        QWidget w;
        QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), QPoint(10, 10));
        QVERIFY(!filterApplicationEvent(&w, &e)); // empty text: Qt's own handling
        w.setToolTip("tip");
        QVERIFY(filterApplicationEvent(&w, &e));
        QEvent leave(QEvent::Leave);
        QVERIFY(!filterApplicationEvent(&w, &leave));
        QEvent other(QEvent::MouseMove);
        QVERIFY(!filterApplicationEvent(&w, &other));
    }

    void expiry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageDays");
        QTest::addColumn<bool>("expired");
        const QString n32(32, 'a');
        QTest::newRow("exactly due") << n32 + ".png" << 21 << true;
        QTest::newRow("one second short") << n32 + ".png" << -1 << false;
        QTest::newRow("31 chars") << QString(31, 'a') + ".png" << 100 << false;
        QTest::newRow("33 chars") << QString(33, 'a') << 100 << false;
        QTest::newRow("base before the first dot") << n32 + ".tar.gz" << 30 << true;
        QTest::newRow("no suffix") << n32 << 22 << true;
    }
    void expiry()
    {
        QFETCH(QString, name);
        QFETCH(int, ageDays);
        QFETCH(bool, expired);
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime created = ageDays >= 0 ? now.addDays(-ageDays) : now.addDays(-21).addSecs(1);
        QCOMPARE(isExpiredTempFile(name, created, now, 21), expired);
    }

    void sweep()
    {
        QTemporaryDir tmp;
        const QString t = tmp.path() + "/";
        const QDateTime now = QDateTime::currentDateTime();
        const QString n32(32, 'b');
        touch(t + "fresh.json", now);
        touch(t + n32 + ".bin", now.addDays(-5));
        touch(t + QString(32, 'c') + ".bin", now.addDays(-2));
        touch(t + QString(31, 'd') + ".bin", now.addDays(-50));
        touch(t + "." + QString(32, 'e'), now.addDays(-50)); // hidden
        QDir().mkpath(t + "sub");
        touch(t + "sub/" + n32, now.addDays(-50));
        QDir().mkpath(t + "folder.json");
        sweepTempFolder(t, 3, now);
        QVERIFY(!QFile::exists(t + "fresh.json"));
        QVERIFY(!QFile::exists(t + n32 + ".bin"));
        QVERIFY(QFile::exists(t + QString(32, 'c') + ".bin"));
        QVERIFY(QFile::exists(t + QString(31, 'd') + ".bin"));
        QVERIFY(QFile::exists(t + "." + QString(32, 'e')));
        QVERIFY(QFile::exists(t + "sub/" + n32));
        QVERIFY(QFileInfo(t + "folder.json").isDir());

        // 0 and negative mean 21 days.
        touch(t + n32 + ".x", now.addDays(-20));
        sweepTempFolder(t, 0, now);
        QVERIFY(QFile::exists(t + n32 + ".x"));
        sweepTempFolder(t, -4, now.addDays(1));
        QVERIFY(!QFile::exists(t + n32 + ".x"));
    }

    void logSwitch_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("off");
        QTest::newRow("none") << QStringList{"Glim"} << false;
        QTest::newRow("-l anywhere") << QStringList{"Glim", "/x", "-l"} << true;
        QTest::newRow("--log leaves it on") << QStringList{"Glim", "--log"} << false;
        QTest::newRow("program path is not looked at") << QStringList{"-l"} << false;
        QTest::newRow("-lx") << QStringList{"Glim", "-lx"} << false;
    }
    void logSwitch()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, off);
        QList<QByteArray> bytes;
        std::vector<char*> argv;
        for (const QString& a : args)
            bytes << a.toLocal8Bit();
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        QCOMPARE(logDisabledByArgs(int(argv.size()), argv.data()), off);
    }

    void privilege_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<bool>("matched");
        QTest::newRow("both") << true << true << true;
        QTest::newRow("neither") << false << false << true;
        QTest::newRow("elevation needed") << true << false << false;
        QTest::newRow("elevated, not wanted: runs on") << false << true << true;
    }
    void privilege()
    {
        QFETCH(bool, wanted);
        QFETCH(bool, elevated);
        QFETCH(bool, matched);
        SettingsHelper::instance()->setIni("Others/run_as_admin", wanted);
        if (elevated)
            qputenv("GLIM_EMU_ELEVATED", "1");
        else
            qunsetenv("GLIM_EMU_ELEVATED");
        QCOMPARE(isPrivilegeMatched(), matched);
        qunsetenv("GLIM_EMU_ELEVATED");
        SettingsHelper::instance()->setIni("Others/run_as_admin", false);
    }

    void themeId_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("id");
        QTest::newRow("light") << 0 << 0;
        QTest::newRow("dark") << 1 << 1;
    }
    void themeId()
    {
        QFETCH(int, stored);
        QFETCH(int, id);
        SettingsHelper::instance()->setIni("Others/theme_name", stored);
        QCOMPARE(getThemeId(), id);
        SettingsHelper::instance()->setIni("Others/theme_name", 2);
        const int follow = getThemeId();
        QVERIFY(follow == 0 || follow == 1);
    }

    void translationPathStaysInTheFolder_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("inside");
        QTest::newRow("plain") << "zh_CN" << true;
        QTest::newRow("parent") << "../../etc/passwd" << false;
        QTest::newRow("absolute") << "/tmp/x" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("backslash") << "..\\x" << false;
    }
    void translationPathStaysInTheFolder()
    {
        QFETCH(QString, code);
        QFETCH(bool, inside);
        const QString path = translationFilePath(code);
        QCOMPARE(!path.isEmpty(), inside);
        if (inside)
            QCOMPARE(QFileInfo(path).absolutePath(), QDir::cleanPath(getI18nDirPath()));
    }

    void missingTranslationFallsBackToEnglish()
    {
        SettingsHelper* s = SettingsHelper::instance();
        QObject owner;
        s->setLanguage("xx_YY");
        QVERIFY(!applyLanguageAndFont(&owner));
        QVERIFY(s->getLanguage().isEmpty() || s->getLanguage().startsWith("en"));
        // An unsafe code is refused the same way and never read.
        s->setLanguage("../../secret");
        QVERIFY(!applyLanguageAndFont(&owner));
        // English needs no translator and removes those installed before.
        auto* old = new QTranslator(&owner);
        QCoreApplication::installTranslator(old);
        s->setLanguage("en_US");
        QVERIFY(applyLanguageAndFont(&owner));
        QVERIFY(owner.findChildren<QTranslator*>().isEmpty());
        QCOMPARE(QApplication::font().pointSizeF(), 9.0);
    }

    void remarksSwitchDefaultsToOn()
    {
        SettingsHelper* s = SettingsHelper::instance();
        s->setIni("Others/remarks_enabled", false);
        QVERIFY(!isRemarksEnabled());
        s->setIni("Others/remarks_enabled", true);
        QVERIFY(isRemarksEnabled());
    }

    // A run that ends right after its start (a restart with other rights) waits for the start-up worker before the
    // application goes: the worker's font and image work needs it.
    void earlyEndWaitsForTheStartupWorker()
    {
        QByteArray out;
        QCOMPARE(glimtest::runProgram(glimtest::testsDir() + QStringLiteral("/earlyendfake"), {}, &out), 0);
        QVERIFY2(out.contains("screens 1"), out.constData());
    }

    // The window icon is read off the user-interface thread; a window already shown takes it when it arrives.
    void windowIconArrivesLater()
    {
        QApplication::setWindowIcon(QIcon());
        QWidget window;
        window.resize(100, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.windowHandle()->icon().isNull());
        QObject owner;
        setWindowIconSoon(&owner);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::windowIcon().isNull(), 10000);
        QCOMPARE(QApplication::windowIcon().pixmap(QSize(32, 32)).size(), QSize(32, 32));
        QTRY_VERIFY(!window.windowHandle()->icon().isNull());
    }
};

GLIM_TEST_CLASS(TstGlimApp)
#include "tst_glimapp.moc"
