// The settings extension coordinator over stand-in pages: edits routed to the other pages and replayed into a page
// bound late, the effective viewer records and their name conflict, and the order of the checks before a commit.
#include "coordinatorkit.h"

using namespace coordkit;

// The class has no members, so rows can't affect one another: Qt Test runs a slot once for each
// row of its "_data" partner, and the slot builds its coordinator, pages and store as locals. Keep
// it that way, because a coordinator kept between rows would still hold the draft of the row
// before.
class TestExtensionCoordinator : public QObject {
    Q_OBJECT
private slots:
    // One edit on one page: what each page is told, and what the draft holds after.
    void routing_data()
    {
        // "viewers", "controls" and "properties" list the calls expected on that page, in order
        // and split at '|'; an empty text means the page must hear nothing. "value" is split the
        // same way, so "a|b" is an override of two extensions, which the pages report as "a,b".
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("viewers");
        QTest::addColumn<QString>("controls");
        QTest::addColumn<QString>("properties");
        QTest::addColumn<QString>("draft");
        // The draft starts with "on" enabled and "gone" pending deletion.
        QTest::newRow("enabled, to the others") << int(Viewers) << "enabled"
                                                << "x"
                                                << "0"
                                                << ""
                                                << "enabled x 0"
                                                << "enabled x 0"
                                                << "enabled x 0";
        // An id waiting for deletion takes no new flag: the edit is neither stored nor passed on,
        // so the other pages can't show a plug-in as enabled that the draft is about to remove.
        QTest::newRow("enabled of a deleted id") << int(Controls) << "enabled"
                                                 << "gone"
                                                 << "1"
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "";
        // An edit without an id is dropped as well; stored, it would be a draft entry that belongs
        // to no plug-in.
        QTest::newRow("enabled without id") << int(Controls) << "enabled"
                                            << ""
                                            << "1"
                                            << ""
                                            << ""
                                            << ""
                                            << "";
        // "on" has an enabled flag in the draft, so that flag is sent first, and also to the page
        // that made the edit, while the override goes only to the other two. That is why Viewers
        // hears "enabled on 1" alone.
        QTest::newRow("override, the flag to all") << int(Viewers) << "override"
                                                   << "on"
                                                   << "a|b"
                                                   << "enabled on 1"
                                                   << "enabled on 1|override on a,b"
                                                   << "enabled on 1|override on a,b"
                                                   << "override on a,b";
        // "y" has no flag in the draft, so no "enabled" call is made up for it, and Controls,
        // where the edit was made, hears nothing.
        QTest::newRow("override without a flag") << int(Controls) << "override"
                                                 << "y"
                                                 << "md"
                                                 << "override y md"
                                                 << ""
                                                 << "override y md"
                                                 << "override y md";
        QTest::newRow("override of a deleted id") << int(Controls) << "override"
                                                  << "gone"
                                                  << "md"
                                                  << ""
                                                  << ""
                                                  << ""
                                                  << "";
        // Unlike an override, a reset doesn't send the flag along, although "on" has one: the two
        // other pages get "reset on" and nothing else.
        QTest::newRow("reset") << int(Properties) << "reset"
                               << "on"
                               << ""
                               << "reset on"
                               << "reset on"
                               << ""
                               << "reset on";
        // A deletion also goes back to its source: Controls raised it and still gets "deleted on".
        // A page therefore has to cope with hearing of its own deletion.
        QTest::newRow("deletion, to every page") << int(Controls) << "deleted"
                                                 << "on"
                                                 << ""
                                                 << "deleted on"
                                                 << "deleted on"
                                                 << "deleted on"
                                                 << "deleted on";
    }
    void routing()
    {
        QFETCH(int, source);
        QFETCH(QString, edit);
        QFETCH(QString, id);
        QFETCH(QString, value);
        QFETCH(QString, viewers);
        QFETCH(QString, controls);
        QFETCH(QString, properties);
        QFETCH(QString, draft);
        Pages p;
        // These two edits go straight into the draft and not through a page, so no page is told of
        // them; the rows that expect three empty lists rely on that.
        p.c.draft().setEnabled("on", true);
        p.c.draft().setPendingDeletion("gone", true);
        StandInPage& from = p.page(source);
        // A word not named here falls through to the last branch, which is how "deleted" gets
        // there. A new kind of edit needs a branch of its own, or its rows would run as deletions.
        if (edit == "enabled")
            emit from.sigEnabledChanged(id, value == "1");
        else if (edit == "override")
            emit from.sigExtensionsOverrideChanged(id, csv(value));
        else if (edit == "reset")
            emit from.sigExtensionsOverrideReset(id);
        else
            emit from.sigReferenceDeleted(id);
        // The lists come back in the order Viewers, Controls, Properties. They are compared whole,
        // so a doubled call or a wrong order fails just like a missing one.
        const QList<QStringList> calls = p.takeAll();
        QCOMPARE(calls.at(0), csv(viewers));
        QCOMPARE(calls.at(1), csv(controls));
        QCOMPARE(calls.at(2), csv(properties));

        // The draft, as the same words, for the id of the row.
        const ExtensionSettingsDraft& d = p.c.draft();
        // The draft is put back into the words of the "draft" column. What the test itself set up
        // is left out, that is the deletion of "gone" and the flag of "on"; otherwise the override
        // row for "on" would read "enabled on 1|override on a,b" instead of "override on a,b".
        QStringList held;
        if (d.isPendingDeletion(id) && id != "gone")
            held << "deleted " + id;
        // The flag is printed as a number, so false for "x" gives "enabled x 0".
        if (id != "on" && d.enabledOverride(id))
            held << QStringLiteral("enabled %1 %2").arg(id).arg(*d.enabledOverride(id));
        if (d.overrides().hasExtensionsOverride(id))
            held << QStringLiteral("override %1 %2").arg(id, d.overrides().extensionsOverride(id).join(','));
        if (d.overrides().isExtensionsReset(id))
            held << "reset " + id;
        QCOMPARE(held, csv(draft));
        QCOMPARE(d.isPendingDeletion("gone"), true);
        // Only the deletion row touches the flag of "on": it marks "on" itself as deleted, and
        // that drops the enabled edit held for it.
        QCOMPARE(d.enabledOverride("on"), edit == "deleted" ? std::nullopt : std::optional<bool>(true));
    }

