/*
 * Looks for a device node this user can open and, from the answer, decides whether Qt's OpenGL
 * thread check can be skipped. The software override is read from the environment on each call,
 * while the scan of /dev runs at most once per process and its result is kept.
 */
#include "platform/graphicsdevice.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <unistd.h>

namespace glim::platform {

namespace {

bool usable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
}

} // namespace

bool hasGraphicsDeviceIn(const QString& deviceFolder)
{
    const QDir dri(deviceFolder + QStringLiteral("/dri"));
    // QDir::System is what lets device nodes into the list; QDir::Files alone would leave them
    // out.
    const QStringList nodes =
        dri.entryList({QStringLiteral("renderD*"), QStringLiteral("card*")}, QDir::System | QDir::Files);
    for (const QString& node : nodes) {
        if (usable(dri.filePath(node)))
            return true;
    }
    return usable(deviceFolder + QStringLiteral("/nvidiactl"));
}

bool hasGraphicsDevice()
{
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE").trimmed().toLower();
    if (!forced.isEmpty() && forced != "0" && forced != "false")
        return false;
    static const bool found = hasGraphicsDeviceIn(QStringLiteral("/dev"));
    return found;
}

bool skipOpenGLThreadProbe(bool graphicsDevice)
{
    // A driver on a graphics processor may be one the check rules out: it still asks there.
    if (graphicsDevice || qEnvironmentVariableIsSet("QT_OPENGL_NO_SANITY_CHECK"))
        return false;
    qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");
    return true;
}

bool skipOpenGLThreadProbe()
{
    return skipOpenGLThreadProbe(hasGraphicsDevice());
}

} // namespace glim::platform
