// The state writer: every change made directly and made inside staging leaves the same stored registry; staging's
// own rules (ids removed and stored again, the write gate, a failed commit); older and user control references.
#include "support/testsupport.h"

#include "extensionstatekit.h"
#include "plugins/extensionstatewriter.h"
#include "plugins/viewerpresentation.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using Run = std::function<bool(ExtensionStateWriter&, QString*)>;

// Brackets keep a present but empty list visible: an empty list gives "[]", and {"x", "y"} gives
// "[x,y]". Nothing is trimmed or quoted, so spaces inside an entry show up in the token.
QString list(const QStringList& l)
{
    return "[" + l.join(',') + "]";
}

// The fields a change may touch, one token each.
QStringList describe(const ExtensionRegistryReference& r)
{
    // Callers look tokens up by whole-string match, so their order doesn't matter, but the exact
    // spelling does: a change here must be matched in the expected tokens of the data rows.
    QStringList t;
    // The bool prints as 1 or 0. An unset status prints "none", otherwise the enum's number, so a
    // status that was never stored can be told from one whose number is 0.
    t << QString("enabled=%1").arg(r.enabled)
      << QString("status=%1").arg(r.status ? QString::number(int(*r.status)) : "none")
      << QString("name=%1").arg(r.displayName);
    // A capability without an entry yields no token at all. That is how a row can tell a removed
    // argument override from one set to an empty list, which would print "[]".
    for (ExtensionCapability c :
         {ExtensionCapability::Preview, ExtensionCapability::Property, ExtensionCapability::Control}) {
        if (r.capabilityOrdering.contains(c))
            t << QString("ord.%1=%2").arg(capabilityKey(c)).arg(r.capabilityOrdering.value(c));
        if (r.overrides.arguments.contains(c))
            t << QString("args.%1=%2").arg(capabilityKey(c), list(r.overrides.arguments.value(c)));
    }
    // Both states are optional, so a missing state gives no token rather than default values. The
    // window size goes through its stored form, where a fixed 0.5 by 0.6 reads "0.5/0.6".
    if (r.previewState)
        t << QString("chrome=%1").arg(r.previewState->titleCtrlVisibility)
          << QString("size=%1").arg(windowSizeToVariant(r.previewState->windowSize).toStringList().join('/'));
    if (r.controlState)
        t << QString("close=%1").arg(r.controlState->closeAfterSuccess);
    // "none" means there is no override, while "[]" means an override that holds no extensions.
    // The writer treats the two differently, so the token must too.
    t << QString("ext=%1").arg(r.overrides.extensions ? list(*r.overrides.extensions) : "none");
    // The keys are copied into lists and sorted so that the tokens don't depend on the order in
    // which the containers hand them out.
    QStringList cleared(r.clearedOverrideKeys.begin(), r.clearedOverrideKeys.end());
    QStringList clearedArgs(r.clearedArgumentKeys.begin(), r.clearedArgumentKeys.end());
    cleared.sort();
    clearedArgs.sort();
    t << "cleared=" + list(cleared) << "clearedArgs=" + list(clearedArgs) << "diag=" + list(r.diagnostics);
    // The payload is the raw map of an older reference. A plain string converts to a list of one,
    // so "convert" and {"-q"} print alike, without brackets, and an empty list prints nothing
    // after the equals sign.
    if (r.legacyPayload) {
        for (const QString& key : r.legacyPayload->data.keys())
            t << QString("payload.%1=%2").arg(key, r.legacyPayload->data.value(key).toStringList().join(','));
    }
    if (r.userControlAction)
        t << "exe=" + r.userControlAction->executable;
    return t;
}

