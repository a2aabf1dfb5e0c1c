// The editor manager of the custom actions: parking and showing editors, turning a composed action into a custom
// action with a fresh id (its flags and typed formats moved in the draft), removal and validation.
#include "support/testsupport.h"

#include "settingsdialog/capability/capabilitytageditor.h"
#include "settingsdialog/controls/controlactioneditormanager.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "settingsdialog/extensions/extensionsettingsdraft.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {
// Exercises ControlActionEditorManager on a bare QWidget instead of the real settings page. The
// tests create the manager under a stack page, call init and then setActions, and follow it
// through sigActionsChanged, the parent widget of its editors and the entries it reports. Where a
// draft takes part, it is bound before the actions are loaded. The checks go from placing editors,
// through committing the composed action under a generated id, to validation that names the
// failing editor by its key.
UserControlAction act(const QString& exe, const QStringList& exts = {}, const QString& note = {})
{
    return {exe, {QStringLiteral("${input_file}")}, exts, note};
}
} // namespace

class TestControlActionEditorManager : public QObject {
    Q_OBJECT
private slots:
    void parkingAndShowing()
    {
        // The order of declaration matters: host is destroyed before page and leaves its parent
        // first, so page never tries to delete a child that lives on the stack.
        QWidget page;
        QWidget host(&page);
        auto* manager = new ControlActionEditorManager(&page);
        manager->init(1.0);
        // The spy is connected before setActions, so the count of 0 below shows that loading
        // actions isn't reported as an edit.
        QSignalSpy changed(manager, &ControlActionEditorManager::sigActionsChanged);
        manager->setActions({{QStringLiteral("a"), act(QStringLiteral("/opt/a"), {QStringLiteral("txt")})},
                             {QStringLiteral("b"), act(QStringLiteral("/opt/b"), {QStringLiteral("md")})}});
        QCOMPARE(changed.size(), 0);
        QCOMPARE(manager->parkingWidget()->parentWidget(), &page);
        QVERIFY(manager->parkingWidget()->isHidden());
        QVERIFY(manager->newEditor());
        QCOMPARE(manager->newEditor()->parentWidget(), manager->parkingWidget());

        SettingsWndControlsDetail* a = manager->showEditor(u"a", &host);
        QVERIFY(a);
        QCOMPARE(a->parentWidget(), &host);
        QVERIFY(!a->isRemoveButtonVisible());
        QCOMPARE(manager->currentActionId(), QStringLiteral("a"));
        QCOMPARE(manager->showEditor(u"a", &host), a);
        // An unknown id returns null and also hides what was shown: the editor of a goes back to
        // the parking widget and the current id becomes empty.
        QVERIFY(!manager->showEditor(u"zz", &host));
        QCOMPARE(a->parentWidget(), manager->parkingWidget());
        QVERIFY(manager->currentActionId().isEmpty());
        QVERIFY(!manager->shownEditor());

        SettingsWndControlsDetail* fresh = manager->showNewEditor(&host);
        QCOMPARE(fresh, manager->newEditor());
        // The composing editor has no id yet, so an empty currentActionId() doesn't mean that
        // nothing is shown; shownEditor() tells the two cases apart.
        QVERIFY(manager->currentActionId().isEmpty());
        manager->hideEditor();
        QCOMPARE(fresh->parentWidget(), manager->parkingWidget());

        // Edits are read back through the editors; every editor change is reported.
        manager->showEditor(u"b", &host)->setNote(QStringLiteral("n"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(manager->actions().at(1).second.note, QStringLiteral("n"));
        // An edit of the composing editor is reported too, taking the count from 1 to 2, but
        // without a program and a format it doesn't join a and b in entries().
        manager->newEditor()->setNote(QStringLiteral("incomplete"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(manager->entries().size(), 2);

        // Replacing the actions deletes the shown editor; nothing is shown afterwards.
        QPointer<SettingsWndControlsDetail> shown = manager->shownEditor();
        // The QPointer turns null by itself when its object dies, so the next check needs the old
        // editor to be gone when setActions returns; a delete left to the event loop would fail
        // it.
        manager->setActions({{QStringLiteral("c"), act(QStringLiteral("/opt/c"))}});
        QVERIFY(!shown);
        QVERIFY(!manager->shownEditor());
        QCOMPARE(changed.size(), 2);

        QVERIFY(!manager->removeAction(u"zz"));
        QCOMPARE(changed.size(), 2);
        manager->showEditor(u"c", &host);
        QVERIFY(manager->removeAction(u"c"));
        QCOMPARE(changed.size(), 3);
        QVERIFY(manager->currentActionId().isEmpty());
        QVERIFY(manager->actions().isEmpty());
    }

    // The composed action becomes a custom action once it has a program and a format.
    void commitOfANewAction_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<bool>("commits");
        // Three spaces are not an empty string, so this row needs the manager to trim the program
        // before it decides whether one is given.
        QTest::newRow("spaces and a format") << "   " << QStringList{"txt"} << false;
        QTest::newRow("program without formats") << "/opt/run.sh" << QStringList{} << false;
        QTest::newRow("both") << " /opt/run.sh " << QStringList{"txt"} << true;
    }
    void commitOfANewAction()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, formats);
        QFETCH(bool, commits);
        QWidget page;
        QWidget host(&page);
        ExtensionSettingsDraft draft;
        // Both flags are set to false rather than left unset, so that after the commit a moved
        // value can be told from a missing one.
        draft.newActionEnabled() = false;
        draft.newActionCloseAfterSuccess() = false;
        draft.overrides().setPendingInput(QStringLiteral("custom:new"), ExtensionCapability::Control,
                                          QStringLiteral("md"));
        auto* manager = new ControlActionEditorManager(&page);
        manager->init(1.0);
        manager->setDraft(&draft);
        manager->setActions({});
        SettingsWndControlsDetail* editor = manager->showNewEditor(&host);
        QSignalSpy changed(manager, &ControlActionEditorManager::sigActionsChanged);
        editor->setData(program, formats, {QStringLiteral("${input_file}")}, QString());
        QVERIFY(!changed.isEmpty());
        // A commit empties the composed action in the draft; otherwise the draft holds the program
        // exactly as typed, such as the three spaces of the first row.
        QCOMPARE(draft.newActionDraft().executable, commits ? QString() : program);
        if (!commits) {
            QVERIFY(manager->entries().isEmpty());
            QCOMPARE(manager->newEditor(), editor);
            return;
        }
        QCOMPARE(manager->entries().size(), 1);
        const QString id = manager->entries().first().id;
        // 49 is the 13 characters of "user.control." plus the 36 of a UUID written with hyphens
        // and without braces; mid(13) below cuts out that second part.
        QCOMPARE(id.size(), 49);
        QVERIFY(id.startsWith(QStringLiteral("user.control.")));
        QVERIFY(QUuid::fromString(id.mid(13)).isNull() == false);
        QCOMPARE(manager->entries().first().action.executable, program); // as typed
        // The same editor stays shown, now as the new action's; a fresh one waits for the next action.
        QCOMPARE(manager->shownEditor(), editor);
        QCOMPARE(manager->currentActionId(), id);
        QVERIFY(manager->newEditor() && manager->newEditor() != editor);
        QVERIFY(manager->newEditor()->executable().isEmpty());
        // The draft moved the composed action's choices and typed formats to the new id.
        QCOMPARE(draft.enabledOverride(id), std::optional<bool>(false));
        QCOMPARE(draft.controlBehaviourOverride(id), std::optional<bool>(false));
        QVERIFY(!draft.newActionEnabled().has_value());
        QCOMPARE(draft.overrides().pendingInput(id, ExtensionCapability::Control), QStringLiteral("md"));
        QVERIFY(draft.overrides().pendingInput(QStringLiteral("custom:new"), ExtensionCapability::Control).isEmpty());
        // The editor's chip field now types for the new id.
        editor->formatsEditor()->inputLine()->setText(QString());
        // keyClicks adds to the text already in the field, so the field is emptied first; a
        // leftover "md" would end up next to "rst" and break the exact compare.
        QTest::keyClicks(editor->formatsEditor()->inputLine(), QStringLiteral("rst"));
        QCOMPARE(draft.overrides().pendingInput(id, ExtensionCapability::Control), QStringLiteral("rst"));

        // A second action gets another id.
        manager->showNewEditor(&host)->setData(QStringLiteral("/opt/two"), {QStringLiteral("md")}, {}, {});
        // Empty arguments and an empty note don't hold up the commit; a program and one format are
        // enough.
        QCOMPARE(manager->entries().size(), 2);
        QVERIFY(manager->entries().at(1).id != id);
        QCOMPARE(manager->entries().at(1).id.size(), 49);
    }

    void validation()
    {
        QWidget page;
        auto* manager = new ControlActionEditorManager(&page);
        manager->init(1.0);
        manager->setActions({});
        SettingsValidationIssue issue;
        // An untouched composing editor is no error, so a manager without actions validates.
        QVERIFY(manager->validate(&issue));
        // Typed text that is not a format fails under the composing editor's key.
        QTest::keyClicks(manager->newEditor()->formatsEditor()->inputLine(), QStringLiteral("b@d"));
        // The validator is installed after the text was typed, so the failure can't depend on it
        // having been there during typing. Both output pointers may be null and are checked before
        // they are written.
        manager->newEditor()->setFormatValidator([](const QString& entry, QString* normalized, QString* error) {
            if (entry.contains(QLatin1Char('@'))) {
                if (error)
                    *error = QStringLiteral("Invalid format: \"%1\"").arg(entry);
                return false;
            }
            if (normalized)
                *normalized = entry;
            return true;
        });
        QVERIFY(!manager->validate(&issue));
        QCOMPARE(issue.extensionId, QStringLiteral("custom:new"));
        QCOMPARE(issue.page, int(Controls));
        QCOMPARE(issue.field, 0);
        QVERIFY(!issue.message.isEmpty());
        // The issue is optional: with a null pointer the result is still false and no details are
        // written.
        QVERIFY(!manager->validate(nullptr));
    }
};

GLIM_TEST_CLASS(TestControlActionEditorManager)
#include "tst_controlsmanager.moc"
