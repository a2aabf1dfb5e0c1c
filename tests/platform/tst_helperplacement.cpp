#include "platform/helperplacement.h"
#include "support/testsupport.h"

#include <QTest>

#include <sched.h>

#include <thread>
#include <vector>

namespace {

cpu_set_t affinity()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

bool setAffinity(std::initializer_list<int> processors)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int p : processors)
        CPU_SET(p, &set);
    // The calling thread runs on one of them when this returns.
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

bool isExactly(const cpu_set_t& set, std::initializer_list<int> processors)
{
    cpu_set_t expected;
    CPU_ZERO(&expected);
    for (int p : processors)
        CPU_SET(p, &expected);
    return CPU_EQUAL(&set, &expected);
}

} // namespace

// Each case runs on processors it chooses, and the thread's own set comes back after it.
class TstHelperPlacement : public QObject {
    Q_OBJECT
    cpu_set_t m_original;
    std::vector<int> m_processors;

private slots:
    void initTestCase()
    {
        m_original = affinity();
        for (int p = 0; p < CPU_SETSIZE; ++p) {
            if (CPU_ISSET(p, &m_original))
                m_processors.push_back(p);
        }
        QVERIFY(!m_processors.empty());
        QVERIFY(glim::platform::currentProcessor() >= 0);
    }

    void cleanup() { sched_setaffinity(0, sizeof m_original, &m_original); }

    void aHelperOnItsStartersProcessorMovesAndKeepsItsProcessors()
    {
        if (m_processors.size() < 2)
            QSKIP("one processor: nowhere to move to");
        const int a = m_processors[0];
        const int b = m_processors[1];
        // On a, with b allowed too: where the scheduler puts a new thread beside its starter.
        QVERIFY(setAffinity({a}));
        QVERIFY(setAffinity({a, b}));
        QCOMPARE(glim::platform::currentProcessor(), a);

        glim::platform::leaveProcessor(a);
        QCOMPARE(glim::platform::currentProcessor(), b);
        QVERIFY(isExactly(affinity(), {a, b}));
    }

    void aHelperElsewhereStaysWhereItIs_data()
    {
        QTest::addColumn<bool>("starterKnown");
        QTest::newRow("no starter processor known") << false;
        QTest::newRow("started from another processor") << true;
    }

    void aHelperElsewhereStaysWhereItIs()
    {
        QFETCH(bool, starterKnown);
        if (m_processors.size() < 2)
            QSKIP("one processor: nowhere to move to");
        const int a = m_processors[0];
        const int b = m_processors[1];
        // On a busy machine the scheduler itself may move the thread now and then: staying in one of a few tries
        // tells the call moves nothing, where a call that moves always would move in every try.
        bool stayed = false;
        for (int attempt = 0; attempt < 5 && !stayed; ++attempt) {
            QVERIFY(setAffinity({a}));
            QVERIFY(setAffinity({a, b}));
            glim::platform::leaveProcessor(starterKnown ? b : -1);
            stayed = glim::platform::currentProcessor() == a;
            QVERIFY(isExactly(affinity(), {a, b}));
        }
        QVERIFY(stayed);
    }

    void aHelperWhoseOnlyProcessorIsTheStartersKeepsIt()
    {
        const int a = m_processors[0];
        QVERIFY(setAffinity({a}));
        glim::platform::leaveProcessor(a);
        QCOMPARE(glim::platform::currentProcessor(), a);
        QVERIFY(isExactly(affinity(), {a}));
    }

    void aNewThreadLeavesTheProcessorOfTheThreadThatStartedIt()
    {
        if (m_processors.size() < 2)
            QSKIP("one processor: nowhere to move to");
        const int a = m_processors[0];
        const int b = m_processors[1];
        // A new thread takes its starter's set and starts on the starter's processor; its own set is widened there.
        QVERIFY(setAffinity({a}));
        const int starter = glim::platform::currentProcessor();
        QCOMPARE(starter, a);
        int after = -1;
        bool keptSet = false;
        std::thread helper([&] {
            setAffinity({a, b});
            glim::platform::leaveProcessor(starter);
            after = glim::platform::currentProcessor();
            keptSet = isExactly(affinity(), {a, b});
        });
        helper.join();
        QCOMPARE(after, b);
        QVERIFY(keptSet);
    }
};

GLIM_TEST_CLASS(TstHelperPlacement)
#include "tst_helperplacement.moc"