// Five references in a fixed order: c.one, l.one, l.empty, l.ctl, u.one. Other tests here rely on
// that order, on the count and on the source indexes, so adding or moving an item means changing
// their expected values.
QVariantList fixture(const QString& root)
{
    using namespace statekit;
    // c.one has an ordering for preview only, an extensions override and property arguments, but
    // no preview arguments. Of its four diagnostics, three each belong to one kind of override and
    // go when that override is changed or reset; "other" has to survive all of these changes.
    QVariantMap canonical = canonicalItem(
        "c.one", root + "/c1",
        {{"capability_ordering", QVariantMap{{"0", 2}}},
         {"overrides",
          QVariantMap{{"extensions", QStringList{"zz"}}, {"arguments", QVariantMap{{"property", QStringList{"-p"}}}}}},
         {"diagnostics", QStringList{"Invalid Extension Override ignored: x", "Preview argument override retained",
                                     "Property argument override retained", "other"}}});
    // The older control action keeps its extensions and arguments under "extensions" and
    // "arguments", where the older plug-ins use "formats" and "args". Its source_index counts
    // within its own source, so 0 doesn't clash with l.one.
    QVariantMap controls{
        {"schema_version", 2},
        {"execution_contract", "legacy"},
        {"id", "l.ctl"},
        {"legacy_payload", QVariantMap{{"source", "controls_actions"},
                                       {"source_index", 0},
                                       {"data", QVariantMap{{"name", "Edit"},
                                                            {"path", "/usr/bin/editor"},
                                                            {"extensions", QStringList{"txt"}},
                                                            {"arguments", QStringList{"${input_file}"}}}}}}};
    // l.empty has an empty formats list, which the row about enabling without extensions needs.
    // The trailing 1 is its source index, following l.one in the same source.
    return {canonical, legacyItem("l.one", legacyData("convert", "Conv", "/opt/conv", {{"args", QStringList{"-q"}}})),
            legacyItem("l.empty", legacyData("convert", "Empty", "/opt/empty", {{"formats", QStringList()}}), 1),
            controls, userControlItem("u.one")};
}

} // namespace

// Needed so that a Run can be a test data column and be fetched by type. The macro has to stand at
// global scope, outside the unnamed namespace, and after the alias it names.
Q_DECLARE_METATYPE(Run)

