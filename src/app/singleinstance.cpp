#include "app/singleinstance.h"

#include "platform/core/namedmutex.h"
#include "platform/core/processes.h"
#include "platform/core/programnames.h"
#include "platform/qtmessagewindow.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>

#include <memory>

namespace {
// Kept until the process ends so that the name stays taken while this instance runs.
std::unique_ptr<glim::platform::NamedMutex> g_instanceMutex;
bool g_testInstanceExists = false;
} // namespace

bool isAppExist4Uwp(const QString& appName)
{
    const QString testValue = qEnvironmentVariable("GLIM_TEST_INSTANCE");
    if (!testValue.isEmpty()) {
        if (!g_instanceMutex) {
            const QString name = QStringLiteral("GlimTestInstance_") + testValue;
            g_instanceMutex = std::make_unique<glim::platform::NamedMutex>(name.toStdString());
            if (g_instanceMutex->tryLock()) {
                g_testInstanceExists = false;
            } else {
                // A lock that could not even be opened counts as no other instance, as a failed creation would.
                g_testInstanceExists = g_instanceMutex->error().empty();
            }
        }
        return g_testInstanceExists;
    }

    // Only this user's processes count: another user's instance can't receive our command line anyway.
    const QString target =
        QString::fromStdString(glim::platform::nativeFileName(appName.toLower().toStdString() + ".exe"));
    int matches = 0;
    for (const glim::platform::ProcessInfo& p : glim::platform::listProcesses()) {
        if (QString::fromStdString(p.name).toLower() == target)
            ++matches;
    }
    qDebug() << "checking single instance" << matches;
    return matches > 1;
}

QByteArray serializeForwardedArgs(const QStringList& args)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << args;
    return bytes;
}

bool deserializeForwardedArgs(const QByteArray& bytes, QStringList* args)
{
    QDataStream in(bytes);
    QStringList list;
    in >> list;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    *args = list;
    return true;
}

glim::platform::WindowHandle forwardArgsToFirstInstance(const QString& className, const QStringList& args)
{
    const glim::platform::WindowHandle window = glim::platform::findWindow(className.toStdString());
    if (window == 0)
        return 0;
    const QByteArray payload = serializeForwardedArgs(args);
    const glim::platform::SendResult r = glim::platform::sendWindowMessage(
        window, glim::platform::WM_COPYDATA, 0, kNewInstanceCopyDataId, payload, kForwardTimeoutMs);
    if (r.ok())
        qDebug() << "++++++++++++"
                 << "SendMessage WM_COPYDATA" << window << r.result;
    else
        qDebug() << "++++++++++++"
                 << "SendMessage WM_COPYDATA" << window << r.result << glim::platform::sendErrorName(r.error)
                 << QString::fromStdString(r.errorText);
    return window;
}
