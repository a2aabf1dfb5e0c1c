#include "settings/settingshelper.h"

#include "settings/inifilecheck.h"
#include "settings/plugininstalldir.h"
#include "settings/registrystore.h"
#include "settings/settingsdefaults.h"
#include "settings/settingslocations.h"
#include "settings/settingslog.h"
#include "settings/settingsmigrations.h"
#include "settings/variantnesting.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QMetaType>

namespace {

std::unique_ptr<SettingsHelper>& processInstance()
{
    static std::unique_ptr<SettingsHelper> helper;
    return helper;
}

} // namespace

SettingsHelper::SettingsHelper(bool uwp, int mode) : m_storeEdition(uwp), m_readOnly(mode == 1)
{
    qCDebug(lcApp) << "[app]"
                   << "[ini]" << static_cast<const void*>(this);
    qRegisterMetaType<MapInfoList>("MapInfoList");
    qRegisterMetaType<QHash<QString, QString>>("QHash<QString,QString>");
}

SettingsHelper::~SettingsHelper()
{
    m_mainStore.reset();
    m_userStore.reset();
    qCDebug(lcApp) << "[app]"
                   << "[ini]"
                   << "~" << static_cast<const void*>(this);
}

SettingsHelper* SettingsHelper::init(bool uwp, int mode)
{
    auto& helper = processInstance();
    if (helper)
        return helper.get();
    helper = std::make_unique<SettingsHelper>(uwp, mode);
    helper->loadStores();
    return helper.get();
}

SettingsHelper* SettingsHelper::instance()
{
    if (SettingsHelper* loaded = processInstance().get())
        return loaded;
    static SettingsHelper unopened(false, 0);
    return &unopened;
}

void SettingsHelper::loadStores()
{
    const QString userIni = getUserIniPath();
    const MainStoreChoice main = decideMainStore(
        SettingsDirs::current(), m_storeEdition, [] { return getUwpIniPath(); },
        [] { return hasLegacyRegistrySettings(); });
    loadStoresFrom(userIni, main);
}

void SettingsHelper::loadStoresFrom(const QString& userIniPath, const MainStoreChoice& main)
{
    initUserStore(userIniPath);
    if (main.kind == MainStoreChoice::Kind::Registry)
        m_mainStore = openRegistryStore(main.path);
    else {
        const QString path = usableIniPath(main.path);
        dropTooDeepIniVariants(path);
        m_mainStore = std::make_unique<QSettings>(path, QSettings::IniFormat);
        // Every flush replaces config.ini whole (a synced temporary renamed over it), never rewrites it in place:
        // the plug-in package journal's two flushes are safe only so.
        m_mainStore->setAtomicSyncRequired(true);
    }
    if (m_readOnly) {
        m_readOnlyDefaults = defaultValues();
        addFirstRunChoices();
    }
    writeMainDefaults();
}

QList<std::pair<QString, QVariant>> SettingsHelper::firstRunChoices() const
{
    // A fresh installation picks its Markdown theme once; an installation that already ran keeps the old look.
    const QString themeKey = QStringLiteral("WebView/markdown_theme");
    const QString hetiKey = QStringLiteral("WebView/markdown_use_heti");
    const QSettings* m = m_mainStore.get();
    const QSettings* u = m_userStore.get();
    if (!m || !u || !m->value(QStringLiteral("Others/version")).toString().isEmpty() || u->contains(themeKey))
        return {};
    const bool china = QLocale::system().territory() == QLocale::China;
    const QString theme = chooseMarkdownTheme(u->contains(hetiKey), u->value(hetiKey, false).toBool(), china);
    return {{themeKey, theme}, {hetiKey, theme == QLatin1String("heti")}};
}

void SettingsHelper::addFirstRunChoices()
{
    // A read-only run of an installation that never ran writable reads what its first writable run would choose.
    const QSettings* u = m_userStore.get();
    for (const auto& [key, value] : firstRunChoices()) {
        if (u && !u->contains(key))
            m_readOnlyDefaults.insert(key, value);
    }
}

QVariant SettingsHelper::getIni(QAnyStringView key, const QVariant& fallback) const
{
    const QVariant v = storedValue(key);
    return v.isValid() ? v : fallback;
}

