/*
 * Works out where an installation's files go for one user and turns a MenuEntry into a
 * DesktopEntry in memory, leaving the writing to the caller.
 */
#include "platform/desktopplaces.h"

#include <QDir>
#include <QFileInfo>

namespace glim::platform {

// A variable set to an empty text counts as unset.
bool usesRealDesktopPlaces()
{
    return qEnvironmentVariableIsEmpty("GLIM_EMU_ROOT");
}

QString userProgramsDir()
{
    return QDir::cleanPath(QDir::homePath()) + QStringLiteral("/.local/opt");
}

QString themeIconPath(const QString& name, int size)
{
    // The size fills both "%1", so 48 gives "48x48"; the name goes in last, so a "%1" inside it
    // stays as text.
    return iconThemeFolder() + QStringLiteral("/hicolor/%1x%1/apps/%2.png").arg(size).arg(name);
}

DesktopEntry menuDesktopEntry(const MenuEntry& entry)
{
    DesktopEntry out;
    out.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
    out.setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
    out.setValue(QStringLiteral("Name"), entry.name);
    if (!entry.comment.isEmpty())
        out.setValue(QStringLiteral("Comment"), entry.comment);
    out.setExec(QStringList{entry.program} + entry.arguments);
    out.setValue(QStringLiteral("Path"), QFileInfo(entry.program).absolutePath());
    if (!entry.icon.isEmpty())
        out.setValue(QStringLiteral("Icon"), entry.icon);
    out.setBoolValue(QStringLiteral("Terminal"), false);
    // Set raw because it comes as a finished list with its ';' separators.
    if (!entry.categories.isEmpty())
        out.setRawValue(QStringLiteral("Categories"), entry.categories);
    out.setInstallation(entry.installation);
    return out;
}

} // namespace glim::platform
