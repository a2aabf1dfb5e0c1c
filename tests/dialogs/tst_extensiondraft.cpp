// The plug-in settings draft: override edits staged against a plug-in's manifest, pending edits shown in a page's
// presentation map, the draft applied to a real extension state service (actions added in the dialog reach the
// references the service made for them), the guards of a removal, and the custom actions' "(New Action)" record.
#include "extensiontestkit.h"
#include "support/testsupport.h"

#include "settingsdialog/extensions/extensionsettingsdraft.h"

#include <QTest>

using extkit::Store;

namespace {

// A store with one canonical viewer (txt, md; Preview arguments "${input_file} ${output_file}"), one stored custom
// action and one older plug-in.
QVariantList registryOf(const QString& root)
{
    // The tests count on these two arguments as the manifest's defaults: staging exactly this list
    // is a reset, any other valid list is an override.
    const QJsonArray arguments{"${input_file}", "${output_file}"};
    statekit::writePackage(root + "/view", "acme.view",
                           {{"capabilities", QJsonArray{"preview"}},
                            {"invocations", QJsonObject{{"preview", QJsonObject{{"arguments", arguments}}}}}});
    // The first item points at the directory written above, so the package has to be there before
    // a service reads this registry. Its position matters too: stageThroughLookup() takes the
    // first record as the viewer.
    return {statekit::canonicalItem("acme.view", root + "/view", {{"capability_hints", QVariantList{0}}}),
            statekit::userControlItem("user.control.a"),
            statekit::legacyItem("old.x", statekit::legacyData("convert", "Conv", "/opt/conv"))};
}

// The store must be declared before the records, because they are read from its service. They are
// a copy taken once, so what a test later writes to the service doesn't show in them.
struct Fixture {
    Store s;
    QList<ExtensionRecord> records;
    Fixture()
    {
        // The registry needs the store's install directory for its package and can't be built
        // earlier. The snapshot is read only after it is set; taken before, it would lack the
        // three plug-ins.
        s.setRegistry(registryOf(s.installRoot));
        records = s.service->currentSnapshot()->records();
    }
};

// The words come in a fixed order, so a whole result compares as one text, such as "accepted
// ext-reset args-reset". A refused edit without any flag gives an empty text.
QString flags(const OverrideStageResult& r)
{
    QStringList out;
    if (r.accepted)
        out << "accepted";
    if (r.extensionsChanged)
        out << "ext-changed";
    if (r.extensionsReset)
        out << "ext-reset";
    if (r.argumentsChanged)
        out << "args-changed";
    if (r.argumentsReset)
        out << "args-reset";
    return out.join(' ');
}

// Override and reset are asked separately, so a draft holding both for one id would show as
// "ext=md ext reset" and fail the row. Arguments are looked up for Preview only, the capability
// that stage() uses.
QString pending(const CapabilityOverrideDraft& o, const QString& id)
{
    QStringList out;
    if (o.hasExtensionsOverride(id))
        out << "ext=" + o.extensionsOverride(id).join(',');
    if (o.isExtensionsReset(id))
        out << "ext reset";
    if (o.hasCapabilityOverride(id, ExtensionCapability::Preview))
        out << "args=" + o.capabilityOverride(id, ExtensionCapability::Preview).join(',');
    if (o.isCapabilityReset(id, ExtensionCapability::Preview))
        out << "args reset";
    return out.join(' ');
}

// Splitting an empty text would give a list with one empty entry, which is not the same as no
// extensions.
QStringList list(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(',');
}

// The result is a copy of the reference as it was at the time of the call, so ask again after a
// further write or a rollback.
std::optional<ExtensionRegistryReference> referenceIn(const ExtensionStateService& service, const QString& id)
{
    for (const ExtensionRegistryReference& r : service.references())
        if (r.id == id)
            return r;
    return std::nullopt;
}

} // namespace

