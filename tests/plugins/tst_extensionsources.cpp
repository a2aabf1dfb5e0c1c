// Resolution of the stored references into records by the extension state service: one record per kind of
// reference, and references that cannot be resolved kept with the reason instead of a record.
#include "support/testsupport.h"

#include "plugins/extensionstateservice.h"
#include "services/buildinfo.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Resolves stored references with ExtensionStateService and checks the records, or the reasons,
// that come out. A test writes its references under Plugins/registry in a temporary INI file, with
// a package on disk where one is referred to, then calls refresh() and reads currentState() or
// retainedReferences(). Package files and the stored list must be in place before the refresh that
// is to see them. Each test function run has its own folder, store and service, so nothing carries
// over between rows.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates missing parent folders, so a path such as lib/main.py needs no preparation by the
    // caller.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed open marks the running test as failed but returns from this helper only; the caller
    // goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The reference says only where the manifest lies: name, command and arguments have to come from
// the file under the root. The id is stored here as well, and has to match the one in the
// manifest.
QVariantMap canonicalItem(const QString& id, const QString& root)
{
    return {{"schema_version", 2},
            {"execution_contract", "canonical_v1"},
            {"id", id},
            {"manifest_reference", QVariantMap{{"package_root", root}, {"manifest_relative_path", "plugin.json"}}}};
}

QByteArray manifest(const QJsonObject& extra)
{
    // Some values change on the way to the record: ".TXT" is expected as "txt" and "run.sh" as an
    // absolute path, while the entry stays relative and the placeholders stay as written.
    QJsonObject m{{"schema_version", 1},
                  {"id", "acme.tool"},
                  {"name", "Acme Tool"},
                  {"backend", "process"},
                  {"capabilities", QJsonArray{"control"}},
                  {"extensions", QJsonArray{".TXT", "${type_folder}"}},
                  {"command", "run.sh"},
                  {"entry", "lib/main.py"},
                  {"arguments", QJsonArray{"--in", "${input_file}"}},
                  {"close_after_success", false}};
    // insert() replaces a key that exists and adds one that does not: a row can blank "name" or
    // add "appMinVersion" and leave the rest of the manifest valid.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return QJsonDocument(m).toJson();
}

} // namespace

class TestExtensionSources : public QObject {
    Q_OBJECT
private slots:
    void recordPerReferenceKind_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<bool>("closeAfterSuccess");

