/*
 * Checks how custom syntax definition files are read, accepted and compared with the definitions
 * the syntax library brings along. The early tests write small XML files under a test root and
 * read their header, then pass that header to the separate check of its kateversion. The later
 * ones feed hand-built candidate lists to the analysis and compare its messages word for word, so
 * a change of wording in the checked code has to be made here too. The scan test joins both
 * halves, going from a folder of files to the accepted list and the logged refusals.
 */
#include "syntaxfixture.h"

#include "viewers/text/highlighting/customsyntaxdefinitions.h"
#include "syntax/definition.h"
#include "syntax/repository.h"

#include <QTest>

using namespace glim_text::highlighting;

// Lets a candidate list be stored in a QVariant, which is how a test column holds its value. The
// macro has to stand at global scope, before the first use of the list as a column type.
Q_DECLARE_METATYPE(QList<glim_text::highlighting::CustomDefinition>)

namespace {

// Builds one candidate with the fields in the order that reads best in the rows below; a row
// describes a custom definition unless it passes true at the end.
CustomDefinition def(const QString& name, int version, const QStringList& extensions, int priority, const QString& path,
                     bool builtin = false)
{
    // The struct is filled by position and wants priority before extensions, the reverse of this
    // function's parameters. Reordering the struct's fields means changing this line as well.
    return CustomDefinition{name, version, priority, extensions, path, builtin};
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus `_data`, so the two
// must be renamed together. Slots without such a partner run once.
class TstCustomSyntaxDefinitions : public QObject {
    Q_OBJECT
private slots:
    // Each row is one file's content and the header expected from it. Values are streamed in the
    // order of the addColumn calls and must match their types; a bare string literal goes in as a
    // QString.
    void header_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("priority");
        QTest::addColumn<bool>("hasPriority");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<bool>("padded");
        QTest::addColumn<QString>("kateversion");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");

        // In rows that expect failure the values after the error are only fillers, because
        // header() returns before it fetches them.
        QTest::newRow("empty file") << QByteArray() << false << "file is empty or unreadable" << QString() << 0 << 0
                                    << false << QStringList() << false << QString() << 0 << 0;
        QTest::newRow("wrong root") << QByteArray("<?xml version=\"1.0\"?>\n<syntax name=\"X\" kateversion=\"5.0\"/>")
                                    << false << "root element is '<syntax>', expected '<language>'" << QString() << 0
                                    << 0 << false << QStringList() << false << QString() << 0 << 0;
        // The 70000 filler bytes alone exceed the 65536 that are read, so the root element lies
        // beyond the limit although the file is well formed.
        QTest::newRow("comments beyond the read limit")
            << (QByteArray("<?xml version=\"1.0\"?>\n<!--") + QByteArray(70000, 'c') +
                QByteArray("-->\n<language name=\"Late\" kateversion=\"5.0\"/>"))
            << false << "no root element found within the first 65536 bytes" << QString() << 0 << 0 << false
            << QStringList() << false << QString() << 0 << 0;
        // Only the start of this message is fixed, as the rest comes from the XML reader. The
        // trailing colon and space also tell header() to expect more text after it.
        QTest::newRow("broken xml") << QByteArray("<?xml version=\"1.0\"?>\n<<language/>") << false
                                    << "invalid XML header: " << QString() << 0 << 0 << false << QStringList() << false
                                    << QString() << 0 << 0;
        // Lenient reading in one row: version 2.9 is cut to 2, priority "high" gives 0 but still
        // counts as present, and 5.0.1 yields major 5 and minor 0. The extension list is split at
        // semicolons, trimmed and freed of empty parts, with the padding reported by a flag, while
        // the name keeps its spaces.
        QTest::newRow("numbers and padded extensions")
            << QByteArray("<language name=\" Foo \" version=\"2.9\" priority=\"high\" kateversion=\"5.0.1\" "
                          "extensions=\"  *.foo ; ;*.bar;;\"><highlighting/></language>")
            << true << QString() << " Foo " << 2 << 0 << true << QStringList{"*.foo", "*.bar"} << true << "5.0.1" << 5
            << 0;
        // The language element is never closed, yet reading succeeds, since the header is complete
        // once the start tag has been read. Version -3.7 becomes -3, cut toward zero and not
        // rounded down to -4.
        QTest::newRow("plain attributes")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE language><language name=\"Bar\" version=\"-3.7\" "
                          "priority=\"12\" kateversion=\"6.30\" extensions=\"*.bar;Barfile\">")
            << true << QString() << "Bar" << -3 << 12 << true << QStringList{"*.bar", "Barfile"} << false << "6.30" << 6
            << 30;
        // 1e300 is a valid number but does not fit an int, so the version falls back to 0. In the
        // kateversion, "abc" gives major 0 while the part after the dot is still read as 1.
        QTest::newRow("huge version reads as 0")
            << QByteArray("<language name=\"Big\" version=\"1e300\" kateversion=\"abc.1\"/>") << true << QString()
            << "Big" << 0 << 0 << false << QStringList() << false << "abc.1" << 0 << 1;
    }
    void header()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        const QString path = syntaxtest::writeBytes(syntaxtest::makeRoot() + QStringLiteral("/syntax/h.xml"), bytes);
        QVERIFY(!path.isEmpty());

