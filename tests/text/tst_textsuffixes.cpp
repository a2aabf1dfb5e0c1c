/*
 * Checks which suffixes the text viewer claims, how the user's extra and excluded lists change
 * them, and which viewers a suffix then leads to. Syntax definitions are written into root
 * folders, a repository holder puts such roots in force, and the suffix functions answer from that
 * repository. The test classes follow this path: first the lists, then their registration with the
 * viewer manager, then the list made ahead with the prebuilt repository. Settings and roots
 * outlive a single function, so the first class puts them back after changing them.
 */
#include "syntaxfixture.h"
#include "textuifixture.h"

#include "app/families/builtinfamilies.h"
#include "framework/viewermanager.h"
#include "support/workerthreads.h"
#include "syntax/definition.h"
#include "utilities/utilitiesprj.h"
#include "viewers/text/highlighting/highlightingrepository.h"
#include "viewers/text/texthighlighting.h"

#include <QSet>
#include <QTest>
#include <QTranslator>

using namespace glim_text;

namespace {

// Compares neighbours and accepts equal ones, so an empty or one-entry list counts as sorted. "b",
// "A" fails at i = 1, while "a", "A", "b" passes.
bool sortedIgnoringCase(const QStringList& list)
{
    for (qsizetype i = 1; i < list.size(); ++i) {
        if (list.at(i - 1).compare(list.at(i), Qt::CaseInsensitive) > 0)
            return false;
    }
    return true;
}

} // namespace

