// Across processes: a control action started detached keeps running after the program that started it has ended.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "pluginfakes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestPluginProcesses : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void controlActionOutlivesItsStarter()
    {
        const QString marker = m_dir.filePath("action-done");
        QByteArray out;
        // The action waits until its starter is surely gone, then leaves its marker.
        const int code = glimtest::runProgram(
            "glimfake_controlstarter", {pluginfakes::program(), "--sleep", "2000", "--write", marker, "done"}, &out);
        QCOMPARE(code, 0);
        const qint64 pid = out.trimmed().toLongLong();
        QVERIFY(pid > 0);
        QVERIFY(!QFile::exists(marker)); // the starter has exited; the action is still running
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    }
};

GLIM_TEST_CLASS(TestPluginProcesses)
#include "tst_pluginprocesses.moc"