class TestExtensionDraft : public QObject {
    Q_OBJECT
private slots:
    // One edit staged, after an optional earlier one: what it reports and what the draft then holds.
    void stage_data()
    {
        // An edit is "extensions|arguments" with commas inside each part: "md|${input_file}"
        // stages one extension and one argument. "held" is what pending() prints afterwards, which
        // can be filled even when the edit was refused.
        QTest::addColumn<QString>("sources"); // "both", "none"
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("before"); // an earlier edit: "ext|args", or empty
        QTest::addColumn<QString>("edit");   // "ext|args"
        QTest::addColumn<QString>("result"); // flags
        QTest::addColumn<QString>("held");   // pending() after
        QTest::addColumn<QString>("errors");
        const QString defaults = "txt,md|${input_file},${output_file}";
        // Without records or a service there is no manifest to compare with. The edit is refused
        // without an error text, and nothing is kept; an unknown id behaves the same.
        QTest::newRow("no sources") << "none"
                                    << "acme.view"
                                    << ""
                                    << "md|x"
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("unknown id") << "both"
                                    << "acme.nobody"
                                    << ""
                                    << "md|x"
                                    << ""
                                    << ""
                                    << "";
        // The edit is refused, yet both parts stay in the draft as they were typed, so the user's
        // text isn't lost. Only the extension error is reported.
        QTest::newRow("invalid extensions kept as typed")
            << "both"
            << "acme.view"
            << ""
            << "${type_file}|x"
            << ""
            << "ext=${type_file} args=x"
            << "Extension matcher Token '${type_file}' is only supported for Control or Property capability.";
        // The valid half is stored in its normal form, ".MD,txt" as "md,txt", while the faulty
        // arguments are kept as typed. One wrong half is enough for the edit not to be accepted.
        QTest::newRow("valid extensions, invalid arguments") << "both"
                                                             << "acme.view"
                                                             << ""
                                                             << ".MD,txt|${bogus}"
                                                             << ""
                                                             << "ext=md,txt args=${bogus}"
                                                             << "Unknown placeholder Token '${bogus}'";
        // ".TXT,md" becomes txt, md and then equals the manifest, so a reset is stored and not an
        // override with the same content. The comparison therefore has to come after the
        // normalising.
        QTest::newRow("defaults in other letters are a reset") << "both"
                                                               << "acme.view"
                                                               << ""
                                                               << ".TXT,md|${input_file},${output_file}"
                                                               << "accepted ext-reset args-reset"
                                                               << "ext reset args reset"
                                                               << "";
        QTest::newRow("a new value") << "both"
                                     << "acme.view"
                                     << ""
                                     << "md|${input_file}"
                                     << "accepted ext-changed args-changed"
                                     << "ext=md args=${input_file}"
                                     << "";
        // The value already held is accepted without a change flag, so a caller can tell an edit
        // that altered something from a repeated one.
        QTest::newRow("the same value again") << "both"
                                              << "acme.view"
                                              << "md|${input_file}"
                                              << "md|${input_file}"
                                              << "accepted"
                                              << "ext=md args=${input_file}"
                                              << "";
        // The earlier edit has already stored the reset, so a second one is accepted but reports
        // no new reset.
        QTest::newRow("defaults once reset") << "both"
                                             << "acme.view" << defaults << defaults << "accepted"
                                             << "ext reset args reset"
                                             << "";
        // The resets take the place of the earlier overrides; pending() would print both if the
        // old values were still there.
        QTest::newRow("back to the defaults") << "both"
                                              << "acme.view"
                                              << "md|${input_file}" << defaults << "accepted ext-reset args-reset"
                                              << "ext reset args reset"
                                              << "";
    }
    void stage()
    {
        QFETCH(QString, sources);
        QFETCH(QString, id);
        QFETCH(QString, before);
        QFETCH(QString, edit);
        QFETCH(QString, result);
        QFETCH(QString, held);
        QFETCH(QString, errors);
        Fixture f;
        ExtensionSettingsDraft d;
        const bool both = sources == "both";
        // The draft is captured by reference, so the earlier edit and the tested one act on the
        // same draft. Records and service are passed together or not at all.
        auto stageOnce = [&](const QString& text, QStringList* errorsOut) {
            return d.stageOverrides(both ? &f.records : nullptr, both ? f.s.service.get() : nullptr, id,
                                    ExtensionCapability::Preview, list(text.section('|', 0, 0)),
                                    list(text.section('|', 1, 1)), false, errorsOut, {});
        };
        // The earlier edit passes no list for the errors, which must be allowed.
        if (!before.isEmpty())
            stageOnce(before, nullptr);
        // The list starts with an old entry because it has to be emptied even when there is
        // nothing to report; rows without an error expect an empty text.
        QStringList errorsOut{"stale"};
        const OverrideStageResult r = stageOnce(edit, &errorsOut);
        QCOMPARE(flags(r), result);
        QCOMPARE(pending(d.overrides(), id), held);
        QCOMPARE(errorsOut.join('\n'), errors);
        // An accepted result carries the extensions in normal form and in the order typed:
        // ".TXT,md" comes back as txt, md.
        if (r.accepted)
            QCOMPARE(r.extensions, list(edit.section('|', 0, 0).toLower().remove('.')));
    }