class TestStateWriter : public QObject {
    Q_OBJECT
private slots:
    void directAndStagedAgree_data()
    {
        // Each row holds one change and its outcome. An empty error means the change must succeed,
        // "@ANY@" accepts any non-empty message, and other text must match exactly. The id names
        // the reference inspected afterwards, which need not be the id passed to the writer. A
        // token that starts with '!' must be absent.
        QTest::addColumn<Run>("run");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("tokens");
        using W = ExtensionStateWriter;
        const auto P = ExtensionCapability::Preview;
        const auto Pr = ExtensionCapability::Property;
        const auto C = ExtensionCapability::Control;
        QTest::newRow("enable") << Run([](W& w, QString* e) { return w.setEnabled(u"c.one", true, e); }) << "c.one"
                                << "" << QStringList{"enabled=1", "status=0"};
        QTest::newRow("disable") << Run([](W& w, QString* e) { return w.setEnabled(u"c.one", false, e); }) << "c.one"
                                 << "" << QStringList{"enabled=0", "status=1"};
        // The call itself succeeds, yet the reference ends up disabled with status 1, because its
        // payload lists no formats. A true result from setEnabled therefore doesn't prove that the
        // reference is now enabled.
        QTest::newRow("enable without extensions")
            << Run([](W& w, QString* e) { return w.setEnabled(u"l.empty", true, e); }) << "l.empty"
            << "" << QStringList{"enabled=0", "status=1"};
        // The lookup is case-sensitive, so "C.ONE" finds nothing and the message quotes the id as
        // given. The row then inspects the real c.one, which still has no status, as in the
        // fixture.
        QTest::newRow("ids keep their case")
            << Run([](W& w, QString* e) { return w.setEnabled(u"C.ONE", true, e); }) << "c.one"
            << "Extension 'C.ONE' was not found in the registry." << QStringList{"enabled=1", "status=none"};
        // The capture binds the name P to Property, so the body sets the property ordering
        // although it reads like preview. The preview ordering of 2 from the fixture must stay
        // beside the new 5.
        QTest::newRow("ordering of one capability")
            << Run([P = Pr](W& w, QString* e) { return w.setOrdering(u"c.one", P, 5, e); }) << "c.one"
            << "" << QStringList{"ord.preview=2", "ord.property=5"};
        // The state is accepted on a user control, which has no preview capability in its hints or
        // payload to back it; the writer stores it without checking for one.
        QTest::newRow("preview state") << Run([](W& w, QString* e) {
            return w.setPreviewState(u"u.one", {1, WindowSize{preview_window::Fixed, 0.5, 0.6, 0}}, e);
        }) << "u.one"
                                       << "" << QStringList{"chrome=1", "size=0.5/0.6"};
        QTest::newRow("control state without a control capability")
            << Run([](W& w, QString* e) { return w.setControlState(u"c.one", {false}, e); }) << "c.one"
            << "" << QStringList{"close=0"};
        // An empty list is stored as an override, not taken as a reset, and with nothing left to
        // match the reference is disabled. Only the diagnostic about the invalid extension
        // override goes; the two about arguments stay.
        QTest::newRow("empty extensions override")
            << Run([](W& w, QString* e) { return w.setExtensionsOverride(u"c.one", {}, e); }) << "c.one"
            << ""
            << QStringList{"ext=[]", "enabled=0", "status=1",
                           "diag=[Preview argument override retained,Property argument override retained,other]"};
        // The writer stores the list untouched: the space, the dot, the capital letter and the
        // duplicate all come back. Anything that needs tidy extensions can't count on this method
        // to supply them.
        QTest::newRow("override kept as given") << Run([](W& w, QString* e) {
            return w.setExtensionsOverride(u"c.one", {" .B", "a", "a"}, e);
        }) << "c.one"
                                                << "" << QStringList{"ext=[ .B,a,a]", "enabled=1"};
        // Resetting removes the extensions override altogether, so the token is "none" and not
        // "[]". The property arguments live in the same overrides and must not be lost with it.
        QTest::newRow("reset extensions")
            << Run([](W& w, QString* e) { return w.resetExtensionsOverride(u"c.one", e); }) << "c.one"
            << "" << QStringList{"ext=none", "args.property=[-p]"};
        // A user control is refused with the wording for legacy extensions, here and in the next
        // row, since it has neither Manifest defaults to go back to nor a legacy payload to write
        // into.
        QTest::newRow("reset on a user control")
            << Run([](W& w, QString* e) { return w.resetExtensionsOverride(u"u.one", e); }) << "u.one"
            << "Legacy extensions do not support reset to Manifest defaults." << QStringList{"exe=/bin/true"};
        QTest::newRow("extensions of a user control")
            << Run([](W& w, QString* e) { return w.setExtensionsOverride(u"u.one", {"a"}, e); }) << "u.one"
            << "Legacy extension is missing its payload." << QStringList{"ext=none"};
        // For an older plug-in the extensions go straight into the payload's "formats", and
        // overrides.extensions stays unset. Code that reads only the override would miss the
        // change.
        QTest::newRow("older plug-in formats") << Run([](W& w, QString* e) {
            return w.setExtensionsOverride(u"l.one", {"x", "y"}, e);
        }) << "l.one"
                                               << "" << QStringList{"payload.formats=x,y", "ext=none"};
        QTest::newRow("older control action emptied")
            << Run([](W& w, QString* e) { return w.setExtensionsOverride(u"l.ctl", {}, e); }) << "l.ctl"
            << "" << QStringList{"payload.extensions=", "enabled=0", "status=1"};
        // Setting preview arguments drops only the diagnostic about the preview argument override.
        // The ones for extensions and property arguments stay, so clearing is done per kind of
        // override and not for the whole list.
        QTest::newRow("preview arguments")
            << Run([P](W& w, QString* e) { return w.setArgumentsOverride(u"c.one", P, {"-a"}, e); }) << "c.one"
            << ""
            << QStringList{"args.preview=[-a]",
                           "diag=[Invalid Extension Override ignored: x,Property argument override retained,other]"};
        // The '!' requires that the old "[-p]" token is gone. The extensions override beside it
        // has to survive, as do the diagnostics of the other kinds.
        QTest::newRow("reset property arguments")
            << Run([P = Pr](W& w, QString* e) { return w.resetArgumentsOverride(u"c.one", P, e); }) << "c.one"
            << ""
            << QStringList{"!args.property=[-p]", "ext=[zz]",
                           "diag=[Invalid Extension Override ignored: x,Preview argument override retained,other]"};
        QTest::newRow("older plug-in takes preview arguments only")
            << Run([P = Pr](W& w, QString* e) { return w.setArgumentsOverride(u"l.one", P, {"-a"}, e); }) << "l.one"
            << "PluginsLocal only supports Preview arguments." << QStringList{"payload.args=-q"};
        QTest::newRow("older plug-in preview arguments")
            << Run([P](W& w, QString* e) { return w.setArgumentsOverride(u"l.one", P, {"-z"}, e); }) << "l.one"
            << "" << QStringList{"payload.args=-z"};
        QTest::newRow("older control takes control arguments only")
            << Run([P](W& w, QString* e) { return w.setArgumentsOverride(u"l.ctl", P, {"-a"}, e); }) << "l.ctl"
            << "ControlsActions only supports Control arguments." << QStringList{"payload.arguments=${input_file}"};
        QTest::newRow("older control arguments")
            << Run([C](W& w, QString* e) { return w.setArgumentsOverride(u"l.ctl", C, {"-c"}, e); }) << "l.ctl"
            << "" << QStringList{"payload.arguments=-c"};
        // Despite its name, replaceLegacyPayload merges: the given keys are added or overwritten,
        // and keys not mentioned, such as args and name, keep their values.
        QTest::newRow("payload merge keeps the rest")
            << Run([](W& w, QString* e) {
                   return w.replaceLegacyPayload(u"l.one", {{"formats", QStringList{"q"}}}, e);
               })
            << "l.one"
            << "" << QStringList{"payload.formats=q", "payload.args=-q", "payload.name=Conv"};
        QTest::newRow("payload on a canonical reference") << Run([](W& w, QString* e) {
            return w.replaceLegacyPayload(u"c.one", {{"formats", "q"}}, e);
        }) << "c.one"
                                                          << "Cannot replace legacy payload on canonical extension."
                                                          << QStringList{"ext=[zz]"};
        // The merged payload is checked before it is kept. A type that can't be restored makes the
        // call fail, and the stored type is still "convert". The exact message isn't pinned here.
        QTest::newRow("payload that no longer restores") << Run([](W& w, QString* e) {
            return w.replaceLegacyPayload(u"l.one", {{"type", "nonsense"}}, e);
        }) << "l.one"
                                                         << "@ANY@" << QStringList{"payload.type=convert"};
        QTest::newRow("action on a canonical reference")
            << Run([](W& w, QString* e) {
                   return w.replaceUserControlAction(u"c.one", {"/bin/ls", {}, {"a"}, {}}, e);
               })
            << "c.one"
            << "Cannot replace user control action on non-user-control extension." << QStringList();
        // The name comes from the executable's file name with only the last suffix removed, so
        // "my.tool.exe" becomes "my.tool". The third member is the extension list; leaving it
        // empty disables the reference.
        QTest::newRow("action without extensions")
            << Run([](W& w, QString* e) {
                   return w.replaceUserControlAction(u"u.one", {"/x/my.tool.exe", {}, {}, {}}, e);
               })
            << "u.one"
            << "" << QStringList{"name=my.tool", "enabled=0", "status=1", "exe=/x/my.tool.exe"};
    }
    void directAndStagedAgree()
    {
        QFETCH(Run, run);
        QFETCH(QString, id);
        QFETCH(QString, error);
        QFETCH(QStringList, tokens);
        // Both settings files start with the same items, so any later difference between them
        // comes from the route the change took. Paths under the directory are the same in both.
        QTemporaryDir dir;
        QSettings direct(dir.filePath("direct.ini"), QSettings::IniFormat);
        QSettings staged(dir.filePath("staged.ini"), QSettings::IniFormat);
        const QVariantList items = fixture(dir.path());
        direct.setValue("Plugins/registry", items);
        staged.setValue("Plugins/registry", items);
        ExtensionReferenceStore directStore(&direct, 0);
        ExtensionReferenceStore stagedStore(&staged, 0);
        // Read back through the store rather than taken from the fixture, so that later
        // comparisons are between values that came out the same way.
        const QVariantList before = directStore.rawItems();

        ExtensionStateWriter directWriter(&directStore);
        // A marker text shows whether the writer touched the error string: it must still be there
        // after a success and be replaced after a refusal.
        QString directError = "untouched";
        QCOMPARE(run(directWriter, &directError), error.isEmpty());

        ExtensionStateWriter stagedWriter(&stagedStore);
        // Staging starts before the change runs, so the very same lambda now works on the staged
        // references and not on the store.
        stagedWriter.beginStaging();
        QString stagedError = "untouched";
        QCOMPARE(run(stagedWriter, &stagedError), error.isEmpty());
        QCOMPARE(stagedStore.rawItems(), before); // nothing written while staging
        // Taken before the commit, this is the list the commit is going to write; it is compared
        // below with what was really stored. It must exist even when the change was refused, and
        // committing must succeed then too.
        const std::optional<QVariant> formed = stagedWriter.stagedRegistryItems();
        QVERIFY(formed);
        QVERIFY(stagedWriter.commitStaging());
        QVERIFY(!stagedWriter.isStaging());

        if (error.isEmpty()) {
            QCOMPARE(stagedError, QString("untouched")); // success leaves the text alone
        } else {
            if (error != "@ANY@")
                QCOMPARE(directError, error);
            QVERIFY(!directError.isEmpty() && directError != "untouched");
            QCOMPARE(stagedError, directError);
            QCOMPARE(directStore.rawItems(), before); // a refused change writes nothing
        }
        // The central check: both routes leave equal raw items. For a refused change the direct
        // store equals the starting items, so this also proves that the staged commit altered
        // nothing.
        QCOMPARE(stagedStore.rawItems(), directStore.rawItems());
        QCOMPARE(formed->toList(), stagedStore.rawItems());
        // Only the staged store is inspected, since the stores have just been shown to be equal.
        for (const ExtensionRegistryReference& r : stagedStore.loadReferences()) {
            if (r.id != id)
                continue;
            const QStringList got = describe(r);
            for (const QString& t : tokens) {
                // For "!args.property=[-p]" the mark is cut off and the rest must not be among the
                // tokens. Whole tokens are compared, so "ext=[]" doesn't match "ext=[zz]".
                if (t.startsWith('!'))
                    QVERIFY2(!got.contains(t.mid(1)), qPrintable(t + " in " + got.join(" ")));
                else
                    QVERIFY2(got.contains(t), qPrintable(t + " not in " + got.join(" ")));
            }
        }
    }

