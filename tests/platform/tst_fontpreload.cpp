#include "platformprobe.h"
#include "support/testsupport.h"

#include <QTest>

// In a process of its own: the test program reads the font configuration at start for its icon font.
class TstFontPreload : public QObject {
    Q_OBJECT
private slots:
    void readsTheConfigurationAheadAndEveryWaiterReturns()
    {
        const glimtest::ProgramRun run = glimtest::runCaptured(platformtest::probePath(), {"fontpreload"});
        QVERIFY2(run.finished, run.err.constData());
        QCOMPARE(run.exitCode, 0);
        // Not read at the start nor by a wait alone; read once the waits for the read ahead have returned. Ready
        // (nothing to wait for) before any read was started, and again once it has ended.
        QCOMPARE(run.out.trimmed(), QByteArray("fonts 0 0 1 ready 1 1"));
    }
};

GLIM_TEST_CLASS(TstFontPreload)
#include "tst_fontpreload.moc"
