#include "framework/extensionrules.h"
#include "framework/corelog.h"

#include "settings/settingshelper.h"

#include <QDebug>
#include <QLabel>

namespace {

QStringList storedRule(const QString& key)
{
    return SettingsHelper::instance()->getIni(key).toStringList();
}

// Rewrites the stored rule only when normalising changed it, so a settled rule costs no write.
void storeIfChanged(const QString& key, const QStringList& stored, const QStringList& accepted)
{
    if (accepted != stored)
        SettingsHelper::instance()->setIni(key, accepted);
}

} // namespace

QStringList handleUserDefinedExt(const QString& key, QStringList& suffixes)
{
    if (!SettingsHelper::instance()->mainStore())
        return {};
    const QStringList stored = storedRule(key);
    QStringList accepted;
    for (const QString& entry : stored) {
        const QString trimmed = entry.trimmed();
        // Compared with the list as passed in: an entry standing twice is accepted twice.
        if (trimmed.isEmpty() || suffixes.contains(trimmed, Qt::CaseInsensitive)) {
            qCDebug(lcCore) << "handleUserDefinedExt" << key << entry;
            continue;
        }
        accepted << trimmed.toLower();
    }
    storeIfChanged(key, stored, accepted);
    if (!accepted.isEmpty())
        suffixes << accepted;
    return accepted;
}

QStringList handleUserExcludeExt(const QString& key, QStringList& suffixes)
{
    if (suffixes.isEmpty() || !SettingsHelper::instance()->mainStore())
        return {};
    const QStringList stored = storedRule(key);
    QStringList accepted;
    for (const QString& entry : stored) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty() && suffixes.contains(trimmed, Qt::CaseInsensitive)) {
            accepted << trimmed.toLower();
            continue;
        }
        qCDebug(lcCore) << "handleUserExcludeExt" << key << entry;
    }
    storeIfChanged(key, stored, accepted);
    for (const QString& ext : std::as_const(accepted)) {
        suffixes.removeAll(ext);
        qCDebug(lcCore) << "handleUserExcludeExt, excluding" << key << ext;
    }
    return accepted;
}

QStringList getSvgExts()
{
    return {QStringLiteral("svg")};
}

QLabel* createBarSeparator(QWidget* parent)
{
    return new QLabel(QStringLiteral("|"), parent);
}
