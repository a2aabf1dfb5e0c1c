#pragma once
// A fake program of tests/fakes driven through its standard input (see explorerfakecommon.h).

#include "platform/core/windowregistry.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QTest>

class FakeProcess {
public:
    bool start(const QString& program, const QStringList& args)
    {
        m_process.setProgram(glimtest::testsDir() + QLatin1Char('/') + program);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        const QByteArray line = readLine(10000);
        if (!line.startsWith("ready "))
            return false;
        m_handle = line.split(' ').value(1).toULongLong();
        return m_handle != 0;
    }
    ~FakeProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    bool command(const QString& line)
    {
        m_process.write(line.toUtf8() + '\n');
        return readLine(5000) == "ok";
    }
    glim::platform::WindowHandle handle() const { return m_handle; }
    qint64 pid() const { return m_process.processId(); }

private:
    QByteArray readLine(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(50);
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    glim::platform::WindowHandle m_handle = 0;
};
