// Older plug-in items and control actions as records: their classification, their derived and kept ids, and the
// identity text those ids come from, checked against an outside SHA-256 program.
#include "support/testprogram.h"
#include "support/testsupport.h"

#include "plugins/legacyitems.h"

#include <QStandardPaths>
#include <QTest>

namespace {

// The formats repeat "dv" with a dot and in capitals, and the path ends in a backslash, so the
// identity text shows both being normalized: the list shrinks to dv and dvx, the path to
// c:/plugins/demo.
const QVariantMap kDemoViewer{{"type", "dll"},
                              {"name", "Demo Viewer"},
                              {"entry", "DemoViewer.dll"},
                              {"path", "C:\\Plugins\\Demo\\"},
                              {"formats", QStringList{".DV", "dv", "dvx"}}};
// There is no type and no entry here; both still appear in the identity text, as empty values of
// length 0.
const QVariantMap kOpenInEditor{{"name", "Open in editor"},
                                {"path", "C:\\Tools\\Edit.exe"},
                                {"extensions", QStringList{"TXT", ".md"}},
                                {"arguments", QStringList{"${input_file}"}}};

QStringList ids(const LegacyNormalizeResult& r)
{
    QStringList out;
    for (const ExtensionRecord& rec : r.records)
        out << rec.id;
    return out;
}

// Puts together the text an item's id is hashed from. Path and entry pass through the path key and
// extensions through the extension normalizer, while name and arguments go in as written. A key
// the item lacks reads as an empty string or list, so kDemoViewer without "args" ends in
// "9:arguments:1:0".
QByteArray identityOf(const QVariantMap& item, bool control)
{
    if (control)
        return legacyIdentityBytes(
            "controls_actions", {}, item.value("name").toString(), {},
            normalizeLegacyPathKey(item.value("path").toString()),
            legacyCanonicalList(normalizeLegacyExtensionList(item.value("extensions").toStringList())),
            legacyCanonicalList(item.value("arguments").toStringList()));
    return legacyIdentityBytes("plugins_local", item.value("type").toString(), item.value("name").toString(),
                               normalizeLegacyPathKey(item.value("entry").toString()),
                               normalizeLegacyPathKey(item.value("path").toString()),
                               legacyCanonicalList(normalizeLegacyExtensionList(item.value("formats").toStringList())),
                               legacyCanonicalList(item.value("args").toStringList()));
}

} // namespace

