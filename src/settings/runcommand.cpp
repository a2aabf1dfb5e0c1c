/*
 * Writes and takes apart the command lines of autostart entries. quotedCommandLine always quotes
 * the program, while exePathFromCommandLine also accepts unquoted lines, where blanks inside the
 * path make its end a matter of rules.
 */
#include "settings/runcommand.h"

#include "platform/core/locations.h"

#include <QDir>

QString runKeyPath()
{
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

QString quotedCommandLine(const QString& program, const QString& arguments)
{
    QString line = QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"');
    if (!arguments.isEmpty())
        line += QLatin1Char(' ') + arguments;
    return line;
}

QString exePathFromCommandLine(const QString& commandLine)
{
    const QString text = commandLine.trimmed();
    if (text.isEmpty())
        return QString();
    QString result;
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        // -1 means the closing quote is missing and 1 means the quotes are empty; neither names a
        // program.
        if (close <= 1)
            return QString();
        result = text.mid(1, close - 1);
    } else {
        // The first option starts at a blank followed by "-" or "/".
        qsizetype end = text.size();
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i) == QLatin1Char(' ') &&
                (text.at(i + 1) == QLatin1Char('-') || text.at(i + 1) == QLatin1Char('/'))) {
                end = i;
                break;
            }
        }
        // Taking the last ".exe" before the first option keeps blanks in the path: "C:\My
        // App\a.exe -x" gives "C:\My App\a.exe". Without ".exe", the first blank ends the path.
        const qsizetype exe = text.left(end).toLower().lastIndexOf(QLatin1String(".exe"));
        if (exe >= 0) {
            result = text.left(exe + 4);
        } else {
            const qsizetype blank = text.indexOf(QLatin1Char(' '));
            result = blank < 0 ? text : text.left(blank);
        }
    }
    return QDir::toNativeSeparators(result);
}

bool samePath(const QString& a, const QString& b)
{
    const Qt::CaseSensitivity cs = glim::platform::pathsCaseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return QString::compare(QDir::toNativeSeparators(a), QDir::toNativeSeparators(b), cs) == 0;
}

// "My App" becomes "my_app". Different names can share an id, since each character outside ASCII
// letters, digits, "-" and "_" turns into "_".
QString runAutostartEntryId(const QString& valueName)
{
    QString id;
    for (const QChar c : valueName.toLower())
        id += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_')
                  ? c
                  : QChar(QLatin1Char('_'));
    return id.isEmpty() ? QStringLiteral("glim") : id;
}
