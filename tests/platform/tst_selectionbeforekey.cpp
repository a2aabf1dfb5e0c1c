// The trigger in a file manager that changes its selection on the key itself (PCManFM-Qt's filter bar) previews what
// was selected before the key went down, and only then: never a selection that was stale, of another window or
// folder, or gone, and never once another key or a click moved the selection on.
#include "support/testsupport.h"

#include "platform/filemanagers/selectionbeforekey.h"

#include <QTest>

using namespace glim::platform::filemanagers;

namespace {

// "1 /f a b": window 1 shows folder /f with a and b selected; "1 /f" nothing selected.
SelectionBeforeKey::Shown shown(const QString& text)
{
    // The words are taken by position: window id, folder, then item names, which are stored as
    // full paths. "1 /f a b" gives xid 1, folder "/f" and the items "/f/a" and "/f/b". With "1
    // /f", mid(2) is empty and so is the item list.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    SelectionBeforeKey::Shown s;
    s.xid = parts.value(0).toULong();
    // The pid is the same in each snapshot, so rows differ by window, folder and items alone.
    s.pid = 100;
    s.folder = parts.value(1).toStdString();
    for (const QString& item : parts.mid(2))
        s.items.push_back(s.folder + "/" + item.toStdString());
    return s;
}

} // namespace

// QtTest pairs trigger() with trigger_data() by name and runs it once per row. A row is a small
// script of events, which trigger() plays against a fresh SelectionBeforeKey with a made-up clock
// and press counter.
class TestSelectionBeforeKey : public QObject {
    Q_OBJECT
private slots:
    void trigger_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("current");  // what the window shows when the trigger's query reads it
        QTest::addColumn<QString>("expected"); // the items the query answers, "" for none
        // clang-format off
        QTest::newRow("the key filters the view") << QStringList{"read 1 /f a", "trigger", "change"} << "1 /f sub" << "a";
        QTest::newRow("several kept") << QStringList{"read 1 /f a b", "trigger", "change"} << "1 /f sub" << "a b";
        QTest::newRow("the key changes nothing") << QStringList{"read 1 /f a", "trigger"} << "1 /f a" << "a";
        QTest::newRow("its readings after the press") << QStringList{"read 1 /f a", "trigger", "change", "read 1 /f sub"} << "1 /f sub" << "a";
        // The change comes 500 ms after the trigger and still counts as the key's own doing; the
        // row with 2000 ms below takes it for a click. The limit has to lie between the two.
        QTest::newRow("the key's change within its time") << QStringList{"read 1 /f a", "trigger", "wait 500", "change"} << "1 /f sub" << "a";
        QTest::newRow("read again before the press") << QStringList{"read 1 /f a", "change", "read 1 /f b", "trigger", "change"} << "1 /f sub" << "b";
        // Without a trigger step hold stays 0, and the answer is what the window shows now.
        QTest::newRow("no trigger held") << QStringList{"read 1 /f a", "change"} << "1 /f b" << "b";
        // The trigger is press 1 and the later key press 2, so the held key is no longer the
        // latest and its remembered selection is not used.
        QTest::newRow("another key since") << QStringList{"read 1 /f a", "trigger", "change", "press", "change"} << "1 /f b" << "b";
        QTest::newRow("a click long after the press") << QStringList{"read 1 /f a", "trigger", "wait 2000", "change"} << "1 /f c" << "c";
        QTest::newRow("changed before the press, not read since") << QStringList{"read 1 /f a", "change", "trigger", "change"} << "1 /f b" << "b";
        // The reading begins at press 1 and ends at press 2, so it may show either side of that
        // key. It is dropped, and the trigger, press 3, has nothing to go back to.
        QTest::newRow("a reading a press overtook") << QStringList{"read 1 /f a", "press", "change", "read 1 /f b racing a press", "trigger", "change"} << "1 /f sub" << "sub";
        // The press count is the same at both ends here, so the change itself has to spoil the
        // ticket. Neither the older a nor the overtaken b may be answered.
        QTest::newRow("a reading a change overtook") << QStringList{"read 1 /f a", "read 1 /f b racing a change", "trigger", "change"} << "1 /f sub" << "sub";
        QTest::newRow("another window") << QStringList{"read 1 /f a", "trigger", "change"} << "2 /f sub" << "sub";
        QTest::newRow("another folder") << QStringList{"read 1 /f a", "trigger", "change"} << "1 /g sub" << "sub";
        QTest::newRow("the item is gone") << QStringList{"read 1 /f gone", "trigger", "change"} << "1 /f sub" << "sub";
        // An empty earlier selection is not answered as "nothing"; the current one is used
        // instead.
        QTest::newRow("nothing selected before") << QStringList{"read 1 /f", "trigger", "change"} << "1 /f sub" << "sub";
        QTest::newRow("nothing read before") << QStringList{"trigger", "change"} << "1 /f sub" << "sub";
        // clang-format on
    }
    void trigger()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        SelectionBeforeKey before;
        // presses counts each key press so far; hold is the number of the trigger's press, 0 while
        // none is held.
        std::uint64_t presses = 0, hold = 0;
        std::int64_t now = 1000, holdMs = 0;
        for (const QString& step : steps) {
            if (step == QLatin1String("press")) {
                ++presses;
            } else if (step == QLatin1String("trigger")) {
                // The trigger is a key press too, so it takes the next number. Until another press
                // follows, hold equals presses.
                hold = ++presses;
                holdMs = now;
            } else if (step == QLatin1String("change")) {
                before.changed(presses, now);
                QVERIFY(before.wantsReading());
            } else if (step.startsWith(QLatin1String("wait "))) {
                now += step.mid(5).toLongLong();
            } else if (step.startsWith(QLatin1String("read "))) {
                QString what = step.mid(5);
                const auto ticket = before.begin(presses);
                // begin() has to clear the wish for a reading at once, before the result is in.
                QVERIFY(!before.wantsReading());
                if (what.endsWith(QLatin1String(" racing a press"))) {
                    // 15 is the length of the suffix with its leading blank, 16 that of the one
                    // below; what is left is plain input for shown().
                    what.chop(15);
                    ++presses;
                } else if (what.endsWith(QLatin1String(" racing a change"))) {
                    what.chop(16);
                    before.changed(presses, now);
                }
                // The press count is the one at the end of the reading, so finished() can tell
                // whether a key came in since begin().
                before.finished(ticket, presses, shown(what));
            } else {
                // QFAIL leaves the test at once, so a misspelt step cannot be skipped unnoticed.
                QFAIL(qPrintable(step));
            }
        }
        const SelectionBeforeKey::Shown now_ = shown(current);
        const auto items = before.answer(now_, presses, hold, holdMs,
                                         [](const std::string& p) { return p.find("gone") == std::string::npos; });
        QStringList got;
        for (const std::string& item : items)
            got << QString::fromStdString(item).section(QLatin1Char('/'), -1);
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
    }
};

GLIM_TEST_CLASS(TestSelectionBeforeKey)
#include "tst_selectionbeforekey.moc"