        // This reference has no name and no close setting, so the row expects the id as the name
        // and true for closing after success.
        QTest::newRow("user control") << QVariantMap{{"schema_version", 3},
                                                     {"execution_contract", "user_control_v1"},
                                                     {"id", "user.1"},
                                                     {"user_control_action",
                                                      QVariantMap{{"executable", "/opt/edit"},
                                                                  {"arguments", QStringList{"-n", "${input_file}"}},
                                                                  {"extensions", QStringList{"md", "txt"}}}},
                                                     {"capability_hints", QVariantList{2}}}
                                      << "user.1"
                                      << "/opt/edit" << QString() << QStringList{"-n", "${input_file}"}
                                      << QStringList{"md", "txt"} << true;
        // Name, command, extensions and arguments come from the nested data map, with "path"
        // becoming the command and "TXT" and ".md" becoming "txt" and "md". The close setting
        // comes from the separate "control" map.
        QTest::newRow("older control action")
            << QVariantMap{{"schema_version", 2},
                           {"execution_contract", "legacy"},
                           {"id", "legacy.control.x"},
                           {"legacy_payload",
                            QVariantMap{{"source", "controls_actions"},
                                        {"source_index", 0},
                                        {"data", QVariantMap{{"name", "Open in editor"},
                                                             {"path", "/usr/bin/editor"},
                                                             {"extensions", QStringList{"TXT", ".md"}},
                                                             {"arguments", QStringList{"${input_file}"}}}}}},
                           {"control", QVariantMap{{"close_after_success", false}}}}
            << "Open in editor"
            << "/usr/bin/editor" << QString() << QStringList{"${input_file}"} << QStringList{"txt", "md"} << false;
        // @ROOT@ holds the place of the package folder, which does not exist yet when the rows are
        // built; the test body fills it in for both the reference and the expected command.
        QTest::newRow("canonical package")
            << canonicalItem("acme.tool", "@ROOT@") << "Acme Tool"
            << "@ROOT@/run.sh"
            << "lib/main.py" << QStringList{"--in", "${input_file}"} << QStringList{"txt", "${type_folder}"} << false;
    }
    void recordPerReferenceKind()
    {
        QFETCH(QVariantMap, item);
        QFETCH(QString, name);
        QFETCH(QString, command);
        QFETCH(QString, entry);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, extensions);
        QFETCH(bool, closeAfterSuccess);
        QTemporaryDir dir;
        const QString root = dir.filePath("pkg");
        // The package is written for every row, though only the canonical one refers to it.
        writeFile(root + "/plugin.json", manifest({}));
        writeFile(root + "/lib/main.py", "print()\n");
        writeFile(root + "/run.sh", "#!/bin/sh\n");
        // A newly written file has no execute permission, so it is added to the permissions
        // already there.
        QFile::setPermissions(root + "/run.sh", QFile::permissions(root + "/run.sh") | QFile::ExeOwner);
        // The record is expected to hold the canonical path, which differs from the plain one if
        // the temporary folder is reached through a symbolic link. canonicalFilePath() returns an
        // empty string for a missing file, so run.sh has to be written first.
        if (command == "@ROOT@/run.sh")
            command = QFileInfo(root + "/run.sh").canonicalFilePath();
        // value() returns a copy, so the changed map has to be put back into the item. Rows
        // without a manifest reference get an empty map here and skip the replacement.
        QVariantMap ref = item.value("manifest_reference").toMap();
        if (ref.value("package_root") == "@ROOT@") {
            ref["package_root"] = root;
            item["manifest_reference"] = ref;
        }
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry", QVariantList{item});
        // The service is given the address of the store, so the store is declared first and
        // destroyed last.
        ExtensionStateService service(&store, {}, 1);
        const ExtensionRefreshSummary summary = service.refresh();
        QVERIFY2(summary.ok, qPrintable(summary.errors.join('|')));
        const QList<ExtensionRecord> records = service.currentState()->records();
        // QCOMPARE leaves the test on a mismatch, so first() below is not reached with an empty
        // list.
        QCOMPARE(records.size(), 1);
        const ExtensionRecord& r = records.first();
        QCOMPARE(r.id, item.value("id").toString());
        QCOMPARE(r.name, name);
        QVERIFY(r.capabilities.contains(ExtensionCapability::Control));
        const ExtensionInvocation inv = findInvocation(r.invocations, ExtensionCapability::Control);
        QCOMPARE(inv.command, command);
        QCOMPARE(inv.entry, entry);
        QCOMPARE(inv.arguments, arguments);
        QCOMPARE(r.extensions, extensions);
        QCOMPARE(r.effectiveCloseAfterSuccess(), closeAfterSuccess);
        // None of the items has an "enabled" key: this checks the default for a record that has
        // extensions.
        QVERIFY(r.state.enabled);
        QCOMPARE(service.currentState()->recordsForCapability(ExtensionCapability::Control, false).size(), 1);
    }

    void unresolvableReferencesAreRetained_data()
    {
        QTest::addColumn<QByteArray>("manifestBytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("entry outside the package")
            << manifest({{"entry", "../outside.py"}}) << "Path traversal detected in entry '../outside.py'";
        // A name of spaces only counts as missing.
        QTest::newRow("missing name") << manifest({{"name", "  "}}) << "Missing required 'name' field in @MANIFEST@";
        // The row relies on the version of the build being lower than 9.0.0.
        QTest::newRow("newer program needed")
            << manifest({{"appMinVersion", "9.0.0"}})
            << "Requires Glim 9.0.0 or later (current: " + glim_core::buildinfo::version() + ")";
        // The manifest is valid in itself; only the comparison with the id in the stored reference
        // fails.
        QTest::newRow("id differs from the reference")
            << manifest({{"id", "acme.other"}})
            << "Manifest ID 'acme.other' does not match stored extension ID 'acme.tool'.";
        // Only the start of the message is given, as the test compares by prefix and the details
        // of the parse error may follow.
        QTest::newRow("not json") << QByteArray("{") << "JSON parse error in @MANIFEST@";
    }
    void unresolvableReferencesAreRetained()
    {
        QFETCH(QByteArray, manifestBytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString root = dir.filePath("pkg");
        writeFile(root + "/plugin.json", manifestBytes);
        writeFile(root + "/lib/main.py", "print()\n");
        writeFile(root + "/run.sh", "#!/bin/sh\n");
        QFile::setPermissions(root + "/run.sh", QFile::permissions(root + "/run.sh") | QFile::ExeOwner);
        // The file that "../outside.py" points to does exist, so the entry has to be refused for
        // its location and not because it is missing.
        writeFile(dir.filePath("outside.py"), "print()\n");
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry", QVariantList{canonicalItem("acme.tool", root)});
        ExtensionStateService service(&store, {}, 0);
        const ExtensionRefreshSummary summary = service.refresh();
        // A reference that cannot be resolved does not make the refresh fail; it only yields no
        // record.
        QVERIFY(summary.ok);
        QVERIFY(service.currentState()->records().isEmpty());
        QCOMPARE(service.retainedReferences()->size(), 1);
        // Messages name the manifest by its plain path under the root, not the canonical one.
        // Reasons without the marker stay unchanged.
        reason.replace("@MANIFEST@", QDir(root).filePath("plugin.json"));
        const QStringList diagnostics = service.retainedReferences()->first().diagnostics;
        // One matching diagnostic is enough, so others may stand beside it; on failure the whole
        // list is printed.
        QVERIFY2(std::any_of(diagnostics.begin(), diagnostics.end(),
                             [&reason](const QString& d) { return d.startsWith(reason); }),
                 qPrintable(diagnostics.join('|')));
        // Retained, never removed from the settings.
        QCOMPARE(store.value("Plugins/registry").toList().size(), 1);
    }

    void overridesFollowTheManifestRules_data()
    {
        QTest::addColumn<QVariantMap>("overrides");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("warning");
        // The resolved form of the manifest's own values, which must remain wherever an override
        // is ignored.
        const QStringList manifestExtensions{"txt", "${type_folder}"};
        const QStringList manifestArguments{"--in", "${input_file}"};
        // ".MD" and "md" both become "md", and only one is kept.
        QTest::newRow("valid") << QVariantMap{{"extensions", QStringList{".MD", "md"}},
                                              {"arguments", QVariantMap{{"control", QStringList{"-x"}}}}}
                               << QStringList{"md"} << QStringList{"-x"} << QString();
        // The space is not trimmed away: the override is refused and the manifest's extensions
        // stay.
        QTest::newRow("blank extension")
            << QVariantMap{{"extensions", QStringList{" md"}}} << manifestExtensions << manifestArguments
            << "Invalid extension override ignored: Extension override cannot contain leading or trailing whitespace.";
        QTest::newRow("output file on control")
            << QVariantMap{{"arguments", QVariantMap{{"control", QStringList{"${output_file}"}}}}} << manifestExtensions
            << manifestArguments
            << "Invalid Control argument override ignored: '${output_file}' is not allowed for Control capability";
    }
    void overridesFollowTheManifestRules()
    {
        QFETCH(QVariantMap, overrides);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        const QString root = dir.filePath("pkg");
        writeFile(root + "/plugin.json", manifest({}));
        writeFile(root + "/lib/main.py", "print()\n");
        writeFile(root + "/run.sh", "#!/bin/sh\n");
        QFile::setPermissions(root + "/run.sh", QFile::permissions(root + "/run.sh") | QFile::ExeOwner);
        QVariantMap item = canonicalItem("acme.tool", root);
        // Overrides belong to the stored reference; the manifest on disk is the same for all rows.
        item["overrides"] = overrides;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry", QVariantList{item});
        ExtensionStateService service(&store, {}, 1);
        const ExtensionRefreshSummary summary = service.refresh();
        // An ignored override leaves the refresh successful and the record in place.
        QVERIFY2(summary.ok, qPrintable(summary.errors.join('|')));
        QCOMPARE(service.currentState()->records().size(), 1);
        const ExtensionRecord r = service.currentState()->records().first();
        // QTEST reads the expected value from the named column itself, which is why these two
        // columns are not fetched above.
        QTEST(r.extensions, "extensions");
        QTEST(findInvocation(r.invocations, ExtensionCapability::Control).arguments, "arguments");
        // An ignored override is named on the record (and the reference) and warned about on every refresh.
        QCOMPARE(r.diagnostics, warning.isEmpty() ? QStringList() : QStringList{warning});
        // The summary warning names only the extension, while the exact reason is on the record.
        // The valid row checks that the warning is absent.
        QCOMPARE(summary.warnings.contains("Extension 'acme.tool' has ignored user overrides."), !warning.isEmpty());
    }

    void controlOrderingAndDisabledRecords()
    {
        QVariantList items;
        // The one named tuple fixes the element type for the bare braces that follow it.
        for (const auto& [id, order, enabled] :
             {std::tuple{"a", 3, true}, {"b", 1, true}, {"c", 1, false}, {"d", 1, true}}) {
            // The test never creates "/x": a record is expected whether or not its executable
            // exists.
            items << QVariantMap{
                {"schema_version", 3},
                {"execution_contract", "user_control_v1"},
                {"id", id},
                {"enabled", enabled},
                {"capability_ordering", QVariantMap{{"2", order}}},
                {"user_control_action", QVariantMap{{"executable", "/x"}, {"extensions", QStringList{"txt"}}}},
                {"capability_hints", QVariantList{2}}};
        }
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry", items);
        ExtensionStateService service(&store, {}, 1);
        QVERIFY(service.refresh().ok);
        QStringList order;
        for (const ExtensionRecord& r :
             service.currentState()->recordsForCapability(ExtensionCapability::Control, false))
            order << r.id;
        // b and d share ordering 1 and keep their stored order, a follows with 3, and c is left
        // out because it is disabled.
        QCOMPARE(order, (QStringList{"b", "d", "a"}));
    }

    void runtimeRegistryKeepsItsAddress()
    {
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        ExtensionStateService service(&store, {}, 0);
        // The registry can be read before the first refresh, and this pointer is kept across both
        // refreshes below.
        const ExtensionRegistry* before = service.currentState();
        // A store without the registry key refreshes successfully to an empty list.
        QVERIFY(service.refresh().ok);
        QVERIFY(before->records().isEmpty());
        store.setValue("Plugins/registry",
                       QVariantList{QVariantMap{{"schema_version", 3},
                                                {"execution_contract", "user_control_v1"},
                                                {"id", "u"},
                                                {"user_control_action", QVariantMap{{"executable", "/x"}}},
                                                {"capability_hints", QVariantList{2}}}});
        QVERIFY(service.refresh().ok);
        QCOMPARE(service.currentState(), before);
        // Read through the old pointer: the refresh has to replace the content in place, so that
        // holders of the address see the new record.
        QCOMPARE(before->records().size(), 1);
        // No extensions: never enabled.
        QVERIFY(!before->records().first().state.enabled);
    }
};

GLIM_TEST_CLASS(TestExtensionSources)
#include "tst_extensionsources.moc"
