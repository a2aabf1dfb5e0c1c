// Real programs on one settings folder that holds plug-ins: GlimViewer resolves them read-only and leaves
// config.ini as it was; Glim resolves them under the install root, publishes them at start and writes the resolved
// references back.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "extensionstatekit.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Folders {
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Folders()
    {
        for (const char* d : {"tmp", "data", "run", "files", "plugins"})
            QDir(root.path()).mkpath(d);
        env.insert("TMPDIR", root.path() + "/tmp");
        env.insert("XDG_DATA_HOME", root.path() + "/data");
        env.insert("GLIM_RUNTIME_DIR", root.path() + "/run");
    }
    QString dataDir() const { return root.path() + "/data/Tovak/Glim/"; }
    QString mainIni() const { return dataDir() + "config.ini"; }
    QString installRoot() const { return root.path() + "/plugins"; }
    QString logs() const
    {
        QString all;
        QDirIterator it(root.path() + "/tmp", {"*.log"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }

    // A control plug-in package under the install root, one outside it, and an older converter; the canonical
    // references carry a stale reason that a writing refresh would replace.
    void writeSettings()
    {
        using namespace statekit;
        const QJsonObject control{{"capabilities", QJsonArray{"control"}},
                                  {"extensions", QJsonArray{"txt"}},
                                  {"invocations", QJsonValue()},
                                  {"arguments", QJsonArray{"${input_file}"}}};
        QVERIFY(writePackage(installRoot() + "/ctl", "acme.ctl", control));
        QVERIFY(writePackage(root.path() + "/outside", "acme.out", control));
        QVERIFY(QDir().mkpath(dataDir()));
        QSettings ini(mainIni(), QSettings::IniFormat);
        ini.setValue("Others/version", "4.8.0");
        ini.setValue("Plugins/schema", 3);
        ini.setValue("Plugins/install_dir", installRoot());
        ini.setValue("Plugins/registry",
                     QVariantList{canonicalItem("acme.ctl", installRoot() + "/ctl",
                                                {{"diagnostics", QStringList{"Install root is unavailable."}}}),
                                  canonicalItem("acme.out", root.path() + "/outside"),
                                  legacyItem("old.conv", legacyData("convert", "Conv", root.path() + "/files"))});
    }

    QString textFile() const
    {
        const QString file = root.path() + "/files/notes.txt";
        statekit::writeFile(file, "one\ntwo\n");
        return file;
    }
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestRuntimeStartup : public QObject {
    Q_OBJECT
private slots:
    void viewerLeavesTheSettingsAlone()
    {
        Folders f;
        f.writeSettings();
        const QString file = f.textFile();
        const QByteArray before = bytesOf(f.mainIni());
        const QDateTime modified = QFileInfo(f.mainIni()).lastModified();
        QVERIFY(!before.isEmpty());

        glimtest::TestProgram viewer(glimtest::binDir() + "/GlimViewer", {file});
        viewer.setEnvironment(f.env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(viewer.start());
        // Its window offers the control plug-in of the install root, not the one outside it: the same containment
        // checks as in Glim.
        const QString buttons = "opener buttons QList(\"acme.ctl\")";
        QVERIFY2(glimtest::waitUntil([&] { return f.logs().contains(buttons); }, 30000),
                 qPrintable(f.logs().right(3000)));
        QVERIFY(f.logs().contains("[app] exe path") && f.logs().contains("GlimViewer"));
        QVERIFY(!f.logs().contains("extension registry errors"));
        viewer.stop();

        QCOMPARE(bytesOf(f.mainIni()), before);
        QCOMPARE(QFileInfo(f.mainIni()).lastModified(), modified);
    }

    void glimPublishesAtStart()
    {
        Folders f;
        f.writeSettings();
        const QString file = f.textFile();
        glimtest::TestProgram glim(glimtest::binDir() + "/Glim", {file});
        glim.setEnvironment(f.env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim.start());
        // Published: the viewer types were rebuilt with the refreshed records, and the preview window's control
        // bar offers the control plug-in of the install root for the file.
        const QString buttons = "opener buttons QList(\"acme.ctl\")";
        QVERIFY2(glimtest::waitUntil([&] { return f.logs().contains(buttons); }, 30000),
                 qPrintable(f.logs().right(3000)));
        QVERIFY(f.logs().contains("reload"));
        QVERIFY(!f.logs().contains("plugin runtime switch failed on startup"));
        glim.stop();

        // The resolved references went back: the stale reason is gone, the package outside the root says why.
        QSettings after(f.mainIni(), QSettings::IniFormat);
        QHash<QString, QVariantMap> byId;
        for (const QVariant& v : after.value("Plugins/registry").toList())
            byId.insert(v.toMap().value("id").toString(), v.toMap());
        QCOMPARE(byId.size(), 3);
        QVERIFY(byId.value("acme.ctl").value("diagnostics").toStringList().isEmpty());
        QCOMPARE(byId.value("acme.ctl").value("display_name").toString(), QString("acme.ctl name"));
        QCOMPARE(byId.value("acme.out").value("diagnostics").toStringList(),
                 QStringList{"A managed plugin must be a direct child of its install root."});
    }

    // A process plug-in installed under the install root previews its files in Glim: the package's program runs
    // with the file and an output name, and the built-in viewer its output matches shows what it wrote.
    void glimPreviewsThroughAProcessPlugin()
    {
        using namespace statekit;
        Folders f;
        const QString package = f.installRoot() + "/view";
        const QString argvFile = f.root.path() + "/argv.txt";
        const QJsonObject preview{
            {"capabilities", QJsonArray{"preview"}},
            {"extensions", QJsonArray{"xyz"}},
            {"invocations",
             QJsonObject{
                 {"preview",
                  QJsonObject{{"arguments", QJsonArray{"--argv-out", argvFile, "--write", "${output_file}.txt",
                                                       "Rendered by the acme.view plug-in\n", "${input_file}"}}}}}}};
        QVERIFY(writePackage(package, "acme.view", preview));
        // The package's program hands over to the fake plug-in program of the build.
        QVERIFY(writeFile(package + "/run.sh", "#!/bin/sh\nexec '" GLIM_TESTS_DIR "/glimfake_plugin' \"$@\"\n"));
        QVERIFY(QFile::setPermissions(package + "/run.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(f.dataDir()));
        {
            QSettings ini(f.mainIni(), QSettings::IniFormat);
            ini.setValue("Others/version", "4.8.0");
            ini.setValue("Plugins/schema", 3);
            ini.setValue("Plugins/install_dir", f.installRoot());
            ini.setValue("Plugins/registry", QVariantList{canonicalItem("acme.view", package)});
        }
        const QString file = f.root.path() + "/files/sample one.xyz";
        QVERIFY(writeFile(file, "sample"));

        glimtest::TestProgram glim(glimtest::binDir() + "/Glim", {file});
        glim.setEnvironment(f.env).setOutput(glimtest::TestProgram::Output::Discard);
        QVERIFY(glim.start());
        QVERIFY2(glimtest::waitUntil([&] { return f.logs().contains("elapsed: ProcessPreviewViewer"); }, 30000),
                 qPrintable(f.logs().right(3000)));
        // The program got the file and an output name in the per-user private folder, as separate arguments.
        const QStringList argv = QString::fromUtf8(bytesOf(argvFile)).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(argv.size() >= 5, qPrintable(argv.join('|')));
        QVERIFY(argv.contains(file));
        const QString output = argv.value(argv.indexOf("--write") + 1);
        QVERIFY2(output.startsWith(f.root.path() + "/tmp/") && output.endsWith(".txt"), qPrintable(output));
        // The plug-in was the viewer chosen, and it showed its output in the text viewer nested in it.
        QVERIFY(f.logs().contains("final viewer: \"acme.view\""));
        QVERIFY(f.logs().contains("started: TextViewer"));
        QVERIFY(!f.logs().contains("process preview failed"));
        glim.stop();
    }
};

GLIM_TEST_CLASS(TestRuntimeStartup)
#include "tst_runtimestartup.moc"
