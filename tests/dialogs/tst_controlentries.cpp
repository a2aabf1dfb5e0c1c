// The Controls page's entries made from resolved records, the page's custom actions and stored references: kinds,
// order, the edited copy of a custom action, registered ids, shown names and state labels.
#include "support/testsupport.h"

#include "settingsdialog/controls/controlactionentry.h"

#include <QTest>

namespace {
// Derives every text from the id, so an expected value can be worked out from it: "acme.tool"
// gives the name "ACME.TOOL" and the program "/usr/bin/acme.tool". The control state is left
// unset.
ExtensionRecord controlRecord(const QString& id, ExecutionContract contract, int ordering, bool enabled = true)
{
    ExtensionRecord r;
    r.id = id;
    r.name = id.toUpper();
    r.version = QStringLiteral("1.2");
    r.author = QStringLiteral("Acme");
    r.description = QStringLiteral("about ") + id;
    r.iconPath = QStringLiteral("/opt/icons/") + id + QStringLiteral(".png");
    r.executionContract = contract;
    r.capabilities = {ExtensionCapability::Control};
    r.extensions = {QStringLiteral("txt"), QStringLiteral("md")};
    ExtensionInvocation inv;
    inv.command = QStringLiteral("/usr/bin/") + id;
    inv.arguments = {QStringLiteral("--open"), QStringLiteral("${input_file}")};
    // The position belongs to the control invocation, not to the record;
    // entriesFromRecordsAndActions expects the entries sorted by it.
    inv.ordering = ordering;
    r.invocations.insert(ExtensionCapability::Control, inv);
    r.state.enabled = enabled;
    return r;
}

// The braces fill the members by position: program, arguments, extensions, note. The single
// argument is fixed, which is why userActionNames can expect it for each program.
UserControlAction action(const QString& exe, const QStringList& extensions = {}, const QString& note = {})
{
    return {exe, {QStringLiteral("${input_file}")}, extensions, note};
}

// Puts the compared fields into one line, with the kind as its number. The optional words bring
// their own leading space, so leaving them out gives no double space: "legacy.one 1 on legacy".
QString describe(const ControlActionEntry& e)
{
    return QStringLiteral("%1 %2 %3%4%5 %6")
        .arg(e.id)
        .arg(e.kind)
        .arg(e.enabled ? QStringLiteral("on") : QStringLiteral("off"))
        .arg(e.registered ? QStringLiteral(" registered") : QString())
        .arg(e.retained ? QStringLiteral(" retained") : QString())
        .arg(e.metadata.value(QStringLiteral("name")).toString());
}
} // namespace

