#include "platform/shelllink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace glim::platform {

namespace {

// Desktop-entry values escape backslashes and line breaks; Exec= quotes the program.
QString escapeValue(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return out;
}

QString unescapeValue(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            ++i;
            out += text[i] == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

bool createShellLink(const QString& linkPath, const QString& targetPath)
{
    const QFileInfo target(targetPath);
    QString exec = target.absoluteFilePath();
    exec.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(QFileInfo(linkPath).completeBaseName()) + QLatin1Char('\n');
    text += QStringLiteral("Exec=\"") + escapeValue(exec) + QStringLiteral("\"\n");
    text += QStringLiteral("Path=") + escapeValue(target.absolutePath()) + QLatin1Char('\n');
    text += QStringLiteral("X-Glim-Target=") + escapeValue(target.absoluteFilePath()) + QLatin1Char('\n');
    QSaveFile file(linkPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    // The desktop starts only entries it may execute.
    QFile::setPermissions(linkPath, QFile::permissions(linkPath) | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

bool readShellLink(const QString& linkPath, ShellLink* link)
{
    QFile file(linkPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("[Desktop Entry]"))
        return false;
    ShellLink out;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("X-Glim-Target=")))
            out.target = unescapeValue(line.mid(14));
        else if (line.startsWith(QLatin1String("Path=")))
            out.workingDirectory = unescapeValue(line.mid(5));
    }
    if (out.target.isEmpty())
        return false;
    if (link)
        *link = out;
    return true;
}

} // namespace glim::platform
