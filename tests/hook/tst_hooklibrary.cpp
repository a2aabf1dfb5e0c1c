// The hook library's exports called the way the main program's loader calls them, against fake file dialogs and a
// fake file-search tool of both word sizes: 64-bit targets are read directly, 32-bit ones through the hook host that
// the library starts.
#include "hooktestsupport.h"

#include "platform/core/sharedmapping.h"

#include <QElapsedTimer>

using namespace glim::platform;
using hooktest::Fake;
using hooktest::HookLibrary;

namespace {

const QString kFolder = QStringLiteral("/srv/dialog folder");

// The text an answer mapping holds (empty when it is cleared), or "<missing>".
QString mappingText(std::string_view name)
{
    auto m = SharedMapping::open(name, glim_hook::kAnswerBytes, SharedMapping::Access::ReadOnly);
    if (!m)
        return QStringLiteral("<missing>");
    return QString::fromStdU16String(
        glim_hook::readUtf16(static_cast<const unsigned char*>(m->data()), glim_hook::kAnswerUnits));
}

QStringList dialogArgs(int bits, const QString& folder, const QStringList& files, const QStringList& virtuals,
                       const QStringList& select)
{
    QStringList a{"--bits", QString::number(bits), "--folder", folder, "--activate"};
    for (const QString& f : files)
        a << "--file" << f;
    for (const QString& v : virtuals)
        a << "--virtual" << v;
    for (const QString& s : select)
        a << "--select" << s;
    return a;
}

QStringList everythingArgs(int bits, const QStringList& rows, const QStringList& select)
{
    QStringList a{"--bits", QString::number(bits), "--activate"};
    for (const QString& r : rows)
        a << "--row" << r.section(u'|', 0, 0) << r.section(u'|', 1);
    for (const QString& s : select)
        a << "--select" << s;
    return a;
}

} // namespace

class TstHookLibrary : public QObject {
    Q_OBJECT
    std::unique_ptr<hooktest::HostLock> m_lock;
    std::unique_ptr<HookLibrary> m_lib; // the 64-bit build, as the main program loads it
    pid_t m_hostPid = 0;

private slots:
    void initTestCase()
    {
        m_lock = std::make_unique<hooktest::HostLock>();
        m_lib = std::make_unique<HookLibrary>(64);
        QVERIFY2(m_lib->ok(), qPrintable(m_lib->lib.errorString()));
        QCOMPARE(m_lib->initHelperProcess(), 1);
        const WindowHandle host = hooktest::waitForHost(true);
        QVERIFY(host != 0);
        m_hostPid = windowPid(host);
    }

    void cleanupTestCase()
    {
        const int killed = hooktest::runHost({"-kill"});
        const WindowHandle left = hooktest::waitForHost(false);
        hooktest::ensureGone(m_hostPid);
        m_lock.reset();
        QCOMPARE(killed, 1);
        QCOMPARE(left, WindowHandle(0));
    }