    // A page bound late gets the services, then every pending edit grouped as enabled, override, reset, deletion;
    // a page bound twice is connected once; new services reach every page with a replay; a destroyed page is gone.
    void replay()
    {
        // Locals are destroyed in reverse order, so the store comes first to outlive the
        // coordinator that is handed its service.
        Store s;
        SettingsExtensionCoordinator c;
        StandInPage viewers(Viewers);
        c.bindPage(&viewers);
        c.bindPage(&viewers);
        QCOMPARE(viewers.take(), QStringList{"services none"});
        // The edits use five different ids so that none replaces or removes another: a deletion
        // drops the edits of its own id, and "e" has none.
        emit viewers.sigEnabledChanged("a", false);
        emit viewers.sigEnabledChanged("b", true);
        emit viewers.sigExtensionsOverrideChanged("c", {"md", "txt"});
        emit viewers.sigExtensionsOverrideReset("d");
        emit viewers.sigReferenceDeleted("e");
        // The page isn't told of its own flags, override and reset; of the five edits only the
        // deletion comes back.
        QCOMPARE(viewers.take(), QStringList{"deleted e"});

        // Runs of calls with the same first word shrink to that word: "enabled a 0", "enabled b
        // 1", "override c md,txt" gives enabled, override. If the kinds were mixed, a word would
        // turn up twice and the comparison would fail.
        auto grouped = [](const QStringList& calls) {
            QStringList kinds;
            for (const QString& call : calls)
                if (kinds.isEmpty() || kinds.last() != call.section(' ', 0, 0))
                    kinds << call.section(' ', 0, 0);
            return kinds;
        };
        // A set, because the order of two edits of one kind is left open. It would also hide a
        // duplicate, so the number of calls is checked separately.
        const QSet<QString> expected{"enabled a 0", "enabled b 1", "override c md,txt", "reset d", "deleted e"};
        // Held by a pointer so that the page can be destroyed while the coordinator is still
        // alive.
        auto controls = std::make_unique<StandInPage>(Controls);
        c.bindPage(controls.get());
        QStringList calls = controls->take();
        // The services have to arrive before the edits; taking this call off the front leaves just
        // the five replayed edits.
        QCOMPARE(calls.takeFirst(), QString("services none"));
        QCOMPARE(QSet<QString>(calls.cbegin(), calls.cend()), expected);
        QCOMPARE(calls.size(), 5);
        QCOMPARE(grouped(calls), (QStringList{"enabled", "override", "reset", "deleted"}));

        c.setServices(nullptr, s.service.get(), nullptr);
        // Handing over the service must leave it staging, so that what is written later can still
        // be rolled back.
        QVERIFY(s.service->isStaging());
        // The replay gives a page its own edits too, unlike the live routing: Viewers made all
        // five and now receives all five.
        for (StandInPage* page : {&viewers, controls.get()}) {
            calls = page->take();
            QCOMPARE(calls.takeFirst(), QString("services service"));
            QCOMPARE(QSet<QString>(calls.cbegin(), calls.cend()), expected);
        }
        // Bound twice, connected once: one edit reaches the other page once.
        emit viewers.sigEnabledChanged("f", true);
        QCOMPARE(controls->take(), QStringList{"enabled f 1"});

        // The coordinator's answer follows the pages that are bound at the moment, so the change
        // reported by Controls disappears together with that page.
        controls->setPendingChanges(true);
        QVERIFY(c.hasPageChanges());
        controls.reset();
        QVERIFY(!c.hasPageChanges());
        // With Controls destroyed there is no other page to tell, and Viewers doesn't hear its own
        // edit. The emit must not reach the page that is gone.
        emit viewers.sigEnabledChanged("g", true);
        QVERIFY(viewers.take().isEmpty());
    }

