// The repository: built-in definitions and themes, look-ups by file name, name and MIME type, custom search paths
// and the rules that decide which of two definitions with the same name is kept.

#include "support/testsupport.h"
#include "syntaxdump.h"

#include "platform/memoryfigures.h"
#include "syntax/abstracthighlighter.h"
#include "syntax/color.h"
#include "syntax/format.h"
#include "syntax/repository.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <future>
#include <memory>
#include <vector>

namespace {

// Creates the parent folders first, so a test can name "syntax/x.xml" in an empty temporary
// folder. The result of mkpath is not looked at, because a folder that could not be made shows
// when the file fails to open. A short write also counts as failure. The file is closed when the
// function returns, so a repository made afterwards finds it complete.
bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Builds the smallest definition the tests can recognise: one context that gives '!' the format
// "Mark" and leaves other text as "Text". The arguments go into the XML as they are, so they must
// not hold quotes, '<' or '&'. A search and replace in colourTextsReadAsQtReadsThem relies on the
// exact spelling of the "Mark" itemData.
QByteArray definitionXml(const QByteArray& name, const QByteArray& version, const QByteArray& kateVersion,
                         const QByteArray& extensions)
{
    // Null and empty differ here: a null QByteArray leaves the attribute out altogether, which the
    // "missing kateversion" row needs, while an empty one would write kateversion="".
    QByteArray kate = kateVersion.isNull() ? QByteArray() : " kateversion=\"" + kateVersion + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE language>\n<language name=\"" + name +
           "\" version=\"" + version + "\"" + kate + " section=\"Test\" extensions=\"" + extensions +
           "\">\n<highlighting><contexts><context name=\"Main\" attribute=\"Text\" lineEndContext=\"#stay\">"
           "<DetectChar attribute=\"Mark\" char=\"!\"/></context></contexts>"
           "<itemDatas><itemData name=\"Text\" defStyleNum=\"dsNormal\"/><itemData name=\"Mark\" "
           "defStyleNum=\"dsAlert\"/></itemDatas></highlighting></language>\n";
}

// A definition whose context i includes context i + 1 `copies` times, down to `depth`, where one rule marks '!'.
QByteArray chainedIncludesXml(const QByteArray& name, int depth, int copies)
{
    QByteArray contexts;
    // The file grows by one context per level, but the rules reached from L0 multiply. With depth
    // 10 and 2 copies, L0 stands for 2^10 = 1024 copies of the last rule; with 26 it would be
    // 67,108,864. One copy gives a plain chain that only tests the nesting depth.
    for (int i = 0; i < depth; ++i) {
        const QByteArray include = "<IncludeRules context=\"L" + QByteArray::number(i + 1) + "\"/>";
        contexts += "<context name=\"L" + QByteArray::number(i) + "\" attribute=\"Text\" lineEndContext=\"#stay\">" +
                    include.repeated(copies) + "</context>\n";
    }
    // This context holds the only real rule of the chain. A '!' marked in a line that starts in L0
    // therefore proves that the includes were followed through every level.
    contexts += "<context name=\"L" + QByteArray::number(depth) +
                "\" attribute=\"Text\" lineEndContext=\"#stay\"><DetectChar attribute=\"Mark\" char=\"!\"/></context>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE language>\n<language name=\"" + name +
           "\" version=\"1\" kateversion=\"5.0\" section=\"Test\" extensions=\"*.deep\">\n<highlighting><contexts>\n" +
           contexts +
           "</contexts><itemDatas><itemData name=\"Text\" defStyleNum=\"dsNormal\"/><itemData name=\"Mark\" "
           "defStyleNum=\"dsAlert\"/></itemDatas></highlighting></language>\n";
}

// The same with keyword lists: list i includes list i + 1 `copies` times, the last holds "bang".
QByteArray chainedListsXml(const QByteArray& name, int depth, int copies)
{
    QByteArray lists;
    // As with the contexts, the list elements in the file grow by one per level while the words
    // reached from K0 multiply by `copies` each time.
    for (int i = 0; i < depth; ++i) {
        const QByteArray include = "<include>K" + QByteArray::number(i + 1) + "</include>";
        lists += "<list name=\"K" + QByteArray::number(i) + "\">" + include.repeated(copies) + "</list>\n";
    }
    // The only word in any of the lists. The rule in "Main" names K0, so "bang" is marked only
    // when the word has come up through all the includes.
    lists += "<list name=\"K" + QByteArray::number(depth) + "\"><item>bang</item></list>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE language>\n<language name=\"" + name +
           "\" version=\"1\" kateversion=\"5.0\" section=\"Test\" extensions=\"*.deep\">\n<highlighting>\n" + lists +
           "<contexts><context name=\"Main\" attribute=\"Text\" lineEndContext=\"#stay\"><keyword attribute=\"Mark\" "
           "String=\"K0\"/></context></contexts><itemDatas><itemData name=\"Text\" defStyleNum=\"dsNormal\"/>"
           "<itemData name=\"Mark\" defStyleNum=\"dsAlert\"/></itemDatas></highlighting></language>\n";
}

// Gives the highest resident memory this process has had so far, in KiB, or -1 when the figures
// cannot be read or have no such entry. The peak does not fall when memory is freed, so the
// difference between two calls also shows memory that was taken and given back in between.
double peakResidentKib()
{
    QHash<QByteArray, double> kib;
    return glim::platform::readOwnMemoryFigures(&kib) ? kib.value("VmHWM", -1) : -1;
}

} // namespace

// Tests that only look things up share one repository of built-in files. Those that add search
// paths, reload, or need definitions or themes nobody has used yet make their own, mostly with
// files written to a temporary folder. To see how a definition really behaves, they run it through
// syntaxtest::highlightWithEngine and compare the runs, that is start, length and format name.
class TstSyntaxRepository : public QObject {
    Q_OBJECT
private:
    // Shared by the look-up tests and not changed by them. Adding a search path or reloading here
    // would alter the counts and winners other tests expect, so such a test needs a repository of
    // its own.
    std::unique_ptr<glim_syntax::Repository> repo;

private slots:
    // Qt Test calls this once before the first test function, so the built-in files are indexed
    // once and not for every data row.
    void initTestCase() { repo = std::make_unique<glim_syntax::Repository>(); }

