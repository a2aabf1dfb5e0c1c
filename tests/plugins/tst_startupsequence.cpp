// The order of the plug-in start-up steps and the single fallback when one fails.
#include "support/flush.h"
#include "support/testsupport.h"

#include "app/coordinator/extensionruntimepublisher.h"

#include <QTest>
#include <QTimer>

namespace {

// A step that notes its name and passes or fails as results[index] says; none for '-'.
std::function<bool()> recordingStep(QString& seen, const QString& results, int index, QChar name)
{
    // The index counts positions in results, not step numbers: 0, 1 and 2 stand for steps 1, 3 and
    // 4. An empty function goes to the sequence as a step that was not supplied.
    if (results.at(index) == '-')
        return {};
    // Both strings are held by reference, so they must outlive the step; the tests keep them as
    // locals. The name is noted before the result is read, so a failing step still shows up in
    // seen.
    return [&seen, &results, index, name] {
        seen += name;
        return results.at(index) == '1';
    };
}

} // namespace

class TestStartupSequence : public QObject {
    Q_OBJECT
private slots:
    void stepsRunInOrder_data()
    {
        QTest::addColumn<QString>("results"); // for steps 1, 3, 4: '1' passes, '0' fails, '-' empty
        QTest::addColumn<QString>("calls");
        QTest::addColumn<bool>("ok");
        QTest::newRow("all pass") << "111"
                                  << "1234" << true;
        // Step 1 fails, so 2, 3 and 4 are skipped and the fallback E follows directly.
        QTest::newRow("recovery fails") << "011"
                                        << "1E" << false;
        QTest::newRow("candidates fail") << "101"
                                         << "123E" << false;
        QTest::newRow("switch fails") << "110"
                                      << "1234E" << false;
        // Step 2 returns nothing and has no place in results, so it alone is noted here, and the
        // absent steps count as passed.
        QTest::newRow("empty steps pass") << "---"
                                          << "2" << true;
    }
    void stepsRunInOrder()
    {
        QFETCH(QString, results);
        QFETCH(QString, calls);
        QFETCH(bool, ok);
        QString seen;
        const auto step = [&seen, &results](int index, QChar name) {
            return recordingStep(seen, results, index, name);
        };
        const bool result = glim_core::ExtensionRuntimePublisher::runStartupSequence(
            step(0, '1'), [&seen] { seen += '2'; }, step(1, '3'), step(2, '4'), [&seen] { seen += 'E'; });
        QCOMPARE(seen, calls);
        QCOMPARE(result, ok);
    }

    // The last step reporting at once or later, from the event loop: the fallback and the end come after its report,
    // once, even when it reports twice.
    void asynchronousLastStep_data()
    {
        QTest::addColumn<QString>("results"); // steps 1, 3, 4 as above
        QTest::addColumn<bool>("late");
        QTest::addColumn<QString>("calls"); // E: the fallback, F/f: the end with success/failure
        QTest::newRow("all pass at once") << "111" << false << "1234F";
        QTest::newRow("all pass late") << "111" << true << "1234F";
        QTest::newRow("switch fails late") << "110" << true << "1234Ef";
        QTest::newRow("recovery fails") << "011" << true << "1Ef";
        QTest::newRow("candidates fail") << "101" << true << "123Ef";
        // Without a last step the sequence ends in success after step 3, even with late set, as
        // there is no report to wait for.
        QTest::newRow("no last step") << "11-" << true << "123F";
    }
    void asynchronousLastStep()
    {
        QFETCH(QString, results);
        QFETCH(bool, late);
        QFETCH(QString, calls);
        QString seen;
        const auto step = [&seen, &results](int index, QChar name) {
            return recordingStep(seen, results, index, name);
        };
        glim_core::ExtensionRuntimePublisher::AsyncStep last;
        if (results.at(2) != '-') {
            // done is taken by value and copied into report, which may run after this call has
            // returned.
            last = [&seen, &results, late](std::function<void(bool)> done) {
                seen += '4';
                const bool ok = results.at(2) == '1';
                // The second report contradicts the first, so acting on it would add a visible E
                // or f, or a second F.
                auto report = [done, ok] {
                    done(ok);
                    done(!ok);
                };
                if (late)
                    QTimer::singleShot(0, report);
                else
                    report();
            };
        }
        glim_core::ExtensionRuntimePublisher::runStartupSequenceAsync(
            step(0, '1'), [&seen] { seen += '2'; }, step(1, '3'), last, [&seen] { seen += 'E'; },
            [&seen](bool ok) { seen += ok ? 'F' : 'f'; });
        // With "1234Ef" this gives 4, so a late run must stand at "1234" until the event loop
        // turns. Without a '4', indexOf gives -1 and waiting is 0: the whole sequence must already
        // be done.
        const qsizetype waiting = calls.indexOf('4') + 1;
        QCOMPARE(seen, late && waiting > 0 ? calls.left(waiting) : calls);
        QTRY_COMPARE(seen, calls);
        // QTRY_COMPARE stops at the first match, so the comparison is repeated after the flush to
        // catch an entry added later.
        QVERIFY(glimtest::flushPostedEvents());
        QCOMPARE(seen, calls);
    }
};

GLIM_TEST_CLASS(TestStartupSequence)
#include "tst_startupsequence.moc"