    void freshCoordinator()
    {
        SettingsExtensionCoordinator c;
        QVERIFY(!c.hasPageChanges());
        QVERIFY(!c.isInstallBusy());
        QVERIFY(c.needsRuntimeReload());
        // With no candidates, staging and cancelling have nothing to do and report success, so a
        // caller needn't test for an empty list first.
        QVERIFY(c.stageCandidates());
        QVERIFY(c.cancelPreparedPackages());
        QVERIFY(!c.preparedManifest(QString()));
        // The package is adopted although no services are set. Its presence alone turns the answer
        // of stageCandidates() from true to false.
        c.adoptPreparedPackage(
            glim_plugin::PreparedPackage{glim_plugin::PackagePath::withFields("/nowhere", "/nowhere/p"), {}, false});
        QVERIFY(!c.stageCandidates()); // a candidate can't be staged without a service
    }

    // Which enabled viewers the commit would leave, and the first two of them under one name.
    void viewerNameConflict_data()
    {
        // "setup" picks the branch that fills records, references, candidates and draft in the
        // test. The expected conflict is joined with spaces, so the ids and names used here must
        // not contain any.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("conflict"); // "first second name", empty for none
        QTest::newRow("nothing at all") << "none"
                                        << "";
        QTest::newRow("two enabled, one name") << "two"
                                               << "old.one old.two Same";
        QTest::newRow("disabled one stays out") << "disabled"
                                                << "";
        QTest::newRow("disabled one switched on") << "switched on"
                                                  << "old.one old.two Same";
        // A viewer whose override is an empty list handles no extensions and drops out, so its
        // name is free even though the plug-in is still enabled.
        QTest::newRow("empty override") << "empty override"
                                        << "";
        // The draft renames old.two to "Same", which would clash. Its "formats" list is empty and
        // wins over "extensions" with "abc", so the viewer has nothing to open and leaves the
        // list. Were "extensions" read first, the row would report a conflict.
        QTest::newRow("legacy draft: formats before extensions") << "legacy draft"
                                                                 << "";
        // The imported plug-in registers its viewer under its own id, acme.view, which an older
        // plug-in already uses as its display name.
        QTest::newRow("import under a taken name") << "import"
                                                   << "old.one acme.view acme.view";
        QTest::newRow("import taken back") << "import deleted"
                                           << "";
        // The candidate has the id of the older record and takes its place, so the name
        // "acme.view" that this record held is left to the plug-in acme.view alone.
        QTest::newRow("candidate replaces its record") << "replace"
                                                       << "";
        QTest::newRow("reference switched on") << "reference"
                                               << "old.one acme.view acme.view";
    }
    void viewerNameConflict()
    {
        QFETCH(QString, setup);
        QFETCH(QString, conflict);
        Store s;
        QList<ExtensionRecord> records;
        QList<ExtensionRegistryReference> references;
        QList<glim_plugin::PreparedPackage> candidates;
        ExtensionSettingsDraft draft;
        const QString view = s.source("acme.view", extkit::previewOnly());
        if (setup == "two") {
            records << legacyViewer("old.one", "Same") << legacyViewer("old.two", "Same");
        } else if (setup == "disabled" || setup == "switched on") {
            // Both rows start with old.two disabled. Only the draft's flag differs, which shows
            // that a pending edit counts for more than the stored state.
            records << legacyViewer("old.one", "Same") << legacyViewer("old.two", "Same", false);
            if (setup == "switched on")
                draft.setEnabled("old.two", true);
        } else if (setup == "empty override") {
            records << legacyViewer("old.one", "Same") << legacyViewer("old.two", "Same");
            draft.setExtensionsOverride("old.two", {});
        } else if (setup == "legacy draft") {
            records << legacyViewer("old.one", "Same") << legacyViewer("old.two", "Other");
            draft.setLegacyDraft("old.two", {{"name", "Same"}, {"formats", QStringList()}, {"extensions", "abc"}});
        } else if (setup.startsWith("import")) {
            records << legacyViewer("old.one", "acme.view");
            candidates << candidateOf(view);
            if (setup == "import deleted")
                draft.setPendingDeletion("acme.view", true);
        } else if (setup == "replace") {
            // The older record named like the new plug-in's id is replaced by a candidate of its own id.
            records << canonicalRecord(view) << legacyViewer("old.one", "acme.view");
            candidates << candidateOf(s.source("old.one", extkit::previewOnly()));
        } else if (setup == "reference") {
            records << legacyViewer("old.one", "acme.view");
            // Only the reference is used and the candidate is not added to the list, so the viewer
            // has to be found through the reference and its manifest. It is stored as disabled,
            // and the draft's flag brings it in.
            ExtensionRegistryReference ref = candidateOf(view).reference;
            ref.enabled = false;
            references << ref;
            draft.setEnabled("acme.view", true);
        }
        const QList<ExtensionRecord> effective =
            effectivePreviewRecords(nullptr, &records, &references, candidates, draft, loadReferencedManifest);
        // The search for a conflict compares names only among viewers that will really be
        // registered, so a disabled one or one without extensions must not be left in the list,
        // even in rows where no name clashes.
        for (const ExtensionRecord& r : effective)
            QVERIFY(r.state.enabled && !r.extensions.isEmpty());
        const std::optional<ViewerNameConflict> found = firstViewerNameConflict(effective);
        const QString text = found ? QStringList({found->firstId, found->secondId, found->viewerName}).join(' ') : "";
        QCOMPARE(text, conflict);

        // The check before a commit says the same, naming the later plug-in.
        SettingsExtensionCoordinator c;
        // The coordinator gets pointers to these lists; they are declared before it and so stay
        // valid for as long as it exists.
        c.setServices(&records, nullptr, &references);
        for (const glim_plugin::PreparedPackage& p : std::as_const(candidates))
            c.adoptPreparedPackage(p);
        // The draft is copied in whole after the candidates, so the check starts from the same
        // edits as the direct call above, including the pending deletion of the "import deleted"
        // row.
        c.draft() = draft;
        QVERIFY(importwait::checkReady(c));
        SettingsValidationIssue issue;
        QCOMPARE(c.checkConflicts(&issue), conflict.isEmpty());
        if (found) {
            QCOMPARE(issue.page, int(Viewers));
            QCOMPARE(issue.extensionId, found->secondId);
            QCOMPARE(issue.displayName, found->secondName);
            QCOMPARE(issue.message, QString("Cannot enable '%1' because it conflicts with '%2' (both use viewer "
                                            "registration name '%3').")
                                        .arg(found->secondName, found->firstName, found->viewerName));
            QVERIFY(!c.commit()); // the commit refuses it too, before anything else
            QVERIFY(c.lastCommitError().startsWith("Cannot enable"));
        }
    }