class TstTextSuffixes : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void initTestCase()
    {
        QVERIFY(textui::settings());
        // A user root with definitions whose patterns show the textual transformation.
        m_root = syntaxtest::makeRoot();
        // The patterns cover the steps of the transformation: stars and dots drop out and letters
        // become lower case. "*.tar.GLIMZ" gives "targlimz", "Glim*Rc" gives "glimrc", and "*."
        // leaves the empty string, which is kept as a suffix.
        syntaxtest::writeDefinition(m_root, QStringLiteral("odd.xml"), QStringLiteral("Glim Odd"), 1,
                                    QStringLiteral("*.tar.GLIMZ;Glimfile;*.TXT;*.;Glim*Rc"));
        // A hidden definition is left out of the overall suffix list but still answers when asked
        // for by name; allSuffixes and ofDefinition check one side each.
        syntaxtest::writeDefinition(m_root, QStringLiteral("hidden.xml"), QStringLiteral("Glim Hidden"), 1,
                                    QStringLiteral("*.glimhidden"), 0, "hidden=\"true\"");
        m_holder = highlighting::makeRepositoryHolder(m_root);
    }
    void cleanupTestCase()
    {
        m_holder.reset();
        setList("Text/extra_support", {});
        setList("Text/exclude", {});
    }
    // Qt Test runs this ahead of each function and each data row, so the lists set by one row of
    // supported() do not reach the next.
    void init()
    {
        setList("Text/extra_support", {});
        setList("Text/exclude", {});
    }

    void allSuffixes()
    {
        const QStringList all = allDefinitionSuffixes();
        // value(0) yields an empty string on an empty list, so that case fails the comparison
        // instead of asserting.
        QCOMPARE(all.value(0), QStringLiteral("txt"));
        QCOMPARE(all.count(QStringLiteral("txt")), 1); // also claimed by *.txt and *.TXT
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());
        for (const char* s : {"targlimz", "glimfile", "glimrc", "", "cpp", "json", "kateproject"})
            QVERIFY2(all.contains(QString::fromLatin1(s)), s);
        QVERIFY(!all.contains(QStringLiteral("glimhidden")));
        for (const QString& s : all)
            QCOMPARE(s, s.toLower());
    }

    // The result is seen as a sorted block followed by the user's new suffixes. The tail column
    // holds that second part, and absent names what must be in neither.
    void supported_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("exclude");
        QTest::addColumn<QStringList>("tail"); // appended after the sorted part
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("no user settings") << QStringList() << QStringList() << QStringList() << QStringList();
        // "  MD " is trimmed and lowered to "md", which a definition already claims, so it adds
        // nothing; "Foo" becomes "foo" and the blank entry vanishes.
        QTest::newRow("known extra skipped, new one appended")
            << QStringList{"  MD ", "Foo", " "} << QStringList() << QStringList{"foo"} << QStringList();
        QTest::newRow("txt excluded") << QStringList() << QStringList{"TXT"} << QStringList() << QStringList{"txt"};
        // Exclusion applies to the extras too: "glimextra" is dropped from the tail and "json"
        // from the sorted block, leaving "glimother" as the whole tail.
        QTest::newRow("an extra suffix can be excluded again")
            << QStringList{"glimextra", "glimother"} << QStringList{"glimextra", "json"} << QStringList{"glimother"}
            << QStringList{"glimextra", "json"};
    }
    void supported()
    {
        QFETCH(QStringList, extra);
        QFETCH(QStringList, exclude);
        QFETCH(QStringList, tail);
        QFETCH(QStringList, absent);
        setList("Text/extra_support", extra);
        setList("Text/exclude", exclude);

        QStringList expected = allDefinitionSuffixes();
        expected.sort(Qt::CaseInsensitive);
        const QStringList list = supportedSuffixes();
        QVERIFY(list.size() >= tail.size());
        // The list is split at its size minus that of the tail: with one tail entry, the last
        // element is compared here and all before it forms the sorted block.
        QCOMPARE(list.mid(list.size() - tail.size()), tail);
        const QStringList sorted = list.mid(0, list.size() - tail.size());
        QVERIFY(sortedIgnoringCase(sorted));
        for (const QString& s : absent) {
            QVERIFY2(!list.contains(s), qPrintable(s));
            expected.removeAll(s);
        }
        QCOMPARE(sorted, expected);
        QCOMPARE(list.count(QStringLiteral("txt")), absent.contains(QStringLiteral("txt")) ? 0 : 1);
        QCOMPARE(list.count(QStringLiteral("md")), 1);
    }

    void ofDefinition_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("exact name") << "JSON"
                                    << QStringList{"json", "kateproject", "arcconfig", "geojson", "gltf", "theme"};
        QTest::newRow("letter case counts") << "json" << QStringList();
        QTest::newRow("hidden definitions count") << "Glim Hidden" << QStringList{"glimhidden"};
        // Unlike the merged list, which starts with "txt", this one keeps the order of the
        // patterns, so "txt" stands third, where "*.TXT" was written.
        QTest::newRow("order and duplicates kept")
            << "Glim Odd" << QStringList{"targlimz", "glimfile", "txt", "", "glimrc"};
        QTest::newRow("unknown") << "No Such Definition" << QStringList();
    }
    void ofDefinition()
    {
        QFETCH(QString, name);
        QTEST(suffixesOfDefinition(name), "expected");
    }

    void namedLists()
    {
        QCOMPARE(jsonSuffixes(), suffixesOfDefinition(QStringLiteral("JSON")));
        QVERIFY(xmlSuffixes().contains(QStringLiteral("xml")));
        QVERIFY(!xmlSuffixes().contains(QStringLiteral("json")));
        QVERIFY(markdownSuffixes().contains(QStringLiteral("md")));
        QVERIFY(htmlSuffixes().contains(QStringLiteral("html")));
        // Definition names are case-sensitive, so the lower-case "xml" names none, whereas
        // isXmlSuffix below takes suffixes in any letter case.
        QVERIFY(suffixesOfDefinition(QStringLiteral("xml")).isEmpty());
        QVERIFY(isXmlSuffix(u"XML"));
        // The two answers are compared with each other, so the check holds whether or not the XML
        // definition claims "svg".
        QVERIFY(isXmlSuffix(u"svg") == xmlSuffixes().contains(QStringLiteral("svg")));
        QVERIFY(!isXmlSuffix(u"json"));
        QVERIFY(isJsonSuffix(u"GeoJSON"));
        QVERIFY(!isJsonSuffix(u"xml"));
        QVERIFY(!isJsonSuffix(u""));
    }

    void definitionName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("c++") << "/some/dir/main.cpp"
                             << "c++";
        QTest::newRow("file name pattern") << "/p/CMakeLists.txt"
                                           << "cmake";
        QTest::newRow("custom definition") << "/p/Glimfile"
                                           << "glim odd";
        QTest::newRow("unclaimed") << "/p/file.glimunknown"
                                   << "none";
        QTest::newRow("no file name") << ""
                                      << "none";
    }
    void definitionName()
    {
        QFETCH(QString, path);
        QTEST(definitionNameForFile(path), "name");
    }

    // The lists follow the repository's roots at the next call.
    void followsRoots()
    {
        const QString extra = syntaxtest::makeRoot();
        syntaxtest::writeDefinition(extra, QStringLiteral("late.xml"), QStringLiteral("Glim Late"), 1,
                                    QStringLiteral("*.glimlate"));
        QVERIFY(!supportedSuffixes().contains(QStringLiteral("glimlate")));
        // The first member holds the package roots, the second the user root. The call replaces
        // the whole configuration, so m_root has to be passed again.
        highlighting::setRoots({{extra}, m_root});
        QVERIFY(supportedSuffixes().contains(QStringLiteral("glimlate")));
        QCOMPARE(definitionNameForFile(QStringLiteral("a.glimlate")), QStringLiteral("glim late"));
        // Dropping the package root shows that suffixes disappear as well as appear, and leaves
        // later functions with the roots they expect.
        highlighting::setRoots({{}, m_root});
        QCOMPARE(definitionNameForFile(QStringLiteral("a.glimlate")), QStringLiteral("none"));
    }

    // The text viewer's texts are looked up in the context "TextViewer" only.
    void translationContext()
    {
        class ContextTranslator : public QTranslator {
        public:
            // installTranslator() returns false for an empty translator. This one has no file
            // loaded, so it must declare itself not empty.
            bool isEmpty() const override { return false; }
            QString translate(const char* context, const char* source, const char*, int) const override
            {
                if (qstrcmp(context, "TextViewer") == 0 && qstrcmp(source, "Line count") == 0)
                    return QStringLiteral("Zeilenanzahl");
                // A null string means that there is no translation here, and Qt falls back to the
                // source text, as the "Minimap" check expects.
                return {};
            }
        };
        ContextTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCOMPARE(textViewerTr("Line count"), QStringLiteral("Zeilenanzahl"));
        QCOMPARE(textViewerTr("Minimap"), QStringLiteral("Minimap"));
        QCOMPARE(QCoreApplication::translate("QObject", "Line count"), QStringLiteral("Line count"));
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(textViewerTr("Line count"), QStringLiteral("Line count"));
    }

