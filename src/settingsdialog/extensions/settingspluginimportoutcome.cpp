#include "settingsdialog/extensions/settingspluginimportoutcome.h"

#include <QVersionNumber>

SettingsPluginImportOutcome::Replacement classifyReplacement(const QString& previousVersion, const QString& newVersion)
{
    using R = SettingsPluginImportOutcome::Replacement;
    qsizetype previousEnd = 0;
    qsizetype newEnd = 0;
    const QVersionNumber previous = QVersionNumber::fromString(previousVersion.trimmed(), &previousEnd);
    const QVersionNumber next = QVersionNumber::fromString(newVersion.trimmed(), &newEnd);
    if (previous.isNull() || next.isNull() || previousEnd != previousVersion.trimmed().size() ||
        newEnd != newVersion.trimmed().size())
        return R::VersionUnknown;
    const int order = QVersionNumber::compare(next, previous);
    return order > 0 ? R::Upgrade : order == 0 ? R::SameVersion : R::Downgrade;
}