    // The checks run in a fixed order and the first problem decides; later problems of the row stay unreported.
    void validationOrder_data()
    {
        // An issue is written as "page id field message", with 0, 1 and 2 for the Viewers,
        // Controls and Properties pages. In these rows field 1 goes with the executable and 2 with
        // the arguments; the others have 0.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("issue"); // page, id, field, message; empty: passes
        QTest::newRow("a page before everything") << "page"
                                                  << "0 viewers-page 0 from the page";
        QTest::newRow("Controls page before Properties") << "two pages"
                                                         << "1 controls-page 0 from the page";
        // The executable is a single blank, which counts as empty. The same row holds an override
        // that acme.view can't take, and this must stay unreported.
        QTest::newRow("custom action before overrides") << "action"
                                                        << "1 user.x 1 Action executable cannot be empty.";
        // Text still in an input field is checked before the overrides already stored, so the
        // token in "png ${nope}" is named and not the "${type_file}" of acme.view.
        QTest::newRow("typed text for Property") << "typed property"
                                                 << "2 acme.prop 0 Unknown extension matcher Token '${nope}'.";
        QTest::newRow("typed text becomes an override") << "typed ok"
                                                        << "";
        // acme.view only has the Preview capability, so "${type_file}" is refused for it. The
        // unknown token in the arguments of acme.ctl comes later in the order and isn't mentioned.
        QTest::newRow("override against the manifest")
            << "override"
            << "0 acme.view 0 Extension matcher Token '${type_file}' is only supported for Control or "
               "Property capability.";
        QTest::newRow("arguments for Control") << "arguments"
                                               << "1 acme.ctl 2 '${output_file}' is not allowed for Control capability";
        QTest::newRow("deleted or unknown ids unchecked") << "unchecked"
                                                          << "";
        QTest::newRow("viewer names last") << "names"
                                           << "0 old.two 0 Cannot enable 'Same' because it conflicts "
                                              "with 'Same' (both use viewer registration name 'Same').";
    }
    void validationOrder()
    {
        QFETCH(QString, setup);
        QFETCH(QString, issue);
        Store s;
        const QString prop = s.source("acme.prop", extkit::capabilities({"property"}));
        const QString ctl = s.source("acme.ctl", extkit::capabilities({"control"}));
        const QList<ExtensionRecord> records{canonicalRecord(s.source("acme.view", extkit::previewOnly())),
                                             canonicalRecord(prop), canonicalRecord(ctl),
                                             legacyViewer("old.one", "Same"), legacyViewer("old.two", "Same")};
        Pages p;
        p.c.setServices(&records, nullptr, nullptr);
        // A reference and not a copy: the check itself may change the draft, as it does in the
        // "typed ok" row, and the end of the test reads the result through this name.
        ExtensionSettingsDraft& d = p.c.draft();
        auto problem = [](const QString& id) {
            SettingsValidationIssue i;
            i.page = id.startsWith("controls") ? Controls : Viewers;
            i.extensionId = id;
            i.message = "from the page";
            return i;
        };
        // Every row but the last also has the viewer-name clash; rows from "action" on have no page problem.
        if (setup != "names")
            d.setEnabled("old.two", false);
        // old.two is switched on again so that the name clash is present as well; two page
        // problems and the clash compete, and the Viewers page wins.
        if (setup == "page") {
            p.viewers.problem = problem("viewers-page");
            p.controls.problem = problem("controls-page");
            d.setEnabled("old.two", true);
        } else if (setup == "two pages") {
            p.controls.problem = problem("controls-page");
            p.properties.problem = problem("properties-page");
        } else if (setup == "action") {
            d.userControlActions().insert("user.x", UserControlAction{" ", {}, {"txt"}, {}});
            d.setExtensionsOverride("acme.view", {"${type_file}"});
        } else if (setup == "typed property") {
            d.overrides().setPendingInput("acme.prop", ExtensionCapability::Property, "png ${nope}");
            d.setExtensionsOverride("acme.view", {"${type_file}"});
        } else if (setup == "typed ok") {
            d.overrides().setPendingInput("acme.prop", ExtensionCapability::Property, ".PNG, txt");
        } else if (setup == "override") {
            d.setExtensionsOverride("acme.view", {"${type_file}"});
            d.overrides().setCapabilityOverride("acme.ctl", ExtensionCapability::Control, {"${bogus}"});
        } else if (setup == "arguments") {
            d.overrides().setCapabilityOverride("acme.ctl", ExtensionCapability::Control,
                                                {"${input_file}", "${output_file}"});
        } else if (setup == "unchecked") {
            d.setExtensionsOverride("acme.unknown", {"${type_file}"});
            // Marking acme.view as deleted drops this first override. The second one, set after
            // the mark, is kept by the draft, so the row passes only if the check itself skips
            // deleted ids.
            d.setExtensionsOverride("acme.view", {"${type_file}"});
            d.setPendingDeletion("acme.view", true);
            d.setExtensionsOverride("acme.view", {"${type_file}"}); // not guarded, still skipped
        }
        SettingsValidationIssue found;
        const bool ok = p.c.checkConflicts(&found);
        QCOMPARE(ok, issue.isEmpty());
        if (!ok)
            QCOMPARE(QStringList(
                         {QString::number(found.page), found.extensionId, QString::number(found.field), found.message})
                         .join(' '),
                     issue);
        // A page's own problem stops the walk of the pages there.
        const QList<QStringList> calls = p.takeAll();
        // Controls is asked unless Viewers had a problem, and Properties unless one of the two
        // before it had. Asking further pages after a problem would show up here as an extra
        // "validate".
        QCOMPARE(calls.at(1).contains("validate"), setup != "page");
        QCOMPARE(calls.at(2).contains("validate"), setup != "page" && setup != "two pages");
        if (setup == "typed ok") {
            // The typed ".PNG, txt" is added to the plug-in's own txt and md: "png" loses its dot
            // and capitals and goes to the end, and the "txt" already there isn't repeated.
            QCOMPARE(d.overrides().extensionsOverride("acme.prop"), (QStringList{"txt", "md", "png"}));
            QVERIFY(d.overrides().pendingInputs().isEmpty());
            // A second check must pass too, now that the typed text has been taken out of the
            // draft and turned into an override.
            QVERIFY(p.c.checkConflicts(&found));
        }
    }

