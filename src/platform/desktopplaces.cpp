#include "platform/desktopplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace glim::platform {

namespace {

QString home()
{
    return QDir::cleanPath(QDir::homePath());
}

QString dataHome()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    return QDir::isAbsolutePath(data) ? QDir::cleanPath(data) : home() + QStringLiteral("/.local/share");
}

// A string value: backslashes and line breaks escaped.
QString escapeValue(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

QString unescapeValue(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar n = text[++i];
        out += n == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
               : n == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
               : n == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                       : n;
    }
    return out;
}

// One argument of Exec= in double quotes: '"', '`', '$' and '\' escaped inside them, '%' doubled.
QString quoteExecArgument(const QString& arg)
{
    QString out(QLatin1Char('"'));
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

} // namespace

bool usesRealDesktopPlaces()
{
    return qEnvironmentVariableIsEmpty("GLIM_EMU_ROOT");
}

QString userProgramsDir()
{
    return home() + QStringLiteral("/.local/opt");
}

QString menuEntriesDir()
{
    return dataHome() + QStringLiteral("/applications");
}

QString themeIconPath(const QString& name, int size)
{
    return dataHome() + QStringLiteral("/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name);
}

QString userProgramPathDir()
{
    return home() + QStringLiteral("/.local/bin");
}

QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return desktop.isEmpty() ? home() + QStringLiteral("/Desktop") : QDir::cleanPath(desktop);
}

QString desktopExecValue(const QString& program, const QStringList& arguments)
{
    QStringList parts{quoteExecArgument(program)};
    for (const QString& arg : arguments)
        parts << quoteExecArgument(arg);
    return escapeValue(parts.join(QLatin1Char(' ')));
}

bool writeMenuEntry(const QString& path, const MenuEntry& entry)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(entry.name) + QLatin1Char('\n');
    if (!entry.comment.isEmpty())
        text += QStringLiteral("Comment=") + escapeValue(entry.comment) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + desktopExecValue(entry.program, entry.arguments) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + escapeValue(QFileInfo(entry.program).absolutePath()) + QLatin1Char('\n');
    if (!entry.icon.isEmpty())
        text += QStringLiteral("Icon=") + escapeValue(entry.icon) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    if (!entry.categories.isEmpty())
        text += QStringLiteral("Categories=") + escapeValue(entry.categories) + QLatin1Char('\n');
    if (!entry.target.isEmpty())
        text += QStringLiteral("X-Glim-Target=") + escapeValue(entry.target) + QLatin1Char('\n');
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    return QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
}

QString menuEntryTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > 64 * 1024)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("[Desktop Entry]"))
        return {};
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("X-Glim-Target=")))
            return unescapeValue(line.mid(14));
    }
    return {};
}

} // namespace glim::platform
