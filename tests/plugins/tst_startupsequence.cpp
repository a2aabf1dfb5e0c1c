// The order of the plug-in start-up steps and the single fallback when one fails.
#include "support/testsupport.h"

#include "app/coordinator/extensionruntimepublisher.h"

#include <QTest>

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
        QTest::newRow("recovery fails") << "011"
                                        << "1E" << false;
        QTest::newRow("candidates fail") << "101"
                                         << "123E" << false;
        QTest::newRow("switch fails") << "110"
                                      << "1234E" << false;
        QTest::newRow("empty steps pass") << "---"
                                          << "2" << true;
    }
    void stepsRunInOrder()
    {
        QFETCH(QString, results);
        QFETCH(QString, calls);
        QFETCH(bool, ok);
        QString seen;
        auto step = [&seen, &results](int index, QChar name) -> std::function<bool()> {
            if (results.at(index) == '-')
                return {};
            return [&seen, &results, index, name] {
                seen += name;
                return results.at(index) == '1';
            };
        };
        const bool result = glim_core::ExtensionRuntimePublisher::runStartupSequence(
            step(0, '1'), [&seen] { seen += '2'; }, step(1, '3'), step(2, '4'), [&seen] { seen += 'E'; });
        QCOMPARE(seen, calls);
        QCOMPARE(result, ok);
    }
};

GLIM_TEST_CLASS(TestStartupSequence)
#include "tst_startupsequence.moc"