    // Text typed for a stored custom action and never confirmed is checked with that action.
    void typedFormatsOfStoredActions()
    {
        Store s({statekit::userControlItem("user.control.b", "/usr/bin/tool")});
        SettingsExtensionCoordinator c;
        useStore(c, s);
        // "${all}" is refused for a custom action. The action exists only in the store, not among
        // the draft's edits, and the issue still carries a readable name, "tool", the last part of
        // its executable path.
        c.draft().overrides().setPendingInput("user.control.b", ExtensionCapability::Control, "${all}");
        SettingsValidationIssue issue;
        QVERIFY(!c.checkConflicts(&issue));
        QCOMPARE(QStringList(
                     {QString::number(issue.page), issue.extensionId, QString::number(issue.field), issue.displayName}),
                 (QStringList{"1", "user.control.b", "0", "tool"}));
        // New text for the same id and capability replaces the refused one, so nothing needs
        // clearing in between.
        c.draft().overrides().setPendingInput("user.control.b", ExtensionCapability::Control, "md");
        QVERIFY(c.checkConflicts(&issue));
        QVERIFY(c.commit());
        // The commit writes the typed "md" behind the stored "txt"; typed formats extend the
        // action's list and don't replace it.
        QCOMPARE(s.storedRef("user.control.b")->userControlAction->extensions, (QStringList{"txt", "md"}));
    }
};

GLIM_TEST_CLASS(TestExtensionCoordinator)
#include "tst_extensioncoordinator.moc"
