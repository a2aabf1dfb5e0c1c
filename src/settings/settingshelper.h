#pragma once
// The process-wide settings object: a user store ("user.ini") and a main store ("config.ini", "uwp.ini" or the
// registry key of an older installation) side by side. Every key is routed to the store that already holds it, the
// user store first.

#include "settings/settingsdefaults.h"
#include "settings/settingslocations.h"

#include "platform/sharedplaces.h"

#include <QAnyStringView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

// Settings records such as old plug-in lists and migrated entries.
using MapInfoList = QList<QMap<QString, QVariant>>;

// The stored Markdown theme name; empty means "default".
QString normalizeMarkdownTheme(const QString& name);

class SettingsHelper {
public:
    // mode 1 opens the settings read-only (GlimViewer); any other mode is writable.
    SettingsHelper(bool uwp, int mode);
    ~SettingsHelper();
    SettingsHelper(const SettingsHelper&) = delete;
    SettingsHelper& operator=(const SettingsHelper&) = delete;

    // The process-wide instance. init() constructs it, keeps it until the process ends and only then loads its
    // stores, so code running inside loadStores() already reaches it through instance(). Later calls change
    // nothing and return the existing instance.
    static SettingsHelper* init(bool uwp, int mode);
    // Never null: before init() has run it is an instance with no store open, which answers every read with its
    // fallback, so code that reads that early (tests, the first steps of start-up) needs no test of its own; a
    // write there is dropped with an error in the log.
    static SettingsHelper* instance();

    // Opens the user store, then the main store found by the usual lookup; when writable, writes the missing
    // defaults and runs the load-time migrations.
    void loadStores();
    // The same with the files given by the caller (a relocated installation, or a test's own folder).
    void loadStoresFrom(const QString& userIniPath, const MainStoreChoice& main);
    // Opens the user store at `path` and, when writable, records "path" and "birth" and writes the user defaults.
    void initUserStore(const QString& path);

    // `fallback` when the value read is invalid: no store holds the key, or no store is open.
    QVariant getIni(QAnyStringView key, const QVariant& fallback = QVariant()) const;
    void setIni(QAnyStringView key, const QVariant& value);

    // True only in the standalone viewer, which opens the stores read-only.
    bool isReadOnly() const { return m_readOnly; }
    bool isStoreEdition() const { return m_storeEdition; }
    QSettings* mainStore() const { return m_mainStore.get(); }
    QSettings* userStore() const { return m_userStore.get(); }

    // Writes "start_time" into the main store, syncs and reads it back.
    bool testWritePermission();

    // Backup of the main store (settingsbackup.cpp). Empty result on success, else a text for the user.
    QString exportIni(const QString& path);
    // `refused`, when given, gets the keys of the file that were not taken (unknown keys, values of a wrong type);
    // plug-in keys and the excluded keys are skipped without being counted.
    QString importIni(const QString& path, QStringList* refused = nullptr) const;
    void resetAll();

    // Language code of "current_lan" (languagefiles.cpp).
    QString getLanguage() const;
    void setLanguage(const QString& language);
    bool isLanguageZhCN() const;

    // Start with the session (autorun.cpp); left in place when a file that isn't Glim's holds the entry's name. These
    // read and write files where they are called: the user-interface thread goes through an AutorunQueue instead.
    glim::platform::PlaceOutcome setAutorun(bool enable);
    bool isAutorunEnabled() const;

    // Every key's default from the tables of both stores (user-store keys win where both name a key).
    static QHash<QString, QVariant> defaultValues();

private:
    QVariant storedValue(QAnyStringView key) const;
    // What the first writable run of an installation sets, none once it ran.
    QList<std::pair<QString, QVariant>> firstRunChoices() const;
    void addFirstRunChoices();
    void writeMainDefaults();

    std::unique_ptr<QSettings> m_mainStore;
    std::unique_ptr<QSettings> m_userStore;
    bool m_storeEdition = false;
    bool m_readOnly = false;
    // A read-only start writes no defaults, so a key the files lack answers from here (GlimViewer before Glim ever
    // ran).
    QHash<QString, QVariant> m_readOnlyDefaults;
};
