// How one stored reference resolves or is retained: each outcome of the rules per contract, the install-root
// checks, the id match and the version gates, seen through a settings snapshot and a refresh over a real store.
#include "support/testsupport.h"

#include "extensionstatekit.h"
#include "plugins/extensionstateservice.h"
#include "plugins/legacyitems.h"
#include "plugins/manifestloader.h"
#include "services/buildinfo.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVersionNumber>

Q_DECLARE_METATYPE(QVariantMap)
Q_DECLARE_METATYPE(QJsonObject)

namespace {

// "@PKG@" is the package folder, "@ROOT@" the install root, anywhere in the item.
QVariant substitute(const QVariant& v, const QString& pkg, const QString& root)
{
    // Maps are walked recursively on a copy, so a placeholder in a nested map is reached while the
    // row's own item stays unchanged. Keys are left as they are.
    if (v.typeId() == QMetaType::QVariantMap) {
        QVariantMap m = v.toMap();
        // The mutable iterator writes the replaced value back under its key, and no key is added
        // or removed, so the iteration stays valid.
        for (auto it = m.begin(); it != m.end(); ++it)
            it.value() = substitute(it.value(), pkg, root);
        return m;
    }
    if (v.typeId() == QMetaType::QString)
        return v.toString().replace("@PKG@", pkg).replace("@ROOT@", root);
    // Lists come back untouched, like numbers and flags: a placeholder inside a list in an item
    // would be stored literally.
    return v;
}

// The overload for expected texts edits its own copy of the list. Text without a placeholder
// passes through, which is how "@LOAD_ERRORS@" survives until outcomes() swaps it for the loader's
// real errors.
QStringList substitute(QStringList lines, const QString& pkg, const QString& root)
{
    for (QString& l : lines)
        l.replace("@PKG@", pkg).replace("@ROOT@", root);
    return lines;
}

} // namespace