    // A page's own lookup is asked first, so a candidate not yet in the records can be staged.
    void stageThroughLookup()
    {
        Fixture f;
        ExtensionSettingsDraft d;
        // A copy of the viewer's record under an id that exists nowhere else. Records and service
        // are null in the call, so only the lookup can supply the manifest that the edit is
        // compared with.
        ExtensionRecord candidate = f.records.first();
        candidate.id = "acme.new";
        const OverrideStageResult r = d.stageOverrides(
            nullptr, nullptr, "acme.new", ExtensionCapability::Preview, {"md"}, {"${input_file}"}, false, nullptr,
            [&](const QString& id) { return id == "acme.new" ? std::optional(candidate) : std::nullopt; });
        QCOMPARE(flags(r), QString("accepted ext-changed args-changed"));
    }

    void overlay_data()
    {
        // "edits" has the parts enabled, ordering and extensions, split at '|'; an empty part
        // makes no edit. "zzz" stands for what the page showed before, so finding it in the result
        // means that key was left alone.
        QTest::addColumn<int>("capability");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("edits"); // enabled, ordering, override list or "reset"
        QTest::addColumn<QString>("sources");
        QTest::addColumn<QString>("map"); // after: key=value;...
        const int preview = int(ExtensionCapability::Preview);
        const int control = int(ExtensionCapability::Control);
        QTest::newRow("no edits, nothing changes") << preview << "acme.view"
                                                   << "|"
                                                   << "both"
                                                   << "formats=zzz";
        // The map is sorted by key, so the expected text lists enabled, formats, ordering in that
        // order, whatever order they were written in.
        QTest::newRow("only enabled and ordering") << preview << "acme.view"
                                                   << "0|3|"
                                                   << "both"
                                                   << "enabled=false;formats=zzz;ordering=3";
        QTest::newRow("override of a viewer") << preview << "acme.view"
                                              << "||md"
                                              << "both"
                                              << "formats=md";
        // For a control the override goes to "extensions" and leaves "formats" as it was; for a
        // viewer it goes to "formats". Mixing them up would leave the page showing its old list.
        QTest::newRow("override of a control") << control << "acme.view"
                                               << "||md"
                                               << "both"
                                               << "extensions=md;formats=zzz";
        QTest::newRow("reset to the manifest") << preview << "acme.view"
                                               << "||reset"
                                               << "both"
                                               << "formats=txt,md";
        // The service is null here, so the record alone must be enough to find the manifest's txt
        // and md.
        QTest::newRow("reset, record only") << preview << "acme.view"
                                            << "||reset"
                                            << "records"
                                            << "formats=txt,md";
        // With no source for the defaults the page keeps what it showed; an empty list would look
        // like a plug-in without formats.
        QTest::newRow("reset, nothing known") << preview << "acme.view"
                                              << "||reset"
                                              << "none"
                                              << "formats=zzz";
    }
    void overlay()
    {
        QFETCH(int, capability);
        QFETCH(QString, id);
        QFETCH(QString, edits);
        QFETCH(QString, sources);
        QFETCH(QString, map);
        Fixture f;
        ExtensionSettingsDraft d;
        const QStringList e = edits.split('|');
        // value() gives an empty text for a part that isn't there, so the short "|" of the first
        // row makes no edits and doesn't run past the end of the list.
        if (!e.value(0).isEmpty())
            d.setEnabled(id, e.value(0) == "1");
        if (!e.value(1).isEmpty())
            d.setOrdering(id, ExtensionCapability(capability), e.value(1).toInt());
        if (e.value(2) == "reset")
            d.overrides().resetExtensions(id);
        else if (!e.value(2).isEmpty())
            d.setExtensionsOverride(id, list(e.value(2)));
        // "extensions" is put in only for a control, so a viewer row would also fail if that key
        // were added to its map.
        QVariantMap shown{{"formats", QStringList{"zzz"}}};
        if (capability == int(ExtensionCapability::Control))
            shown.insert("extensions", QStringList{"zzz"});
        d.overlayPresentation(id, ExtensionCapability(capability), shown, sources == "none" ? nullptr : &f.records,
                              sources == "both" ? f.s.service.get() : nullptr);
        QStringList out;
        // Lists are joined with commas and other values printed as text, so false reads "false"
        // and the ordering 3 reads "3".
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            out << it.key() + "=" +
                       (it.value().typeId() == QMetaType::QStringList ? it.value().toStringList().join(',')
                                                                      : it.value().toString());
        QCOMPARE(out.join(';'), map);
    }

