#include "desktopdriver.h"

#include "platform/core/messagewindow.h"
#include "platform/core/windowregistry.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace glim_bench {

QString output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

void key(const QString& k)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), k});
}

bool waitFor(const std::function<bool()>& ready, int ms, int stepMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (ready())
            return true;
        QThread::msleep(stepMs);
    }
    return ready();
}

int previewVisible()
{
    const auto h = glim::platform::findWindow("GlimWindowClass");
    const auto r = glim::platform::sendMessage(h, glim::platform::WM_COPYDATA, 0, 5004, {}, 2000);
    return r.ok() ? int(r.result) : -1;
}

void hidePreview()
{
    const auto h = glim::platform::findWindow("GlimWindowClass");
    glim::platform::sendMessage(h, glim::platform::WM_COPYDATA, 0, 5005, {}, 2000);
    waitFor([] { return previewVisible() == 0; }, 5000, 5);
}

QString windowOf(qint64 pid)
{
    QString xid;
    waitFor(
        [&] {
            xid = output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--pid"), QString::number(pid)})
                      .section(QLatin1Char('\n'), 0, 0);
            return !xid.isEmpty();
        },
        30000);
    return xid;
}

} // namespace glim_bench