// The slots share no state; each one builds its records, references or entries itself and passes
// them to the functions under test.
class TestControlEntries : public QObject {
    Q_OBJECT
private slots:
    void entriesFromRecordsAndActions()
    {
        // The records are added in the order 2, 0, 1 of their positions, so the expected list
        // can't come out right without sorting.
        QList<ExtensionRecord> records;
        records << controlRecord(QStringLiteral("user.control.b"), ExecutionContract::UserControlV1, 2);
        records << controlRecord(QStringLiteral("acme.tool"), ExecutionContract::CanonicalV1, 0, false);
        ExtensionRecord legacy = controlRecord(QStringLiteral("legacy.one"), ExecutionContract::Legacy, 1);
        legacy.legacyOrigin = LegacyOrigin{LegacySource::ControlsActions, 0, 0};
        // An empty name forces the fallback to the program's name.
        legacy.name.clear();
        records << legacy;
        ExtensionRecord viewer = controlRecord(QStringLiteral("acme.viewer"), ExecutionContract::CanonicalV1, 0);
        // This record still has a control invocation from controlRecord(). It is left out of the
        // entries because the Control capability is missing.
        viewer.capabilities = {ExtensionCapability::Preview};
        records << viewer;
        // Index 0 is user.control.b in the order of adding, but its entry comes out at index 2
        // after sorting. The false here is what closeAfterSuccess is checked against there.
        records[0].state.controlState = ExtensionControlState{false};

        // One action per case: an edited copy of a record's action, a program of two spaces that
        // counts as none, formats without a program, and a program without a record.
        const QList<ControlActionPair> actions{
            {QStringLiteral("user.control.b"), action(QStringLiteral("/opt/edited.sh"), {QStringLiteral("log")})},
            {QStringLiteral("user.control.blank"), action(QStringLiteral("  "))},
            {QStringLiteral("user.control.formats"), action(QString(), {QStringLiteral("png")})},
            {QStringLiteral("user.control.new"), action(QStringLiteral("/opt/run.cmd"))},
        };
        // The registered mark comes from this set and not from having a record: legacy.one has a
        // record but isn't listed, while user.control.new is listed without one.
        const QSet<QString> known{QStringLiteral("user.control.b"), QStringLiteral("acme.tool"),
                                  QStringLiteral("user.control.new")};
        const QList<ControlActionEntry> entries =
            glim_settings_plugin::control_entries::buildControlEntries(&records, actions, known);
        QStringList got;
        for (const ControlActionEntry& e : entries)
            got << describe(e);
        // Records come first by position 0, 1, 2, then the actions without a record in their given
        // order. The edited b keeps its record's name, the action with formats alone falls back to
        // its id, and run.cmd is shown as "run".
        QCOMPARE(got, (QStringList{
                          "acme.tool 2 off registered ACME.TOOL",
                          "legacy.one 1 on legacy", // the legacy record's own action, named after its program
                          "user.control.b 1 on registered USER.CONTROL.B",
                          "user.control.formats 1 on user.control.formats",
                          "user.control.new 1 on registered run",
                      }));
        // The legacy record keeps its action; the page's edited copy replaces the stored action of its id.
        QCOMPARE(entries.at(1).action.executable, QStringLiteral("/usr/bin/legacy.one"));
        // The last suffix is cut from the program's file name, so "legacy.one" becomes "legacy".
        QCOMPARE(entries.at(1).metadata.value("name").toString(), QStringLiteral("legacy"));
        QCOMPARE(entries.at(2).action.executable, QStringLiteral("/opt/edited.sh"));
        // The page's copy replaces the formats too: "log" stands here in place of the record's
        // "txt" and "md".
        QCOMPARE(entries.at(2).metadata.value("extensions").toStringList(), QStringList{"log"});
        // The record of this entry has a control state that says false. The plug-in control at
        // index 0 has none and gets true.
        QVERIFY(!entries.at(2).closeAfterSuccess);
        QVERIFY(entries.at(0).closeAfterSuccess);

        // A plug-in control carries its item map, its entry script first among the arguments.
        const QVariantMap canonical = entries.at(0).metadata;
        QCOMPARE(canonical.value("type").toString(), QStringLiteral("canonical"));
        QCOMPARE(canonical.value("version").toString(), QStringLiteral("1.2"));
        QCOMPARE(canonical.value("enabled").toBool(), false);
        QCOMPARE(canonical.value("path").toString(), QStringLiteral("/usr/bin/acme.tool"));
        QCOMPARE(canonical.value("icon_path").toString(), QStringLiteral("/opt/icons/acme.tool.png"));
        // Index 1 is acme.tool in the order of adding. The map read above is a copy made before
        // this change, so a second build is needed to see the script.
        records[1].invocations[ExtensionCapability::Control].entry = QStringLiteral("main.py");
        const QVariantMap withEntry =
            glim_settings_plugin::control_entries::buildControlEntries(&records, {}, {}).first().metadata;
        // The script goes in front of the invocation's own arguments, whose order is kept.
        QCOMPARE(withEntry.value("arguments").toStringList(), (QStringList{"main.py", "--open", "${input_file}"}));

        // Without records only the page's actions with a program or formats appear.
        QCOMPARE(glim_settings_plugin::control_entries::buildControlEntries(nullptr, actions, {}).size(), 3);
    }

    void userActionNames_data()
    {
        // The two names are expected apart because they differ in their fallback when the program
        // gives no base name.
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        QTest::newRow("program") << "C:/Tools/run.cmd"
                                 << "run"
                                 << "run";
        // Just the last suffix is cut, so "tool.portable.exe" keeps "portable".
        QTest::newRow("two suffixes") << "/opt/tool.portable.exe"
                                      << "tool.portable"
                                      << "tool.portable";
        // Cutting the suffix from ".hidden" leaves nothing. The stored name then falls back to the
        // whole path, the displayed one to the file name.
        QTest::newRow("hidden file") << "/opt/.hidden"
                                     << "/opt/.hidden"
                                     << ".hidden";
        // With no program at all the stored name is the id passed in the test below, while the
        // display shows a placeholder text.
        QTest::newRow("none") << ""
                              << "the.id"
                              << "(New Action)";
    }
    void userActionNames()
    {
        QFETCH(QString, executable);
        QFETCH(QString, name);
        QFETCH(QString, display);
        const QVariantMap m =
            glim_settings_plugin::control_entries::userActionMetadata(QStringLiteral("the.id"), action(executable));
        QCOMPARE(m.value("name").toString(), name);
        QCOMPARE(m.value("extension_id").toString(), QStringLiteral("the.id"));
        // The path stays exactly as given, whatever was cut or replaced to make the name.
        QCOMPARE(m.value("path").toString(), executable);
        QCOMPARE(m.value("type").toString(), QStringLiteral("Custom"));
        QCOMPARE(m.value("arguments").toStringList(), QStringList{"${input_file}"});
        QCOMPARE(glim_settings_plugin::control_entries::newActionDisplayName(executable), display);
    }