    // Applied to the service: an action added in the dialog is created under the service's own id, and the
    // ordering, control and enabled edits made under its provisional id land there; a removed id gets only its
    // removal; the first refused write stops the rest.
    void applyToService()
    {
        Fixture f;
        ExtensionStateService& service = *f.s.service;
        // Staging lets the second half of the test roll the writes back and start again from the
        // original registry.
        service.beginStaging();
        ExtensionSettingsDraft d;
        // An empty draft has nothing to write and succeeds even without a service.
        QVERIFY(d.applyTo(nullptr, nullptr));
        // The key is the id of an action the service already has, so this replaces that action and
        // creates none. Only the two provisional entries below may appear among the created ids.
        d.userControlActions().insert("user.control.a", UserControlAction{"/bin/ls", {}, {"log"}, {}});
        const QStringList provisional{"user.control.p1", "user.control.p2"};
        d.newUserControlActions() << std::pair{provisional[0], UserControlAction{"/bin/echo", {}, {"md"}, {}}}
                                  << std::pair{provisional[1], UserControlAction{"/bin/cat", {}, {"txt"}, {}}};
        // These edits name ids the service never learns. The actions have to be created first and
        // the ids translated, or the edits would be refused as belonging to unknown plug-ins.
        d.setOrdering(provisional[0], ExtensionCapability::Control, 5);
        d.setControlBehaviourOverride(provisional[1], false);
        d.setEnabled(provisional[0], false);
        d.setPendingDeletion("old.x", true);
        d.setExtensionsOverride("old.x", {"abc"}); // not guarded, yet never written
        d.setEnabled("acme.view", false);
        QString error;
        QVERIFY2(d.applyTo(&service, &error), qPrintable(error));
        QCOMPARE(d.createdActionIds().size(), 2);
        // The service picks an id of its own for each new action, and the draft keeps the pair.
        // The provisional id must not appear in the registry.
        for (const QString& p : provisional) {
            const QString real = d.createdActionIds().value(p);
            QVERIFY(real.startsWith("user.control.") && real != p);
            QVERIFY(referenceIn(service, real));
            QVERIFY(!referenceIn(service, p));
        }
        // Each new action got different edits, ordering 5 and disabled for the first, the close
        // flag for the second, so swapped ids would be noticed.
        const ExtensionRegistryReference first = *referenceIn(service, d.createdActionIds().value(provisional[0]));
        QCOMPARE(first.capabilityOrdering.value(ExtensionCapability::Control), 5);
        QVERIFY(!first.enabled);
        QVERIFY(!referenceIn(service, d.createdActionIds().value(provisional[1]))->controlState->closeAfterSuccess);
        QCOMPARE(referenceIn(service, "user.control.a")->userControlAction->executable, QString("/bin/ls"));
        QVERIFY(!referenceIn(service, "old.x"));
        QVERIFY(!referenceIn(service, "acme.view")->enabled);
        QVERIFY(!d.isEmpty()); // the edits stay until cleared

        // A preview state for an id nobody knows is refused: the steps before it are written, those after not.
        service.rollbackStaging();
        service.beginStaging();
        d.setPreviewState("acme.ghost", ExtensionPreviewState{1, {}});
        error.clear();
        QVERIFY(!d.applyTo(&service, &error));
        QCOMPARE(error, QString("Extension 'acme.ghost' was not found in the registry."));
        // The map is keyed by provisional id, so the second run leaves two entries, not four.
        QCOMPARE(d.createdActionIds().size(), 2);
        // These two lines fix the order of the steps: the removal comes before the preview states
        // and is written, the enabled flags come after them and are not, so acme.view is still
        // enabled.
        QVERIFY(!referenceIn(service, "old.x"));
        QVERIFY(referenceIn(service, "acme.view")->enabled);
        // A refused edit stays in the draft, as the others do, so a failed run loses nothing the
        // user entered.
        QVERIFY(d.previewState("acme.ghost"));

        d.clear();
        QVERIFY(d.isEmpty());
        QVERIFY(d.applyTo(&service, &error));
        QVERIFY(d.createdActionIds().isEmpty());
    }

