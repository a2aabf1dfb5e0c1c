#include "settingsdialog/general/shellregistration.h"

#include "platform/applicationentries.h"
#include "platform/core/programnames.h"
#include "platform/desktopsettings.h"
#include "platform/registry.h"
#include "services/serialexecutor.h"
#include "settings/settingshelper.h"
#include "settingsdialog/general/openwithregistrar.h"
#include "settingsdialog/settingsdlglog.h"
#include "viewers/dirs/dirsuffixes.h"
#include "viewers/media/mediavar.h"
#include "viewers/pdf/viewer/pdfsuffixes.h"
#include "viewers/picture/imgvar.h"
#include "viewers/text/texthighlighting.h"
#include "viewers/web/websuffixes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>

using glim::platform::RegistryKey;
using glim::platform::RegistryRoot;
using glim::platform::RegistryValue;

namespace glim_settings::shell_registration {

namespace {
QString& folderOverride()
{
    static QString folder;
    return folder;
}

QString inFolder(const char* windowsName)
{
    const QString name = QString::fromStdString(glim::platform::nativeFileName(windowsName));
    return QDir::toNativeSeparators(QDir(programFolder()).filePath(name));
}

QString menuText()
{
    return QCoreApplication::translate("SettingsWndSystemIntegration", "Open with GlimViewer");
}

QString viewerFileName()
{
    return QString::fromStdString(glim::platform::nativeFileName("GlimViewer.exe"));
}

QSet<QString> disabledSuffixSet()
{
    QSet<QString> out;
    const SettingsHelper* s = SettingsHelper::instance();
    if (!s->mainStore())
        return out;
    for (QString entry : s->getIni("Others/disabled_types").toStringList()) {
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        out.insert(entry.toLower());
    }
    return out;
}

void addSupportedSuffixes(QSet<QString>& types, const QStringList& suffixes, const QSet<QString>& disabled)
{
    for (const QString& raw : suffixes) {
        QString entry = raw.trimmed().toLower();
        if (entry.isEmpty())
            continue;
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.isEmpty() || disabled.contains(entry))
            continue;
        types.insert(QLatin1Char('.') + entry);
    }
}
} // namespace

QString programFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    return QString::fromStdString(glim::platform::programFolder());
}

void setProgramFolder(const QString& folder)
{
    folderOverride() = folder;
}

QString viewerPath()
{
    return inFolder("GlimViewer.exe");
}

QString helperPath()
{
    return inFolder("glimhelper.exe");
}

QString glimProgramPath()
{
    if (folderOverride().isEmpty())
        return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    return inFolder("Glim.exe");
}

QString viewerCommandLine(const QString& viewerPath)
{
    return QStringLiteral("\"%1\" -- \"%2\"").arg(viewerPath, QStringLiteral("%1"));
}

QString openWithKeyPath()
{
    return QStringLiteral("Software\\Classes\\Applications\\") + viewerFileName();
}

bool setRegistryString(const QString& keyPath, const QString& valueName, const QString& text)
{
    quint32 error = 0;
    RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, keyPath, &error);
    if (!key.isOpen())
        return false;
    return key.setValue(valueName, RegistryValue::string(text)) == 0;
}

bool setRegistryDefault(const QString& keyPath, const QString& text)
{
    return setRegistryString(keyPath, QString(), text);
}

bool writeSupportedTypes(const QString& keyPath, const QStringList& types)
{
    if (keyPath.trimmed().isEmpty()) {
        qCWarning(lcSettingsDlg) << "[SystemIntegration] refused an empty SupportedTypes key";
        return false;
    }
    // One batch: the whole list is one rewrite of the hive, and a reader never sees it half written.
    glim::platform::RegistryBatch batch(RegistryRoot::HKCU);
    RegistryKey::deleteTree(RegistryRoot::HKCU, keyPath);
    RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, keyPath);
    if (!key.isOpen())
        return false;
    for (const QString& type : types) {
        if (type.isEmpty())
            continue;
        const QString name = type.startsWith(QLatin1Char('.')) ? type : QLatin1Char('.') + type;
        if (key.setValue(name, RegistryValue::string(QString())) != 0)
            return false;
    }
    return batch.commit() == 0;
}

bool registerContextMenu()
{
    const QString viewer = viewerPath();
    const QString command = viewerCommandLine(viewer);
    const QString text = menuText();
    for (const char* verb : {kFileVerbKey, kFolderVerbKey}) {
        const QString key = QString::fromLatin1(verb);
        const bool ok = setRegistryString(key, QStringLiteral("Icon"), viewer + QStringLiteral(",0")) &&
                        setRegistryDefault(key + QStringLiteral("\\command"), command) && setRegistryDefault(key, text);
        if (!ok) {
            qCWarning(lcSettingsDlg) << "[SystemIntegration] failed to register" << key;
            return false;
        }
    }
    return true;
}