        // The header and the error text start with leftovers on purpose: a reader that only
        // assigns what it finds would leave them in place and fail the checks below.
        SyntaxDefinitionHeader h;
        h.name = QStringLiteral("stale");
        h.priority = 77;
        h.hasName = true;
        QString err = QStringLiteral("stale");
        QCOMPARE(readSyntaxDefinitionHeader(path, &h, &err), ok);
        if (!ok) {
            // Compared as a prefix, because the broken XML row knows only the beginning of its
            // message.
            QVERIFY2(err.startsWith(error), qPrintable(err));
            if (error.endsWith(QLatin1String(": ")))
                QVERIFY(err.size() > error.size()); // the reader's own text follows
            // The header is reset even when nothing is assigned.
            QCOMPARE(h.name, QString());
            QCOMPARE(h.priority, 0);
            QVERIFY(!h.hasName);
            return;
        }
        // Success has to clear the error text, not just leave it alone; it held "stale" before the
        // call.
        QCOMPARE(err, QString());
        QTEST(h.name, "name");
        QVERIFY(h.hasName);
        QTEST(h.version, "version");
        QTEST(h.priority, "priority");
        QTEST(h.hasPriority, "hasPriority");
        QTEST(h.extensions, "extensions");
        // The flag is tied to the parsed list, so it is false for the row without an extensions
        // attribute.
        QCOMPARE(h.hasExtensions, !h.extensions.isEmpty());
        QTEST(h.extensionsPadded, "padded");
        QTEST(h.kateversion, "kateversion");
        QVERIFY(h.hasKateversion);
        QTEST(h.kateMajor, "major");
        QTEST(h.kateMinor, "minor");
        // Both out-parameters are optional.
        QCOMPARE(readSyntaxDefinitionHeader(path, nullptr, nullptr), true);
    }

    void missingFile()
    {
        QString err;
        QVERIFY(!readSyntaxDefinitionHeader(syntaxtest::makeRoot() + QStringLiteral("/none.xml"), nullptr, &err));
        // The prefix is 18 characters long, so a longer text means that a reason follows it.
        QVERIFY2(err.startsWith(QLatin1String("cannot open file: ")) && err.size() > 18, qPrintable(err));
    }

    // The limit is 6.30, compared by major first and minor second: 5.99 passes although 99 is
    // above 30, while 6.31 and 7.0 are refused.
    void kateVersion_data()
    {
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        const QString newer = QStringLiteral("'kateversion' %1 is newer than the supported 6.30");
        const QString invalid =
            QStringLiteral("invalid 'kateversion' value '%1'; the syntax library requires a dotted major.minor value "
                           "and would never load this definition");
        QTest::newRow("6.30") << QByteArray("kateversion=\"6.30\"") << true << QString();
        QTest::newRow("5.99") << QByteArray("kateversion=\"5.99\"") << true << QString();
        // Parts that are not numbers are no reason for refusal: with text on both sides of the dot
        // this counts as 0.1, which is below the limit.
        QTest::newRow("abc.1") << QByteArray("kateversion=\"abc.1\"") << true << QString();
        QTest::newRow("6.31") << QByteArray("kateversion=\"6.31\"") << false << newer.arg("6.31");
        QTest::newRow("7.0") << QByteArray("kateversion=\"7.0\"") << false << newer.arg("7.0");
        // Without a dot there is no minor part, so 7 is reported as invalid and not as newer than
        // the limit. In the next row the dot is there but nothing stands before it.
        QTest::newRow("7") << QByteArray("kateversion=\"7\"") << false << invalid.arg("7");
        QTest::newRow(".5") << QByteArray("kateversion=\".5\"") << false << invalid.arg(".5");
        // An empty attribute and an absent one get different messages, which works only because
        // the header records presence apart from the value.
        QTest::newRow("empty") << QByteArray("kateversion=\"\"") << false << invalid.arg("");
        QTest::newRow("absent") << QByteArray() << false
                                << "missing 'kateversion' attribute; the syntax library refuses a definition "
                                   "without one and would never claim its extensions";
    }
    void kateVersion()
    {
        QFETCH(QByteArray, attribute);
        QFETCH(bool, ok);
        const QString path = syntaxtest::writeBytes(syntaxtest::makeRoot() + QStringLiteral("/syntax/k.xml"),
                                                    "<language name=\"K\" " + attribute + "/>");
        SyntaxDefinitionHeader h;
        // Reading succeeds for all rows, even with the attribute absent; the refusal belongs to
        // the validation that follows.
        QVERIFY(readSyntaxDefinitionHeader(path, &h, nullptr));
        // Also covers the accepted rows, whose expected error is empty: validation must overwrite
        // this text on success.
        QString err = QStringLiteral("stale");
        QCOMPARE(validateKateVersion(h, &err), ok);
        QTEST(err, "error");
    }

    // Surrounding blanks go first, then the stars and dots at the front. What remains is kept as
    // it is, so "*.tar.gz" gives "tar.gz" and the closing star of "*.c*" survives.
    void normalize_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("star dot") << "*.xml"
                                  << "xml";
        QTest::newRow("padded double suffix") << "  *.tar.gz "
                                              << "tar.gz";
        QTest::newRow("star only") << "*"
                                   << "";
        // Nothing but stars and dots leaves an empty result, which the analysis must not treat as
        // an extension; shadowedBuiltins() checks that.
        QTest::newRow("stars and dots only") << "*.*."
                                             << "";
        QTest::newRow("leading dot, case kept") << ".KateProject"
                                                << "KateProject";
        QTest::newRow("no wildcard") << "Makefile"
                                     << "Makefile";
        QTest::newRow("inner star kept") << "*.c*"
                                         << "c*";
    }
    void normalize()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, normalized);
        QCOMPARE(normalizeExtensionPattern(pattern), normalized);
        // The key used for comparing is the normalized pattern in lower case, so ".KateProject"
        // and "*.kateproject" meet under one key.
        QCOMPARE(normalizedExtensionKey(pattern), normalized.toLower());
    }

    // Candidates are listed in load order, which decides ties between equal versions. Each row
    // expects the complete list of messages, and an empty list means the situation is resolved
    // without a word.
    void resolve_data()
    {
        QTest::addColumn<QList<CustomDefinition>>("candidates");
        QTest::addColumn<QStringList>("messages");

        // Names are matched without regard to case, and the message spells the name as the later
        // entry does.
        QTest::newRow("same name, equal versions: the first loaded wins")
            << QList<CustomDefinition>{def("Foo", 2, {"*.foo"}, 0, "/r/a.xml"), def("foo", 2, {"*.foo"}, 0, "/r/b.xml")}
            << QStringList{"syntax definition 'foo' declared twice: version 2 (/r/a.xml) vs version 2 (/r/b.xml); "
                           "equal versions, the first loaded (/r/a.xml) wins"};
        // The winner is named first in the message even though it was loaded second; in the next
        // row the built-in has the higher version and takes that place.
        QTest::newRow("custom with a higher version than the built-in wins")
            << QList<CustomDefinition>{def("INI Files", 7, {"*.ini"}, 0, ":/ini.xml", true),
                                       def("INI Files", 9, {"*.ini"}, 0, "/u/ini.xml")}
            << QStringList{"syntax definition 'INI Files' declared twice: version 9 (/u/ini.xml) vs version 7 "
                           "(:/ini.xml); version 9 (/u/ini.xml) wins"};
        QTest::newRow("custom with a lower version loses to the built-in")
            << QList<CustomDefinition>{def("INI Files", 7, {"*.ini"}, 0, ":/ini.xml", true),
                                       def("INI Files", 3, {"*.ini"}, 0, "/u/ini.xml")}
            << QStringList{"syntax definition 'INI Files' declared twice: version 7 (:/ini.xml) vs version 3 "
                           "(/u/ini.xml); version 7 (:/ini.xml) wins"};
        // Alpha's two patterns share the key "foo", yet it does not conflict with itself: the one
        // message is about Beta.
        QTest::newRow("equal priority on one extension")
            << QList<CustomDefinition>{def("Alpha", 1, {"*.foo", "*.FOO"}, 5, "/r/a.xml"),
                                       def("Beta", 1, {"*.Foo"}, 5, "/r/b.xml")}
            << QStringList{"extension 'foo' is claimed by 'Alpha' (/r/a.xml) and 'Beta' (/r/b.xml) with equal "
                           "priority 5; which definition wins is unspecified"};
        QTest::newRow("higher priority takes over silently")
            << QList<CustomDefinition>{def("Alpha", 1, {"*.foo"}, 5, "/r/a.xml"),
                                       def("Beta", 1, {"*.foo"}, 6, "/r/b.xml")}
            << QStringList{};
        // Alpha and Beta tie at 5, but Gamma then claims the extension with 6, so the tie no
        // longer matters. A message can therefore be settled only after all claims on the
        // extension have been seen.
        QTest::newRow("messages of a claim taken over are dropped")
            << QList<CustomDefinition>{def("Alpha", 1, {"*.foo"}, 5, "/r/a.xml"),
                                       def("Beta", 1, {"*.foo"}, 5, "/r/b.xml"),
                                       def("Gamma", 1, {"*.foo"}, 6, "/r/c.xml")}
            << QStringList{};
        QTest::newRow("two built-ins never conflict")
            << QList<CustomDefinition>{def("One", 1, {"*.h"}, 0, ":/a.xml", true),
                                       def("Two", 1, {"*.h"}, 0, ":/b.xml", true)}
            << QStringList{};
        QTest::newRow("a built-in and a custom one do")
            << QList<CustomDefinition>{def("One", 1, {"*.h"}, 0, ":/a.xml", true),
                                       def("Mine", 1, {"*.h"}, 0, "/u/m.xml")}
            << QStringList{"extension 'h' is claimed by 'One' (:/a.xml) and 'Mine' (/u/m.xml) with equal priority 0; "
                           "which definition wins is unspecified"};
        // The second "alpha" loses with version 1 against 3, so its claim on "*.bar" is void and
        // does not clash with Beta's at the same priority. The name message comes first although
        // the entries for both conflicts are interleaved.
        QTest::newRow("a losing duplicate claims nothing; names before extensions")
            << QList<CustomDefinition>{def("Alpha", 3, {"*.foo"}, 0, "/r/a.xml"),
                                       def("Beta", 1, {"*.bar"}, 0, "/r/b.xml"),
                                       def("alpha", 1, {"*.bar"}, 0, "/r/c.xml"),
                                       def("Gamma", 1, {"*.foo"}, 0, "/r/d.xml")}
            << QStringList{"syntax definition 'alpha' declared twice: version 3 (/r/a.xml) vs version 1 (/r/c.xml); "
                           "version 3 (/r/a.xml) wins",
                           "extension 'foo' is claimed by 'Alpha' (/r/a.xml) and 'Gamma' (/r/d.xml) with equal "
                           "priority 0; which definition wins is unspecified"};
        // Two empty names are not a duplicate, and the shared "*.foo" raises no conflict either.
        QTest::newRow("nameless entries take no part")
            << QList<CustomDefinition>{def("", 1, {"*.foo"}, 0, "/r/a.xml"), def("", 1, {"*.foo"}, 0, "/r/b.xml")}
            << QStringList{};
    }
    void resolve()
    {
        QFETCH(QList<CustomDefinition>, candidates);
        // The whole list is compared, so order and surplus messages count as well as wording.
        QTEST(resolveDuplicateDefinitions(candidates), "messages");
    }

    // Built-in definitions are taken into the analysis only when a custom one shares a name or an extension key.
    void shadowedBuiltins()
    {
        const KSyntaxHighlighting::Repository repo;
        const KSyntaxHighlighting::Definition json = repo.definitionForName(QStringLiteral("JSON"));
        QVERIFY(json.isValid());

        QVERIFY(findShadowedBuiltins(repo, {}).isEmpty());
        // Both patterns normalize to an empty key, and the name is empty too. If empty values were
        // allowed to match, this entry could pull in unrelated built-ins.
        QVERIFY(findShadowedBuiltins(repo, {def("", 1, {"*", " "}, 0, "/u/a.xml")}).isEmpty());

        // No extensions are given, so the match can come only from the name, again ignoring case.
        // The checks below make sure the entry is a full copy of the library's data, marked as
        // built-in.
        const QList<CustomDefinition> byName = findShadowedBuiltins(repo, {def("json", 1, {}, 0, "/u/j.xml")});
        QCOMPARE(byName.size(), 1);
        QCOMPARE(byName.at(0).name, json.name());
        QCOMPARE(byName.at(0).version, json.version());
        QCOMPARE(byName.at(0).priority, json.priority());
        QCOMPARE(byName.at(0).extensions, json.extensions());
        QCOMPARE(byName.at(0).filePath, json.filePath());
        QVERIFY(byName.at(0).builtin);

        // By extension key, in the repository's order; a custom entry with the built-in's own path is skipped.
        const QList<CustomDefinition> byExtension = findShadowedBuiltins(repo, {def("Mine", 1, {" *.GeoJSON"}, 0, "")});
        // Relies on the library having exactly one definition that claims this extension; a
        // library update that adds another would make this fail.
        QCOMPARE(byExtension.size(), 1);
        QCOMPARE(byExtension.at(0).name, QStringLiteral("JSON"));
        QVERIFY(findShadowedBuiltins(repo, {def("JSON", 1, {}, 0, json.filePath())}).isEmpty());
    }

    void filesWithoutDefinition()
    {
        const KSyntaxHighlighting::Repository repo;
        const QString builtinPath = repo.definitionForName(QStringLiteral("JSON")).filePath();
        QVERIFY(findFilesWithoutDefinition(repo, {}).isEmpty());
        // A file counts as loaded when some definition in the repository has its path: the first
        // entry passes under a name other than JSON. The two entries sharing a name are left out
        // of the report although neither path is known, while the nameless one is reported.
        const QStringList messages =
            findFilesWithoutDefinition(repo, {def("A", 1, {}, 0, builtinPath), def("Twice", 1, {}, 0, "/u/t1.xml"),
                                              def("twice", 1, {}, 0, "/u/t2.xml"), def("Lost", 1, {}, 0, "/u/lost.xml"),
                                              def("", 1, {}, 0, "/u/noname.xml")});
        QCOMPARE(messages, (QStringList{"definition file contributed no definition: /u/lost.xml",
                                        "definition file contributed no definition: /u/noname.xml"}));
    }

    // Only regular *.xml files directly in root/syntax are read; refused ones are logged and left out.
    void scan()
    {
        // The leading letters of the file names fix the expected order. The good file is written
        // first but must come second in the result, so the order follows the names and not the
        // time of writing.
        const QString root = syntaxtest::makeRoot();
        const QString good = syntaxtest::writeDefinition(root, QStringLiteral("b-good.xml"), QStringLiteral("Good"), 3,
                                                         QStringLiteral("*.good; *.gd"), 4);
        const QString other = syntaxtest::writeDefinition(root, QStringLiteral("a-other.xml"), QStringLiteral("Other"),
                                                          1, QStringLiteral("*.oth"));
        const QString missing = syntaxtest::writeBytes(root + QStringLiteral("/syntax/c-missing.xml"),
                                                       "<language name=\"NoKate\" extensions=\"*.nk\"/>");
        const QString wrongRoot =
            syntaxtest::writeBytes(root + QStringLiteral("/syntax/d-root.xml"), "<syntax name=\"X\"/>");
        // This file, the folder and the text file below must be passed over silently: they appear
        // neither in the result nor among the logged refusals.
        syntaxtest::writeDefinition(root, QStringLiteral("nested/e-nested.xml"), QStringLiteral("Nested"), 1, {});
        QDir().mkpath(root + QStringLiteral("/syntax/f-folder.xml"));
        syntaxtest::writeBytes(root + QStringLiteral("/syntax/g-text.txt"),
                               "<language name=\"T\" kateversion=\"5.0\"/>");

        // Has to exist before the scan, since the refusals are logged while it runs.
        syntaxtest::LogCapture log;
        const QList<CustomDefinition> found = scanCustomDefinitions(root);
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).name, QStringLiteral("Other"));
        QCOMPARE(found.at(0).filePath, other);
        QCOMPARE(found.at(1).name, QStringLiteral("Good"));
        QCOMPARE(found.at(1).version, 3);
        QCOMPARE(found.at(1).priority, 4);
        QCOMPARE(found.at(1).extensions, (QStringList{"*.good", "*.gd"}));
        QCOMPARE(found.at(1).filePath, good);
        QVERIFY(!found.at(1).builtin);

        const QStringList ignored = log.matching(QStringLiteral("ignoring definition file"));
        // Exactly two, in file name order: the file without a kateversion, then the one with the
        // wrong root element.
        QCOMPARE(ignored.size(), 2);
        QCOMPARE(ignored.at(0),
                 QStringLiteral("[syntax] ignoring definition file %1: missing 'kateversion' attribute; the syntax "
                                "library refuses a definition without one and would never claim its extensions")
                     .arg(missing));
        QCOMPARE(ignored.at(1),
                 QStringLiteral("[syntax] ignoring definition file %1: root element is '<syntax>', expected "
                                "'<language>'")
                     .arg(wrongRoot));

        QVERIFY(scanCustomDefinitions(syntaxtest::makeRoot(false)).isEmpty());
    }
};

GLIM_TEST_CLASS(TstCustomSyntaxDefinitions)
#include "tst_customsyntaxdefinitions.moc"