    void builtinDefinitions()
    {
        const auto defs = repo->definitions();
        // A lower bound and not an exact count, so added definitions do not break the test; the
        // message shows the real number when it fails.
        QVERIFY2(defs.size() >= 350, qPrintable(QString::number(defs.size())));
        QVERIFY(repo->definitionForName(QStringLiteral("C++")).isValid());
        QVERIFY(repo->definitionForName(QStringLiteral("Doxygen")).isValid());
        // Sorted by section, then name.
        for (int i = 1; i < defs.size(); ++i) {
            // Neighbours are in order when the section comes earlier, or when the sections are
            // equal but for case and the name does not come later. Checking each neighbouring pair
            // is enough to prove the whole list sorted.
            const int c = defs[i - 1].section().compare(defs[i].section(), Qt::CaseInsensitive);
            QVERIFY(c < 0 || (c == 0 && defs[i - 1].name().compare(defs[i].name(), Qt::CaseInsensitive) <= 0));
        }
        QVERIFY(repo->definitionForName(QStringLiteral("c++")).isValid()); // case is forgiven
        QVERIFY(!repo->definitionForName(QStringLiteral("No Such Language")).isValid());
        // A path that starts with ':' lies in Qt's resource system, which is how a built-in
        // definition differs from one read from a folder on disk.
        QVERIFY(repo->definitionForName(QStringLiteral("C++")).filePath().startsWith(u':'));
    }

