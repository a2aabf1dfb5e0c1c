#include "platform/displayloss.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QTest>

#include <cerrno>
#include <csignal>

#include <unistd.h>

// The display's socket closed under a write: the process must live on to its last words, which the broken
// connection's warning starts. In a process of its own: this sets the process's SIGPIPE disposition.
class TstDisplayLoss : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As a program starts: the test library's crash report takes SIGPIPE too.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        QCOMPARE(sigaction(SIGPIPE, &standard, nullptr), 0);
        glim::platform::endAtOnceWhenDisplayBreaks(nullptr);
    }

    void aWriteToAClosedPeerFailsInsteadOfEndingTheProcess()
    {
        int fds[2] = {-1, -1};
        QCOMPARE(::pipe(fds), 0);
        ::close(fds[0]);
        errno = 0;
        const ssize_t written = ::write(fds[1], "x", 1);
        const int error = errno;
        ::close(fds[1]);
        QCOMPARE(written, ssize_t(-1));
        QCOMPARE(error, EPIPE);
    }

    void programsStartedLaterHaveTheDefaultBack()
    {
        // Caught, not ignored: an ignored SIGPIPE would stay ignored in every program started from here.
        QByteArray out;
        QCOMPARE(glimtest::runProgram(QStringLiteral("sh"),
                                      {QStringLiteral("-c"), QStringLiteral("grep SigIgn /proc/self/status")}, &out),
                 0);
        const QByteArray mask = out.trimmed().split('\t').last();
        bool ok = false;
        const qulonglong ignored = mask.toULongLong(&ok, 16);
        QVERIFY2(ok, out.constData());
        QVERIFY2((ignored & (1ULL << (SIGPIPE - 1))) == 0, out.constData());
    }

    void messagesOtherThanTheLossPassThrough()
    {
        // The handler stays in front of the test's own: an ordinary warning goes on, and the process goes on.
        QTest::ignoreMessage(QtWarningMsg, "an ordinary warning");
        qWarning("an ordinary warning");
    }
};

GLIM_TEST_CLASS(TstDisplayLoss)
#include "tst_displayloss.moc"
