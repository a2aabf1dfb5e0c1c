#include "platform/glimentries.h"

#include <QFileInfo>

namespace glim::platform {

namespace {
const QString kTargetKey = QStringLiteral("X-Glim-Target");
}

DesktopEntry glimDesktopEntry(const GlimEntry& entry)
{
    using Purpose = GlimEntry::Purpose;
    const QString program = entry.exec.isEmpty() ? QString() : entry.exec.first();
    const QString programFolder = QFileInfo(program).absolutePath();
    DesktopEntry out;
    out.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
    out.setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
    out.setValue(QStringLiteral("Name"), entry.name);
    if (!entry.comment.isEmpty())
        out.setValue(QStringLiteral("Comment"), entry.comment);
    out.setExec(entry.exec);
    // The session skips an autostart entry whose program is gone; a link is read back by its target.
    if (entry.purpose == Purpose::Autostart || entry.purpose == Purpose::Link)
        out.setValue(QStringLiteral("TryExec"), program);
    if (entry.purpose == Purpose::Menu || entry.purpose == Purpose::Link)
        out.setValue(QStringLiteral("Path"), programFolder);
    else if (entry.purpose == Purpose::Autostart && !entry.workingDirectory.isEmpty())
        out.setValue(QStringLiteral("Path"), entry.workingDirectory);
    if (entry.purpose == Purpose::Menu && !entry.icon.isEmpty())
        out.setValue(QStringLiteral("Icon"), entry.icon);
    out.setBoolValue(QStringLiteral("Terminal"), false);
    switch (entry.purpose) {
    case Purpose::Application:
        if (entry.noDisplay)
            out.setBoolValue(QStringLiteral("NoDisplay"), true);
        if (!entry.mimeTypes.isEmpty())
            out.setListValue(QStringLiteral("MimeType"), entry.mimeTypes);
        break;
    case Purpose::Menu:
        if (!entry.categories.isEmpty())
            out.setRawValue(QStringLiteral("Categories"), entry.categories);
        break;
    case Purpose::Autostart:
        out.setBoolValue(QStringLiteral("X-GNOME-Autostart-enabled"), true);
        break;
    case Purpose::Link:
        out.setValue(kTargetKey, program);
        break;
    }
    out.setInstallation(entry.installation);
    return out;
}

QString glimLinkTarget(const DesktopEntry& entry)
{
    const QString target = entry.value(kTargetKey);
    if (!target.isEmpty())
        return target;
    return entry.isGlims() ? entry.value(QStringLiteral("TryExec")) : QString();
}

} // namespace glim::platform
