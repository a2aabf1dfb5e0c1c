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
};

GLIM_TEST_CLASS(TestRuntimeStartup)
#include "tst_runtimestartup.moc"
