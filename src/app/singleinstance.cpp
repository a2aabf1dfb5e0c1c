#include "app/singleinstance.h"
#include "utilities/utilitieslog.h"

#include "platform/core/namedmutex.h"
#include "platform/qtmessagewindow.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>

#include <map>
#include <memory>

namespace {
// Taken by the first call for a name and kept until the process ends, so that the name stays taken while this
// instance runs.
std::map<QString, std::unique_ptr<glim::platform::NamedMutex>>& instanceLocks()
{
    static std::map<QString, std::unique_ptr<glim::platform::NamedMutex>> locks;
    return locks;
}
} // namespace

bool isAppExist4Uwp(const QString& appName)
{
    // The lock lives in the runtime folder: instances of one user that share it meet, others (another session,
    // another isolated environment) never do.
    std::unique_ptr<glim::platform::NamedMutex>& lock = instanceLocks()[appName];
    if (!lock)
        lock = std::make_unique<glim::platform::NamedMutex>((appName + QStringLiteral("Instance")).toStdString());
    if (lock->isLocked() || lock->tryLock()) {
        qCDebug(lcApp) << "checking single instance: the only one";
        return false;
    }
    if (!lock->error().empty()) {
        // A lock that can't be taken at all can't tell about other instances: run as the only one.
        qCWarning(lcApp) << __LINE__ << "bool isAppExist4Uwp(const QString&)" << QString::fromStdString(lock->error());
        return false;
    }
    qCDebug(lcApp) << "checking single instance: another one runs";
    return true;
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

glim::platform::WindowHandle forwardArgsToFirstInstance(const QString& className, const QStringList& args,
                                                        QString* failure)
{
    const glim::platform::WindowHandle window = glim::platform::findWindow(className.toStdString());
    if (window == 0) {
        if (failure)
            *failure = QStringLiteral("no window of the running instance");
        return 0;
    }
    const QByteArray payload = serializeForwardedArgs(args);
    const glim::platform::SendResult r = glim::platform::sendWindowMessage(
        window, glim::platform::WM_COPYDATA, 0, kNewInstanceCopyDataId, payload, kForwardTimeoutMs);
    if (r.ok()) {
        qCDebug(lcApp) << "++++++++++++"
                       << "SendMessage WM_COPYDATA" << window << r.result;
        if (failure)
            failure->clear();
    } else {
        qCDebug(lcApp) << "++++++++++++"
                       << "SendMessage WM_COPYDATA" << window << r.result << glim::platform::sendErrorName(r.error)
                       << QString::fromStdString(r.errorText);
        if (failure) {
            *failure = QString::fromLatin1(glim::platform::sendErrorName(r.error));
            if (!r.errorText.empty())
                *failure += QStringLiteral(": ") + QString::fromStdString(r.errorText);
        }
    }
    return window;
}