// The table in outcomes_data() drives one reference at a time through outcomes(); the other tests
// cover clashes between references, a refused write and the rules called directly. Tests that need
// a store build their own in a temporary folder. The one thing shared between tests is the
// registry persist function, which the refused-write test swaps and puts back.
class TestReferenceResolution : public QObject {
    Q_OBJECT
private slots:
    // Values are streamed in the order of the columns, and their types must match the column
    // types. A retained row leaves resolvedId empty and usually gives the reason twice: a short
    // form kept with the reference, and a warning that names the extension.
    void outcomes_data()
    {
        using namespace statekit;
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QString>("manifestId");   // empty: no plugin.json
        QTest::addColumn<QJsonObject>("manifest"); // extra manifest keys
        QTest::addColumn<QString>("rootMode");     // none, root, missing, unavailable
        QTest::addColumn<QString>("version");      // the context's program version
        QTest::addColumn<QString>("resolvedId");   // empty: retained
        // Compared as a whole list, so an extra or reordered text fails the row.
        QTest::addColumn<QStringList>("diagnostics");
        // Checked by containment, so a refresh may warn about more than a row lists.
        QTest::addColumn<QStringList>("warnings");

        // Rows are built before the temporary folder exists, so paths stay symbolic. This is the
        // folder outcomes() creates, a direct child of the install root.
        const QString pkg = "@ROOT@/pkg";
        QTest::newRow("user control resolves") << userControlItem("user.c") << "" << QJsonObject() << "none"
                                               << ""
                                               << "user.c" << QStringList() << QStringList();

        // 9.1 is above the context's 4.8.0, so the legacy reference is retained. The wording
        // differs by place: the diagnostic begins with "Requires", the warning with the
        // extension's id.
        QTest::newRow("legacy too new")
            << legacyItem("old.b", legacyData("convert", "Conv", "/opt/conv", {{"appMinVersion", "9.1"}})) << ""
            << QJsonObject() << "none"
            << "4.8.0"
            << "" << QStringList{"Requires Glim 9.1 or later (current: 4.8.0)"}
            << QStringList{"Extension 'old.b' requires Glim 9.1 or later (current: 4.8.0); retaining reference only."};
        // 4.9 is not above the 5.0 given by the context, so the same kind of payload resolves
        // here.
        QTest::newRow("legacy gate follows the context's version")
            << legacyItem("old.c", legacyData("convert", "Conv", "/opt/conv", {{"appMinVersion", "4.9"}})) << ""
            << QJsonObject() << "none"
            << "5.0"
            << "old.c" << QStringList() << QStringList();
        // By number 99 is far above 0.0.1, yet the reference resolves: for legacy items that
        // program version switches the gate off.
        QTest::newRow("legacy never gated at 0.0.1")
            << legacyItem("old.d", legacyData("convert", "Conv", "/opt/conv", {{"appMinVersion", "99"}})) << ""
            << QJsonObject() << "none"
            << "0.0.1"
            << "old.d" << QStringList() << QStringList();
        // The install-root checks do not reach legacy items. The same root mode makes the
        // canonical reference of the next row retained.
        QTest::newRow("legacy resolves with a missing install root")
            << legacyItem("old.e", legacyData("dll", "Viewer", "/opt/v")) << "" << QJsonObject() << "missing"
            << ""
            << "old.e" << QStringList() << QStringList();

        // The context's root points to a folder that is not there. The package itself exists with
        // a matching manifest, so the root alone decides the outcome.
        QTest::newRow("install root missing")
            << canonicalItem("acme.a", pkg) << "acme.a" << QJsonObject() << "missing"
            << ""
            << "" << QStringList{"Install root is unavailable."}
            << QStringList{"Extension 'acme.a' install root is unavailable; retaining reference."};
        // Here the root folder exists on disk, but the context carries a scan result that reports
        // failure. That report is enough, and the texts are the same as for a root that is not
        // there.
        QTest::newRow("install root reported unavailable")
            << canonicalItem("acme.a", pkg) << "acme.a" << QJsonObject() << "unavailable"
            << ""
            << "" << QStringList{"Install root is unavailable."}
            << QStringList{"Extension 'acme.a' install root is unavailable; retaining reference."};
        // The package root lies two levels below the install root, so being somewhere under it is
        // not enough. No manifest exists at that depth either, yet the reason is the location,
        // which shows that this check takes precedence over loading the manifest.
        QTest::newRow("package outside the root")
            << canonicalItem("acme.a", "@ROOT@/pkg/deeper") << "acme.a" << QJsonObject() << "root"
            << ""
            << "" << QStringList{"A managed plugin must be a direct child of its install root."}
            << QStringList{"Extension 'acme.a' package root is outside active install root; retaining reference."};
        // The empty manifest id means that no plugin.json is written, though the package folder
        // exists. The marker stands for whatever errors the manifest loader gives for that folder.
        QTest::newRow("manifest missing")
            << canonicalItem("acme.a", pkg) << "" << QJsonObject() << "root"
            << ""
            << "" << QStringList{"@LOAD_ERRORS@"} << QStringList{"Retaining invalid extension reference 'acme.a'."};
        // Diagnostic and warning share one text here, since the text already names both ids.
        QTest::newRow("id mismatch")
            << canonicalItem("acme.a", pkg) << "acme.other" << QJsonObject() << "root"
            << ""
            << "" << QStringList{"Manifest ID 'acme.other' does not match stored extension ID 'acme.a'."}
            << QStringList{"Manifest ID 'acme.other' does not match stored extension ID 'acme.a'."};
        // The stored "Acme.A" matches the manifest's "acme.a" without regard to case, and the
        // record keeps the stored spelling, so state kept under that id still finds it.
        QTest::newRow("id differs only in case: stored form wins")
            << canonicalItem("Acme.A", pkg) << "acme.a" << QJsonObject() << "root"
            << ""
            << "Acme.A" << QStringList() << QStringList();
        // The minimum is inclusive: a program at exactly 4.8.0 meets 4.8.0. The next row raises
        // only the last part to 4.8.1 and is refused.
        QTest::newRow("4.8.0 passes 4.8.0")
            << canonicalItem("acme.a", pkg) << "acme.a" << QJsonObject{{"appMinVersion", "4.8.0"}} << "root"
            << "4.8.0"
            << "acme.a" << QStringList() << QStringList();
        QTest::newRow("4.8.1 is too new")
            << canonicalItem("acme.a", pkg) << "acme.a" << QJsonObject{{"appMinVersion", "4.8.1"}} << "root"
            << "4.8.0"
            << "" << QStringList{"Requires Glim 4.8.1 or later (current: 4.8.0)"}
            << QStringList{
                   "Extension 'acme.a' requires Glim 4.8.1 or later (current: 4.8.0); retaining reference only."};
        // A context that names no version gates by this build's: one patch above it is too new.
        const QString build = glim_core::buildinfo::version();
        // The row is derived from the running build so that it holds after a version bump. A build
        // of 4.8.0, for example, gives a minimum of 4.8.1.
        QVersionNumber next = QVersionNumber::fromString(build);
        // A part the version lacks counts as 0, so the result has three parts whatever the build
        // text looks like. The expected messages still quote the build text itself, not this
        // parsed form.
        next = QVersionNumber(next.majorVersion(), next.minorVersion(), next.microVersion() + 1);
        QTest::newRow("no version given: the build's")
            << canonicalItem("acme.a", pkg) << "acme.a" << QJsonObject{{"appMinVersion", next.toString()}} << "root"
            << ""
            << "" << QStringList{QString("Requires Glim %1 or later (current: %2)").arg(next.toString(), build)}
            << QStringList{QString("Extension 'acme.a' requires Glim %1 or later (current: %2); retaining reference "
                                   "only.")
                               .arg(next.toString(), build)};
        // 4.5.0 is above 4.2, and the message quotes the context's version as given, "4.2",
        // without padding it to three parts.
        QTest::newRow("canonical gate follows the context's version")
            << canonicalItem("acme.a", pkg) << "acme.a" << QJsonObject{{"appMinVersion", "4.5.0"}} << "root"
            << "4.2"
            << "" << QStringList{"Requires Glim 4.5.0 or later (current: 4.2)"}
            << QStringList{"Extension 'acme.a' requires Glim 4.5.0 or later (current: 4.2); retaining reference only."};
        QTest::newRow("a newer program lets it through")
            << canonicalItem("acme.a", pkg) << "acme.a" << QJsonObject{{"appMinVersion", "4.9.0"}} << "root"
            << "5.0"
            << "acme.a" << QStringList() << QStringList();
        // A two-part minimum of 4.8 is met by 4.8.0, so the differing number of parts does not
        // retain the reference.
        QTest::newRow("legacy 4.8 passes 4.8.0")
            << legacyItem("old.f", legacyData("convert", "Conv", "/opt/conv", {{"appMinVersion", "4.8"}})) << ""
            << QJsonObject() << "none"
            << "4.8.0"
            << "old.f" << QStringList() << QStringList();
        // An empty install root in the context skips the location check, and the package resolves
        // from its stored path.
        QTest::newRow("no install root: no checks")
            << canonicalItem("acme.a", pkg) << "acme.a" << QJsonObject() << "none"
            << ""
            << "acme.a" << QStringList() << QStringList();
        // The item arrives with a reason from an earlier failure. Once it resolves, both the
        // record and the stored reference must come back without it, or the user would go on
        // seeing an outdated reason.
        QTest::newRow("earlier diagnostics go once it resolves")
            << canonicalItem("acme.a", pkg, {{"diagnostics", QStringList{"Install root is unavailable."}}}) << "acme.a"
            << QJsonObject() << "root"
            << ""
            << "acme.a" << QStringList() << QStringList();
        // A reference can resolve and still carry a diagnostic: the argument override names a
        // capability the package does not offer, so it is set aside while the extension stays
        // usable.
        QTest::newRow("override of a dropped capability")
            << canonicalItem("acme.a", pkg,
                             {{"overrides", QVariantMap{{"arguments", QVariantMap{{"control", QStringList{"-x"}}}}}}})
            << "acme.a" << QJsonObject() << "root"
            << ""
            << "acme.a"
            << QStringList{"Control argument override retained because the capability is no longer available."}
            << QStringList{"Extension 'acme.a' has ignored user overrides."};
    }
    // Builds the package and the settings for one row, then checks the snapshot made by reload(),
    // the state applied by refresh() and the list of retained references. A reference must be in
    // the records or among the retained ones, not in both.
    void outcomes()
    {
        QFETCH(QVariantMap, item);
        QFETCH(QString, manifestId);
        QFETCH(QJsonObject, manifest);
        QFETCH(QString, rootMode);
        QFETCH(QString, version);
        QFETCH(QString, resolvedId);
        QFETCH(QStringList, diagnostics);
        QFETCH(QStringList, warnings);
        QTemporaryDir dir;
        const QString root = QFileInfo(dir.filePath("plugins")).absoluteFilePath();
        const QString pkg = root + "/pkg";
        // The folder is made even when no manifest follows, so the "manifest missing" row tests an
        // empty package rather than an absent one.
        QVERIFY(QDir().mkpath(pkg));
        if (!manifestId.isEmpty())
            QVERIFY(statekit::writePackage(pkg, manifestId, manifest));
        // The item is replaced by its substituted form, and the later checks on contract and
        // payload read this form, the one that goes into the store.
        item = substitute(item, pkg, root).toMap();
        diagnostics = substitute(diagnostics, pkg, root);
        // The expectation comes from the real loader on the same path, so a change in its wording
        // does not break this row. The package must already be in its final state at this point.
        if (diagnostics == QStringList{"@LOAD_ERRORS@"})
            diagnostics = loadCanonicalManifest({pkg + "/plugin.json", pkg, {}}).errors;
        // The registry is filled before the service exists, so its first read already sees the
        // item.
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        store.setValue("Plugins/registry", QVariantList{item});

        ExtensionServiceContext context;
        context.programVersion = version;
        // "unavailable" also gets the real root; the failed scan result set further down is what
        // separates it from "root". Mode "none" leaves the root empty.
        if (rootMode == "root" || rootMode == "unavailable")
            context.installRoot = root;
        if (rootMode == "missing")
            context.installRoot = dir.filePath("nowhere");
        if (rootMode == "unavailable")
            context.packageSelection = PackageScanResult{false, {}, {}};
        ExtensionStateService service(&store, {}, 0);
        service.reload(context);
        // The pointer is taken before the refresh and read after it, so the checks below rely on
        // the snapshot outliving refresh().
        const ExtensionRegistry* view = service.currentSnapshot();
        const ExtensionRefreshSummary summary = service.refresh();
        // Retaining a reference is a normal outcome, not a failure, so the refresh must report
        // success in retained rows too.
        QVERIFY2(summary.ok, qPrintable(summary.errors.join('|')));
        for (const QString& w : warnings)
            QVERIFY2(summary.warnings.contains(w), qPrintable(summary.warnings.join('|')));

        // A legacy record carries its restore's warnings.
        if (item.value("execution_contract") == "legacy" && !resolvedId.isEmpty()) {
            // The restore is run again on the stored payload and its warnings are appended to the
            // row's diagnostics, so legacy rows list only what the rules add. The source is fixed
            // to PluginsLocal, which a new legacy row has to share.
            const QVariantMap p = item.value("legacy_payload").toMap();
            diagnostics += restoreLegacyRecord(LegacySource::PluginsLocal, p.value("data").toMap(), resolvedId,
                                               p.value("source_index").toInt())
                               .warnings;
        }
        if (!resolvedId.isEmpty()) {
            QCOMPARE(view->records().size(), 1);
            QCOMPARE(view->records().first().id, resolvedId);
            QCOMPARE(service.currentState()->records().first().id, resolvedId);
            QCOMPARE(view->records().first().diagnostics, diagnostics);
            QVERIFY(service.retainedReferences()->isEmpty());
        } else {
            QVERIFY(view->records().isEmpty());
            QVERIFY(service.currentState()->records().isEmpty());
            // Exactly one retained entry with the exact reason: the reference is neither lost nor
            // doubled.
            QCOMPARE(service.retainedReferences()->size(), 1);
            QCOMPARE(service.retainedReferences()->first().diagnostics, diagnostics);
        }
        // A canonical reference goes back to the store with the reason (or without the earlier ones).
        if (item.value("execution_contract") == "canonical_v1") {
            // Read through the service after the refresh, so this covers what was written back
            // rather than what was computed.
            const QList<ExtensionRegistryReference> stored = service.references();
            QCOMPARE(stored.size(), 1);
            QCOMPARE(stored.first().diagnostics, diagnostics);
        }
    }