    void stagingRules()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        settings.setValue("Plugins/registry", fixture(dir.path()));
        ExtensionReferenceStore store(&settings, 0);
        ExtensionStateWriter writer(&store);

        // The marker proves that the commit clears the text. This differs from the changes in the
        // table above, which leave it alone when they succeed.
        QString error = "x";
        QVERIFY(writer.commitStaging(&error)); // outside staging
        QVERIFY(error.isEmpty());

        writer.beginStaging();
        QVERIFY(writer.setEnabled(u"c.one", false));
        writer.beginStaging(); // keeps what was staged
        // During staging references() returns the staged view, in stored order, so the first entry
        // is c.one with its pending change.
        QVERIFY(!writer.references().first().enabled);
        // Removing an unknown id succeeds and is remembered; storing that id again takes it back.
        QVERIFY(writer.removeReference(u"nobody", &error));
        QVERIFY(writer.removeReference(u"u.one"));
        // A reference built by hand needs its id, contract, action and capability hint set to be
        // stored as a user control here.
        ExtensionRegistryReference added;
        added.id = "u.two";
        added.executionContract = ExecutionContract::UserControlV1;
        added.userControlAction = UserControlAction{"/bin/true", {}, {"a"}, {}};
        added.capabilityHints = {ExtensionCapability::Control};
        QVERIFY(writer.storeReference(added));
        ExtensionRegistryReference blank = added;
        // An id made only of spaces counts as no id, so the check has to trim before it tests for
        // emptiness.
        blank.id = "  ";
        QVERIFY(!writer.storeReference(blank, &error));
        QCOMPARE(error, QString("Registry reference must have an id."));

