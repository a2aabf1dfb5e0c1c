#pragma once
// Small helpers of the core tests: a log capture and the settings service.

#include "settings/settingshelper.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <functional>

namespace coretest {

// Collects every message while alive (thread-safe; earlier handler restored afterwards).
class LogCapture {
public:
    LogCapture()
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    bool contains(const QString& text) const
    {
        const QStringList all = lines();
        for (const QString& l : all) {
            if (l.contains(text))
                return true;
        }
        return false;
    }
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& l : lines())
            n += l.contains(text) ? 1 : 0;
        return n;
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* c = nullptr;
        return c;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (LogCapture* c = current()) {
            QMutexLocker lock(&c->m_mutex);
            c->m_lines << msg;
        }
    }
    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

inline SettingsHelper* settings()
{
    return SettingsHelper::init(false, 0);
}

inline void setIni(const char* key, const QVariant& value)
{
    settings()->setIni(QLatin1String(key), value);
}

inline QVariant getIni(const char* key)
{
    return settings()->getIni(QLatin1String(key));
}

} // namespace coretest