    // Marking an id removed drops its edits and guards it; unmarking brings nothing back.
    void removalGuards()
    {
        ExtensionSettingsDraft d;
        // An empty id is ignored and leaves no entry behind.
        d.setEnabled(QString(), true);
        QVERIFY(d.enabledEdits().isEmpty());
        d.setEnabled("a", true);
        d.setExtensionsOverride("a", {"md"});
        d.setOrdering("a", ExtensionCapability::Preview, 3);
        // A legacy draft without an "enabled" value counts as enabled, and the draft records this
        // twice: as a flag for "b" and inside the stored map. Both have to agree.
        d.setLegacyDraft("b", {{"name", "B"}});
        QCOMPARE(d.enabledOverride("b"), std::optional<bool>(true));
        QCOMPARE(d.legacyDraft("b")->value("enabled"), QVariant(true));
        d.userControlActions().insert("a", UserControlAction{"/bin/true", {}, {}, {}});
        d.setPendingDeletion("a", true);
        QVERIFY(!d.hasEnabledOverride("a") && !d.overrides().hasExtensionsOverride("a"));
        QVERIFY(!d.hasOrderingOverride("a", ExtensionCapability::Preview));
        // The mark drops the edits held for "a" but not its entry among the custom actions;
        // whoever goes through those must look at the mark.
        QVERIFY(d.userControlActions().contains("a"));
        // While the mark is set, these setters do nothing for "a". Without that, a late signal
        // from a page could put back edits that the removal has just dropped.
        d.setEnabled("a", false);
        d.setOrdering("a", ExtensionCapability::Preview, 1);
        d.setPreviewState("a", {});
        d.setControlBehaviourOverride("a", true);
        d.setLegacyDraft("a", {});
        QVERIFY(!d.hasEnabledOverride("a") && !d.hasPreviewState("a") && !d.hasControlBehaviourOverride("a"));
        QVERIFY(!d.hasLegacyDraft("a") && !d.hasOrderingOverride("a", ExtensionCapability::Preview));
        d.setPendingDeletion("a", false);
        QVERIFY(!d.isPendingDeletion("a") && !d.hasEnabledOverride("a"));
        QVERIFY(d.orderingOverrides(ExtensionCapability::Control).isEmpty());

        CapabilityOverrideDraft& o = d.overrides();
        // Typed text is kept with its spaces, just as the user left it. Text of blanks only
        // removes the entry, and the id goes too once it has none left, so an id in
        // pendingInputs() always has something to check.
        o.setPendingInput("c", ExtensionCapability::Control, " png ");
        QCOMPARE(o.pendingInput("c", ExtensionCapability::Control), QString(" png "));
        o.setPendingInput("c", ExtensionCapability::Control, "  ");
        QVERIFY(!o.pendingInputs().contains("c"));
        // Setting an override ends the reset of the same capability. The id must also leave the
        // map of resets, as an empty entry would still look like a pending edit.
        o.resetCapabilityOverride("c", ExtensionCapability::Control);
        o.setCapabilityOverride("c", ExtensionCapability::Control, {"x"});
        QVERIFY(!o.isCapabilityReset("c", ExtensionCapability::Control) && !o.capabilityResets().contains("c"));
        const glim_plugin::PackagePath path = glim_plugin::PackagePath::withFields("/r", "/r/p");
        // Adding a path twice keeps one entry, so a single removal is enough to take it back.
        d.addPackageDeletion(path);
        d.addPackageDeletion(path);
        QCOMPARE(d.pendingPackageDeletions().size(), 1);
        d.removePackageDeletion(path);
        QVERIFY(d.pendingPackageDeletions().isEmpty());
    }