private:
    static void setList(const char* key, const QStringList& value)
    {
        textui::settings()->setIni(QLatin1String(key), value);
    }

    QString m_root;
    std::unique_ptr<highlighting::RepositoryHolder> m_holder;
};

GLIM_TEST_CLASS(TstTextSuffixes)

// The viewer registry hands the data folder to the repository and registers the text viewer for what the
// definitions claim, user definitions included.
class TstTextViewerRegistration : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void initTestCase() { QVERIFY(textui::settings()); }

    void registersDefinitionSuffixes()
    {
        const QString data = getDataDirPath();
        QVERIFY(data.endsWith(QLatin1Char('/')));
        // chopped(1) takes off the closing slash, so the folder this file is written under is
        // spelled differently from the user root the registry passes on, which keeps the slash. A
        // plain comparison of the two spellings would not match.
        const QString file =
            syntaxtest::writeDefinition(data.chopped(1), QStringLiteral("glim-registry.xml"),
                                        QStringLiteral("Glim Registry Lang"), 1, QStringLiteral("*.glimreg"));
        QVERIFY(!file.isEmpty());
        // Holder made without roots: only the registry's rebuild brings the data folder.
        auto holder = highlighting::makeRepositoryHolder(QString());
        installBuiltInViewerFamilies();
        // Capturing starts before the manager exists, so the message of the build that loading the
        // viewers causes is counted.
        syntaxtest::LogCapture log;
        {
            ViewerManager manager;
            QVERIFY(manager.loadBuiltInOnly(nullptr));
            QCOMPARE(holder->config().userRoot, data);
            // The one custom definition is the file written above, and the message must come
            // exactly once: a second build would make the count 2.
            QCOMPARE(log.count(QStringLiteral("repository built: 0 package root(s), user root injected; 1 custom")), 1);
            // The data folder ends with "/"; its file is still recognised as loaded.
            QCOMPARE(log.count(QStringLiteral("contributed no definition")), 0);
            for (const char* suffix : {"glimreg", "cpp", "json", "txt"})
                QVERIFY2(ViewerManager::getViewersForExt(QString::fromLatin1(suffix)).contains(QStringLiteral("Text")),
                         suffix);
            QVERIFY(!ViewerManager::getViewersForExt(QStringLiteral("glimnothing")).contains(QStringLiteral("Text")));
        }
        QFile::remove(file);
    }

    // Every registered suffix, in any letter case, gives the types whose lists hold it, ranked by priority and then
    // registration order; the lists here are unsorted and in mixed case, beside the families' own.
    void lookupsAnswerFromTheLists_data()
    {
        QTest::addColumn<QStringList>("extra"); // a plug-in type's list, registered after the built-ins
        QTest::addColumn<int>("priority");
        QTest::newRow("built-ins alone") << QStringList() << 0;
        // The list repeats "txt", mixes letter cases and holds a non-ASCII suffix, so a lookup
        // must neither name a type twice nor fold ASCII letters alone.
        QTest::newRow("unsorted mixed case, above all")
            << QStringList{"ZZZ", "txt", "Md", "b", "cpp", "A", "txt", "\u00c9T\u00c9"} << 10000;
        QTest::newRow("below all, sharing the text suffixes") << QStringList{"json", "cpp", "glimonly"} << 10;
    }
    void lookupsAnswerFromTheLists()
    {
        QFETCH(QStringList, extra);
        QFETCH(int, priority);
        installBuiltInViewerFamilies();
        ViewerManager manager;
        QVERIFY(manager.loadBuiltInOnly(nullptr));
        if (!extra.isEmpty()) {
            ViewerDescriptor d{{QStringLiteral("name"), QStringLiteral("glim.extra")},
                               {QStringLiteral("extensions"), extra},
                               {QStringLiteral("__priority"), priority}};
            QVERIFY(manager.registerViewer(d, ViewerFactory{}));
        }
        const QList<ViewerDescriptor> all = ViewerManager::getAllDescriptors();
        QVERIFY(ViewerManager::getExtensions(QStringLiteral("Text")).size() > 500);
        // Gives an independent answer to compare with: it scans all descriptors, matches in any
        // letter case and ranks the hits. The pointers refer into the constant list captured by
        // reference, so they stay valid while the lambda is in use.
        const auto expectedFor = [&all](const QString& suffix) {
            QList<const ViewerDescriptor*> takers;
            for (const ViewerDescriptor& d : all) {
                if (d.value(QStringLiteral("extensions")).toStringList().contains(suffix, Qt::CaseInsensitive))
                    takers << &d;
            }
            // The higher priority comes first, so 10000 stands ahead of 10. The registration
            // number is read only on a tie, where the lower one wins.
            std::stable_sort(takers.begin(), takers.end(), [](const ViewerDescriptor* a, const ViewerDescriptor* b) {
                const int pa = a->value(QStringLiteral("__priority")).toInt();
                const int pb = b->value(QStringLiteral("__priority")).toInt();
                if (pa != pb)
                    return pa > pb;
                return a->value(QStringLiteral("__registration_order")).toULongLong() <
                       b->value(QStringLiteral("__registration_order")).toULongLong();
            });
            QStringList names;
            for (const ViewerDescriptor* d : takers)
                names << d->value(QStringLiteral("name")).toString();
            return names;
        };
        // Besides the registered suffixes, the loop asks for an unknown one, for "txt" with a
        // letter less and a letter more, and for a null string. A lookup that matched by prefix
        // would differ from the reference here.
        QStringList suffixes{QStringLiteral("glimnothing"), QStringLiteral("tx"), QStringLiteral("txtx"), QString()};
        for (const ViewerDescriptor& d : all)
            suffixes += d.value(QStringLiteral("extensions")).toStringList();
        int taken = 0;
        for (const QString& suffix : std::as_const(suffixes)) {
            const QStringList expected = expectedFor(suffix);
            taken += expected.isEmpty() ? 0 : 1;
            for (const QString& asked : {suffix, suffix.toUpper(), suffix.toLower()}) {
                QCOMPARE(ViewerManager::getViewersForExt(asked), expected);
                const QFileInfo file(QStringLiteral("/nowhere/f.") + asked);
                // QFileInfo::suffix() returns what follows the last dot, so a suffix with a dot
                // inside is looked up by its last part: "f.a.b" must give the answer for "b".
                QCOMPARE(ViewerManager::getViewersForFile(file),
                         file.suffix() == asked ? expected : expectedFor(file.suffix()));
            }
        }
        // Two empty answers also compare equal, so a minimum number of suffixes with a taker is
        // required for the loop to prove anything.
        QVERIFY(taken > 700);
    }
};

