// The one desktop-entry value and the rules of the desktop's shared places: what GLib's key-file reader refuses is
// refused, values and Exec argument vectors come back as they were set, and a write or removal at a place changes
// only a file carrying Glim's mark, never writing through a link, a pipe or a folder in the way.
#include "support/testsupport.h"

#include "platform/desktopentry.h"
#include "platform/sharedplaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace glim::platform;

namespace {

// A file that is missing or cannot be opened gives the same empty bytes as an empty file, so a
// comparison proves that a file is there only when the expected bytes are not empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    return !glimtest::writeTestFile(path, bytes).isEmpty();
}

// An entry as Glim would write it. The installation goes both into the program's path (/opt/Glim
// gives the Exec /opt/Glim/Glim) and into the entry's own record of it, by which a removal tells
// one installation's entry from another's.
DesktopEntry glimEntry(const QString& name, const QString& installation = QStringLiteral("/opt/Glim"))
{
    DesktopEntry e;
    e.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
    e.setValue(QStringLiteral("Name"), name);
    e.setExec({installation + QStringLiteral("/Glim")});
    e.setInstallation(installation);
    return e;
}

} // namespace

// Each function ending in _data supplies the rows for the test of the same name. The tests of
// places work on real files, links and pipes in a temporary folder of their own, which goes when
// the test returns, so no row sees what another left.
class TestDesktopEntry : public QObject {
    Q_OBJECT
private slots:
    // Text GLib refuses whole, and text it takes.
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("reads");
        // No text at all is a valid entry without groups, not an error. Callers that need a group
        // or a key have to look for it after parsing.
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("comments and blanks") << QByteArray("# c\n\n  \n[A]\nk=v\n") << true;
        QTest::newRow("crlf") << QByteArray("[A]\r\nk=v\r\n") << true;
        QTest::newRow("key before group") << QByteArray("k=v\n[A]\n") << false;
        QTest::newRow("line without =") << QByteArray("[A]\nbad line\n") << false;
        QTest::newRow("empty key") << QByteArray("[A]\n=v\n") << false;
        QTest::newRow("blank before key") << QByteArray("[A]\n k=v\n") << true; // leading blanks are dropped
        QTest::newRow("locale key") << QByteArray("[A]\nName[de]=x\n") << true;
        QTest::newRow("broken locale") << QByteArray("[A]\nName[de=x\n") << false;
        QTest::newRow("group with text after") << QByteArray("[A] x\nk=v\n") << false;
        QTest::newRow("empty group name") << QByteArray("[]\nk=v\n") << false;
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the value cannot be taken as
        // text and the whole entry is refused, not just this key.
        QTest::newRow("not UTF-8") << QByteArray("[A]\nk=\xff\xfe\n") << false;
        QTest::newRow("NUL") << QByteArray("[A]\nk=a\0b\n", 12) << false;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, reads);
        QCOMPARE(DesktopEntry::parse(text).has_value(), reads);
    }

    void limits()
    {
        // Each refused text below goes past one limit only, so a failure points at the limit that
        // broke: the second text is 71 bytes against 64, the third has five lines against 4 (its
        // four keys alone would fit), and the last has three groups against 2.
        const DesktopEntry::Limits small{64, 4, 2};
        QVERIFY(DesktopEntry::parse("[A]\nk=v\n", small));
        QVERIFY(!DesktopEntry::parse("[A]\nk=" + QByteArray(64, 'x') + "\n", small));
        QVERIFY(!DesktopEntry::parse("[A]\na=1\nb=2\nc=3\nd=4\n", small));
        QVERIFY(!DesktopEntry::parse("[A]\n[B]\n[C]\n", small));
    }

    void valuesRoundTrip()
    {
        DesktopEntry e;
        // Every odd character here would be lost or misread if written raw: a leading blank is
        // dropped on reading, a line break ends the value, and a backslash starts an escape.
        const QString odd = QStringLiteral(" lead\\back\nline\ttab;semi");
        e.setValue(QStringLiteral("Name"), odd);
        // The second item holds the list's own separator. Unless it is escaped on writing, the
        // list would come back as three items: text/plain, a and b.
        e.setListValue(QStringLiteral("MimeType"), {QStringLiteral("text/plain"), QStringLiteral("a;b")});
        e.setBoolValue(QStringLiteral("NoDisplay"), true);
        e.setValue(QStringLiteral("K"), QStringLiteral("v"), QStringLiteral("Other Group"));
        const std::optional<DesktopEntry> back = DesktopEntry::parse(e.toBytes());
        QVERIFY(back);
        QCOMPARE(back->value(QStringLiteral("Name")), odd);
        QCOMPARE(back->listValue(QStringLiteral("MimeType")), (QStringList{"text/plain", "a;b"}));
        QVERIFY(back->boolValue(QStringLiteral("NoDisplay")));
        QCOMPARE(back->value(QStringLiteral("K"), QStringLiteral("Other Group")), QStringLiteral("v"));
        // Groups come back in the order they were first written, the main group ahead of the other
        // one although it was never named in the calls above.
        QCOMPARE(back->groups(), (QStringList{DesktopEntry::mainGroup(), "Other Group"}));
        // A repeated key: the last counts; setting it leaves one.
        std::optional<DesktopEntry> twice = DesktopEntry::parse("[Desktop Entry]\nName=a\nName=b\n");
        QCOMPARE(twice->value(QStringLiteral("Name")), QStringLiteral("b"));
        twice->setValue(QStringLiteral("Name"), QStringLiteral("c"));
        QCOMPARE(twice->toBytes(), QByteArray("[Desktop Entry]\nName=c\n"));
        // A name, a type list and a flag do not make an entry Glim's. The installation set next is
        // kept in the written bytes, so it can still be read after a round trip through a file.
        QVERIFY(!e.isGlims());
        e.setInstallation(QStringLiteral("/opt/Glim"));
        QCOMPARE(DesktopEntry::parse(e.toBytes())->installation(), QStringLiteral("/opt/Glim"));
        // No key file holds NUL: it is left out, so that what Glim writes it reads back as its own.
        e.setExec({QStringLiteral("/opt/Glim/Gl") + QChar(0) + QStringLiteral("im")});
        QVERIFY(DesktopEntry::parse(e.toBytes()));
        // The argument comes back joined over the gap, not cut off at the NUL as a C string would
        // be.
        QCOMPARE(DesktopEntry::parse(e.toBytes())->exec(), QStringList{QStringLiteral("/opt/Glim/Glim")});
    }

    // Exec as an argument vector: whatever characters the arguments hold, they come back; field codes stay codes.
    void execRoundTrip_data()
    {
        QTest::addColumn<QStringList>("argv");
        QTest::newRow("plain") << QStringList{"/opt/Glim/Glim", "--startup-run"};
        QTest::newRow("blanks") << QStringList{"/opt/my tools/Glim", "a b"};
        // A quote, a dollar sign, a backtick and a backslash keep their special meaning even
        // inside double quotes, so quoting alone is not enough and each needs an escape. The lone
        // percent sign has to be doubled on writing and halved again on reading.
        QTest::newRow("reserved") << QStringList{"/q\"uote $d `t` b\\s", "100%", "'single'"};
        QTest::newRow("field code") << QStringList{"/opt/GlimViewer", "--", "%f"};
        // A raw line break would end the Exec line in the file, and the rest of the argument would
        // be read as a line of its own.
        QTest::newRow("line break") << QStringList{"/a\nb", "\t"};
    }
    void execRoundTrip()
    {
        QFETCH(QStringList, argv);
        DesktopEntry e;
        e.setExec(argv);
        // Going through the bytes tests both layers at once: the quoting of arguments within Exec
        // and the key file's own escapes around it. Reading from the same object would not show an
        // escape that parse() undoes differently.
        const std::optional<DesktopEntry> back = DesktopEntry::parse(e.toBytes());
        QVERIFY(back);
        QCOMPARE(back->exec(), argv);
    }

    void execAsWritten_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("argv");
        QTest::newRow("unquoted") << "gedit --new-window %U" << QStringList{"gedit", "--new-window", "%U"};
        // Quotes hold the blank inside one argument, and the doubled percent sign becomes a single
        // one, so this %x is plain text and not a field code.
        QTest::newRow("quoted") << "\"/opt/A B/app\" \"%%x\"" << QStringList{"/opt/A B/app", "%x"};
        // An unclosed quote gives no arguments at all, not the part read so far, so a damaged line
        // cannot be mistaken for a shorter command.
        QTest::newRow("open quote") << "\"/opt/app" << QStringList{};
    }
    void execAsWritten()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, argv);
        DesktopEntry e;
        // The text is set as a plain value, past setExec() and its quoting, because here it stands
        // for a line some other program wrote.
        e.setValue(QStringLiteral("Exec"), exec);
        QCOMPARE(e.exec(), argv);
    }

    // Exec as written: an argument is quoted only where a character asks for it, so that the readers that take the
    // first word for the program and split the rest at blanks (xdg-mime, xdg-open without a known desktop) find the
    // program and hand on the arguments as they are.
    void execWritten_data()
    {
        QTest::addColumn<QStringList>("argv");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringList{"/opt/Glim/GlimViewer", "--", "%f"} << "/opt/Glim/GlimViewer -- %f";
        QTest::newRow("letters of any script, signs")
            << QStringList{"/home/zoë/Glim-2.1_x+y/Glim", "--x=a,b:c@d"} << "/home/zoë/Glim-2.1_x+y/Glim --x=a,b:c@d";
        // The percent sign is doubled but brings no quotes with it, so the program stays a bare
        // first word.
        QTest::newRow("percent") << QStringList{"/opt/100%/Glim"} << "/opt/100%%/Glim";
        QTest::newRow("blank") << QStringList{"/opt/my tools/Glim", "%f"} << "\"/opt/my tools/Glim\" %f";
        QTest::newRow("glob and quote") << QStringList{"/opt/[a]/G*", "it's"} << "\"/opt/[a]/G*\" \"it's\"";
        // A bare tilde could be expanded by a shell, so it is quoted. An empty argument needs its
        // pair of quotes to exist at all, since splitting at blanks would otherwise lose it.
        QTest::newRow("tilde, empty") << QStringList{"~/Glim", ""} << "\"~/Glim\" \"\"";
    }
    void execWritten()
    {
        QFETCH(QStringList, argv);
        QFETCH(QString, exec);
        DesktopEntry e;
        e.setExec(argv);
        QCOMPARE(e.value(QStringLiteral("Exec")), exec);
        QCOMPARE(e.exec(), argv);
    }

    // Exec split with its field codes filled in, as a thumbnailer's host runs it: codes alone, inside an argument and
    // inside quotes; "%%" a percent sign, never the start of a code; an unknown code stands for nothing.
    void execWithFields_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("argv");
        QTest::newRow("codes alone") << "thumb -s %s %u %o"
                                     << QStringList{"thumb", "-s", "256", "file:///a%20b.png", "/t/out.png"};
        // The value put in for %i holds a blank, yet the argument stays whole as "-i/a b.png".
        // Codes filled in before the split would break it into two arguments.
        QTest::newRow("inside an argument")
            << "thumb --size=%s -i%i" << QStringList{"thumb", "--size=256", "-i/a b.png"};
        QTest::newRow("quoted") << "\"/opt/my thumb\" \"%i\"" << QStringList{"/opt/my thumb", "/a b.png"};
        QTest::newRow("percent sign") << "thumb 100%% %%s" << QStringList{"thumb", "100%", "%s"};
        // The unknown %x adds nothing, but it does not take the argument with it: the %i beside it
        // still yields the path.
        QTest::newRow("unknown code") << "thumb %x%i" << QStringList{"thumb", "/a b.png"};
        QTest::newRow("open quote") << "thumb \"%i" << QStringList{};
    }
    void execWithFields()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, argv);
        QStringList got;
        // The callback gets the character after the percent sign and returns the text to put in
        // its place. The empty string at its end is what makes an unknown code vanish.
        const bool split = glim::platform::splitDesktopExec(exec, &got, [](QChar code) {
            if (code == QLatin1Char('s'))
                return QStringLiteral("256");
            if (code == QLatin1Char('u'))
                return QStringLiteral("file:///a%20b.png");
            if (code == QLatin1Char('i'))
                return QStringLiteral("/a b.png");
            if (code == QLatin1Char('o'))
                return QStringLiteral("/t/out.png");
            return QString();
        });
        // A row with no arguments stands for text that cannot be split. The call must then return
        // false and also leave the list empty, so nothing half split reaches a caller.
        QCOMPARE(split, !argv.isEmpty());
        QCOMPARE(got, argv);
    }

    // Every kind of thing at a place, and what a write and a removal leave there.
    void places_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("writes");
        QTest::addColumn<bool>("removes");
        QTest::addColumn<int>("refusal");
        QTest::newRow("nothing") << "missing" << true << true << int(PlaceRefusal::None);
        QTest::newRow("Glim's entry") << "glims" << true << true << int(PlaceRefusal::None);
        QTest::newRow("user's entry") << "users" << false << false << int(PlaceRefusal::NotGlims);
        QTest::newRow("user's other file") << "garbage" << false << false << int(PlaceRefusal::NotGlims);
        // The link's target is a real entry of Glim's, so the refusal comes from the link itself
        // and not from what it leads to.
        QTest::newRow("link to Glim's entry") << "link" << false << false << int(PlaceRefusal::Link);
        QTest::newRow("dangling link") << "dangling" << false << false << int(PlaceRefusal::Link);
        QTest::newRow("pipe") << "fifo" << false << false << int(PlaceRefusal::NotAFile);
        QTest::newRow("folder") << "folder" << false << false << int(PlaceRefusal::NotAFile);
    }
    void places()
    {
        QFETCH(QString, kind);
        QFETCH(bool, writes);
        QFETCH(bool, removes);
        QFETCH(int, refusal);
        QTemporaryDir dir;
        const QString place = dir.filePath(QStringLiteral("apps/glim.desktop"));
        const QString target = dir.filePath(QStringLiteral("elsewhere/target.desktop"));
        QVERIFY(QDir().mkpath(QFileInfo(place).path()));
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        const QByteArray targetBytes = glimEntry(QStringLiteral("Target")).toBytes();
        QVERIFY(writeAll(target, targetBytes));
        // The target starts without an execute bit. The write below asks for an executable entry,
        // so a mode change that followed the link would show up here as a bit that was not there
        // before.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        QByteArray before;
        if (kind == "glims")
            before = glimEntry(QStringLiteral("Old")).toBytes();
        else if (kind == "users")
            before = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
        else if (kind == "garbage")
            before = "not an entry at all";
        // Only the three kinds with a regular file at the place fill these bytes. For the others
        // they stay empty, which skips both this write and the later check that the old contents
        // survived.
        if (!before.isEmpty())
            QVERIFY(writeAll(place, before));
        if (kind == "link")
            QVERIFY(QFile::link(target, place));
        // The name "gone" is never created. A write that followed the link would create it, which
        // is checked for further down.
        if (kind == "dangling")
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), place));
        // Opening a pipe with nobody at its other end can block, so the kind of thing at the place
        // has to be known before it is opened, or this row would hang.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(place).constData(), 0600), 0);
        if (kind == "folder")
            QVERIFY(QDir().mkpath(place));

        const DesktopEntry mine = glimEntry(QStringLiteral("New"));
        const PlaceOutcome wrote = writeGlimEntry(place, mine, true);
        QCOMPARE(wrote.done(), writes);
        QCOMPARE(int(wrote.refusal), refusal);
        QCOMPARE(wrote.path, place);
        if (writes) {
            QCOMPARE(readAll(place), mine.toBytes());
            QVERIFY(QFileInfo(place).permissions() & QFile::ExeOwner);
        } else if (!before.isEmpty()) {
            QCOMPARE(readAll(place), before);
        }
        // Nothing is written through a link, and its target's mode stays.
        QCOMPARE(readAll(target), targetBytes);
        QVERIFY(!(QFileInfo(target).permissions() & QFile::ExeOwner));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));

        // The removal meets what the write left. In the rows where the write succeeds it takes
        // away the entry just written, even where nothing was there at first; in the refused rows
        // it faces the original thing and must refuse it as well.
        const PlaceOutcome gone = removeGlimEntry(place);
        QCOMPARE(gone.done(), removes);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked too.
        // Without it the dangling row would look as if the link had been removed.
        QCOMPARE(QFileInfo(place).exists() || QFileInfo(place).isSymLink(), !removes);
        QCOMPARE(readAll(target), targetBytes);
        // No file of Glim's is left beside the place.
        QCOMPARE(QDir(QFileInfo(place).path()).entryList(QDir::Files | QDir::Hidden).filter(".glim-"), QStringList());
    }

    // What another program puts at the place between Glim's check and its change stays, whole, and the change is
    // reported as not made.
    void changedMeanwhile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("glimsBefore");
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("file where nothing was, a file appears") << "file" << false << "create";
        QTest::newRow("file over Glim's, a file renamed over it") << "file" << true << "renameOver";
        QTest::newRow("file over Glim's, rewritten in place") << "file" << true << "rewrite";
        QTest::newRow("link where nothing was, a file appears") << "link" << false << "create";
        QTest::newRow("link over Glim's, a file renamed over it") << "link" << true << "renameOver";
        QTest::newRow("removal, a file renamed over it") << "remove" << true << "renameOver";
        QTest::newRow("removal, rewritten in place") << "remove" << true << "rewrite";
    }
    void changedMeanwhile()
    {
        QFETCH(QString, change);
        QFETCH(bool, glimsBefore);
        QFETCH(QString, meanwhile);
        QTemporaryDir dir;
        const QString place = dir.filePath(QStringLiteral("glim.desktop"));
        const QString program = dir.filePath(QStringLiteral("Glim/Glim"));
        const QByteArray users = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
        // For a link, Glim's earlier work is a link to the program in the temporary folder; for
        // the other changes it is an entry. Rows with nothing before leave the place empty.
        if (glimsBefore && change == "link")
            QVERIFY(QFile::link(program, place));
        else if (glimsBefore)
            QVERIFY(writeAll(place, glimEntry(QStringLiteral("Old")).toBytes()));
        int calls = 0;
        // The callback plays the other program. It acts only at the Change step, when the place
        // has already been looked at and found fit to change, so a check made only earlier would
        // miss what it does.
        const SharedPlaces places([&](PlaceStep step, const QString& path) {
            if (step != PlaceStep::Change)
                return;
            ++calls;
            if (meanwhile == "rewrite") {
                // Truncating and rewriting keeps the same file and changes only its contents, so
                // comparing the file's identity alone would not notice it.
                QFile f(path);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    f.write(users);
                return;
            }
            // For "create" the file is written straight to the place. Otherwise it is written
            // beside it and renamed over it, which puts a different file under the same name in
            // one step.
            const QString aside = meanwhile == "create" ? path : dir.filePath(QStringLiteral("mine.tmp"));
            writeAll(aside, users);
            if (aside != path)
                ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData());
        });
        PlaceOutcome out;
        if (change == "file")
            out = places.writeGlimEntry(place, glimEntry(QStringLiteral("New")));
        else if (change == "link")
            out = places.writeOwnedLink(place, QStringLiteral("/opt/Glim/Glim"), [&](const PlaceFile& f) {
                return f.kind == PlaceFile::Kind::Link && f.linkTarget == program;
            });
        else
            out = places.removeGlimEntry(place);
        // One call means the change was tried once and not repeated after it was lost. A second
        // attempt would run the callback again.
        QCOMPARE(calls, 1);
        // This is a failure with an error text, unlike the refusals in places(): the place was fit
        // to change when it was checked, and only the change itself could not be made.
        QCOMPARE(out.result, PlaceOutcome::Result::Failed);
        QVERIFY(!out.error.isEmpty());
        QVERIFY(!QFileInfo(place).isSymLink());
        QCOMPARE(readAll(place), users);
        // The user's file must be the only thing in the folder, so neither a temporary file nor an
        // entry moved aside may remain, hidden ones included.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("glim.desktop")});
    }

    // Glim's entry of another installation is replaced, but removed only by a removal naming no installation or its
    // own.
    void installations()
    {
        QTemporaryDir dir;
        const QString place = dir.filePath(QStringLiteral("glim.desktop"));
        QVERIFY(writeGlimEntry(place, glimEntry(QStringLiteral("A"), QStringLiteral("/opt/A/Glim"))).done());
        // Another installation's entry is left in place, which is an outcome of its own and not an
        // error.
        QVERIFY(removeGlimEntry(place, QStringLiteral("/opt/B/Glim")).leftInPlace());
        QVERIFY(QFile::exists(place));
        // The trailing slash makes no difference: /opt/A/Glim/ names the same installation as the
        // /opt/A/Glim stored in the entry.
        QVERIFY(removeGlimEntry(place, QStringLiteral("/opt/A/Glim/")).done());
        QVERIFY(!QFile::exists(place));
        QVERIFY(writeGlimEntry(place, glimEntry(QStringLiteral("B"), QStringLiteral("/opt/B/Glim"))).done());
        QVERIFY(writeGlimEntry(place, glimEntry(QStringLiteral("A"), QStringLiteral("/opt/A/Glim"))).done());
        QCOMPARE(readPlaceEntry(place)->installation(), QStringLiteral("/opt/A/Glim"));
    }

    // A link Glim made is Glim's while it points where Glim pointed it; a link or file of the user's stays.
    void links()
    {
        QTemporaryDir dir;
        const QString place = dir.filePath(QStringLiteral("bin/glim"));
        const QString program = dir.filePath(QStringLiteral("Glim/Glim"));
        // Ownership of a link is decided by the target it stores, since a link has no contents
        // that could carry a mark. The same test serves writing and removing, so both agree on
        // what may be touched.
        const auto ours = [&](const PlaceFile& f) {
            return f.kind == PlaceFile::Kind::Link && f.linkTarget == program;
        };
        // The bin folder does not exist yet, so the write has to make it. The program does not
        // exist either, and a link to it must still be made.
        QVERIFY(writeOwnedLink(place, program, ours).done());
        QCOMPARE(QFileInfo(place).symLinkTarget(), program);
        QVERIFY(removeOwned(place, ours).done());
        // The link dangles, so exists() would be false even if it were still there; only
        // isSymLink() shows that it has gone.
        QVERIFY(!QFileInfo(place).isSymLink());
        // This needs the bin folder to be there still, so the removal above may take away the link
        // but not its folder.
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/env"), place));
        QVERIFY(writeOwnedLink(place, program, ours).leftInPlace());
        QVERIFY(removeOwned(place, ours).leftInPlace());
        QCOMPARE(QFileInfo(place).symLinkTarget(), QStringLiteral("/usr/bin/env"));
    }

    void folders()
    {
        // The expected paths are built from XDG_DATA_HOME and XDG_CONFIG_HOME, so both must be set
        // when this runs. With the first unset, the expected path would be a bare /applications.
        QCOMPARE(applicationsFolder(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications"));
        QCOMPARE(autostartFolder(), qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart"));
        QCOMPARE(userProgramPathFolder(), QDir::homePath() + QStringLiteral("/.local/bin"));
        QCOMPARE(iconThemeFolder(), qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/icons"));
    }
};

GLIM_TEST_CLASS(TestDesktopEntry)
#include "tst_desktopentry.moc"