class TestLegacyItems : public QObject {
    Q_OBJECT
private slots:
    void workedIdentityTexts_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<bool>("control");
        QTest::addColumn<QByteArray>("text");
        // Each key and value is preceded by its length. A list is itself such a text, a count and
        // then its elements: "2:2:dv:3:dvx" is 12 characters long, hence the 12 before it.
        QTest::newRow("library plug-in")
            << kDemoViewer << false
            << QByteArray("11:source_kind:13:plugins_local11:legacy_type:3:dll4:name:11:Demo Viewer5:entry:14:"
                          "demoviewer.dll4:path:15:c:/plugins/demo10:extensions:12:2:2:dv:3:dvx9:arguments:1:0");
        // The extensions keep their given order, txt before md, and are not sorted. The one
        // argument makes "1:13:${input_file}", which is 18 characters.
        QTest::newRow("control action")
            << kOpenInEditor << true
            << QByteArray(
                   "11:source_kind:16:controls_actions11:legacy_type:0:4:name:14:Open in editor5:entry:0:4:path:17:"
                   "c:/tools/edit.exe10:extensions:12:2:3:txt:2:md9:arguments:18:1:13:${input_file}");
    }
    void workedIdentityTexts()
    {
        QFETCH(QVariantMap, item);
        QFETCH(bool, control);
        QFETCH(QByteArray, text);
        // The text is compared first, so a wrong text fails here and not as a digest that tells
        // nothing about the cause.
        QCOMPARE(identityOf(item, control), text);

        // On a machine without the program the row is skipped from here on, but the text above has
        // already been checked.
        const QString sum = QStandardPaths::findExecutable("sha256sum");
        if (sum.isEmpty())
            QSKIP("no sha256sum program on this machine");
        glimtest::TestProgram program(sum);
        program.setOutput(glimtest::TestProgram::Output::CaptureStdout).withInput();
        QVERIFY(program.start());
        QVERIFY(program.write(text));
        // sha256sum reads its input to the end, so without this it would go on waiting and not
        // exit.
        program.closeInput();
        QVERIFY(program.waitForExit());
        // The program prints 64 hexadecimal digits and then a file name column, which is cut off
        // here.
        const QString digest = QString::fromLatin1(program.output().left(64));
        QCOMPARE(legacyIdDigest(text), digest);

        // The item goes in through the list that matches its kind; that list decides between
        // "legacy.control." and "legacy.plugin." in front of the digest.
        const LegacyNormalizeResult r = control ? normalizeLegacyItem({}, {item}) : normalizeLegacyItem({item}, {});
        QCOMPARE(ids(r), QStringList{QString("legacy.%1.%2").arg(control ? "control" : "plugin", digest)});
    }

    void pathKeys_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("trailing backslash") << "C:\\Plugins\\Demo\\"
                                            << "c:/plugins/demo";
        // A drive root keeps its slash, although a trailing separator is dropped elsewhere.
        QTest::newRow("drive root") << "C:\\"
                                    << "c:/";
        // "." vanishes and ".." takes back the "b" before it, which leaves a and c.
        QTest::newRow("dots") << "C:\\a\\.\\b\\..\\c"
                              << "c:/a/c";
        QTest::newRow("doubled separators") << "c:\\\\a//b"
                                            << "c:/a/b";
        // The two leading separators of a network path survive, whereas doubled ones further in
        // become one.
        QTest::newRow("network path") << "\\\\Server\\Share\\x"
                                      << "//server/share/x";
        // The second ".." cancels "x"; the third finds only a ".." before it and stays, so two
        // climbs remain in front of "y".
        QTest::newRow("relative climb") << "..\\x\\..\\..\\y"
                                        << "../../y";
        QTest::newRow("blanks kept") << " C:\\Tools\\Edit.exe"
                                     << " c:/tools/edit.exe";
    }
    void pathKeys()
    {
        QFETCH(QString, path);
        QTEST(normalizeLegacyPathKey(path), "key");
    }

    void classification()
    {
        // With no type given, the ending of the entry decides, whatever its case. Missing roles
        // are read as Preview, with a warning.
        QVariantMap dllByEntry{{"entry", "Viewer.DLL"}, {"name", "V"}, {"path", "/p"}, {"formats", QStringList{"x"}}};
        QVariantMap exe = dllByEntry;
        exe["entry"] = "viewer.exe";
        QVariantMap roles = dllByEntry;
        roles["roles"] = QStringList{" Viewer ", "editor"};
        // A plug-in whose one role is unknown is still kept: records[2] below comes from this item
        // and has Preview.
        QVariantMap editorOnly = dllByEntry;
        editorOnly["roles"] = QStringList{"editor"};
        // The type is matched without regard to case or outer blanks, so "Convert " counts as
        // convert.
        QVariantMap convert{{"type", "Convert "},
                            {"name", "C"},
                            {"entry", "c.exe"},
                            {"path", "/p"},
                            {"args", QStringList{"${input_file}", "${no_cache}"}},
                            {"ordering", 4}};
        const LegacyNormalizeResult r = normalizeLegacyItem({dllByEntry, exe, roles, editorOnly, convert}, {});
        // Five items give four records, as the one at index 1 has neither a type nor a library
        // entry and is skipped with a warning.
        QCOMPARE(r.records.size(), 4);
        QCOMPARE(r.warnings, (QStringList{"Legacy DLL plugin 'V' has missing roles; assuming Preview for compatibility",
                                          "Skipping unknown legacy plugin type '' at index 1",
                                          "Unknown legacy DLL role 'editor' in plugin 'V'",
                                          "Unknown legacy DLL role 'editor' in plugin 'V'"}));
        QCOMPARE(r.records[0].backend, ExtensionBackend::Dll);
        QCOMPARE(r.records[0].legacyOrigin->kind, 2);
        QCOMPARE(r.records[2].capabilities, QSet<ExtensionCapability>{ExtensionCapability::Preview});
        const ExtensionRecord& c = r.records[3];
        // The source index is the place in the input list, 4, and not the place among the records,
        // 3, because the skipped item still counts.
        QCOMPARE(c.legacyOrigin->sourceIndex, 4);
        QCOMPARE(c.legacyOrigin->kind, 1);
        const ExtensionInvocation inv = findInvocation(c.invocations, ExtensionCapability::Preview);
        // ${no_cache} is an instruction and not an argument: it leaves the list and sets noCache
        // instead.
        QCOMPARE(inv.arguments, QStringList{"${input_file}"});
        QVERIFY(inv.noCache);
        QCOMPARE(inv.ordering, 4);
        QCOMPARE(inv.command, QString("/p/c.exe"));
        QVERIFY(c.id.startsWith("legacy.plugin."));
    }

    void identifiers_data()
    {
        QTest::addColumn<QList<QVariantMap>>("plugins");
        QTest::addColumn<QList<QVariantMap>>("controls");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("errors");
        // The expected ids are built from the same identity text that workedIdentityTexts checks
        // against literal bytes.
        const QString base = "legacy.plugin." + legacyIdDigest(identityOf(kDemoViewer, false));
        QTest::newRow("identical items count up")
            << QList<QVariantMap>{kDemoViewer, kDemoViewer, kDemoViewer} << QList<QVariantMap>{}
            << QStringList{base, base + "_1", base + "_2"} << QStringList();
        QVariantMap kept = kDemoViewer;
        // The blanks around a kept id are trimmed before it is used.
        kept["extension_id"] = " kept.id ";
        // The first item uses its own id, yet it still counts as an occurrence of its identity, so
        // the second gets "_1" and not the bare id.
        QTest::newRow("kept id then identical item") << QList<QVariantMap>{kept, kDemoViewer} << QList<QVariantMap>{}
                                                     << QStringList{"kept.id", base + "_1"} << QStringList();
        QVariantMap blank = kDemoViewer;
        blank["extension_id"] = "   ";
        QTest::newRow("blank id counts as absent")
            << QList<QVariantMap>{blank} << QList<QVariantMap>{} << QStringList{base} << QStringList();
        QVariantMap controlKept = kOpenInEditor;
        controlKept["extension_id"] = "kept.id";
        // Kept ids must be unique across both lists. The later record is dropped with an error,
        // not renamed with a suffix.
        QTest::newRow("kept id repeated by a control action")
            << QList<QVariantMap>{kept} << QList<QVariantMap>{controlKept} << QStringList{"kept.id"}
            << QStringList{"Duplicate preserved extension_id 'kept.id' detected"};
    }
    void identifiers()
    {
        QFETCH(QList<QVariantMap>, plugins);
        QFETCH(QList<QVariantMap>, controls);
        const LegacyNormalizeResult r = normalizeLegacyItem(plugins, controls);
        QTEST(ids(r), "ids");
        QTEST(r.errors, "errors");
    }

    void restore()
    {
        // A source of None is refused even though an id was passed along.
        const LegacyNormalizeResult none = restoreLegacyRecord(LegacySource::None, kDemoViewer, u"x", 0);
        QCOMPARE(none.errors, QStringList{"Legacy restore requires a source."});
        // An empty id makes the restore derive one, the same as for a freshly read item; the index
        // 7 is stored as handed in.
        const LegacyNormalizeResult own = restoreLegacyRecord(LegacySource::PluginsLocal, kDemoViewer, {}, 7);
        QCOMPARE(own.records.size(), 1);
        QCOMPARE(own.records[0].id, "legacy.plugin." + legacyIdDigest(identityOf(kDemoViewer, false)));
        QCOMPARE(own.records[0].legacyOrigin->sourceIndex, 7);
        QCOMPARE(own.records[0].legacyOrigin->kind, 2);
        const LegacyNormalizeResult named =
            restoreLegacyRecord(LegacySource::ControlsActions, kOpenInEditor, u"c.id", 3);
        QCOMPARE(named.records[0].id, QString("c.id"));
        QCOMPARE(named.records[0].legacyOrigin->source, LegacySource::ControlsActions);
        // The command keeps its spelling and backslashes; normalized paths serve the identity text
        // alone.
        QCOMPARE(findInvocation(named.records[0].invocations, ExtensionCapability::Control).command,
                 QString("C:\\Tools\\Edit.exe"));
    }
};

GLIM_TEST_CLASS(TestLegacyItems)
#include "tst_legacyitems.moc"
