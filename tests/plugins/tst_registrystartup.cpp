// A real Glim started with a file on a settings folder that version 4.5.0 left, holding an added plug-in and a
// control action: the start-up migrations bring the registry to marker 3 and the version to 4.8.0, the control bar
// offers the migrated action, and a second start changes nothing.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "plugins/legacyitems.h"
#include "plugins/legacysources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A private set of folders and the environment that points Glim at them. One object must outlive
// both starts, because the second has to find the settings left by the first, and the temporary
// folder goes with the object.
struct GlimFolders {
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    GlimFolders()
    {
        for (const char* d : {"tmp", "data", "run", "files", "conv"})
            QDir(root.path()).mkpath(d);
        env.insert("TMPDIR", root.path() + "/tmp");
        env.insert("XDG_DATA_HOME", root.path() + "/data");
        env.insert("GLIM_RUNTIME_DIR", root.path() + "/run");
    }
    // Ends in a slash, as the file name is appended directly.
    QString dataDir() const { return root.path() + "/data/Tovak/Glim/"; }
    QString mainIni() const { return dataDir() + "config.ini"; }
    // Searches at any depth and reads the first glim.log found. Gives an empty string while there
    // is none, so it can be polled before the program has created its log.
    QString log() const
    {
        QDirIterator it(root.path() + "/tmp", {"glim.log"}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {};
        QFile f(it.next());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void clearLog() const
    {
        QDirIterator it(root.path() + "/tmp", {"glim.log"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::remove(it.next());
    }
};

const char* const kWatched[] = {"Plugins/registry", "Plugins/schema", "Others/version", "Others/plugins_added",
                                "Controls/actions"};

// A missing key is entered with an invalid value, so a key that appears or vanishes between two
// snapshots makes them differ, just as a changed value does.
QMap<QString, QVariant> watchedKeys(const QString& ini)
{
    QSettings s(ini, QSettings::IniFormat);
    QMap<QString, QVariant> m;
    for (const char* k : kWatched)
        m.insert(k, s.value(k));
    return m;
}

} // namespace

class TestRegistryStartup : public QObject {
    Q_OBJECT
private slots:
    // Qt restores a stored value of a custom type by its registered name, and the test reads
    // Controls/actions back as this type.
    void initTestCase() { qRegisterMetaType<MapInfoList>("MapInfoList"); }

    void olderSettingsMigrateOnce()
    {
        GlimFolders g;
        // Neither this action nor the plug-in below has an id; the migration has to supply them.
        const QVariantMap action{{"name", "Count lines"},
                                 {"path", "/usr/bin/wc"},
                                 {"extensions", QStringList{"txt"}},
                                 {"arguments", QStringList{"-l", "${input_file}"}}};
        const QVariantMap plugin{{"type", "convert"},
                                 {"name", "Conv"},
                                 {"path", g.root.path() + "/conv"},
                                 {"entry", "conv.sh"},
                                 {"formats", QStringList{"cv"}},
                                 {"args", QStringList{"${input_file}", "${output_file}"}}};
        QDir().mkpath(g.dataDir());
        {
            // The inner block destroys the settings object, which writes the file to disk before
            // Glim is started on it.
            QSettings ini(g.mainIni(), QSettings::IniFormat);
            ini.setValue("Others/version", "4.5.0");
            ini.setValue("Others/plugins_added", QVariantList{plugin});
            ini.setValue("Controls/actions", QVariantList{action});
        }
        // Works out in this process the ids that Glim must arrive at in its own. The records come
        // with the plug-in first and the action second, hence index 1 for the action.
        const LegacyNormalizeResult expected = normalizeLegacyItem({plugin}, {action});
        QCOMPARE(expected.records.size(), 2);
        const QString actionId = expected.records[1].id;
        const QString file = g.root.path() + "/files/notes.txt";
        {
            // The block closes the file, so its text is on disk before Glim opens it. The .txt
            // ending matches the action's extensions, which is why the control bar offers it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("one\ntwo\n");
        }

        auto first = std::make_unique<glimtest::TestProgram>(glimtest::binDir() + "/Glim", QStringList{file});
        first->setEnvironment(g.env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(first->start());
        // The log's print of a list with exactly one id. As it is the migrated id, seeing this
        // line also shows that the action was migrated by then.
        const QString line = "opener buttons QList(\"" + actionId + "\")";
        QVERIFY2(glimtest::waitUntil([&] { return g.log().contains(line); }, 30000), qPrintable(g.log().right(2000)));
        // Stopped before the settings are read, so that the program no longer writes to them
        // during the checks.
        first->stop();

        QSettings after(g.mainIni(), QSettings::IniFormat);
        QCOMPARE(after.value("Plugins/schema").toInt(), 3);
        QCOMPARE(after.value("Others/version").toString(), QString("4.8.0"));
        const QVariantList registry = after.value("Plugins/registry").toList();
        // One plug-in and one action give two items, in the same order as the expected records.
        QCOMPARE(registry.size(), 2);
        const QVariantMap migrated = registry[1].toMap();
        QCOMPARE(migrated.value("id").toString(), actionId);
        QCOMPARE(migrated.value("execution_contract").toString(), QString("user_control_v1"));
        QCOMPARE(migrated.value("user_control_action").toMap().value("executable").toString(), QString("/usr/bin/wc"));
        QCOMPARE(registry[0].toMap().value("id").toString(), expected.records[0].id);
        // Older lists stay where they were, now with their ids.
        const MapInfoList actions = after.value("Controls/actions").value<MapInfoList>();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first().value("extension_id").toString(), actionId);

        // Taken between the two starts: it holds the migrated state that the second start must
        // leave as it is.
        const auto before = watchedKeys(g.mainIni());
        // Without this the wait below would be met at once by the first start's line, and the
        // check for a migration message would see the first start's log.
        g.clearLog();
        auto second = std::make_unique<glimtest::TestProgram>(glimtest::binDir() + "/Glim", QStringList{file});
        second->setEnvironment(g.env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(second->start());
        QVERIFY2(glimtest::waitUntil([&] { return g.log().contains(line); }, 30000), qPrintable(g.log().right(2000)));
        second->stop();
        // Checked only after the button line has appeared, so the second start has come as far as
        // the first one did with its migration behind it.
        QVERIFY(!g.log().contains("migrating from"));
        QCOMPARE(watchedKeys(g.mainIni()), before);
    }
};

GLIM_TEST_CLASS(TestRegistryStartup)
#include "tst_registrystartup.moc"