    // The built-in headers come from the index built with them: it names every built-in file, every header matches
    // the one the whole file gives, and every built-in file with a usable header is there.
    void builtinHeadersMatchWholeFiles()
    {
        const QString dir = glim_syntax::Repository::builtinDataPath() + QStringLiteral("/syntax");
        // Sorted by name because the comparison with the index below is of ordered lists: the
        // index must name the same files in the same order.
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 350);
        QFile index(dir + QStringLiteral("/headers.index"));
        QVERIFY(index.open(QIODevice::ReadOnly));
        QStringList indexed;
        // The file name is the part of an index line before the first tab. Splitting at line
        // breaks leaves an empty piece after the last one, which is skipped so it does not count
        // as a file.
        for (const QByteArray& line : index.readAll().split('\n'))
            if (!line.isEmpty())
                indexed << QString::fromUtf8(line.left(line.indexOf('\t')));
        QCOMPARE(indexed, files);
        int usable = 0;
        for (const QString& fileName : files) {
            QFile file(dir + u'/' + fileName);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(file.readAll());
            // Skips the XML declaration, the document type and comments up to the root element. A
            // malformed file ends the loop as well, since the reader is at its end after an error,
            // and then fails the name check that follows.
            while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
            }
            QCOMPARE(xml.name(), QStringLiteral("language"));
            const QXmlStreamAttributes a = xml.attributes();
            const glim_syntax::Definition def = repo->definitionForName(a.value(QLatin1String("name")).toString());
            QVERIFY2(def.isValid(), qPrintable(fileName));
            // The look-up goes by the name inside the file, and two files may carry the same one.
            // Only the file the repository kept can be compared with the definition it returned.
            if (def.filePath() != file.fileName())
                continue; // another file of the same name won
            ++usable;
            QCOMPARE(def.section(), a.value(QLatin1String("section")).toString());
            QStringList extensions;
            // The expected list is cut at ';' with blanks trimmed and empty parts dropped, so
            // "*.a; *.b;" must read as "*.a" and "*.b". The MIME types below follow the same rule.
            for (const QStringView part : a.value(QLatin1String("extensions")).split(u';'))
                if (!part.trimmed().isEmpty())
                    extensions << part.trimmed().toString();
            QCOMPARE(def.extensions(), extensions);
            // A missing attribute reads as an empty text, and toInt() makes that 0, so a file
            // without a priority must give a definition with priority 0.
            QCOMPARE(def.priority(), a.value(QLatin1String("priority")).toInt());
            // Versions are read as decimal numbers and cut to whole ones: "2.9" must give 2, where
            // toInt() on the text would fail and give 0.
            QCOMPARE(def.version(), int(a.value(QLatin1String("version")).toDouble()));
            QCOMPARE(def.author(), a.value(QLatin1String("author")).toString());
            QCOMPARE(def.license(), a.value(QLatin1String("license")).toString());
            QStringList mimeTypes;
            for (const QStringView part : a.value(QLatin1String("mimetype")).split(u';'))
                if (!part.trimmed().isEmpty())
                    mimeTypes << part.trimmed().toString();
            QCOMPARE(def.mimeTypes(), mimeTypes);
            // Only "1" and "true" in any letter case hide a definition. Without the attribute the
            // view is empty, neither comparison holds, and the definition must be visible.
            const QStringView hidden = a.value(QLatin1String("hidden"));
            QCOMPARE(def.isHidden(), hidden == u"1" || hidden.compare(u"true", Qt::CaseInsensitive) == 0);
            QCOMPARE(def.style(), a.value(QLatin1String("style")).toString());
            QCOMPARE(def.indenter(), a.value(QLatin1String("indenter")).toString());
        }
        // Each file counted above is the one behind a definition of its own. Equal totals
        // therefore mean that no definition in the repository lacks a file in this folder.
        QCOMPARE(usable, int(repo->definitions().size()));
    }

    // Some rows have a path and some a bare name, since only the last part should decide. An empty
    // `expected` means that no definition may be found.
    void definitionForFileName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("c++ source") << "/src/main.cpp"
                                    << "C++";
        QTest::newRow("c++ header") << "widget.hpp"
                                    << "C++";
        QTest::newRow("c source") << "main.c"
                                  << "C";
        QTest::newRow("python") << "tool.py"
                                << "Python";
        QTest::newRow("json") << "/x/package.json"
                              << "JSON";
        QTest::newRow("xml") << "a.xml"
                             << "XML";
        QTest::newRow("markdown") << "README.md"
                                  << "Markdown";
        QTest::newRow("shell") << "run.sh"
                               << "Bash";
        // This name ends in ".txt", so the row shows that a pattern for a whole file name is found
        // and not just one for a suffix.
        QTest::newRow("cmake by name") << "/repo/CMakeLists.txt"
                                       << "CMake";
        QTest::newRow("makefile") << "Makefile"
                                  << "Makefile";
        QTest::newRow("html") << "index.html"
                              << "HTML";
        QTest::newRow("unknown") << "notes.unknownsuffix"
                                 << "";
        // Nothing follows the last slash, so there is no file name to match.
        QTest::newRow("folder only") << "/some/folder/"
                                     << "";
    }

    void definitionForFileName()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, expected);
        const auto def = repo->definitionForFileName(fileName);
        // For the rows without a match this also checks that an invalid definition has an empty
        // name, as `expected` is empty there.
        QCOMPARE(def.name(), expected);
        QCOMPARE(def.isValid(), !expected.isEmpty());
    }

    void definitionForMimeType()
    {
        QCOMPARE(repo->definitionForMimeType(QStringLiteral("text/x-python")).name(), QStringLiteral("Python"));
        QVERIFY(!repo->definitionForMimeType(QStringLiteral("application/x-nothing")).isValid());
    }

    void builtinThemes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        // One row per built-in theme: its name, the editor background and the colour of normal
        // text. A theme added to the built-in ones needs a row here, and the count in themeList
        // has to follow.
        const char* rows[][3] = {
            {"GitHub Light", "#ffffff", "#24292e"},
            {"Atom One Dark", "#282c34", "#abb2bf"},
            {"Atom One Light", "#fafafa", "#383a42"},
            {"ayu Dark", "#0a0e14", "#b3b1ad"},
            {"ayu Light", "#fafafa", "#575f66"},
            {"ayu Mirage", "#1f2430", "#cbccc6"},
            {"Breeze Dark", "#232629", "#cfcfc2"},
            {"Breeze Light", "#ffffff", "#1f1c1b"},
            {"Catppuccin Frappé", "#303446", "#c6d0f5"},
            {"Catppuccin Latte", "#eff1f5", "#4c4f69"},
            {"Catppuccin Macchiato", "#24273a", "#cad3f5"},
            {"Catppuccin Mocha", "#1e1e2e", "#cdd6f4"},
            {"Dracula", "#282a36", "#f8f8f2"},
            {"Falcon", "#223333", "#ddddcc"},
            {"gruvbox Dark", "#282828", "#ebdbb2"},
            {"gruvbox Light", "#fbf1c7", "#3c3836"},
            {"Homunculus", "#f7f3f3", "#303030"},
            {"Monokai", "#272822", "#f8f8f2"},
            {"Nord", "#2e3440", "#d8dee9"},
            {"Oblivion", "#201f1f", "#d3d7c1"},
            {"Printing", "#ffffff", "#000000"},
            {"Radical", "#141322", "#7c9c9e"},
            {"Solarized Dark", "#002b36", "#839496"},
            {"Solarized Light", "#fdf6e3", "#657b83"},
            {"Tokyo Night", "#1a1b26", "#a9b1d6"},
            {"Tokyo Night Light", "#d5d6db", "#343b58"},
            {"Tokyo Night Storm", "#24283b", "#a9b1d6"},
            {"Vim Dark", "#000000", "#b2b2b2"},
            {"VSCodium Dark", "#1f1f1f", "#d4d4d4"},
            // The package's GitHub Dark has a lighter background than newer releases of the theme.
            {"GitHub Dark", "#24292e", "#e1e4e8"},
        };
        // The names are read as UTF-8 because one of them, "Catppuccin Frappé", goes beyond ASCII;
        // read as Latin-1 it would not match the theme's name.
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << row[1] << row[2];
    }

    void builtinThemes()
    {
        QFETCH(QString, name);
        QFETCH(QString, background);
        QFETCH(QString, text);
        const auto theme = repo->theme(name);
        QVERIFY(theme.isValid());
        QCOMPARE(theme.name(), name);
        // Built-in themes must be read-only; customSearchPath checks the opposite for a theme that
        // comes from a folder.
        QVERIFY(theme.isReadOnly());
        // Both sides become QColor so that a number and a text such as "#282c34" can be compared.
        // The constructor from QRgb drops the alpha, so this compares red, green and blue only.
        QCOMPARE(QColor(theme.editorColor(glim_syntax::Theme::BackgroundColor)), QColor(background));
        QCOMPARE(QColor(theme.textColor(glim_syntax::Theme::Normal)), QColor(text));
        // Every theme colours the editor parts the text view uses.
        for (auto role :
             {glim_syntax::Theme::TextSelection, glim_syntax::Theme::CurrentLine, glim_syntax::Theme::LineNumbers,
              glim_syntax::Theme::CurrentLineNumber, glim_syntax::Theme::IconBorder})
            QVERIFY2(theme.editorColor(role) != 0, qPrintable(QString::number(role)));
    }

    // The built-in themes are known from the index written with them, and each reads its file when first used: the
    // index names every theme file with the name in it, and themes first used on several threads at once give the
    // colours the files hold.
    void builtinThemeIndexMatchesTheFiles()
    {
        const QString dir = glim_syntax::Repository::builtinDataPath() + QStringLiteral("/themes");
        const QStringList files = QDir(dir).entryList({QStringLiteral("*.theme")}, QDir::Files, QDir::Name);
        QFile index(dir + QStringLiteral("/themes.index"));
        QVERIFY(index.open(QIODevice::ReadOnly));
        QStringList indexed;
        QHash<QString, QColor> backgrounds;
        for (const QByteArray& line : index.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> fields = line.split('\t');
            // An index line has three fields parted by tabs: the file name, the theme's name and
            // its revision. Each is checked against the file itself, so an index that was not
            // written again after a theme changed fails here.
            QCOMPARE(fields.size(), 3);
            indexed << QString::fromUtf8(fields[0]);
            QFile file(dir + u'/' + QString::fromUtf8(fields[0]));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            QCOMPARE(QString::fromUtf8(fields[1]), root.value("metadata").toObject().value("name").toString());
            QCOMPARE(fields[2].toInt(), root.value("metadata").toObject().value("revision").toInt());
            // Taken from the JSON directly and not through the repository, so the threads below
            // are compared with a source that does not depend on the code under test.
            backgrounds.insert(QString::fromUtf8(fields[1]),
                               QColor(root.value("editor-colors").toObject().value("BackgroundColor").toString()));
        }
        QCOMPARE(indexed, files);

        // The shared repository will not do: the tests before this one have already used its
        // themes, and the point here is the first use. It is const, as the threads only call
        // reading methods.
        const glim_syntax::Repository fresh;
        // Declared after `fresh` and so destroyed before it. A future from std::async waits for
        // its thread when it is destroyed, so even when a comparison fails and the test returns
        // early, no thread is left with a reference to a repository that is gone.
        std::vector<std::future<QHash<QString, QColor>>> readers;
        for (int t = 0; t < 4; ++t)
            readers.push_back(std::async(std::launch::async, [&fresh] {
                QHash<QString, QColor> seen;
                // Asking for a colour makes the theme read its file; the name alone is already
                // known from the index. All four threads walk the same list, so they meet at the
                // same unread themes.
                for (const glim_syntax::Theme& theme : fresh.themes())
                    seen.insert(theme.name(), QColor(theme.editorColor(glim_syntax::Theme::BackgroundColor)));
                return seen;
            }));
        for (auto& reader : readers)
            QCOMPARE(reader.get(), backgrounds);
    }

    void themeList()
    {
        const auto themes = repo->themes();
        // The same number as the rows of builtinThemes_data, so a theme without expected colours
        // there is noticed here.
        QCOMPARE(themes.size(), 30);
        for (int i = 1; i < themes.size(); ++i)
            QVERIFY(themes[i - 1].name().compare(themes[i].name(), Qt::CaseInsensitive) <= 0);
        // Without an argument the light theme is the default; the dark one has to be asked for.
        QCOMPARE(repo->defaultTheme().name(), QStringLiteral("Breeze Light"));
        QCOMPARE(repo->defaultTheme(glim_syntax::Repository::DarkTheme).name(), QStringLiteral("Breeze Dark"));
        QVERIFY(!repo->theme(QStringLiteral("github dark")).isValid()); // exact names only
    }

    void customSearchPath()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        // A search path is a root with the folders "syntax" and "themes" below it, and files are
        // looked for in those two and not in the root itself.
        QVERIFY(writeFile(root + QStringLiteral("/syntax/mine.xml"), definitionXml("Mine", "1", "5.0", "*.mine")));
        QVERIFY(writeFile(
            root + QStringLiteral("/themes/mine.theme"),
            R"({"metadata":{"name":"Mine Theme","revision":1},"text-styles":{"Normal":{"text-color":"#010203"}},"editor-colors":{"BackgroundColor":"#040506"}})"));
        QVERIFY(writeFile(root + QStringLiteral("/themes/broken.theme"), "{ not json"));
        // Valid, but larger than any definition or theme: refused.
        QVERIFY(
            writeFile(root + QStringLiteral("/syntax/huge.xml"),
                      definitionXml("Huge", "1", "5.0", "*.huge") + "<!--" + QByteArray(8 * 1024 * 1024, ' ') + "-->"));
        // Blanks after the closing brace are still valid JSON, so size is the only ground for
        // refusing this file. The comment that fills up huge.xml serves the same end.
        QVERIFY(writeFile(
            root + QStringLiteral("/themes/huge.theme"),
            R"({"metadata":{"name":"Huge Theme","revision":1},"editor-colors":{"BackgroundColor":"#040506"}})" +
                QByteArray(1024 * 1024, ' ')));

        glim_syntax::Repository r;
        // Taken before the folder is added, so the checks below count what the folder brings and
        // do not depend on the number of built-in definitions.
        const auto before = r.definitions().size();
        // Both spies have to be connected before the search path is added. The signals are
        // expected during that call, as the counts are read right after it without running an
        // event loop.
        QSignalSpy about(&r, &glim_syntax::Repository::aboutToReload);
        QSignalSpy done(&r, &glim_syntax::Repository::reloaded);
        r.addCustomSearchPath(root);
        QCOMPARE(about.size(), 1);
        QCOMPARE(done.size(), 1);
        QCOMPARE(r.customSearchPaths(), QStringList{root});
        // One more and not two: "Mine" is added, while the oversized file is left out.
        QCOMPARE(r.definitions().size(), before + 1);
        const auto def = r.definitionForFileName(QStringLiteral("x.mine"));
        QCOMPARE(def.name(), QStringLiteral("Mine"));
        QCOMPARE(def.filePath(), root + QStringLiteral("/syntax/mine.xml"));
        const auto theme = r.theme(QStringLiteral("Mine Theme"));
        QVERIFY(theme.isValid());
        QVERIFY(!theme.isReadOnly());
        // The text "#040506" has no alpha, and qRgb() makes the expected value opaque, so the
        // theme must fill in full opacity.
        QCOMPARE(theme.editorColor(glim_syntax::Theme::BackgroundColor), qRgb(4, 5, 6));
        QCOMPARE(r.themes().size(), 31); // the broken and the huge file are left out
        QVERIFY(!r.definitionForName(QStringLiteral("Huge")).isValid());
        QVERIFY(!r.theme(QStringLiteral("Huge Theme")).isValid());

        // A root without those folders adds nothing.
        r.addCustomSearchPath(dir.filePath(QStringLiteral("nothing-here")));
        // The count stays at one more than the built-in ones, so adding a second root has not
        // dropped the definition from the first.
        QCOMPARE(r.definitions().size(), before + 1);
    }

    // Colour texts of definitions and themes are read without Qt Gui, and must read as QColor reads them: every name
    // it knows in any letter case and spacing, every digit of the five hexadecimal forms, and what it refuses.
    void colourTextsReadAsQtReadsThem()
    {
        // The reference reading by Qt. A text that Qt refuses counts as 0, the value expected from
        // rgbFromText for it; "transparent" gives 0 as well, so these two outcomes look the same
        // in this comparison.
        const auto qt = [](const QString& text) {
            const QColor c = QColor::fromString(text);
            return c.isValid() ? c.rgba() : QRgb(0);
        };
        QStringList texts;
        const QStringList names = QColor::colorNames();
        QVERIFY(names.size() > 140);
        // Three spellings for each name: as listed, in capitals, and with a blank in front and a
        // tab after the third letter. "darkblue" becomes " dar\tkblue", which Qt still reads as
        // the same colour.
        for (const QString& name : names)
            texts << name << name.toUpper() << QLatin1Char(' ') + name.left(3) + QLatin1Char('\t') + name.mid(3);
        // The form with one digit per channel: each digit once as red in small letters and once as
        // green in capitals. For 10 the texts are "#a00" and "#0A0".
        for (int v = 0; v < 16; ++v) {
            const QString d = QString::number(v, 16);
            texts << QLatin1Char('#') + d + QStringLiteral("00")
                  << QStringLiteral("#0") + d.toUpper() + QLatin1Char('0');
        }
        for (int v = 0; v < 256; ++v) {
            const QString d = QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
            texts << QLatin1Char('#') + d + QStringLiteral("0000") << QStringLiteral("#00") + d + QStringLiteral("00")
                  << QStringLiteral("#0000") + d << d + QStringLiteral("102030").prepend(QLatin1Char('#'));
        }
        // Nine digits, three per channel: 0xabc gives "#abc000fff". Twelve bits have to come down
        // to eight exactly as in Qt, so all 4096 values are tried and not just a few round ones.
        for (int v = 0; v < 4096; ++v)
            texts << QLatin1Char('#') + QStringLiteral("%1").arg(v, 3, 16, QLatin1Char('0')) + QStringLiteral("000fff");
        // Twelve digits, four per channel. Bringing sixteen bits down to eight is where a
        // different rounding would show, and it may do so for only some values, hence all 65,536.
        for (int v = 0; v < 65536; ++v)
            texts << QLatin1Char('#') + QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')) +
                         QStringLiteral("0000ffff");
        // Edge cases: digit counts outside the five forms, letters that are not hexadecimal,
        // blanks around '#', a very long name, and full-width digits, which are digits in Unicode
        // but not hexadecimal ones for Qt. Some, such as "re d", are valid. What counts is that
        // both readers agree, whichever way Qt decides.
        texts << QString() << QStringLiteral("#") << QStringLiteral("#12") << QStringLiteral("#1234")
              << QStringLiteral("#12345") << QStringLiteral("#1234567") << QStringLiteral("#12345678901")
              << QStringLiteral("#1234567890123") << QStringLiteral("#ggg") << QStringLiteral("#12g456")
              << QStringLiteral("# fff") << QStringLiteral(" #fff") << QStringLiteral("#fff ") << QStringLiteral("red!")
              << QStringLiteral("nosuchcolour") << QStringLiteral("re d") << QStringLiteral("transparent")
              << QStringLiteral("lightgoldenrodyellowx") << QStringLiteral("  ") << QString(300, u'a')
              << QStringLiteral("r\u00e9d") << QStringLiteral("ffc013") << QStringLiteral("#\uff10\uff10\uff10");
        int differ = 0;
        // With more than 70,000 texts, a check for each would stop at the first difference. This
        // one counts them all, prints the first nine with both values, and fails once at the end.
        for (const QString& text : std::as_const(texts)) {
            if (glim_syntax::rgbFromText(text) != qt(text) && ++differ < 10)
                qWarning() << text << Qt::hex << glim_syntax::rgbFromText(text) << qt(text);
        }
        QCOMPARE(differ, 0);

        // The definitions' own colours go through it: a name, a short and a long form.
        QTemporaryDir dir;
        QByteArray xml = definitionXml("Tinted", "1", "5.0", "*.tinted");
        // The searched text must equal what definitionXml writes, character for character. If it
        // does not, replace() changes nothing and the colour checks below fail.
        xml.replace("<itemData name=\"Mark\" defStyleNum=\"dsAlert\"/>",
                    "<itemData name=\"Mark\" defStyleNum=\"dsAlert\" color=\"DarkBlue\" backgroundColor=\"#abc\" "
                    "selColor=\"#80102030\"/>");
        QVERIFY(writeFile(dir.filePath(QStringLiteral("syntax/tinted.xml")), xml));
        glim_syntax::Repository r;
        r.addCustomSearchPath(dir.path());
        const glim_syntax::Definition def = r.definitionForName(QStringLiteral("Tinted"));
        QVERIFY(def.isValid());
        const glim_syntax::Theme theme = r.defaultTheme();
        // Without this flag the loop would pass unnoticed if there were no format called "Mark".
        bool found = false;
        for (const glim_syntax::Format& f : def.formats()) {
            if (f.name() != u"Mark")
                continue;
            found = true;
            // "Mark" has the alert style, for which the theme has colours too, so these checks
            // also show that a colour in the definition wins over the theme's. Each digit of
            // "#abc" is doubled to aa, bb, cc. In "#80102030" the alpha comes first: 0x80, then
            // red 0x10, green 0x20 and blue 0x30.
            QCOMPARE(f.textRgb(theme), qRgb(0x00, 0x00, 0x8b));
            QCOMPARE(f.textColor(theme), QColor::fromString("darkblue"));
            QCOMPARE(f.backgroundRgb(theme), qRgb(0xaa, 0xbb, 0xcc));
            QCOMPARE(f.selectedTextColor(theme), QColor::fromRgba(0x80102030));
        }
        QVERIFY(found);
    }

    // Which file the repository keeps for a name, and which it refuses.
    void versionRules_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("kateVersion");
        QTest::addColumn<bool>("custom"); // the custom file provides the definition
        QTest::newRow("new name") << QByteArray("Fresh") << QByteArray("1") << QByteArray("5.0") << true;
        // The two Python rows meet a built-in definition of that name, so they test which file
        // wins. The "Fresh" rows have no rival and test only whether the file is accepted at all.
        QTest::newRow("higher version replaces a built-in")
            << QByteArray("Python") << QByteArray("999") << QByteArray("5.0") << true;
        QTest::newRow("lower version loses") << QByteArray("Python") << QByteArray("1") << QByteArray("5.0") << false;
        // Together with the next two rows this fixes the limit from both sides: 6.30 is still
        // accepted, while 6.31 with a higher minor number and 7.0 with a higher major one are not.
        QTest::newRow("kateversion 6.30 accepted")
            << QByteArray("Fresh") << QByteArray("1") << QByteArray("6.30") << true;
        QTest::newRow("kateversion 6.31 refused")
            << QByteArray("Fresh") << QByteArray("1") << QByteArray("6.31") << false;
        QTest::newRow("kateversion 7.0 refused")
            << QByteArray("Fresh") << QByteArray("1") << QByteArray("7.0") << false;
        QTest::newRow("undotted kateversion refused")
            << QByteArray("Fresh") << QByteArray("1") << QByteArray("7") << false;
        // A null QByteArray makes definitionXml leave out the attribute.
        QTest::newRow("missing kateversion refused") << QByteArray("Fresh") << QByteArray("1") << QByteArray() << false;
        QTest::newRow("fractional version truncated")
            << QByteArray("Fresh") << QByteArray("2.9") << QByteArray("5.0") << true;
    }

    void versionRules()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, kateVersion);
        QFETCH(bool, custom);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("syntax/def.xml"));
        QVERIFY(writeFile(file, definitionXml(name, version, kateVersion, "*.fresh")));
        glim_syntax::Repository r;
        r.addCustomSearchPath(dir.path());
        const auto def = r.definitionForName(QString::fromUtf8(name));
        // Being valid is not enough: when Python with version 1 loses, the name still finds the
        // built-in definition, only with another path. A refused "Fresh" gives an invalid
        // definition. Both cases must come out as false.
        QCOMPARE(def.isValid() && def.filePath() == file, custom);
        if (custom)
            QCOMPARE(def.version(), int(version.toDouble()));
    }

    void equalVersionsKeepTheFirstLoaded()
    {
        QTemporaryDir a, b;
        // The two files agree in name and version and differ only in the extension, which is how
        // the last check tells them apart.
        QVERIFY(writeFile(a.filePath(QStringLiteral("syntax/x.xml")), definitionXml("Twin", "3", "5.0", "*.twa")));
        QVERIFY(writeFile(b.filePath(QStringLiteral("syntax/x.xml")), definitionXml("Twin", "3", "5.0", "*.twb")));
        glim_syntax::Repository r;
        // The order of these two calls decides the result: with equal versions the definition
        // already there stays, so "*.twa" from the first folder must win.
        r.addCustomSearchPath(a.path());
        r.addCustomSearchPath(b.path());
        // The list must hold this one pattern: the loser is dropped whole and its "*.twb" is not
        // added to the winner.
        QCOMPARE(r.definitionForName(QStringLiteral("Twin")).extensions(), QStringList{QStringLiteral("*.twa")});
    }

    // A folder large enough to be read on several threads: the same winners as one reader going through the files
    // in name order, whichever thread read which file.
    void largeFolderKeepsFileOrderRules()
    {
        QTemporaryDir dir;
        const auto file = [&](int i) {
            // Padded to three digits so that name order is number order. Without the zeros
            // "d150.xml" would sort before "d20.xml" and the file expected to win could change.
            return dir.filePath(QStringLiteral("syntax/d%1.xml").arg(i, 3, 10, QLatin1Char('0')));
        };
        for (int i = 0; i < 300; ++i) {
            QByteArray name = "Many" + QByteArray::number(i);
            QByteArray version = "1";
            // Files 10 and 150 both have version 3 and file 250 has version 2. Number 10 comes
            // first in name order and nothing later is higher, so it must be kept.
            if (i == 10 || i == 150 || i == 250) // equal versions keep the first; a lower one loses
                name = "Dup", version = i == 250 ? "2" : "3";
            // Here the later file has to win, with version 5 over 1, so a rule that simply keeps
            // the first file would fail.
            if (i == 20 || i == 280) // a higher version later replaces
                name = "Up", version = i == 20 ? "1" : "5";
            if (i % 97 == 5) { // not a definition at all
                QVERIFY(writeFile(file(i), "not xml"));
                continue;
            }
            QVERIFY(writeFile(file(i), definitionXml(name, version, "5.0", "*.e" + QByteArray::number(i))));
        }
        glim_syntax::Repository builtins;
        glim_syntax::Repository r;
        r.addCustomSearchPath(dir.path());
        const int broken = 4; // 5, 102, 199, 296
        // Of the 300 files, 4 are broken, the three called "Dup" leave one definition (2 fewer)
        // and the two called "Up" leave one (1 fewer), which makes 293 more than the built-in
        // ones.
        QCOMPARE(r.definitions().size(), builtins.definitions().size() + 300 - broken - 2 - 1);
        QCOMPARE(r.definitionForName(QStringLiteral("Dup")).filePath(), file(10));
        QCOMPARE(r.definitionForName(QStringLiteral("Up")).filePath(), file(280));
        QCOMPARE(r.definitionForName(QStringLiteral("Up")).version(), 5);
        // None of these numbers is a broken file or one of the "Dup" and "Up" files, so each must
        // be found by its own extension and lead back to its own path. A mix-up between threads
        // would show as a wrong name or path.
        for (const int i : {0, 63, 64, 65, 149, 151, 224, 225, 299}) {
            const auto def = r.definitionForFileName(QStringLiteral("x.e%1").arg(i));
            QCOMPARE(def.name(), QStringLiteral("Many%1").arg(i));
            QCOMPARE(def.filePath(), file(i));
        }
        // File 5 is not XML, so its extension must not have been registered.
        QVERIFY(!r.definitionForFileName(QStringLiteral("x.e5")).isValid());
    }

    void brokenDefinitionsAreHarmless()
    {
        QTemporaryDir dir;
        // Well-formed, but with a broken regular expression and a switch to a context that does not exist.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("syntax/bad.xml")),
                          "<language name=\"Bad\" version=\"1\" kateversion=\"5.0\" extensions=\"*.bad\">"
                          "<highlighting><contexts><context name=\"A\" attribute=\"T\" lineEndContext=\"#stay\">"
                          "<RegExpr String=\"(unclosed\" attribute=\"X\"/><DetectChar char=\"x\" "
                          "attribute=\"X\" context=\"Nowhere\"/></context></contexts><itemDatas><itemData "
                          "name=\"T\" defStyleNum=\"dsNormal\"/><itemData name=\"X\" defStyleNum=\"dsAlert\"/>"
                          "</itemDatas></highlighting></language>"));
        // A header that reads fine and a body that ends early.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("syntax/cut.xml")),
                          "<language name=\"Cut\" version=\"1\" kateversion=\"5.0\" extensions=\"*.cut\">"
                          "<highlighting><contexts><context name=\"A\" lineEndContext=\"#stay\">"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("syntax/notxml.xml")), "this is not xml"));
        glim_syntax::Repository r;
        r.addCustomSearchPath(dir.path());
        // The look-up uses the name in the file's header, and a file that has none does not get
        // one from its file name.
        QVERIFY(!r.definitionForName(QStringLiteral("notxml")).isValid());

        const auto bad = r.definitionForFileName(QStringLiteral("a.bad"));
        QCOMPARE(bad.name(), QStringLiteral("Bad"));
        // The text repeats the broken pattern on purpose. "x" is marked by the DetectChar rule,
        // and "(unclosed" keeps the context's format "T" because the broken expression matches
        // nothing. The run with "T" also shows that the line goes on in context "A" after the
        // switch to the unknown context.
        auto lines = syntaxtest::highlightWithEngine(bad, {QStringLiteral("x(unclosed")});
        QCOMPARE(lines[0].runs.size(), 2);
        QCOMPARE(lines[0].runs[0].format, QStringLiteral("X"));
        QCOMPARE(lines[0].runs[1].format, QStringLiteral("T"));

        // The header is enough to find the definition by extension. The damage in the body matters
        // only once a line is highlighted, and then the whole line comes out as one run with an
        // empty format name.
        const auto cut = r.definitionForFileName(QStringLiteral("a.cut"));
        QCOMPARE(cut.name(), QStringLiteral("Cut"));
        lines = syntaxtest::highlightWithEngine(cut, {QStringLiteral("text")});
        QCOMPARE(lines[0].runs.size(), 1); // unformatted
        QCOMPARE(lines[0].runs[0].format, QString());
        QVERIFY(cut.formats().isEmpty());
    }

    // Includes that double the rules (or a keyword list's items) at every level: a few levels are fine, 26 or 40
    // would copy 2^26 or 2^40 pointers or words; includes chained 70,000 deep would recurse as deep and overflow
    // the stack. Such a definition is refused with the reason
    // in the log and its text stays plain, without the memory ever growing.
    void chainedIncludesAreBounded_data()
    {
        QTest::addColumn<bool>("lists"); // keyword lists instead of contexts
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QString>("reason"); // empty: highlighted
        // These texts become part of a regular expression. The level at which the bound is passed
        // is left open with \d+, so the test does not depend on the order in which contexts or
        // lists are expanded.
        const QString rulesPast = QStringLiteral("IncludeRules expand context 'L\\d+' past 4096 rules");
        const QString itemsPast = QStringLiteral("keyword list 'K\\d+' includes past 131072 items");
        // 2^10 = 1024 rules stay below the bound of 4096, so the definition must work. At 26
        // levels the bound is passed long before the expansion could be complete.
        QTest::newRow("contexts, 10 levels doubling") << false << 10 << 2 << QString();
        QTest::newRow("contexts, 26 levels doubling") << false << 26 << 2 << rulesPast;
        QTest::newRow("contexts, 40 levels doubling") << false << 40 << 2 << rulesPast;
        // With one copy per level nothing multiplies, so this row tests depth alone: 200 levels
        // are within the 256 allowed.
        QTest::newRow("contexts, 200 levels") << false << 200 << 1 << QString();
        QTest::newRow("contexts, 70,000 levels") << false << 70000 << 1 << QStringLiteral("IncludeRules nest deeper than 256");
        QTest::newRow("lists, 10 levels doubling") << true << 10 << 2 << QString();
        // The bound for words is 131,072 = 2^17, so 26 doublings go far past it, while the 1024
        // words of the row with 10 levels do not.
        QTest::newRow("lists, 26 levels doubling") << true << 26 << 2 << itemsPast;
        QTest::newRow("lists, 40 levels doubling") << true << 40 << 2 << itemsPast;
        QTest::newRow("lists, 200 levels") << true << 200 << 1 << QString();
        QTest::newRow("lists, 70,000 levels") << true << 70000 << 1
                                              << QStringLiteral("keyword lists include each other deeper than 256");
    }
    void chainedIncludesAreBounded()
    {
        QFETCH(bool, lists);
        QFETCH(int, depth);
        QFETCH(int, copies);
        QFETCH(QString, reason);
        const bool refused = !reason.isEmpty();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray name = "GlimDeep" + QByteArray::number(depth);
        QVERIFY(writeFile(dir.filePath(QStringLiteral("syntax/deep.xml")),
                          lists ? chainedListsXml(name, depth, copies) : chainedIncludesXml(name, depth, copies)));
        glim_syntax::Repository custom;
        custom.addCustomSearchPath(dir.path());
        const auto def = custom.definitionForName(QString::fromLatin1(name));
        // Holds for the refused definitions as well: finding one needs only its header, and the
        // includes are expanded when it is first used for highlighting.
        QVERIFY(def.isValid());

        // Measured after the file has been built and its header read, so the memory these steps
        // took is already part of the starting value and only the highlighting is judged.
        const double peakBefore = peakResidentKib();
        // The helper gives -1 when the figure cannot be read. Without this check two failed
        // readings would look like no growth at all, and the memory bound below would pass
        // untested.
        QVERIFY(peakBefore > 0);
        // Has to be announced before the highlighting that triggers it. Qt Test also fails the
        // test when an announced message does not come, so this checks that the refusal is logged
        // with the definition's name, its file and the right reason.
        if (refused)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("definition '%1' refused .*deep\\.xml.*%2")
                                                        .arg(QString::fromLatin1(name), reason)));
        // "!" is marked by the last context, "bang" by the keyword rule of the last list.
        const QString text = lists ? QStringLiteral("bang x") : QStringLiteral("!x");
        // The length of the marked word: 4 for "bang", 1 for "!".
        const int marked = lists ? 4 : 1;
        const QList<syntaxtest::LineDump> lines = syntaxtest::highlightWithEngine(def, {text});
        QCOMPARE(lines.size(), 1);
        // Each run is start, length and format name. For "bang x" this gives 0, 4, "Mark" and 4,
        // 2, "Text". A refused definition must give a single run over the whole line without a
        // format name.
        QList<syntaxtest::Run> expected{{0, marked, QStringLiteral("Mark")},
                                        {marked, int(text.size()) - marked, QStringLiteral("Text")}};
        if (refused)
            expected = {{0, int(text.size()), QString()}};
        QCOMPARE(lines[0].runs, expected);
        // Asked again, the definition stays refused without another try.
        QCOMPARE(syntaxtest::highlightWithEngine(def, {text})[0].runs, expected);
        // Reading 70,000 contexts takes some 40 MB; 26 levels of doubling without the bounds take gigabytes.
        const double grownKib = peakResidentKib() - peakBefore;
        // 96 MiB leaves room for reading the largest file and lies far below what an unbounded
        // expansion would take. The growth counts only above the highest point the process had
        // reached before this row.
        QVERIFY2(grownKib < 96 * 1024, qPrintable(QString::number(grownKib)));
    }

    // Definitions prepared on several threads at once, some using the same others (HTML and PHP both take CSS and
    // JavaScript, Markdown many more): each then highlights as one that its first line readied.
    void definitionsPrepareOnAnyThread()
    {
        const QStringList names{QStringLiteral("HTML"),  QStringLiteral("PHP (HTML)"), QStringLiteral("Markdown"),
                                QStringLiteral("LaTeX"), QStringLiteral("C++"),        QStringLiteral("JavaScript"),
                                QStringLiteral("CSS"),   QStringLiteral("Doxygen")};
        const QStringList sample{
            QStringLiteral("<?php echo \"x $y\"; ?><p class=\"a\">text</p>"),
            QStringLiteral("<style>body { color: #f00; }</style><script>var x = 1; // c"),
            QStringLiteral("</script> # Title *em* `code` \\section{x} int main() { return 0x1f; } /** @brief b */")};
        // Turns the lines into texts that can be compared between two repositories, working on a
        // copy so that clearing the folding regions leaves the caller's dump as it is.
        auto runsOf = [](const QList<syntaxtest::LineDump>& lines) {
            QStringList out;
            for (const syntaxtest::LineDump& line : lines) {
                syntaxtest::LineDump runs = line;
                runs.regions.clear(); // region ids follow the order definitions were read in
                out.append(syntaxtest::describe(runs));
            }
            return out;
        };
        // Two repositories, so that nothing the threads prepare can reach the reference. Its
        // definitions are not prepared ahead, only read when the first line is highlighted, and
        // all on this thread.
        glim_syntax::Repository reference;
        glim_syntax::Repository shared;
        std::vector<std::future<bool>> prepared;
        // Going through the names twice starts 16 tasks for 8 definitions, so two threads may also
        // prepare the very same definition at once and not only two that share a third.
        for (int round = 0; round < 2; ++round) {
            for (const QString& name : names) {
                prepared.push_back(std::async(std::launch::async,
                                              [def = shared.definitionForName(name)] { return def.prepare(); }));
            }
        }
        // get() waits for the task, so all preparing is over before the first comparison starts.
        for (auto& f : prepared)
            QVERIFY(f.get());
        for (const QString& name : names) {
            const QStringList expected = runsOf(syntaxtest::highlightWithEngine(reference.definitionForName(name), sample));
            QCOMPARE(runsOf(syntaxtest::highlightWithEngine(shared.definitionForName(name), sample)), expected);
        }
    }

    void definitionsOutliveTheRepository()
    {
        // Declared outside the block below, so it lives on after the repository is destroyed at
        // the closing brace.
        glim_syntax::Definition def;
        QList<syntaxtest::LineDump> before;
        // The lines mix a documentation comment, numbers and a directive that ends in a backslash,
        // so the third line depends on state carried over from the second.
        const QStringList lines{QStringLiteral("/** doc */ int x = 0x10; // c"), QStringLiteral("#define A \\"),
                                QStringLiteral("  1")};
        {
            glim_syntax::Repository r;
            def = r.definitionForName(QStringLiteral("C++"));
            // Highlighting once while the repository exists gives the result to compare with, and
            // means that the definition has been read by the time the repository goes.
            before = syntaxtest::highlightWithEngine(def, lines);
        }
        QVERIFY(def.isValid());
        const auto after = syntaxtest::highlightWithEngine(def, lines);
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY(after[i].runs == before[i].runs);
        // The definitions that C++ takes rules from must also be reachable without the repository,
        // not just the one held here.
        QVERIFY(!def.includedDefinitions().isEmpty());
    }

    void reloadKeepsOldDefinitionsUsable()
    {
        glim_syntax::Repository r;
        // Only looked up and not yet used: its rules are needed for the first time when the line
        // is highlighted, which is after the reload.
        const auto old = r.definitionForName(QStringLiteral("JSON"));
        r.reload();
        const auto fresh = r.definitionForName(QStringLiteral("JSON"));
        QVERIFY(old.isValid());
        QVERIFY(fresh.isValid());
        // The reload must make new definitions and not hand out the old ones again; otherwise the
        // comparison below would test one definition against itself.
        QVERIFY(old != fresh);
        const auto a = syntaxtest::highlightWithEngine(old, {QStringLiteral("{\"a\": 1}")});
        const auto b = syntaxtest::highlightWithEngine(fresh, {QStringLiteral("{\"a\": 1}")});
        QVERIFY(a[0].runs == b[0].runs);
    }
};

GLIM_TEST_CLASS(TstSyntaxRepository)
#include "tst_syntaxrepository.moc"