// The sorted suffix list the registration asks for at start is made with the prebuilt repository, on its thread: it
// must be the list the repository in force gives, and a root added later must show in it.
class TstPrebuiltSuffixes : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QCOMPARE(glimtest::workerThreadsLeft(), 0); }
    void followTheRepositoryInForce()
    {
        QVERIFY(textui::settings());
        // The prebuild has to be started before the holder is made, or the list below would not
        // come from the prebuilt repository.
        highlighting::prebuildBuiltinRepository();
        auto holder = highlighting::makeRepositoryHolder(syntaxtest::makeRoot(false));
        QStringList expected = highlighting::definitionSuffixes(highlighting::repository());
        expected.sort(Qt::CaseInsensitive);
        const QStringList prebuilt = highlighting::sortedDefinitionSuffixes();
        QCOMPARE(prebuilt, expected);
        QVERIFY(prebuilt.contains(QStringLiteral("cpp")));
        QCOMPARE(supportedSuffixes(), prebuilt);

        const QString package = syntaxtest::makeRoot();
        syntaxtest::writeDefinition(package, QStringLiteral("pre.xml"), QStringLiteral("Glim Prebuilt Test"), 1,
                                    QStringLiteral("*.glimpre"));
        highlighting::RepositoryConfig config;
        config.packageRoots = {package};
        // The roots change after the first list was handed out, so a list merely kept from the
        // prebuild would lack "glimpre".
        highlighting::setRoots(config);
        const QStringList added = highlighting::sortedDefinitionSuffixes();
        QVERIFY(added.contains(QStringLiteral("glimpre")));
        QVERIFY(sortedIgnoringCase(added));
        QVERIFY(supportedSuffixes().contains(QStringLiteral("glimpre")));
    }
};

GLIM_TEST_CLASS(TstTextViewerRegistration)
GLIM_TEST_CLASS(TstPrebuiltSuffixes)
#include "tst_textsuffixes.moc"