    // Plug-ins whose viewers would register under one name are all dropped and retained with the reason; the
    // refresh writes one reference per id, so a canonical reference that resolved and then lost the check is written
    // in its retained form and the refresh still applies.
    void viewerNameConflictsAreRetained()
    {
        using namespace statekit;
        QTemporaryDir dir;
        const QString root = dir.filePath("plugins");
        QVERIFY(writePackage(root + "/view", "acme.view"));
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        // Two groups clash. The package and old.a both give "acme.view"; old.b, old.c and old.d
        // give "Shared" once outer spaces are trimmed. user.u takes no part and shows that a clash
        // does not affect the others.
        store.setValue("Plugins/registry", QVariantList{canonicalItem("acme.view", root + "/view"),
                                                        legacyItem("old.a", legacyData("dll", "acme.view", "/opt/a")),
                                                        legacyItem("old.b", legacyData("dll", " Shared", "/opt/b"), 1),
                                                        legacyItem("old.c", legacyData("dll", "Shared ", "/opt/c"), 2),
                                                        legacyItem("old.d", legacyData("dll", "Shared", "/opt/d"), 3),
                                                        userControlItem("user.u")});
        ExtensionServiceContext context;
        context.installRoot = root;
        ExtensionStateService service(&store, context, 0);
        // The second run starts from the references the first one wrote, diagnostics included, so
        // a reason that piled up or a reference that came back to life would show here.
        for (int run = 0; run < 2; ++run) {
            const ExtensionRefreshSummary summary = service.refresh();
            QVERIFY2(summary.ok, qPrintable(summary.errors.join('|')));
            QStringList runtime;
            for (const ExtensionRecord& r : service.currentState()->records())
                runtime << r.id;
            QCOMPARE(runtime, QStringList{"user.u"});
            QCOMPARE(service.currentSnapshot()->records().size(), 1);
            // Two members of the first group and three of the second make five warnings. The first
            // member of a group is warned about too, not just those after it.
            QCOMPARE(summary.warnings.filter("has conflicting runtime viewer name").size(), 5);
            QHash<QString, QStringList> diagnostics;
            for (const ExtensionRegistryReference& r : service.references())
                diagnostics.insert(r.id, r.diagnostics);
            // Five retained references and user.u are still stored: losing the name check removes
            // a plug-in from the runtime, not from the registry.
            QCOMPARE(diagnostics.size(), 6);
            // Added once, however often the refresh runs.
            QCOMPARE(diagnostics.value("acme.view").filter("Conflicting runtime viewer name").size(), 1);
            // The other plug-in is given by its display name, here "acme.view name", while the
            // clash is on the viewer name.
            QCOMPARE(diagnostics.value("old.a"),
                     QStringList{"Conflicting runtime viewer name 'acme.view' with plugin 'acme.view name'."});
            // The clashing name is shown trimmed but the partner's name as stored, with its
            // leading space. One partner is named although old.d clashes as well.
            QCOMPARE(diagnostics.value("old.c"),
                     QStringList{"Conflicting runtime viewer name 'Shared' with plugin ' Shared'."});
            QVERIFY(diagnostics.value("user.u").isEmpty());
        }
    }

