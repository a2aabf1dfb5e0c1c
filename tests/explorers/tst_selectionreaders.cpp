#include "support/fakeprocess.h"
#include "support/waitedselection.h"

#include "explorers/commondlg.h"
#include "explorers/dopus.h"
#include "explorers/everything.h"
#include "explorers/explorer.h"
#include "explorers/extraexplorer.h"
#include "explorers/filemanagerprotocol.h"
#include "explorers/txzmzl.h"
#include "platform/foreground.h"
#include "platform/qtmessagewindow.h"
#include "windows/borderless/borderlessclass.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

using namespace glim::platform;

namespace {

// A window of this process that plays a folder view with a focused item.
class ViewWindow {
public:
    ViewWindow(const QString& cls, const QString& title, const QString& path, QPoint pos, bool visible = true)
        : m_window(cls, title, nullptr, visible)
    {
        m_window.setHandler([path, pos, this](const QtWindowMessage& m) -> qint64 {
            if (m.lParam == explorers::protocol::kFindChild)
                return qint64(children.value(QString::fromUtf8(m.data)));
            if (m.lParam != explorers::protocol::kFocusedItem)
                return 0;
            QJsonObject o{{"path", path}, {"x", pos.x()}, {"y", pos.y()}};
            sendWindowMessage(m.wParam, WM_COPYDATA, m_window.handle(), explorers::protocol::kFocusedItemReply,
                              QJsonDocument(o).toJson(QJsonDocument::Compact), 1000);
            return 1;
        });
    }
    WindowHandle handle() const { return m_window.handle(); }
    QHash<QString, WindowHandle> children;

private:
    QtMessageWindow m_window;
};

} // namespace