    // The custom actions before a commit, and the "(New Action)" record through fold-in, promotion and discard.
    void customActions()
    {
        ExtensionSettingsDraft d;
        const QString typedKey = ExtensionSettingsDraft::kNewActionKey;
        SettingsValidationIssue issue;
        QVERIFY(d.validateCustomActions(&issue)); // blank: nothing folded in
        QVERIFY(d.newUserControlActions().isEmpty());

        d.userControlActions().insert("b", UserControlAction{"/usr/bin/tool", {}, {"txt"}, {}});
        d.overrides().setPendingInput("b", ExtensionCapability::Control, "txt ${nope}");
        // A failed check leaves the action's formats as they were: the valid "txt" of the typed
        // text isn't taken over without the rest.
        QVERIFY(!d.validateCustomActions(&issue));
        QCOMPARE(QStringList({QString::number(issue.page), issue.extensionId, QString::number(issue.field),
                              issue.message, issue.displayName}),
                 (QStringList{"1", "b", "0", "Unknown extension matcher Token '${nope}'.", "tool"}));
        QCOMPARE(d.userControlActions().value("b").extensions, QStringList{"txt"});
        // "txt" is there already in other letters, so only "md" is added, and the typed text is
        // gone from the draft once it has been taken over.
        d.overrides().setPendingInput("b", ExtensionCapability::Control, ".TXT md");
        QVERIFY(d.validateCustomActions(&issue));
        QCOMPARE(d.userControlActions().value("b").extensions, (QStringList{"txt", "md"}));
        QVERIFY(d.overrides().pendingInputs().isEmpty());

        // A note alone already makes the record count as filled in, so the missing executable is
        // an error. The issue carries the key of the record, since no id has been made for it yet.
        d.setNewActionDraft(UserControlAction{{}, {}, {}, "only a note"});
        QVERIFY(!d.validateCustomActions(&issue));
        QCOMPARE(issue.extensionId, typedKey);
        QCOMPARE(issue.field, 1);
        QCOMPARE(issue.message, QString("Action executable cannot be empty."));

        // An executable without formats is folded in, both flags true; a second run changes nothing.
        d.setNewActionDraft(UserControlAction{"/bin/true", {}, {}, {}});
        QVERIFY(d.validateCustomActions(&issue));
        const QString folded = d.promotedNewActionId();
        // "user.control." has 13 characters and is followed by 36 more. The id is made during the
        // check, so the test can fix only its form.
        QVERIFY(folded.startsWith("user.control.") && folded.size() == 13 + 36);
        QCOMPARE(d.newUserControlActions().size(), 1);
        QCOMPARE(d.enabledOverride(folded), std::optional<bool>(true));
        QCOMPARE(d.controlBehaviourOverride(folded), std::optional<bool>(true));
        // The record is emptied once folded in; left filled, the second run would find it again.
        QVERIFY(d.newActionDraft().executable.isEmpty());
        QVERIFY(d.validateCustomActions(&issue));
        QCOMPARE(d.newUserControlActions().size(), 1);
        // Filled again, it replaces the folded entry under the same id, keeping that id's flags.
        d.setEnabled(folded, false);
        d.setNewActionDraft(UserControlAction{"/bin/false", {}, {}, {}});
        QVERIFY(d.validateCustomActions(&issue));
        QCOMPARE(d.newUserControlActions().size(), 1);
        QCOMPARE(d.newUserControlActions().at(0).second.executable, QString("/bin/false"));
        QCOMPARE(d.enabledOverride(folded), std::optional<bool>(false));

        // The editor completes the action under a key of its own: the folded entry and its edits go, its flags and
        // the typed formats move to the new key.
        d.overrides().setPendingInput(typedKey, ExtensionCapability::Control, "png");
        d.newActionCloseAfterSuccess() = false;
        d.promoteNewAction("user.control.made");
        QVERIFY(d.newUserControlActions().isEmpty());
        QVERIFY(d.promotedNewActionId().isEmpty() && !d.hasEnabledOverride(folded));
        QCOMPARE(d.enabledOverride("user.control.made"), std::optional<bool>(false));
        QCOMPARE(d.controlBehaviourOverride("user.control.made"), std::optional<bool>(false));
        QCOMPARE(d.overrides().pendingInput("user.control.made", ExtensionCapability::Control), QString("png"));
        QVERIFY(d.overrides().pendingInput(typedKey, ExtensionCapability::Control).isEmpty());
        // Promotion leaves the record's own close flag as it was set and doesn't turn it back to
        // true.
        QVERIFY(!d.newActionCloseAfterSuccess());

        // Discarding the record forgets a folded action; dropping the edits of the folded id empties the member.
        d.setNewActionDraft(UserControlAction{"/bin/true", {}, {}, {}});
        QVERIFY(d.validateCustomActions(&issue));
        d.discardNewAction();
        QVERIFY(d.newUserControlActions().isEmpty() && d.promotedNewActionId().isEmpty());
        d.setNewActionDraft(UserControlAction{"/bin/true", {}, {}, {}});
        QVERIFY(d.validateCustomActions(&issue));
        const QString again = d.promotedNewActionId();
        // Dropping the edits of an empty id must not touch the folded action; only its real id
        // clears the flag and the remembered id.
        d.dropPendingEdits(QString());
        QVERIFY(d.hasEnabledOverride(again));
        d.dropPendingEdits(again);
        QVERIFY(d.promotedNewActionId().isEmpty() && !d.hasEnabledOverride(again));
        QCOMPARE(d.newUserControlActions().size(), 1); // the list entry is the caller's to remove

        // An action marked for removal is never reported.
        d.userControlActions().insert("c", UserControlAction{});
        QVERIFY(!d.validateCustomActions(&issue));
        d.setPendingDeletion("c", true);
        QVERIFY(d.validateCustomActions(&issue));
    }
};

GLIM_TEST_CLASS(TestExtensionDraft)
#include "tst_extensiondraft.moc"
