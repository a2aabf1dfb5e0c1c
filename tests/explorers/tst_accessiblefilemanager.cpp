// The trigger's questions to the reader of the front file manager: its focused item is what the trigger previews, a
// text field in focus suppresses the trigger, and each trigger key costs one reading.
#include "support/testsupport.h"

#include "explorers/accessiblefilemanager.h"
#include "explorers/explorer.h"
#include "explorers/keyboardhookcontroller.h"
#include "platform/foreground.h"
#include "platform/frontfilemanager.h"
#include "support/frontfocus.h"
#include "support/waitedselection.h"

#include <QTest>

using namespace glim::platform;

namespace {

// A reader that answers at once with what `answer` gives, telling what it learned of the focus as the platform's does.
explorers::FrontReading standIn(std::function<std::optional<FileManagerSelection>()> answer)
{
    const auto told = [answer] {
        auto s = answer();
        FrontFocus f;
        f.kind = !s ? FrontFocus::Kind::Unknown : s->editing ? FrontFocus::Kind::TextField : FrontFocus::Kind::View;
        f.readable = s && !s->folder.isEmpty();
        tellFrontFocus(f);
        return s;
    };
    return {told, [told](auto done) { done(told()); }};
}

// The trigger's path as the key reads it, after a reading ahead of it while the key was held when `ahead`; none when
// no answer came at once (or the reading ahead did not end).
std::optional<QString> answerOnKey(explorers::AccessibleFileManager& fm, bool ahead)
{
    if (ahead) {
        fm.noteKey(false);
        if (fm.readAhead().wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return std::nullopt;
    }
    fm.noteKey(true);
    QObject context;
    std::optional<QString> answer;
    fm.readPath(&context, [&](const QString& p) { answer = p; });
    return answer;
}

} // namespace

class TestAccessibleFileManager : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        setForegroundProvider([] { return WindowHandle(0); });
        tellFrontFocus({});
    }
    void cleanup()
    {
        setForegroundProvider({});
        tellFrontFocus({});
    }

    void readsTheFrontFileManager_data()
    {
        QTest::addColumn<bool>("inFront");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("triggerAllowed");
        QTest::newRow("focused item of several") << true << QStringList{QStringLiteral("/d/b"), QStringLiteral("/d/a")}
                                                 << false << QStringLiteral("/d/b") << true;
        QTest::newRow("nothing selected") << true << QStringList{} << false << QString() << true;
        QTest::newRow("typing in its location field")
            << true << QStringList{QStringLiteral("/d/a")} << true << QString() << false;
        QTest::newRow("no file manager in front") << false << QStringList{} << false << QString() << true;
    }
    void readsTheFrontFileManager()
    {
        QFETCH(bool, inFront);
        QFETCH(QStringList, items);
        QFETCH(bool, editing);
        QFETCH(QString, path);
        QFETCH(bool, triggerAllowed);
        int asked = 0;
        explorers::AccessibleFileManager fm(standIn([&]() -> std::optional<FileManagerSelection> {
            ++asked;
            if (!inFront)
                return std::nullopt;
            return FileManagerSelection{QStringLiteral("/d"), items, editing};
        }));
        QCOMPARE(explorers::waitedPath(fm), path);
        QVERIFY(asked > 0);
        QCOMPARE(explorers::IsForegroundSupported(), inFront);
        QCOMPARE(KeyboardHookController::isTriggerContextAllowed(false), triggerAllowed);
    }

    // Steps: T the trigger key, k another key, e "is a text field in focus?" (answered from what the reader knows:
    // it reads nothing), p "what is selected?", D the trigger key going down (read while it is held). The file
    // manager's answer changes with every reading, so a reused answer shows as the first one.
    void oneReadingPerTriggerKey_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("readings");
        QTest::addColumn<QString>("lastPath");
        QTest::newRow("both questions of the key") << "Tep" << 1 << "/d/1";
        QTest::newRow("another key between them") << "Tekp" << 1 << "/d/1";
        QTest::newRow("no trigger key") << "kep" << 1 << "/d/1";
        QTest::newRow("the preview takes the answer") << "Tepp" << 2 << "/d/2";
        QTest::newRow("the next trigger key") << "TepTep" << 2 << "/d/2";
        QTest::newRow("without an answer") << "Tep" << 1 << "";
        QTest::newRow("held: the release finds the answer") << "DTep" << 1 << "/d/1";
        QTest::newRow("another key while held") << "DkTep" << 2 << "/d/2";
        QTest::newRow("held, the preview takes the answer") << "DTepp" << 2 << "/d/2";
        QTest::newRow("held, the next trigger key") << "DTepDTep" << 2 << "/d/2";
        QTest::newRow("held, without an answer") << "DTep" << 2 << "";
        QTest::newRow("the text-field question, asked again and again") << "Teeee" << 0 << "";
    }
    void oneReadingPerTriggerKey()
    {
        QFETCH(QString, steps);
        QFETCH(int, readings);
        QFETCH(QString, lastPath);
        const bool answers = !lastPath.isEmpty();
        int asked = 0;
        explorers::AccessibleFileManager fm(standIn([&]() -> std::optional<FileManagerSelection> {
            ++asked;
            if (!answers)
                return std::nullopt;
            return FileManagerSelection{QStringLiteral("/d"), {QStringLiteral("/d/%1").arg(asked)}, false};
        }));
        QString path;
        for (const QChar step : steps) {
            if (step == u'D') {
                fm.noteKey(false);
                QVERIFY(fm.readAhead().wait_for(std::chrono::seconds(10)) == std::future_status::ready);
            } else if (step == u'T' || step == u'k')
                fm.noteKey(step == u'T');
            else if (step == u'e')
                QVERIFY(!explorers::IsAccessibleFileManagerEditing());
            else if (step == u'p')
                path = explorers::waitedPath(fm);
        }
        QCOMPARE(asked, readings);
        QCOMPARE(path, lastPath);
    }

    // The user-interface thread's question: an answer at hand (the key's reading ahead, a reader that answers at once)
    // comes before the call returns, in the same reading as the waiting question; none comes for a context that went.
    void answerWithoutWaiting_data()
    {
        QTest::addColumn<bool>("ahead");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("path");
        QTest::newRow("read at once") << false << false << "/d/1";
        QTest::newRow("read while the key was held") << true << false << "/d/1";
        QTest::newRow("a text field has the focus") << false << true << "";
    }
    void answerWithoutWaiting()
    {
        QFETCH(bool, ahead);
        QFETCH(bool, editing);
        QFETCH(QString, path);
        int asked = 0;
        explorers::AccessibleFileManager fm(standIn([&]() -> std::optional<FileManagerSelection> {
            ++asked;
            return FileManagerSelection{QStringLiteral("/d"), {QStringLiteral("/d/%1").arg(asked)}, editing};
        }));
        const std::optional<QString> answer = answerOnKey(fm, ahead);
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, path);
        QCOMPARE(asked, 1);
        QCOMPARE(explorers::IsAccessibleFileManagerEditing(), editing);
        QCOMPARE(explorers::IsAccessibleFileManagerInFront(), true);
    }

    // A reading that ran out of its time before it met the selected item is no answer: nothing is previewed, and one
    // read while the key was held is not kept for its release, which reads the window again.
    void readingInPartIsNoAnswer_data()
    {
        QTest::addColumn<bool>("ahead");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("readings");
        QTest::newRow("read at once") << false << "" << 1;
        QTest::newRow("read while the key was held, then whole") << true << "/d/2" << 2;
    }
    void readingInPartIsNoAnswer()
    {
        QFETCH(bool, ahead);
        QFETCH(QString, path);
        QFETCH(int, readings);
        int asked = 0;
        explorers::AccessibleFileManager fm(standIn([&]() -> std::optional<FileManagerSelection> {
            FileManagerSelection s{QStringLiteral("/d"), {}, false};
            if (++asked == 1)
                s.readInPart = true;
            else
                s.items = QStringList{QStringLiteral("/d/%1").arg(asked)};
            return s;
        }));
        const std::optional<QString> answer = answerOnKey(fm, ahead);
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, path);
        QCOMPARE(asked, readings);
    }
};

GLIM_TEST_CLASS(TestAccessibleFileManager)
#include "tst_accessiblefilemanager.moc"
