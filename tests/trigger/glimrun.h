#pragma once
// The real Glim under the test's display, watched through its log and asked through its preview window.

#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

class GlimRun {
public:
    ~GlimRun() { stop(); }

    bool start()
    {
        m_process.setProgram(glimtest::binDir() + QStringLiteral("/Glim"));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardInputFile(QProcess::nullDevice());
        // Other test programs run Glim at the same time: check for another instance through this test's own mutex
        // rather than by counting the user's Glim processes.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GLIM_TEST_INSTANCE"), QStringLiteral("trigger-end-to-end"));
        m_process.setProcessEnvironment(env);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        // Ready once its own command line has been read at the end of the deferred start-up.
        if (!waitForLog(QStringLiteral("init CL done"), 20000))
            return false;
        // The first run shows the help picture; put it away so that each test starts with no preview.
        glim::platform::sendMessage(previewWindow(), glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
        return waitVisible(false, 5000);
    }
    // Asks Glim to quit the way the installer does (6601); true when it ended by itself.
    bool quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        glim::platform::sendMessage(previewWindow(), glim::platform::WM_COPYDATA, 0, 6601, "test", 2000);
        return m_process.waitForFinished(10000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    glim::platform::WindowHandle previewWindow() const { return glim::platform::findWindow("GlimWindowClass"); }

    // The preview window's answer to "is the preview visible" (5004); -1 when it can't be asked.
    int isPreviewVisible() const
    {
        const auto r = glim::platform::sendMessage(previewWindow(), glim::platform::WM_COPYDATA, 0, 5004, {}, 2000);
        return r.ok() ? int(r.result) : -1;
    }
    bool waitVisible(bool visible, int ms) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (isPreviewVisible() == int(visible))
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    QString output() { return QString::fromUtf8(m_process.readAll()); }
    QString log() const
    {
        const QStringList logs =
            QDir(QDir::tempPath()).entryList({QStringLiteral("Glim-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& d : logs) {
            QFile f(QDir::tempPath() + QLatin1Char('/') + d + QStringLiteral("/glim.log"));
            if (f.open(QIODevice::ReadOnly))
                return QString::fromUtf8(f.readAll());
        }
        return {};
    }
    // Log text after a mark taken with logSize().
    qsizetype logSize() const { return log().size(); }
    QString logSince(qsizetype mark) const { return log().mid(mark); }
    bool waitForLog(const QString& text, int ms, qsizetype from = 0) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (log().indexOf(text, from) >= 0)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

private:
    QProcess m_process;
};

inline bool typeKey(const QString& key)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
}
