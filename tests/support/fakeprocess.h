#pragma once
// A fake program of tests/fakes driven through its standard input (see explorerfakecommon.h).

#include "platform/core/windowregistry.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <memory>

class FakeProcess {
public:
    bool start(const QString& program, const QStringList& args)
    {
        m_program = std::make_unique<glimtest::TestProgram>(program, args);
        m_program->setOutput(glimtest::TestProgram::Output::CaptureStdout).withInput();
        const QString line = m_program->startUntilLine(QStringLiteral("ready "), 10000);
        m_handle = line.section(QLatin1Char(' '), 1, 1).toULongLong();
        return m_handle != 0;
    }
    ~FakeProcess()
    {
        if (m_program && m_program->isRunning()) {
            m_program->write("quit\n");
            if (!m_program->waitForExit(3000))
                m_program->stop(1000);
        }
    }
    bool command(const QString& line)
    {
        m_program->write(line.toUtf8() + '\n');
        return m_program->readLine(5000).trimmed() == QLatin1String("ok");
    }
    // Waits for a line of its own starting with `prefix` (commands' "ok" lines before it are skipped).
    bool waitForLine(const QString& prefix, int ms = 10000)
    {
        return !m_program->readLineStartingWith(prefix, ms).isEmpty();
    }
    // Whether it still runs, and what it printed: for a failure's message.
    QString state() const
    {
        return m_program ? m_program->endState() + QStringLiteral("; printed: ") +
                               QString::fromUtf8(m_program->output().right(400))
                         : QStringLiteral("not started");
    }
    glim::platform::WindowHandle handle() const { return m_handle; }
    qint64 pid() const { return m_program ? m_program->pid() : 0; }

private:
    std::unique_ptr<glimtest::TestProgram> m_program;
    glim::platform::WindowHandle m_handle = 0;
};