    void dialogSelection_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("virtuals");
        QTest::addColumn<QStringList>("select");
        QTest::addColumn<QString>("expected"); // "<false>": no answer, the caller's string untouched
        const QString printers = QStringLiteral("::{2227A280-3AEA-1069-A2DE-08002B30309D}\\Printers");
        const QString longFolder = u'/' + QString(300, u'd');
        for (const int bits : {64, 32}) {
            auto row = [bits](const char* name) -> QTestData& {
                return QTest::addRow("%d-bit %s", bits, name) << bits;
            };
            row("one selected") << kFolder << QStringList{"a.txt", "b.txt"} << QStringList{} << QStringList{"b.txt"}
                                << kFolder + "/b.txt";
            row("nothing selected: the folder")
                << kFolder << QStringList{"a.txt"} << QStringList{} << QStringList{} << kFolder;
            row("several selected: the first") << kFolder << QStringList{"a.txt", "b.txt", "c.txt"} << QStringList{}
                                               << QStringList{"c.txt", "b.txt"} << kFolder + "/b.txt";
            row("virtual item: its parsing name")
                << kFolder << QStringList{"a.txt"} << QStringList{printers} << QStringList{"Printers"} << printers;
            row("non-ASCII name") << kFolder << QStringList{QStringLiteral("Grüße 😀.txt")} << QStringList{}
                                  << QStringList{QStringLiteral("Grüße 😀.txt")}
                                  << kFolder + QStringLiteral("/Grüße 😀.txt");
            row("259 units fit") << kFolder << QStringList{QString(259 - kFolder.size() - 1, u'n')} << QStringList{}
                                 << QStringList{QString(259 - kFolder.size() - 1, u'n')}
                                 << kFolder + u'/' + QString(259 - kFolder.size() - 1, u'n');
            row("longer path: no answer, never a cut one")
                << longFolder << QStringList{"a.txt"} << QStringList{} << QStringList{"a.txt"} << "<false>";
        }
    }

    void dialogSelection()
    {
        QFETCH(int, bits);
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        QFETCH(QStringList, virtuals);
        QFETCH(QStringList, select);
        QFETCH(QString, expected);
        Fake dialog;
        QVERIFY(dialog.start("glimfake_filedialog", dialogArgs(bits, folder, files, virtuals, select)));
        QCOMPARE(m_lib->dialog(), expected);
        // The same again: a query leaves nothing behind that changes the next one.
        QCOMPARE(m_lib->dialog(), expected);
    }

    void everything_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QStringList>("rows"); // folder|name
        QTest::addColumn<QStringList>("select");
        QTest::addColumn<QString>("expected");
        const QStringList rows{"/data|a.txt", "/data/sub|b.txt", "/srv/x y|c d.txt"};
        for (const int bits : {64, 32}) {
            auto row = [bits](const char* name) -> QTestData& {
                return QTest::addRow("%d-bit %s", bits, name) << bits;
            };
            row("one selected") << rows << QStringList{"1"} << "/data/sub/b.txt";
            row("several selected: the first") << rows << QStringList{"2", "0"} << "/data/a.txt";
            row("spaces") << rows << QStringList{"2"} << "/srv/x y/c d.txt";
            row("nothing selected") << rows << QStringList{} << "<false>";
            row("folder ending in a slash") << QStringList{"/|root.txt"} << QStringList{"0"} << "/root.txt";
            row("empty name") << QStringList{"/data|"} << QStringList{"0"} << "<false>";
            row("empty folder") << QStringList{"|a.txt"} << QStringList{"0"} << "<false>";
            row("cell longer than its buffer")
                << QStringList{"/data|" + QString(300, u'n')} << QStringList{"0"} << "<false>";
        }
    }

    void everything()
    {
        QFETCH(int, bits);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, select);
        QFETCH(QString, expected);
        Fake tool;
        QVERIFY(tool.start("glimfake_everything", everythingArgs(bits, rows, select)));
        QCOMPARE(m_lib->everything(), expected);
    }

    // Nothing to read: no window in front, no file-search tool.
    void nothingToRead()
    {
        QCOMPARE(m_lib->dialog(), QStringLiteral("<false>"));
        QCOMPARE(m_lib->everything(), QStringLiteral("<false>"));
        // A window in front that does not answer the selection request.
        Fake tool;
        QVERIFY(tool.start("glimfake_everything", everythingArgs(64, {"/data|a.txt"}, {"0"})));
        QCOMPARE(m_lib->dialog(), QStringLiteral("<false>"));
    }

    // Through the host, each kind of request answers in its own mapping; a failed query clears its mapping and is
    // reported as a failure, never as the previous answer.
    void failedQueryNeverRepeatsPreviousAnswer()
    {
        Fake dialog;
        QVERIFY(dialog.start("glimfake_filedialog", dialogArgs(32, kFolder, {"a.txt"}, {}, {"a.txt"})));
        QCOMPARE(m_lib->dialog(), kFolder + "/a.txt");
        Fake tool;
        QVERIFY(tool.start("glimfake_everything", everythingArgs(32, {"/data|e.txt"}, {"0"})));
        QCOMPARE(m_lib->everything(), QStringLiteral("/data/e.txt"));
        QCOMPARE(mappingText(glim_hook::kMappingPath), kFolder + "/a.txt");
        QCOMPARE(mappingText(glim_hook::kMappingPathEverything), QStringLiteral("/data/e.txt"));

        // The dialog now shows a folder whose path does not fit: its query fails.
        QVERIFY(dialog.command("folder /" + QString(300, u'x')));
        QVERIFY(dialog.command("select"));
        QVERIFY(dialog.command("activate"));
        QCOMPARE(m_lib->dialog(), QStringLiteral("<false>"));
        QCOMPARE(mappingText(glim_hook::kMappingPath), QString());
        QCOMPARE(mappingText(glim_hook::kMappingPathEverything), QStringLiteral("/data/e.txt"));

        QVERIFY(tool.command("select"));
        QCOMPARE(m_lib->everything(), QStringLiteral("<false>"));
        QCOMPARE(mappingText(glim_hook::kMappingPathEverything), QString());
    }

    void hungTarget_data()
    {
        QTest::addColumn<int>("bits");
        QTest::newRow("64-bit dialog") << 64;
        QTest::newRow("32-bit dialog through the host") << 32;
    }

    // A target that does not answer within a second fails the query; its late answer is not taken for the next one.
    void hungTarget()
    {
        QFETCH(int, bits);
        Fake dialog;
        QVERIFY(dialog.start("glimfake_filedialog", dialogArgs(bits, kFolder, {"a.txt", "b.txt"}, {}, {"a.txt"})));
        QVERIFY(dialog.command("hang 2500"));
        QElapsedTimer t;
        t.start();
        QCOMPARE(m_lib->dialog(), QStringLiteral("<false>"));
        QVERIFY2(t.elapsed() < 2400, qPrintable(QString::number(t.elapsed()))); // gave up before the target answered
        QVERIFY(dialog.command("select b.txt"));                                // answered once the hang is over
        QCOMPARE(m_lib->dialog(), kFolder + "/b.txt");
        QVERIFY(!dialog.lines().contains(QStringLiteral("answer ") + kFolder + "/a.txt"));
    }

    void hungFileSearchTool_data() { hungTarget_data(); }

    void hungFileSearchTool()
    {
        QFETCH(int, bits);
        Fake tool;
        QVERIFY(tool.start("glimfake_everything", everythingArgs(bits, {"/data|a.txt", "/data|b.txt"}, {"0"})));
        QVERIFY(tool.command("hang 2500"));
        QElapsedTimer t;
        t.start();
        QCOMPARE(m_lib->everything(), QStringLiteral("<false>"));
        QVERIFY2(t.elapsed() < 2400, qPrintable(QString::number(t.elapsed())));
        QVERIFY(tool.command("select 1"));
        QCOMPARE(m_lib->everything(), QStringLiteral("/data/b.txt"));
    }
};

GLIM_TEST_CLASS(TstHookLibrary)
#include "tst_hooklibrary.moc"
