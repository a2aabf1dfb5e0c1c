// What a file manager's accessibility tree says becomes a path only when it can't point elsewhere.
#include "support/testsupport.h"

#include "platform/filemanagers/itempaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace glim::platform::filemanagers;

// Lets a vector of buttons be kept in a QVariant, as a test data column needs; it stands at file
// scope ahead of the addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(std::vector<PathButton>)

class TestItemPaths : public QObject {
    Q_OBJECT
private slots:
    void items_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("path"); // empty: refused
        QTest::newRow("plain") << QByteArray("/home/me") << QByteArray("a.txt") << QByteArray("/home/me/a.txt");
        QTest::newRow("blanks kept") << QByteArray("/home/me") << QByteArray(" b c ") << QByteArray("/home/me/ b c ");
        QTest::newRow("not ASCII") << QByteArray("/d") << QByteArray("\xc3\xa9\xc3\xbc.txt")
                                   << QByteArray("/d/\xc3\xa9\xc3\xbc.txt");
        // The root already ends in a slash, so joining must not add another: "/etc", not "//etc".
        QTest::newRow("in the root") << QByteArray("/") << QByteArray("etc") << QByteArray("/etc");
        QTest::newRow("a separator") << QByteArray("/home/me") << QByteArray("../../etc/passwd") << QByteArray();
        QTest::newRow("absolute name") << QByteArray("/home/me") << QByteArray("/etc/passwd") << QByteArray();
        QTest::newRow("dot dot") << QByteArray("/home/me") << QByteArray("..") << QByteArray();
        QTest::newRow("dot") << QByteArray("/home/me") << QByteArray(".") << QByteArray();
        QTest::newRow("empty") << QByteArray("/home/me") << QByteArray() << QByteArray();
        QTest::newRow("newline") << QByteArray("/home/me") << QByteArray("a\nb") << QByteArray();
        // The length is given because the array would otherwise end at the NUL and hold just "a",
        // a name that is fine.
        QTest::newRow("NUL") << QByteArray("/home/me") << QByteArray("a\0b", 3) << QByteArray();
        // The bytes c2 85 are well-formed UTF-8 for U+0085, a control character, so checking the
        // encoding or looking for bytes below 0x20 would not refuse it.
        QTest::newRow("C1 control") << QByteArray("/home/me") << QByteArray("a\xc2\x85") << QByteArray();
        // The byte c3 opens a two-byte character whose second byte is absent.
        QTest::newRow("broken UTF-8") << QByteArray("/home/me") << QByteArray("a\xc3") << QByteArray();
        // The bytes c0 af are an overlong form of "/" (0x2f), which a lax decoder would turn into
        // a separator. The literal is split before "b" because b is a hex digit and would be read
        // as part of the escape.
        QTest::newRow("overlong slash") << QByteArray("/home/me")
                                        << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << QByteArray();
        // One byte more than the 255 that Linux file systems commonly allow for a name.
        QTest::newRow("too long") << QByteArray("/home/me") << QByteArray(256, 'x') << QByteArray();
        QTest::newRow("folder not clean") << QByteArray("/home/me/../x") << QByteArray("a") << QByteArray();
        QTest::newRow("relative folder") << QByteArray("home/me") << QByteArray("a") << QByteArray();
    }
    void items()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, path);
        // The views carry their sizes, so a NUL inside a name reaches joinItem instead of ending
        // the text early.
        const auto got = joinItem(std::string_view(folder.constData(), size_t(folder.size())),
                                  std::string_view(name.constData(), size_t(name.size())));
        // A refusal becomes a null QByteArray, which compares equal to the empty path in the rows.
        QCOMPARE(got ? QByteArray::fromStdString(*got) : QByteArray(), path);
    }

    void folders_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("folder"); // empty: refused
        QTest::newRow("path") << QByteArray("/tmp/x/") << QByteArray("/tmp/x");
        QTest::newRow("dots and slashes dropped") << QByteArray("/tmp/./x//y/.") << QByteArray("/tmp/x/y");
        QTest::newRow("leading slashes") << QByteArray("//tmp/x") << QByteArray("/tmp/x");
        // The parent of the root is the root itself, so surplus ".." steps stay there and are not
        // refused.
        QTest::newRow("above the root") << QByteArray("/../..") << QByteArray("/");
        // Escapes are decoded to bytes: %20 gives a blank, and %C3%A9 the two bytes of one UTF-8
        // character. The host between the second and third slash is empty, which means this
        // machine.
        QTest::newRow("file URI") << QByteArray("file:///tmp/b%20c/%C3%A9") << QByteArray("/tmp/b c/\xc3\xa9");
        QTest::newRow("localhost") << QByteArray("file://localhost/tmp") << QByteArray("/tmp");
        QTest::newRow("another host") << QByteArray("file://server/tmp") << QByteArray();
        QTest::newRow("another scheme") << QByteArray("sftp://host/tmp") << QByteArray();
        QTest::newRow("trash") << QByteArray("trash:///") << QByteArray();
        QTest::newRow("escaped NUL") << QByteArray("file:///tmp/a%00b") << QByteArray();
        QTest::newRow("bad escape") << QByteArray("file:///tmp/a%zz") << QByteArray();
        // Decoded, %2F would put a slash inside what the URI treats as one name, and the path
        // would gain a level; it is refused instead.
        QTest::newRow("escaped slash") << QByteArray("file:///tmp/a%2Fb") << QByteArray();
        // An unescaped "?" starts a query in a URI, and "#" in the next row a fragment. The
        // location is refused whole rather than cut to /tmp/a, which would be another folder.
        QTest::newRow("a query") << QByteArray("file:///tmp/a?b") << QByteArray();
        QTest::newRow("a fragment") << QByteArray("file:///tmp/a#b") << QByteArray();
        // The byte ff occurs nowhere in UTF-8, so the check has to come after the escapes are
        // decoded; the URI text itself is plain ASCII.
        QTest::newRow("escaped broken UTF-8") << QByteArray("file:///tmp/a%FF") << QByteArray();
        QTest::newRow("relative") << QByteArray("tmp/x") << QByteArray();
        QTest::newRow("a name only") << QByteArray("Documents") << QByteArray();
        QTest::newRow("newline") << QByteArray("/tmp/a\n/etc") << QByteArray();
    }
    void folders()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, folder);
        const auto got = folderFromLocation(std::string_view(text.constData(), size_t(text.size())));
        QCOMPARE(got ? QByteArray::fromStdString(*got) : QByteArray(), folder);
    }

    // A ".." after a symbolic link goes to the parent of the link's target, as the system takes the path; a ".."
    // after something that isn't there gives nothing rather than a guess.
    void dotDotThroughLinks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The temporary folder may itself be reached through a symbolic link; the canonical path
        // keeps that from changing the expected results.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        QVERIFY(QDir(root).mkpath(QStringLiteral("real/inner")));
        // This folder makes a wrong answer look right: dropping "link/.." as text would give
        // root/b, which exists, while the proper answer root/real/b is never created.
        QVERIFY(QDir(root).mkpath(QStringLiteral("b")));
        // The first argument is the target and the second the link, so "link" points to
        // real/inner, whose parent is "real".
        QVERIFY(QFile::link(root + QStringLiteral("/real/inner"), root + QStringLiteral("/link")));
        const auto folder = [](const QString& text) {
            const QByteArray t = text.toUtf8();
            const auto got = folderFromLocation(std::string_view(t.constData(), size_t(t.size())));
            return got ? QString::fromStdString(*got) : QString();
        };
        // Traced: link leads to real/inner, ".." goes up to real, then "b" is added, giving
        // real/b. That folder doesn't exist, so parts after the last ".." need not be there.
        QCOMPARE(folder(root + QStringLiteral("/link/../b")), root + QStringLiteral("/real/b"));
        // The same holds for a file URI, with the later "." and the closing slash dropped: real,
        // then x, then y.
        QCOMPARE(folder(QStringLiteral("file://") + root + QStringLiteral("/link/../x/./y/")),
                 root + QStringLiteral("/real/x/y"));
        QCOMPARE(folder(root + QStringLiteral("/b/..")), root);
        // Cleaning the text alone would give root/b here, a folder that exists but that the system
        // would not reach by this path.
        QCOMPARE(folder(root + QStringLiteral("/missing/../b")), QString());
        // The folder an item is joined to is the one a reading gave: one with a ".." in it is refused.
        QVERIFY(!joinItem((root + QStringLiteral("/link/..")).toStdString(), "a"));
    }

    // Segments make a folder only when the first is "/" and each later one is a single plain name;
    // ".." and a name with a separator are refused, not resolved or split.
    void pathBars()
    {
        QCOMPARE(folderFromSegments({"/", "tmp", "b c"}).value_or(""), std::string("/tmp/b c"));
        QCOMPARE(folderFromSegments({"/"}).value_or(""), std::string("/"));
        QVERIFY(!folderFromSegments({"tmp", "x"}));
        QVERIFY(!folderFromSegments({"/", "..", "etc"}));
        QVERIFY(!folderFromSegments({"/", "a/b"}));
    }

    // Path bars as file managers list their buttons: "/" first (GTK's, Dolphin's, after buttons of their own), or
    // from the folder back to "/" (PCManFM-Qt's check boxes); the checked one is the folder shown.
    void pathBarButtons_data()
    {
        QTest::addColumn<std::vector<PathButton>>("buttons");
        QTest::addColumn<QString>("folder");
        // Two differing values for a button's kind. In the rows a change of kind marks where the
        // buttons of the bar end and others begin.
        const int push = 0, box = 1;
        // With no button checked, the folder is the one farthest from "/", here the last.
        QTest::newRow("root first") << std::vector<PathButton>{{"/", false, push},
                                                               {"tmp", false, push},
                                                               {"b c", false, push}}
                                    << QStringLiteral("/tmp/b c");
        // The checked button ends the path: "/" and "tmp" are taken, and "x", a folder below the
        // one shown, is left out.
        QTest::newRow("checked in the middle")
            << std::vector<PathButton>{{"/", false, push}, {"tmp", true, push}, {"x", false, push}}
            << QStringLiteral("/tmp");
        // "Edit mode" stands before "/" as a parent would in a bar listed backwards, but it is a
        // check box and "/" is a push button, so it isn't taken as a folder.
        QTest::newRow("buttons of its own before, a check box among them")
            << std::vector<PathButton>{{"", false, push},
                                       {"Edit mode", false, box},
                                       {"/", false, push},
                                       {"home", false, push}}
            << QStringLiteral("/home");
        // Here "/" comes last, as in a bar listed from the folder back. The button before it is of
        // another kind, so there is nothing to read backwards and the folder is the root.
        QTest::newRow("at the root after a check box")
            << std::vector<PathButton>{{"", false, push}, {"Edit mode", false, box}, {"/", false, push}}
            << QStringLiteral("/");
        // Read from the end: "/", "home", "shown", which makes /home/shown.
        QTest::newRow("folder first") << std::vector<PathButton>{{"shown", true, box},
                                                                 {"home", false, box},
                                                                 {"/", false, box}}
                                      << QStringLiteral("/home/shown");
        // Read backwards, the path stops at the checked "shown"; "inner" lies below it and is
        // dropped.
        QTest::newRow("folder first, a parent checked")
            << std::vector<PathButton>{{"inner", false, box}, {"shown", true, box}, {"/", false, box}}
            << QStringLiteral("/shown");
        // Going back from "/", "shown" is of the same kind and is taken, while the push button "x"
        // ends the run. Nothing is checked, so the path goes to the end of that run.
        QTest::newRow("folder first, the run ends at another kind")
            << std::vector<PathButton>{{"x", false, push}, {"shown", false, box}, {"/", false, box}}
            << QStringLiteral("/shown");
        // There is no "/" here, so the path starts from a known place: "Home" is the first push
        // button after the check box and stands for /home/me, to which "b c" is added.
        QTest::newRow("from a place") << std::vector<PathButton>{{"", false, push},
                                                                 {"Edit mode", false, box},
                                                                 {"Home", false, push},
                                                                 {"b c", false, push}}
                                      << QStringLiteral("/home/me/b c");
        QTest::newRow("the place itself")
            << std::vector<PathButton>{{"Home", false, push}} << QStringLiteral("/home/me");
        QTest::newRow("from the root place")
            << std::vector<PathButton>{{"Root", false, push}, {"etc", false, push}} << QStringLiteral("/etc");
        // "Back" is a push button directly before "Home", so the run doesn't start with a place
        // and no folder is given.
        QTest::newRow("a place that is not the first")
            << std::vector<PathButton>{{"Back", false, push}, {"Home", false, push}} << QString();
        QTest::newRow("no root") << std::vector<PathButton>{{"tmp", false, push}, {"x", true, push}} << QString();
        // The name can't be one part of a path; the result is no folder, rather than /a/b.
        QTest::newRow("a separator in a name, backwards")
            << std::vector<PathButton>{{"a/b", true, box}, {"/", false, box}} << QString();
    }
    void pathBarButtons()
    {
        QFETCH(std::vector<PathButton>, buttons);
        QFETCH(QString, folder);
        // The places the rows with "Home" and "Root" rely on. "Root" stands for "/" itself, so its
        // row must give /etc.
        const std::vector<Place> places{{"Home", "/home/me"}, {"Root", "/"}};
        // The two steps are checked together: the buttons are first put in order from the root as
        // segments, then joined. A bar without a folder ends as a null QString, equal to the empty
        // one in the rows.
        const auto got = folderFromSegments(pathBarSegments(buttons, places));
        QCOMPARE(got ? QString::fromStdString(*got) : QString(), folder);
    }

    // KDE's places file as Dolphin writes it, and as any XML writer may: local bookmarks with their titles; others,
    // and a title two places share, name no place. A file that stops being well-formed gives what came before.
    void placesFile_data()
    {
        QTest::addColumn<QByteArray>("xbel");
        QTest::addColumn<QStringList>("places");
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!DOCTYPE xbel>\n"
                                "<xbel xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n"
                                " <info><metadata "
                                "owner=\"http://www.kde.org\"><kde_places_version>4</kde_places_version></metadata>"
                                "</info>\n";
        // Four of these eight bookmarks are to be left out: "Network" isn't a file URI, both
        // "Twice" entries share a title, and "a/b" has a separator in its title. The others show
        // what is decoded: %20 and %26 in the address, &amp; in the title, and the ".." in "Up",
        // which becomes /etc.
        const QByteArray dolphin =
            head +
            " <bookmark href=\"file:///home/me\">\n"
            "  <title>Home</title>\n"
            "  <info><metadata owner=\"http://freedesktop.org\"><bookmark:icon name=\"user-home\"/></metadata></info>\n"
            " </bookmark>\n"
            " <bookmark href=\"remote:/\"><title>Network</title></bookmark>\n"
            " <bookmark href=\"file:///home/me/My%20Files/R%26D\"><title>R&amp;D</title></bookmark>\n"
            " <bookmark href=\"file:///srv/a\"><title>Twice</title></bookmark>\n"
            " <bookmark href=\"file:///srv/b\"><title>Twice</title></bookmark>\n"
            " <bookmark href=\"file:///srv/c\"><title>a/b</title></bookmark>\n"
            " <bookmark href=\"file:///srv/../etc\"><title>Up</title></bookmark>\n"
            " <bookmark href=\"file:///\"><title>Root</title></bookmark>\n"
            "</xbel>\n";
        // The places are expected in the order of the file.
        QTest::newRow("Dolphin's") << dolphin
                                   << QStringList{"Home=/home/me", "R&D=/home/me/My Files/R&D", "Up=/etc", "Root=/"};
        // Twenty characters past the start of the second bookmark is inside its href value, so
        // just the finished "Home" bookmark is left to report.
        QTest::newRow("cut short mid-bookmark")
            << dolphin.left(dolphin.indexOf("<bookmark href=\"remote") + 20) << QStringList{"Home=/home/me"};
        // References are written both ways: &#xe9; is hexadecimal, &#38; and &#39; are decimal for
        // the ampersand and the apostrophe, and &#65;&#x42; mixes them to give "AB".
        QTest::newRow("single quotes, numeric references, another attribute first")
            << head + " <bookmark added='2024-01-02T03:04:05Z' href='file:///srv/caf%C3%A9'>"
                      "<title>Caf&#xe9; &#38; co&#39;s</title></bookmark>\n"
                      " <bookmark href=\"file:///srv/x\"><title>&#65;&#x42;</title></bookmark>\n"
                      "</xbel>\n"
            << QStringList{QStringLiteral("Caf\u00e9 & co's=/srv/caf\u00e9"), "AB=/srv/x"};
        // "bogus" is neither predefined in XML nor declared in the file. Reading stops there, so
        // "After" is lost as well, though its own bookmark is well-formed.
        QTest::newRow("an unknown entity ends the file there")
            << head + " <bookmark href=\"file:///srv/d\"><title>Before</title></bookmark>\n"
                      " <bookmark href=\"file:///srv/e\"><title>&bogus;</title></bookmark>\n"
                      " <bookmark href=\"file:///srv/f\"><title>After</title></bookmark>\n"
                      "</xbel>\n"
            << QStringList{"Before=/srv/d"};
        // No xbel element surrounds the bookmark and its end tag lacks the closing bracket, so
        // nothing may be taken from it.
        QTest::newRow("not XML") << QByteArray("<bookmark href=\"file:///srv\"><title>Srv</title></bookmark")
                                 << QStringList{};
    }

    void placesFile()
    {
        QFETCH(QByteArray, xbel);
        QFETCH(QStringList, places);
        QStringList got;
        // Title and folder are put into one string, so a single list comparison covers the pairs,
        // their number and their order.
        for (const Place& p : placesFromXbel(std::string_view(xbel.constData(), size_t(xbel.size()))))
            got << QString::fromStdString(p.title + "=" + p.folder);
        QCOMPARE(got, places);
    }

    void statusBars_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("names");
        QTest::newRow("Thunar") << QByteArray("\"a.txt\"  |  2 bytes  |  plain text document")
                                << QByteArrayList{"a.txt"};
        QTest::newRow("PCManFM") << QByteArray("\"b c.txt\" (2 bytes) plain text document")
                                 << QByteArrayList{"b c.txt"};
        QTest::newRow("the text is the name") << QByteArray("\"sub dir\"") << QByteArrayList{"sub dir"};
        // A quote ends a possible name where a blank or the end of the text follows. The one
        // before "hi" is followed by a letter and ends nothing; the one after it and the last one
        // each do, giving two names, the shorter first.
        QTest::newRow("quotes in the name")
            << QByteArray("\"say \"hi\" now.txt\"  |  folder") << QByteArrayList{"say \"hi", "say \"hi\" now.txt"};
        QTest::newRow("several selected") << QByteArray("Selection: 2 files: 4 bytes") << QByteArrayList{};
        QTest::newRow("nothing selected") << QByteArray("4 items, Free space: 65.6 GiB") << QByteArrayList{};
        QTest::newRow("a separator") << QByteArray("\"../etc/passwd\"  |  1 byte") << QByteArrayList{};
        QTest::newRow("dot dot") << QByteArray("\"..\"  |  folder") << QByteArrayList{};
        QTest::newRow("newline") << QByteArray("\"a\nb\"  |  1 byte") << QByteArrayList{};
        // The opening quote is the only one, so where the name ends can't be told, and the rest of
        // the text is not taken for it.
        QTest::newRow("no closing quote") << QByteArray("\"a.txt  |  1 byte") << QByteArrayList{};
        QTest::newRow("empty name") << QByteArray("\"\"  |  1 byte") << QByteArrayList{};
        // The quotes are in order here; the name is refused for its 300 bytes, as an overlong one
        // is when joined to a folder.
        QTest::newRow("too long") << QByteArray("\"" + QByteArray(300, 'x') + "\"") << QByteArrayList{};
    }
    // A status bar names the one selected item; every name that could be it is given, and only safe ones.
    void statusBars()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, names);
        QByteArrayList got;
        // The names are kept in the order given, so the row with two possible names also fixes
        // which comes first.
        for (const std::string& n : statusBarNames(std::string_view(text.constData(), size_t(text.size()))))
            got.append(QByteArray::fromStdString(n));
        QCOMPARE(got, names);
    }
};

GLIM_TEST_CLASS(TestItemPaths)
#include "tst_itempaths.moc"