    // A write the settings refuse leaves the runtime as it was and the refresh not applied, with the reasons kept.
    void refusedWriteLeavesTheRuntime()
    {
        using namespace statekit;
        QTemporaryDir dir;
        QSettings store(dir.filePath("main.ini"), QSettings::IniFormat);
        // user.u can resolve and acme.gone has no package folder, so the refresh has both a record
        // to apply and a reason to keep.
        store.setValue("Plugins/registry",
                       QVariantList{userControlItem("user.u"), canonicalItem("acme.gone", dir.filePath("gone"))});
        ExtensionStateService service(&store, {}, 0);
        // The setter returns the function it replaces. It is put back before the first check,
        // because a failing QVERIFY leaves the test at once and later tests would then run with
        // the refusing one.
        RegistryPersistFn previous = setRegistryPersistFn([](QSettings&) { return QSettings::AccessError; });
        const ExtensionRefreshSummary summary = service.refresh();
        setRegistryPersistFn(previous);
        QVERIFY(!summary.ok);
        QCOMPARE(summary.errors.size(), 1);
        // user.u did resolve, but records are applied only with a successful write, so the runtime
        // stays empty as it was before.
        QVERIFY(service.currentState()->records().isEmpty());
        QVERIFY(summary.warnings.contains("Retaining invalid extension reference 'acme.gone'."));
        // With the normal function back, the same service recovers without a reload: the one
        // record is user.u, while acme.gone stays retained.
        QVERIFY(service.refresh().ok);
        QCOMPARE(service.currentState()->records().size(), 1);
    }