        // While a package transaction waits, every staged change is refused and changes nothing.
        settings.setValue("Plugins/package_transaction", QVariantMap{{"x", 1}});
        // The gate is looked at on each call and not just when staging begins: the transaction key
        // was set after beginStaging, yet the next change is already refused. Forming the item
        // list and committing are refused as well, and the writer stays in staging.
        const QList<ExtensionRegistryReference> staged = writer.references();
        QVERIFY(!writer.setEnabled(u"c.one", true, &error));
        QCOMPARE(error, QString("Plugin package writes are blocked pending recovery."));
        QVERIFY(!writer.storeReference(added, &error));
        QVERIFY(!writer.removeReference(u"c.one", &error));
        QVERIFY(!writer.stagedRegistryItems(&error));
        QCOMPARE(writer.references().size(), staged.size());
        QVERIFY(!writer.commitStaging(&error));
        QVERIFY(writer.isStaging());
        // Removing the key is enough to lift the gate. The staged changes made before it appeared
        // are still there and needn't be repeated.
        settings.remove("Plugins/package_transaction");

        // A write the settings can't flush keeps everything staged for another try.
        RegistryPersistFn previous = setRegistryPersistFn([](QSettings&) { return QSettings::AccessError; });
        QVERIFY(!writer.commitStaging(&error));
        // The replacement function is set outside any one writer, so it must be put back before
        // the retry, which otherwise would fail in the same way.
        setRegistryPersistFn(previous);
        QVERIFY(writer.isStaging());
        // The count is five before and after the commit, because u.two takes the place of u.one.
        // The ids checked after the retry tell the two states apart.
        QCOMPARE(store.loadReferences().size(), 5);
        QVERIFY(writer.commitStaging(&error));
        QStringList ids;
        for (const ExtensionRegistryReference& r : store.loadReferences())
            ids << r.id;
        // References that remain keep their places and a new one goes to the end, so u.two comes
        // last. The removal of "nobody" leaves no trace.
        QCOMPARE(ids, (QStringList{"c.one", "l.one", "l.empty", "l.ctl", "u.two"}));
        // The disabling of c.one was staged first and has outlived a second beginStaging, the gate
        // and a failed commit.
        QVERIFY(!store.loadReferences().first().enabled);