void unregisterContextMenu()
{
    RegistryKey::deleteTree(RegistryRoot::HKCU, QString::fromLatin1(kFileVerbKey));
    RegistryKey::deleteTree(RegistryRoot::HKCU, QString::fromLatin1(kFolderVerbKey));
}

explorers::FileManagerAction contextMenuAction()
{
    explorers::FileManagerAction action;
    action.name = menuText();
    // The command line of "Open with": the selected item after "--", so a name starting with "-" stays a name.
    action.exec = {viewerPath(), QStringLiteral("--"), QStringLiteral("%f")};
    action.icon = QStringLiteral("system-search");
    action.installation = QDir::cleanPath(QDir::fromNativeSeparators(programFolder()));
    return action;
}

void requestDesktopContextMenu(bool on, QObject* context,
                               std::function<void(const explorers::FileManagerActionsOutcome&)> done)
{
    using explorers::FileManagerActionsOutcome;
    // Never destroyed: a drain may still run while static objects go.
    static SerialExecutor* jobs = new SerialExecutor;
    const explorers::FileManagerAction action = contextMenuAction();
    jobs->run<FileManagerActionsOutcome>(
        [on, action] {
            return on ? explorers::writeFileManagerActions(action)
                      : explorers::removeFileManagerActions(action.installation);
        },
        context, std::move(done));
}

bool registerOpenWith()
{
    const QString base = openWithKeyPath();
    const QString command = viewerCommandLine(viewerPath());
    if (!setRegistryDefault(base + QStringLiteral("\\shell\\open\\command"), command) ||
        !setRegistryString(base, QStringLiteral("FriendlyAppName"), QFileInfo(viewerFileName()).completeBaseName())) {
        qCWarning(lcSettingsDlg) << "[SystemIntegration] failed to register" << base;
        return false;
    }
    const QStringList types = buildSupportedTypes();
    if (!writeSupportedTypes(base + QStringLiteral("\\SupportedTypes"), types)) {
        qCWarning(lcSettingsDlg) << "[SystemIntegration] failed to register SupportedTypes";
        return false;
    }
    return true;
}

glim::platform::ApplicationEntry viewerApplicationEntry()
{
    glim::platform::ApplicationEntry viewer;
    viewer.id = QString::fromLatin1(kViewerEntryId);
    viewer.name = QFileInfo(viewerFileName()).completeBaseName();
    viewer.comment =
        QCoreApplication::translate("SettingsWndSystemIntegration", "Open the file in a window of its own");
    viewer.exec = {viewerPath(), QStringLiteral("--"), QStringLiteral("%f")};
    viewer.mimeTypes = glim::platform::mimeTypesForSuffixes(buildSupportedTypes());
    viewer.installation = QDir::cleanPath(QDir::fromNativeSeparators(programFolder()));
    return viewer;
}

glim::platform::ApplicationEntry previewApplicationEntry()
{
    glim::platform::ApplicationEntry preview;
    preview.id = QString::fromLatin1(kPreviewEntryId);
    preview.name = QStringLiteral("Glim");
    preview.comment = QCoreApplication::translate("SettingsWndSystemIntegration", "Preview the file");
    preview.exec = {glimProgramPath(), QStringLiteral("%f")};
    preview.noDisplay = true;
    preview.installation = QDir::cleanPath(QDir::fromNativeSeparators(programFolder()));
    return preview;
}

quint64 requestDesktopOpenWith(bool on)
{
    return OpenWithRegistrar::instance()->request(on, viewerApplicationEntry(), previewApplicationEntry());
}

void unregisterOpenWith()
{
    if (viewerFileName().trimmed().isEmpty()) {
        qCWarning(lcSettingsDlg) << "[SystemIntegration] refused to unregister with an empty viewer exe name";
        return;
    }
    RegistryKey::deleteTree(RegistryRoot::HKCU, openWithKeyPath());
}

void openDefaultAppsSettings()
{
    glim::platform::openDesktopSettings(QUrl(QStringLiteral("ms-settings:defaultapps"), QUrl::TolerantMode));
}

QStringList buildSupportedTypes()
{
    const SettingsHelper* s = SettingsHelper::instance();
    const auto enabled = [s](const char* key) { return s->getIni(QLatin1String(key)).toBool(); };
    const QSet<QString> disabled = disabledSuffixSet();
    // Each family's suffixes, while the family is switched on.
    const struct {
        const char* key;
        QStringList (*suffixes)();
    } families[] = {
        {"Image/enabled", &glim_image::supportedSuffixes}, {"Media/enabled", &glim_media::supportedSuffixes},
        {"PDF/enabled", &glim_pdf::supportedSuffixes},     {"Folder/enabled", &glim_dirs::supportedSuffixes},
        {"Text/enabled", &glim_text::supportedSuffixes},   {"WebView/enabled", &glim_web::supportedSuffixes},
    };
    QSet<QString> types;
    for (const auto& family : families)
        if (enabled(family.key))
            addSupportedSuffixes(types, family.suffixes(), disabled);
    QStringList out(types.cbegin(), types.cend());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace glim_settings::shell_registration
