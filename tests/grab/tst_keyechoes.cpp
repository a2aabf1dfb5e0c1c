// The echoes of keys the grab's holder types through XTest, as the key source tells them from other injected keys:
// each is expected after the event its typing followed, so the user's own press (which the typing answers) or a key
// from before is never taken for one.
#include "platform/x11input.h"
#include "support/testsupport.h"

#include <QTest>

using namespace glim::platform;

namespace {

struct Raw {
    unsigned int keycode;
    bool down;
    bool injected;
    unsigned long time;
};

} // namespace

class TestKeyEchoes : public QObject {
    Q_OBJECT
private slots:
    void echoes_data()
    {
        QTest::addColumn<QList<int>>("verdicts"); // 1: taken for an echo, 0: not, per event below
        QTest::addColumn<QString>("events");      // keycode,down,injected,time; ...
        // The holder answers the press of Space (65) at time 100 with its release and press (after 100).
        QTest::newRow("the user's press before the echoes is the user's")
            << QList<int>{0, 1, 1} << QStringLiteral("65,1,1,100;65,0,1,140;65,1,1,140");
        QTest::newRow("echoes from the same millisecond are taken")
            << QList<int>{1, 1} << QStringLiteral("65,0,1,100;65,1,1,100");
        QTest::newRow("a real keyboard's key is never an echo")
            << QList<int>{0, 1, 1} << QStringLiteral("65,0,0,120;65,0,1,140;65,1,1,140");
        QTest::newRow("another injected key after them: ours were dropped, nothing more is taken")
            << QList<int>{0, 0, 0} << QStringLiteral("38,1,1,150;65,0,1,160;65,1,1,160");
        QTest::newRow("another injected key from before them keeps them")
            << QList<int>{0, 1, 1} << QStringLiteral("38,1,1,90;65,0,1,140;65,1,1,140");
    }
    void echoes()
    {
        QFETCH(QList<int>, verdicts);
        QFETCH(QString, events);
        X11KeyEchoes echoes;
        echoes.expect(65, false, 100);
        echoes.expect(65, true, 100);
        const QStringList list = events.split(QLatin1Char(';'));
        QCOMPARE(list.size(), verdicts.size());
        for (int i = 0; i < list.size(); ++i) {
            const QStringList f = list[i].split(QLatin1Char(','));
            const Raw r{f[0].toUInt(), f[1] == QLatin1String("1"), f[2] == QLatin1String("1"), f[3].toULong()};
            QCOMPARE(int(echoes.take(r.keycode, r.down, r.injected, r.time)), verdicts[i]);
        }
    }
    // The server's clock wraps after 49.7 days: an echo just after the wrap still follows its typing.
    void acrossTheClocksWrap()
    {
        X11KeyEchoes echoes;
        echoes.expect(65, false, 0xFFFFFFF0ul);
        QVERIFY(!echoes.take(65, false, true, 0xFFFFFFE0ul));
        QVERIFY(echoes.take(65, false, true, 0x10ul));
        QVERIFY(!echoes.waiting());
    }
};

GLIM_TEST_CLASS(TestKeyEchoes)
#include "tst_keyechoes.moc"
