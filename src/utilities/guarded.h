#pragma once
// A value together with the mutex that guards it: reached only through with(), which holds the lock for the call and
// hands back a copy of what the call returns.

#include <QMutex>
#include <QMutexLocker>

template <class T> class Guarded {
public:
    template <class F> auto with(F&& f)
    {
        const QMutexLocker lock(&m_mutex);
        return f(m_value);
    }

private:
    QMutex m_mutex;
    T m_value{};
};
