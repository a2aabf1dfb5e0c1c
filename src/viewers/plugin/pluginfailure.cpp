#include "viewers/plugin/pluginfailure.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

constexpr int kMaxLineChars = 300;

QString tr(const char* text)
{
    return QCoreApplication::translate("PluginFailure", text);
}

QString secondsText(int ms)
{
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

} // namespace

QString firstErrorLine(const QString& errorOutput)
{
    const QStringList lines = errorOutput.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            return t.size() > kMaxLineChars ? t.left(kMaxLineChars) + QChar(0x2026) : t;
    }
    return {};
}

QString pluginRunFailureText(const QString& pluginName, const BackendResult& result)
{
    if (result.error.isEmpty() && !result.outputFile.isEmpty())
        return {};
    QString text;
    const QString detail = firstErrorLine(result.errorOutput);
    if (result.timedOut) {
        text = tr("The plug-in \"%1\" ran out of time: it was stopped after %2 seconds.")
                   .arg(pluginName, secondsText(result.limitMs));
    } else if (result.error.startsWith(QLatin1String("process exited with code "))) {
        text = tr("The plug-in \"%1\" failed with exit code %2.").arg(pluginName, QString::number(result.exitCode));
    } else if (result.error.isEmpty() ||
               result.error.startsWith(QLatin1String("process exited successfully but produced no output"))) {
        text = tr("The plug-in \"%1\" ended without writing its output file.").arg(pluginName);
    } else {
        // Refusals and failed starts: the back-end's own text says what stood in the way.
        return tr("The plug-in \"%1\" could not run: %2").arg(pluginName, firstErrorLine(result.error));
    }
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    return text;
}

QString pluginOutputFailureText(const QString& pluginName, const QString& output)
{
    return tr("The plug-in \"%1\" wrote \"%2\", which no viewer here shows.").arg(pluginName, output);
}