    void builtinAndRetained()
    {
        // The three flags map by position to the entries, so the false in the middle belongs to
        // reveal_in_explorer.
        const QList<ControlActionEntry> b =
            glim_settings_plugin::control_entries::builtinControlEntries(true, false, true);
        QCOMPARE(b.size(), 3);
        const QStringList keys{"open_with_default", "reveal_in_explorer", "same_type_navigation"};
        const QStringList names{"Open with default application", "Display in the file manager", "Enable navigation"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(b.at(i).id, QStringLiteral("builtin.control.") + keys.at(i));
            QCOMPARE(b.at(i).builtinKey, keys.at(i));
            QCOMPARE(b.at(i).kind, int(ControlActionEntry::Builtin));
            QCOMPARE(b.at(i).metadata.value("name").toString(), names.at(i));
            QCOMPARE(b.at(i).metadata.value("builtin_icon").toInt(), 0xE922);
            // Built-in entries show no state, not even the second one, which is off.
            QCOMPARE(b.at(i).stateText(), QString());
        }
        QCOMPARE((QList<bool>{b.at(0).enabled, b.at(1).enabled, b.at(2).enabled}), (QList<bool>{true, false, true}));

        // The display name is left unset at first, so the entry has to fall back to the id.
        ExtensionRegistryReference ref;
        ref.id = QStringLiteral("gone.plugin");
        ref.packageRoot = QStringLiteral("/plugins/gone");
        ref.diagnostics = {QStringLiteral("manifest missing"), QStringLiteral("folder gone")};
        ControlActionEntry r = glim_settings_plugin::control_entries::retainedEntry(ref);
        QCOMPARE(r.kind, int(ControlActionEntry::Retained));
        QVERIFY(r.retained && !r.enabled);
        QCOMPARE(r.metadata.value("name").toString(), QStringLiteral("gone.plugin"));
        // Several diagnostics become one description, one per line and in their stored order.
        QCOMPARE(r.metadata.value("description").toString(), QStringLiteral("manifest missing\nfolder gone"));
        QCOMPARE(r.metadata.value("path").toString(), QStringLiteral("/plugins/gone"));
        QCOMPARE(r.stateText(), QStringLiteral("Unavailable"));
        // The entry r was built before this and is unaffected; a new one is built to show that a
        // display name wins over the id.
        ref.displayName = QStringLiteral("Gone");
        QCOMPARE(glim_settings_plugin::control_entries::retainedEntry(ref).metadata.value("name").toString(),
                 QStringLiteral("Gone"));
    }

    void stateTexts_data()
    {
        // The kind is an int column, so the enum values are cast: the stream operator of a data
        // row expects the exact type of its column.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("retained");
        QTest::addColumn<QString>("text");
        QTest::newRow("built-in") << int(ControlActionEntry::Builtin) << true << false << "";
        // Being off makes no difference to a custom action's text.
        QTest::newRow("custom") << int(ControlActionEntry::UserAction) << false << false << "Custom";
        // Retained outranks both the kind and the enabled state: this action is on and still reads
        // "Unavailable".
        QTest::newRow("custom retained") << int(ControlActionEntry::UserAction) << true << true << "Unavailable";
        QTest::newRow("plug-in on") << int(ControlActionEntry::Canonical) << true << false << "Enabled";
        QTest::newRow("plug-in off") << int(ControlActionEntry::Canonical) << false << false << "Disabled";
        // The retained flag is false here, so the kind alone must be enough for "Unavailable".
        QTest::newRow("retained") << int(ControlActionEntry::Retained) << false << false << "Unavailable";
    }
    void stateTexts()
    {
        QFETCH(int, kind);
        QFETCH(bool, enabled);
        QFETCH(bool, retained);
        QFETCH(QString, text);
        // Nothing but these three fields is set, so the text must not depend on the id or the
        // metadata.
        ControlActionEntry e;
        e.kind = kind;
        e.enabled = enabled;
        e.retained = retained;
        QCOMPARE(e.stateText(), text);
    }
};

GLIM_TEST_CLASS(TestControlEntries)
#include "tst_controlentries.moc"