QVariant SettingsHelper::storedValue(QAnyStringView key) const
{
    if (m_userStore && m_userStore->contains(key.toString()))
        return m_userStore->value(key);
    if (!m_mainStore)
        return QVariant();
    if (m_mainStore->contains(key.toString()))
        return m_mainStore->value(key);
    const auto readOnlyDefault = m_readOnlyDefaults.constFind(key.toString());
    if (readOnlyDefault != m_readOnlyDefaults.constEnd())
        return readOnlyDefault.value();
    GLIM_ERROR(lcSettings) << "SSSSSSSSSSSSSSSSSB" << key.toString() << "(no store holds the key read)";
    return m_mainStore->value(key);
}

void SettingsHelper::setIni(QAnyStringView key, const QVariant& value)
{
    if (m_readOnly)
        return;
    const QString k = key.toString();
    if (m_userStore && m_userStore->contains(k)) {
        m_userStore->setValue(k, value);
        return;
    }
    if (!m_mainStore) {
        // The stand-in before init(): a write made this early would be lost without a word.
        GLIM_ERROR(lcSettings) << "the settings are not open yet; the write is dropped:" << k;
        return;
    }
    if (!m_mainStore->contains(k))
        GLIM_ERROR(lcSettings) << "SSSSSSSSSSSSSSSSSSB" << k
                               << "(no store holds the key written; it goes into the main store)";
    m_mainStore->setValue(k, value);
}

bool SettingsHelper::testWritePermission()
{
    QSettings* m = m_mainStore.get();
    if (!m || !m->isWritable()) {
        GLIM_ERROR(lcSettings) << "isWritable == false";
        return false;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString key = QStringLiteral("start_time");
    m->setValue(key, now);
    m->sync();
    if (m->value(key, -1).toLongLong() != now) {
        GLIM_ERROR(lcSettings) << "write failed";
        return false;
    }
    if (m->status() != QSettings::NoError) {
        GLIM_ERROR(lcSettings) << "status error";
        return false;
    }
    return true;
}

QString normalizeMarkdownTheme(const QString& name)
{
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("default") : t;
}

QHash<QString, QVariant> SettingsHelper::defaultValues()
{
    QHash<QString, QVariant> user;
    writeUserDefaults(&user);
    QHash<QString, QVariant> main = mainDefaultValues();
    for (auto it = user.cbegin(); it != user.cend(); ++it)
        main.insert(it.key(), it.value());
    return main;
}

void SettingsHelper::initUserStore(const QString& givenPath)
{
    const QString path = usableIniPath(givenPath);
    dropTooDeepIniVariants(path);
    m_userStore = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (m_readOnly)
        return;
    QSettings* u = m_userStore.get();
    u->setValue(QStringLiteral("path"), givenPath);
    u->setValue(QStringLiteral("birth"), QDateTime::currentDateTime().toString(Qt::ISODate));
    writeUserDefaults(u);
}

void SettingsHelper::writeMainDefaults()
{
    if (m_readOnly)
        return;
    QSettings* m = m_mainStore.get();
    QSettings* u = m_userStore.get();
    const QString versionKey = QStringLiteral("Others/version");

    for (const auto& [key, value] : firstRunChoices())
        setIniIfAbsent(u, key, value);

    writeBareNames(m);
    writeViewerGroups(m);

    const QString schemaKey = QStringLiteral("Plugins/schema");
    if (m->value(versionKey).toString().trimmed().isEmpty() && !m->contains(schemaKey))
        m->setValue(schemaKey, 3);
    if (m->value(schemaKey).toInt() < 2) {
        setIniIfAbsent(m, QStringLiteral("Others/plugins_added"), QVariant());
        setIniIfAbsent(m, QStringLiteral("Controls/actions"), QVariant());
    }

    migratePluginInstallDir(m, defaultPluginInstallDir());

    writeOthersFirst(m);

    // The trigger-injection switch moved from the user store into "Others".
    bool acceptInjected = true;
    const QString legacyInjected = QStringLiteral("accept_injected_trigger");
    if (u->contains(legacyInjected)) {
        acceptInjected = getIni(legacyInjected).toBool();
        u->remove(legacyInjected);
    }
    setIniIfAbsent(m, QStringLiteral("Others/accept_injected_trigger"), acceptInjected);

    writeOthersSecondAndControls(m);
    writeKeyboard(m);
    writeUpdates(m);

    migrateAutorunEntry(m_storeEdition, QCoreApplication::applicationName(),
                        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
}

QString pluginInstallDir()
{
    return SettingsHelper::instance()->getIni(kPluginInstallDirKey).toString().trimmed();
}
