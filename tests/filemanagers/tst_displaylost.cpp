// Glim on a display that goes away (the X server ends with the session): it ends at once, never on an abort or a
// fault. Its file manager reader's thread is one of those that meet the lost connection.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QTest>

#include <algorithm>

class TestDisplayLost : public QObject {
    Q_OBJECT
private slots:
    void glimEndsWhenItsDisplayGoesAway()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "runs inside a session bus");
        for (int round = 0; round < 3; ++round) {
            // A display of its own, so that the test's stays. The server takes a free number itself and tells it
            // once it answers: a number picked here could be taken by a server of a test running beside this one.
            auto x = std::make_unique<glimtest::TestProgram>(
                QStringLiteral("Xvfb"),
                QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("640x480x24")});
            x->setOutput(glimtest::TestProgram::Output::CaptureStdout);
            QVERIFY(x->start());
            const QString number = x->readLine(20000).trimmed();
            QVERIFY2(!number.isEmpty(), "no display could be started");
            const QString display = QLatin1Char(':') + number;

            glimtest::TestProgram glim(QStringLiteral("Glim"));
            // Folders of its own: its log tells this run only.
            glim.withOwnFolders()
                .setEnv(QStringLiteral("DISPLAY"), display)
                .setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"))
                .setOutput(glimtest::TestProgram::Output::Discard);
            QVERIFY(glim.start());
            QVERIFY2(glimtest::waitUntil(
                         [&] {
                             return glim.log().contains(QStringLiteral("init CL done")) &&
                                    glim.log().contains(QStringLiteral("the window in front is watched on display"));
                         },
                         30000),
                     qPrintable(glim.log().right(3000)));

            QVERIFY(x->stop());
            QVERIFY2(glim.waitForExit(30000), qPrintable(glim.log().right(3000)));
            // Never an abort or a fault, nor SIGPIPE from a write to the server's closed socket, which would end it
            // there without its last words (the settings and the log written out).
            QVERIFY2(
                glim.exitedNormally(),
                qPrintable(
                    QStringLiteral("Glim ended on signal %1: %2").arg(glim.exitCode()).arg(glim.log().right(1500))));
            // Ended at once, not through exit(), whose static destructors race the worker threads still running.
            const QString log = glim.log();
            if (!log.contains(QStringLiteral("the display is gone: ending at once"))) {
                // A test's message is cut short: the log's last lines, where the way out is, one by one.
                qWarning() << "round" << round << "exit code" << glim.exitCode() << "; the log's last lines:";
                const QStringList lines = log.split(QLatin1Char('\n'));
                for (qsizetype i = std::max<qsizetype>(0, lines.size() - 30); i < lines.size(); ++i)
                    qWarning().noquote() << lines.at(i).left(300);
                QFAIL("Glim ended without ending at once on the lost display");
            }
        }
    }
};

GLIM_TEST_CLASS(TestDisplayLost)
#include "tst_displaylost.moc"
