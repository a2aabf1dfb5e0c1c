#include "winadminaccess.h"

#include "platform/core/win32error.h"
#include "platform/elevation.h"

#include <QDebug>

// Warnings of this module: "eprint", the line, the file, the signature, then the message.
#define EPRINT(sig) qWarning() << "eprint" << __LINE__ << "external/utils/winadminaccess" << sig

namespace {
constexpr const char* kSigRunWithUser = "bool __cdecl runWithUser(const class QString &,const class QList<class "
                                        "QString> &)";
} // namespace

QString quoteCommandLineArgument(const QString& arg)
{
    if (arg.isEmpty())
        return QStringLiteral("\"\"");
    if (!arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')) && !arg.contains(QLatin1Char('"')))
        return arg;
    QString out(QLatin1Char('"'));
    int backslashes = 0;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
        } else if (c == QLatin1Char('"')) {
            out += QString(2 * backslashes + 1, QLatin1Char('\\'));
            out += c;
            backslashes = 0;
        } else {
            out += QString(backslashes, QLatin1Char('\\'));
            out += c;
            backslashes = 0;
        }
    }
    out += QString(2 * backslashes, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

QString winErrorText(std::uint32_t code)
{
    const QString text = QString::fromStdString(glim::platform::win32ErrorText(code)).trimmed();
    if (!text.isEmpty())
        return text;
    return QStringLiteral("Unknown Error: 0x%1").arg(code, 0, 16);
}

bool hasAdminRights()
{
    return glim::platform::isElevated();
}

bool runWithAdmin(const QString& program, const QStringList& args)
{
    const quint32 code = glim::platform::startElevated(program, args);
    if (code == 0) {
        qDebug() << "admin request: pass.";
        return true;
    }
    qDebug() << "admin request failed:" << winErrorText(code);
    return false;
}

bool runWithAdminAndWait(const QString& program, const QStringList& args, int& exitCode)
{
    int code = 0;
    const quint32 error = glim::platform::runElevatedAndWait(program, args, &code);
    if (error != 0) {
        qDebug() << "admin request failed:" << winErrorText(error);
        return false;
    }
    exitCode = code;
    return true;
}

bool runWithUser(const QString& program, const QStringList& args)
{
    const quint32 error = glim::platform::startDeElevated(program, args);
    if (error != 0) {
        EPRINT(kSigRunWithUser) << "start as user failed:" << winErrorText(error);
        return false;
    }
    return true;
}