    // Items the store refuses to load never reach the rules; the rules still retain them if they come.
    void rulesRetainWhatTheStoreWouldRefuse()
    {
        QStringList warnings;
        ExtensionRegistryReference noAction;
        noAction.id = "user.a";
        noAction.executionContract = ExecutionContract::UserControlV1;
        noAction.diagnostics = {"earlier"};
        // The rule is called directly with a contract but no action. A resolution holds either a
        // record or a retained reference, and here it must be the latter.
        ReferenceResolution r = resolveUserControlReference(noAction, &warnings);
        QVERIFY(!r.record && r.retainedReference);
        // A new reason goes after the earlier ones instead of replacing them.
        QCOMPARE(r.retainedReference->diagnostics,
                 (QStringList{"earlier", "User control reference is missing its typed payload."}));
        // An absent payload leaves a diagnostic without a warning; an invalid action, tested next,
        // gives both.
        QVERIFY(warnings.isEmpty());

        ExtensionRegistryReference blank = noAction;
        blank.id = "user.b";
        blank.diagnostics.clear();
        // The executable is just spaces, which counts as empty even though the extension list is
        // valid.
        blank.userControlAction = UserControlAction{"  ", {}, {"txt"}, {}};
        r = resolveUserControlReference(blank, &warnings);
        QCOMPARE(r.retainedReference->diagnostics,
                 QStringList{"User control action is invalid; retained for recovery."});
        QCOMPARE(warnings, QStringList{"Retaining invalid user control reference 'user.b'."});

        ExtensionRegistryReference noPayload;
        noPayload.id = "old.a";
        noPayload.executionContract = ExecutionContract::Legacy;
        warnings.clear();
        r = resolveLegacyReference(noPayload, {}, &warnings);
        QCOMPARE(r.retainedReference->diagnostics, QStringList{"Legacy reference is missing its persisted payload."});
        // A payload that is present but names no source is retained as well. The test asks for
        // some reason, not for a given text.
        noPayload.legacyPayload = LegacyPayload{LegacySource::None, 0, {}};
        r = resolveLegacyReference(noPayload, {}, &warnings);
        QVERIFY(r.retainedReference);
        QVERIFY(!r.retainedReference->diagnostics.isEmpty());
        QVERIFY(warnings.isEmpty());

        // A user control action without extensions is a disabled record even when the reference is enabled.
        ExtensionRegistryReference none = blank;
        none.userControlAction = UserControlAction{"/bin/true", {}, {}, {}};
        // The warnings pointer is optional; null is accepted.
        r = resolveUserControlReference(none, nullptr);
        QVERIFY(r.record);
        QVERIFY(!r.record->state.enabled);
    }
};

// The class declares Q_OBJECT in a .cpp file, so the generated .moc has to be included below,
// after the class is complete.
GLIM_TEST_CLASS(TestReferenceResolution)
#include "tst_referenceresolution.moc"