        // Discarding writes nothing.
        writer.beginStaging();
        QVERIFY(writer.removeReference(u"c.one"));
        writer.discardStaging();
        QCOMPARE(store.loadReferences().size(), 5);
        // Direct removal of an id that isn't stored: true, error cleared.
        error = "x";
        QVERIFY(writer.removeReference(u"nobody", &error));
        QVERIFY(error.isEmpty());
    }

    void argumentsOverrideReads()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        QVariantList items = fixture(dir.path());
        // An older plug-in whose payload has no "args" key, to set beside l.one, which has one.
        // Index 2 follows the two plug-in entries of the fixture.
        items.append(statekit::legacyItem("l.noargs", statekit::legacyData("convert", "N", "/opt/n"), 2));
        settings.setValue("Plugins/registry", items);
        ExtensionReferenceStore store(&settings, 0);
        ExtensionStateWriter writer(&store);
        const auto P = ExtensionCapability::Preview;
        // For older references the arguments are read from the payload. A missing key reads as an
        // empty list, whereas a capability the source doesn't support gives nullopt, so callers
        // must keep the two results apart.
        QCOMPARE(writer.argumentsOverride(u"l.one", P), std::optional<QStringList>(QStringList{"-q"}));
        QCOMPARE(writer.argumentsOverride(u"l.noargs", P), std::optional<QStringList>(QStringList()));
        QCOMPARE(writer.argumentsOverride(u"l.noargs", ExtensionCapability::Property), std::nullopt);
        QCOMPARE(writer.argumentsOverride(u"l.ctl", ExtensionCapability::Control),
                 std::optional<QStringList>(QStringList{"${input_file}"}));
        // c.one overrides only its property arguments, so asking for preview gives nullopt rather
        // than the other capability's list.
        QCOMPARE(writer.argumentsOverride(u"c.one", P), std::nullopt);
        writer.beginStaging();
        QVERIFY(writer.setArgumentsOverride(u"c.one", P, {"-s"}));
        QCOMPARE(writer.argumentsOverride(u"c.one", P), std::optional<QStringList>(QStringList{"-s"}));
        // Staged changes belong to the writer object. A second writer on the same store sees only
        // what is stored, so code that needs the pending value has to share the staging writer.
        QCOMPARE(ExtensionStateWriter(&store).argumentsOverride(u"c.one", P), std::nullopt); // not stored yet
        QCOMPARE(writer.argumentsOverride(u"nobody", P), std::nullopt);
    }

    void olderAndUserControlReferences()
    {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("main.ini"), QSettings::IniFormat);
        QVariantList items = fixture(dir.path());
        settings.setValue("Plugins/registry", items);
        ExtensionReferenceStore store(&settings, 0);
        ExtensionStateWriter writer(&store);
        // The payload carries a false "enabled" and a visibility of 2, to show below which values
        // reach the reference's own fields and in what form.
        const QVariantMap payload =
            statekit::legacyData("convert", "Shown", "/opt/new", {{"enabled", false}, {"title_ctrl_visibility", 2}});
        QString first;
        QString second;
        QVERIFY(writer.addLegacyReference(LegacySource::PluginsLocal, payload, &first));
        QVERIFY(writer.addLegacyReference(LegacySource::PluginsLocal, payload, &second));
        // The same payload gives the same base id, so the second one gets "_1" added instead of
        // replacing the first.
        QCOMPARE(second, first + "_1");
        QString ctl;
        QVERIFY(writer.addLegacyReference(LegacySource::ControlsActions,
                                          {{"name", "E"}, {"path", "/bin/e"}, {"extensions", QStringList()}}, &ctl));
        // A refused add must leave the caller's id variable as it was, and the marker text shows
        // that it did.
        QString bad = "kept";
        QString error;
        QVERIFY(!writer.addLegacyReference(LegacySource::None, payload, &bad, &error));
        QCOMPARE(bad, QString("kept"));
        QVERIFY(!error.isEmpty());

        QHash<QString, ExtensionRegistryReference> byId;
        for (const ExtensionRegistryReference& r : store.loadReferences())
            byId.insert(r.id, r);
        const ExtensionRegistryReference a = byId.value(first);
        const ExtensionRegistryReference b = byId.value(second);
        // The next index is worked out within each source: the plug-ins already use 0 and 1, so
        // the new ones get 2 and 3, while the control action gets 1.
        QCOMPARE(a.legacyPayload->sourceIndex, 2); // after l.one (0) and l.empty (1)
        QCOMPARE(b.legacyPayload->sourceIndex, 3);
        QCOMPARE(byId.value(ctl).legacyPayload->sourceIndex, 1); // after l.ctl (0) of its own source
        QVERIFY(!a.enabled);
        // Here the reference is disabled by its payload and has no status, unlike one disabled
        // through setEnabled, which gets status 1. Don't infer one field from the other.
        QVERIFY(!a.status);
        QCOMPARE(a.displayName, QString("Shown"));
        QCOMPARE(a.capabilityHints, QSet<ExtensionCapability>{ExtensionCapability::Preview});
        QVERIFY(a.previewState);
        // The payload asked for 2, but the preview state holds 0: the value isn't copied over as
        // it stands.
        QCOMPARE(a.previewState->titleCtrlVisibility, 0);
        QVERIFY(byId.value(ctl).enabled); // no "enabled" key: enabled, even without extensions
        QVERIFY(!byId.value(ctl).previewState);

        QString uid;
        // The generated id is "user.control." followed by a lower-case UUID without braces. With
        // no extensions the action is stored disabled, this time with a status.
        QVERIFY(writer.addUserControlAction({"/x/my.tool.exe", {}, {}, {}}, &uid));
        QVERIFY(
            QRegularExpression("^user\\.control\\.[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$").match(uid).hasMatch());
        QString uid2;
        QVERIFY(writer.addUserControlAction({"/x/run", {}, {"txt"}, {}}, &uid2));
        for (const ExtensionRegistryReference& r : store.loadReferences()) {
            if (r.id == uid) {
                QCOMPARE(r.displayName, QString("my.tool"));
                QVERIFY(!r.enabled);
                QCOMPARE(r.status, std::optional<ExtensionStatus>(ExtensionStatus::Disabled));
            }
            // With an extension given, the action starts out enabled and its status stays unset.
            if (r.id == uid2) {
                QVERIFY(r.enabled);
                QVERIFY(!r.status);
            }
        }
        // Replacing it with extensions doesn't enable it again.
        QVERIFY(writer.replaceUserControlAction(uid, {"/x/other", {}, {"md"}, {}}));
        // The action was added disabled for want of extensions, and supplying "md" leaves that as
        // it is. Replacing an action can turn a reference off, as the table row without extensions
        // shows, but turning it on takes a separate call.
        for (const ExtensionRegistryReference& r : store.loadReferences())
            if (r.id == uid)
                QVERIFY(!r.enabled);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code has to be included here,
// after the full class definition.
GLIM_TEST_CLASS(TestStateWriter)
#include "tst_statewriter.moc"
