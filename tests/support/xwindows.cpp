/*
 * Runs xdotool and ImageMagick's import as child programs and turns what they print or write into
 * Qt values. A window id from visibleWindows() or firstVisibleWindow() feeds windowGeometry(),
 * whose rectangle can in turn go to grabScreenArea(). Failures come back as empty or null values,
 * with no reason given.
 */
#include "support/xwindows.h"

#include "support/testprogram.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace glimtest {

QStringList visibleWindows(qint64 pid, const QString& name)
{
    QStringList args{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(pid)};
    // xdotool joins its conditions with "or" unless told otherwise: the window must be that process's and match.
    if (!name.isEmpty())
        args << QStringLiteral("--all") << QStringLiteral("--name") << name;
    QByteArray out;
    // Only a negative result counts as a failure here; after any other exit code the output is
    // split as it stands, so a search that printed nothing gives an empty list.
    if (runProgram(QStringLiteral("xdotool"), args, &out, 10000) < 0)
        return {};
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString firstVisibleWindow(qint64 pid)
{
    return visibleWindows(pid).value(0).trimmed();
}

QRect windowGeometry(const QString& xid)
{
    QByteArray out;
    if (runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), xid},
                   &out, 10000) != 0)
        return {};
    int x = 0, y = 0, w = 0, h = 0;
    for (const QByteArray& line : out.split('\n')) {
        // Worked out for every line, but kept only when one of the keys below matches: "WIDTH=640"
        // gives 640.
        const int value = line.mid(line.indexOf('=') + 1).trimmed().toInt();
        if (line.startsWith("X="))
            x = value;
        else if (line.startsWith("Y="))
            y = value;
        else if (line.startsWith("WIDTH="))
            w = value;
        else if (line.startsWith("HEIGHT="))
            h = value;
    }
    return QRect(x, y, w, h);
}

QImage grabScreenArea(const QRect& area, const QString& file)
{
    // A 300 by 200 area at (10, 20) becomes "300x200+10+20".
    const QString crop = QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    if (QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                     QStringLiteral("-crop"), crop, file}) != 0)
        return {};
    return QImage(file);
}

QByteArray glimLogText()
{
    QFile f(QDir::tempPath() + QStringLiteral("/Glim-%1/glim.log").arg(::getuid()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace glimtest