class TestSelectionReaders : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The preview window that takes the file managers' answers, with the real copy-data handler.
        BorderlessClass::setClassName(QStringLiteral("GlimWindowClass"));
        m_preview = std::make_unique<QtMessageWindow>(QStringLiteral("GlimWindowClass"));
        m_preview->setHandler([](const QtWindowMessage& m) -> qint64 {
            qint64 result = 0;
            if (m.msg == WM_COPYDATA)
                BorderlessClass::handleCopyDataMsg(m, nullptr, nullptr, result);
            return result;
        });
        explorers::setReplyRouter({&BorderlessClass::expectFileManagerReply, &BorderlessClass::forgetFileManagerReply});
        // The descriptions are read once per process, at the first lookup: they must exist before any query.
        const QString dir = explorers::extraExplorersDir();
        QVERIFY(QDir().mkpath(dir));
        auto write = [&dir](const char* name, const QByteArray& text) {
            QFile f(dir + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        write("any.json", R"({"classname":"FmAny","appname":"Any"})");
        write("titled.JSON", R"({"classname":"FmTitled","windowtext":"Main"})");
        write("array.json", R"([{"classname":"FmArray"}])");
        write("broken.json", R"({"classname":)");
        write("notjson.txt", R"({"classname":"FmText"})");
        // Valid, but larger than any description: not read.
        write("huge.json", R"({"classname":"FmHuge"})" + QByteArray(70 * 1024, ' '));
    }
    void cleanupTestCase()
    {
        setForegroundProvider({});
        explorers::setReplyRouter({});
    }
    void cleanup() { setForegroundProvider({}); }

    void dispatchByClass_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("Explorer") << "CabinetWClass"
                                  << "/docs/a.txt" << false;
        QTest::newRow("desktop") << "Progman"
                                 << "/docs/a.txt" << true;
        QTest::newRow("desktop worker") << "WorkerW"
                                        << "/docs/a.txt" << true;
        QTest::newRow("letter case differs") << "cabinetwclass"
                                             << "" << false;
        QTest::newRow("unknown class") << "Notepad"
                                       << "" << false;
        QTest::newRow("dialog without a view") << "#32770"
                                               << "" << false;
    }
    void dispatchByClass()
    {
        QFETCH(QString, cls);
        QFETCH(QString, expected);
        QFETCH(bool, desktop);
        ViewWindow w(cls, QStringLiteral("Window"), QStringLiteral("/docs/a.txt"), QPoint(40, 70));
        setForegroundProvider([h = w.handle()] { return h; });
        QCOMPARE(explorers::GetSelectedPath(), expected);
        QPoint p;
        QCOMPARE(explorers::GetLastSelectionPoint(p), desktop);
        if (!expected.isEmpty())
            QCOMPARE(p, QPoint(40, 70));
        QCOMPARE(explorers::IsForegroundSupported(), !expected.isEmpty());
    }

    void noForegroundWindow()
    {
        setForegroundProvider([] { return WindowHandle(0); });
        QVERIFY(explorers::GetSelectedPath().isEmpty());
        QVERIFY(!explorers::IsForegroundSupported());
    }

    void longParsingNameIsCut()
    {
        const QString longPath = QStringLiteral("/") + QString(300, QLatin1Char('x'));
        ViewWindow w(QStringLiteral("CabinetWClass"), QStringLiteral("E"), longPath, QPoint());
        setForegroundProvider([h = w.handle()] { return h; });
        QCOMPARE(explorers::GetSelectedPath(), longPath.left(259));
    }

    void fileDialogNeedsItsView()
    {
        ViewWindow dialog(QStringLiteral("#32770"), QStringLiteral("Open"), QString(), QPoint());
        QVERIFY(!explorers::IsSupportedExplorer(dialog.handle()));
        QtMessageWindow view(QStringLiteral("DUIViewWndClassName"));
        dialog.children.insert(view.className(), view.handle());
        QVERIFY(explorers::IsSupportedExplorer(dialog.handle()));
    }

    void enumTopWindowsSkipsHiddenAndUntitled()
    {
        ViewWindow hidden(QStringLiteral("CabinetWClass"), QStringLiteral("Hidden"), QString(), QPoint(), false);
        ViewWindow untitled(QStringLiteral("CabinetWClass"), QString(), QString(), QPoint(), true);
        QCOMPARE(explorers::EnumTopWindows(), WindowHandle(0));
        ViewWindow shown(QStringLiteral("CabinetWClass"), QStringLiteral("Docs"), QString(), QPoint(), true);
        QCOMPARE(explorers::EnumTopWindows(), shown.handle());
    }

    void dopusAnswer_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first item") << R"(<r><item path="/a"/><item path="/b"/></r>)"
                                    << "/a";
        QTest::newRow("item without path first") << R"(<r><item/><item path="/b"/></r>)"
                                                 << "/b";
        QTest::newRow("Item is not item") << R"(<r><Item path="/a"/></r>)"
                                          << "";
        QTest::newRow("double escaped") << R"(<r><item path="x&amp;amp;y&amp;apos;z&amp;lt;"/></r>)"
                                        << "x&y'z&lt;";
        QTest::newRow("before an error") << R"(<r><item path="/ok"/><broken</r>)"
                                         << "/ok";
        QTest::newRow("error first") << R"(<r><<item path="/no"/></r>)"
                                     << "";
    }
    void dopusAnswer()
    {
        QFETCH(QString, xml);
        QFETCH(QString, expected);
        explorers::onResposed4Dopus(QStringLiteral("<r><item path=\"\"/></r>")); // start from an empty reply
        explorers::onResposed4Dopus(xml);
        QCOMPARE(explorers::lastDopusReply(), expected);
    }

    void dopusRequestBytes()
    {
        const QByteArray b = explorers::dopusRequestData();
        QCOMPARE(b.size(), 20);
        QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), 9), QStringLiteral("listsel,0"));
        QCOMPARE(b.right(2), QByteArray(2, '\0'));
    }

    void dopusAnswersDuringTheSend()
    {
        FakeProcess dopus;
        QVERIFY(dopus.start(QStringLiteral("dopusfake"), {QStringLiteral("--select"), QStringLiteral("x&y")}));
        setForegroundProvider([h = dopus.handle()] { return h; });
        QCOMPARE(explorers::GetSelectedPath(), QStringLiteral("x&y"));
    }

    void dopusAnsweringLateGivesNothing()
    {
        FakeProcess dopus;
        QVERIFY(dopus.start(QStringLiteral("dopusfake"), {QStringLiteral("--select"), QStringLiteral("/late"),
                                                          QStringLiteral("--late"), QStringLiteral("800")}));
        QElapsedTimer t;
        t.start();
        QVERIFY(explorers::GetPathDopus().isEmpty());
        QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
        // The late answer is not taken by the next query either.
        QVERIFY2(dopus.waitForLine(QStringLiteral("late answer sent")), qPrintable(dopus.state()));
        QVERIFY(explorers::lastDopusReply().isEmpty());
    }

    void nestedWaitIsNotReentered()
    {
        FakeProcess dopus;
        QVERIFY(dopus.start(QStringLiteral("dopusfake"), {QStringLiteral("--select"), QStringLiteral("/outer"),
                                                          QStringLiteral("--late"), QStringLiteral("100")}));
        setForegroundProvider([h = dopus.handle()] { return h; });
        // A tick of the tracking timer while the query waits for Directory Opus: it must not start a second query.
        QString inner = QStringLiteral("not run");
        QTimer::singleShot(50, [&inner] { inner = explorers::GetSelectedPath(); });
        QCOMPARE(explorers::GetSelectedPath(), QStringLiteral("/outer"));
        QVERIFY(inner.isEmpty());
    }

    void copyDataFileManagers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("TXMiniSkin") << "txzmzl";
        QTest::newRow("ThunderRT6FormDC") << "thunder";
        QTest::newRow("Everything 1.5") << "everything15";
    }
    void copyDataFileManagers()
    {
        QFETCH(QString, kind);
        FakeProcess fm;
        QVERIFY(fm.start(QStringLiteral("filemanagerfake"), {QStringLiteral("--kind"), kind, QStringLiteral("--select"),
                                                             QStringLiteral("/data/c d.txt")}));
        setForegroundProvider([h = fm.handle()] { return h; });
        QCOMPARE(explorers::GetSelectedPath(), QStringLiteral("/data/c d.txt"));
    }

    void thunderScript()
    {
        QCOMPARE(explorers::thunderRT6Script(18446744073709551615ull),
                 QStringLiteral("::$return = <curitem>; copydata 18446744073709551615, \"$return\", 2;"));
    }

    void hungFileManagerGivesUpInTime()
    {
        FakeProcess fm;
        QVERIFY(fm.start(QStringLiteral("filemanagerfake"), {QStringLiteral("--kind"), QStringLiteral("txzmzl"),
                                                             QStringLiteral("--hang"), QStringLiteral("3000")}));
        QElapsedTimer t;
        t.start();
        QVERIFY(explorers::GetPathTxzmzl(fm.handle()).isEmpty());
        QVERIFY2(t.elapsed() < 900, qPrintable(QString::number(t.elapsed())));
    }

    void silentFileManagerGivesNothing()
    {
        FakeProcess fm;
        QVERIFY(fm.start(QStringLiteral("filemanagerfake"),
                         {QStringLiteral("--kind"), QStringLiteral("txzmzl"), QStringLiteral("--silent")}));
        QVERIFY(explorers::GetPathTxzmzl(fm.handle()).isEmpty());
    }

    void extraExplorers()
    {
        const QList<ExtraExplorersData> list = explorers::GetExtraExplorers();
        QStringList classes;
        for (const ExtraExplorersData& e : list)
            classes << e.className;
        classes.sort();
        QCOMPARE(classes, (QStringList{"FmAny", "FmTitled"}));

        QtMessageWindow any(QStringLiteral("FmAny"), QStringLiteral("whatever"));
        QtMessageWindow titled(QStringLiteral("FmTitled"), QStringLiteral("Main"));
        QtMessageWindow titledOther(QStringLiteral("FmTitled"), QStringLiteral("main"));
        QtMessageWindow titledMore(QStringLiteral("FmTitled"), QStringLiteral("Main 2"));
        QVERIFY(explorers::MatchExtraExplorer(any.handle(), any.className()));
        QVERIFY(explorers::MatchExtraExplorer(titled.handle(), titled.className()));
        QVERIFY(!explorers::MatchExtraExplorer(titledOther.handle(), titledOther.className()));
        QVERIFY(!explorers::MatchExtraExplorer(titledMore.handle(), titledMore.className()));
        QVERIFY(!explorers::MatchExtraExplorer(any.handle(), QStringLiteral("FmArray")));

        // A matched program is asked with 4000 and answers with 4001 to the preview window.
        FakeProcess fm;
        QVERIFY(fm.start(QStringLiteral("filemanagerfake"),
                         {QStringLiteral("--kind"), QStringLiteral("extra"), QStringLiteral("--class"),
                          QStringLiteral("FmAny"), QStringLiteral("--select"), QStringLiteral("/x/y.md")}));
        setForegroundProvider([h = fm.handle()] { return h; });
        QCOMPARE(explorers::GetSelectedPath(), QStringLiteral("/x/y.md"));
    }

    void hookLibraryMissing()
    {
        // The test programs' folder has no hook library: one load attempt, empty answers.
        QVERIFY(!explorers::GetHookLib());
        QVERIFY(explorers::GetPathByHook().isEmpty());
        QVERIFY(explorers::GetPathEverything(0).isEmpty());
    }

    void onlyOwnProgramsAreTerminated()
    {
        // A program of that name outside the program folder is left alone.
        const QString other = glimtest::privateRoot() + QStringLiteral("/filemanagerfake");
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), other));
        glimtest::TestProgram stranger(other, {QStringLiteral("30")});
        QVERIFY(stranger.start());
        FakeProcess ours;
        QVERIFY(ours.start(QStringLiteral("filemanagerfake"), {QStringLiteral("--kind"), QStringLiteral("txzmzl")}));
        QVERIFY(explorers::IsProcessRunning(QStringLiteral("FILEMANAGERFAKE")));
        explorers::TerminateProcessesByName(QStringLiteral("filemanagerfake"));
        QTRY_VERIFY(!explorers::IsProcessRunning(QStringLiteral("filemanagerfake")));
        QVERIFY(stranger.isRunning());
    }

private:
    std::unique_ptr<QtMessageWindow> m_preview;
};

GLIM_TEST_CLASS(TestSelectionReaders)
#include "tst_selectionreaders.moc"
