/*
 * Posts 64-bit commands into a CommandChannel and checks what wait() hands back, with and without
 * a file descriptor watched beside them. Several threads may post while one waits, and a wait
 * yields at most one command, so the reader calls it once per command posted. The Wake it returns
 * tells a command, a ready source and a failure apart, and the first two can come together.
 */
#include "platform/core/commandchannel.h"
#include "support/testsupport.h"

#include <QTest>

#include <thread>
#include <unistd.h>
#include <vector>

using glim::platform::CommandChannel;

class TstCommandChannel : public QObject {
    Q_OBJECT
private slots:
    void commandsArriveWholeAndInOrderFromOtherThreads()
    {
        CommandChannel channel;
        QVERIFY(channel.isOpen());
        constexpr int kPerThread = 500;
        std::vector<std::thread> writers;
        for (std::uint64_t t = 0; t < 3; ++t)
            writers.emplace_back([&channel, t] {
                // The upper half holds the thread and the lower half counts its posts: thread 2's
                // sixth command is (2 << 32) | 5. The reader splits it again to check the order
                // per thread.
                for (std::uint64_t i = 0; i < kPerThread; ++i)
                    channel.post((t << 32) | i);
            });
        std::uint64_t next[3] = {0, 0, 0};
        for (int n = 0; n < 3 * kPerThread; ++n) {
            const CommandChannel::Wake w = channel.wait(-1);
            QVERIFY(!w.failed);
            QVERIFY(w.hasCommand);
            QVERIFY(!w.sourceReady);
            const std::uint64_t t = w.command >> 32;
            QVERIFY(t < 3);
            QCOMPARE(w.command & 0xFFFFFFFF, next[t]++);
        }
        for (std::thread& w : writers)
            w.join();
    }

    void sourceReadinessWakesTheWaiter()
    {
        CommandChannel channel;
        int source[2];
        QCOMPARE(::pipe(source), 0);
        QVERIFY(::write(source[1], "k", 1) == 1);
        CommandChannel::Wake w = channel.wait(source[0]);
        QVERIFY(w.sourceReady);
        QVERIFY(!w.hasCommand);

        // Both at once: one wake tells both.
        channel.post(7);
        w = channel.wait(source[0]);
        QVERIFY(w.sourceReady);
        QVERIFY(w.hasCommand);
        QCOMPARE(w.command, std::uint64_t(7));

        // A hung-up source counts as ready, so the worker notices its source went away.
        char c;
        // With the byte taken out, only the closed write end can make the source ready.
        QVERIFY(::read(source[0], &c, 1) == 1);
        ::close(source[1]);
        w = channel.wait(source[0]);
        QVERIFY(w.sourceReady);
        ::close(source[0]);
    }

    void waiterBlocksUntilACommandComes()
    {
        CommandChannel channel;
        std::uint64_t got = 0;
        std::thread worker([&channel, &got] {
            const CommandChannel::Wake w = channel.wait(-1);
            // A wake without a command stores 1, which cannot equal the posted 1 << 62.
            got = w.hasCommand ? w.command : 1;
        });
        channel.post(quint64(1) << 62);
        worker.join();
        QCOMPARE(got, std::uint64_t(1) << 62);
    }
};

GLIM_TEST_CLASS(TstCommandChannel)
#include "tst_commandchannel.moc"
