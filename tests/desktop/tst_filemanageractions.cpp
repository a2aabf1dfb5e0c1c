// "Open with GlimViewer" in the file managers' own menus: each menu's file is written where its place is free or
// Glim's own, its command runs the viewer with "--" and the selected item as the file manager hands it over, and
// removing takes out exactly what Glim wrote: a user's file, another installation's, a link and every byte of the
// user's uca.xml stay as they were.
#include "support/testsupport.h"

#include "explorers/filemanagermenus.h"
#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using explorers::FileManagerAction;
using explorers::FileManagerMenu;

Q_DECLARE_METATYPE(FileManagerMenu)

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).path()) && !glimtest::writeTestFile(path, bytes).isEmpty();
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

const QList<FileManagerMenu> kMenus{FileManagerMenu::Nautilus, FileManagerMenu::Nemo, FileManagerMenu::Kde,
                                    FileManagerMenu::FileManagerActions, FileManagerMenu::Thunar};

// A viewer that writes each argument it was given on a line of `calls`.
struct RecordingViewer {
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/viewer dir 'x' XXXXXX")};
    QString program() const { return dir.filePath(QStringLiteral("Glim Viewer")); }
    QString calls() const { return dir.filePath(QStringLiteral("calls")); }
    RecordingViewer()
    {
        QFile f(program());
        if (f.open(QIODevice::WriteOnly))
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/calls\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    FileManagerAction action(const QString& name = QStringLiteral("Open with GlimViewer")) const
    {
        return {name,
                {program(), QStringLiteral("--"), QStringLiteral("%f")},
                QStringLiteral("system-search"),
                QStringLiteral("/opt/Glim")};
    }
};

// Every menu's folder there, as where the file managers are installed.
void makeMenuFolders()
{
    for (FileManagerMenu menu : kMenus)
        QVERIFY(QDir().mkpath(QFileInfo(explorers::fileManagerActionPath(menu, QStringLiteral("x"))).path()));
}

// Runs a command line as GLib's parser (Thunar, Nemo) reads it, with the item quoted in place of the field code.
bool runAsShellDoes(const QString& command, const QString& field, const QString& quotedItem)
{
    QString line = command;
    line.replace(field, quotedItem);
    const auto run = glimtest::runCaptured(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line}, {}, 15000);
    if (!run.finished || run.exitCode != 0)
        qWarning().noquote() << "ran:" << line << run.err;
    return run.finished && run.exitCode == 0;
}

// The command of Glim's action in uca.xml.
QString thunarCommand(const QByteArray& uca)
{
    const qsizetype ours = uca.indexOf(explorers::thunarActionId(QStringLiteral("/opt/Glim")).toUtf8());
    const qsizetype b = uca.indexOf("<command>", ours);
    const qsizetype e = uca.indexOf("</command>", b);
    QString text = QString::fromUtf8(uca.mid(b + 9, e - b - 9));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'")).replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

const QByteArray kUsersActions = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<actions>\n"
                                 "<action>\n\t<icon>utilities-terminal</icon>\n\t<name>Mine</name>\n"
                                 "\t<unique-id>1234-1</unique-id>\n\t<command>xterm %f</command>\n"
                                 "\t<patterns>*</patterns>\n\t<directories/>\n</action>\n"
                                 "  <!-- kept as written -->\n"
                                 "</actions>\n";

// A uca.xml of the user's of about `size` bytes: the action above and as many more of the user's as fit.
QByteArray usersActionsOfSize(qsizetype size)
{
    QByteArray out = kUsersActions.left(kUsersActions.indexOf("</actions>"));
    for (int i = 0; out.size() + 200 < size; ++i)
        out += "<action>\n\t<icon></icon>\n\t<name>Mine " + QByteArray::number(i) + "</name>\n\t<unique-id>1234-" +
               QByteArray::number(i + 2) +
               "</unique-id>\n\t<command>true %f</command>\n"
               "\t<patterns>*.never</patterns>\n\t<other-files/>\n</action>\n";
    return out + "</actions>\n";
}

} // namespace

class TestFileManagerActions : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        for (const QString& folder : {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)}) {
            for (const char* sub : {"nautilus", "nemo", "kio", "file-manager", "Thunar"})
                QDir(folder + QLatin1Char('/') + QLatin1String(sub)).removeRecursively();
        }
    }

    // Written into every menu, each command runs the viewer on the item, and removing leaves nothing of Glim's.
    void everyMenuOpensTheItem()
    {
        makeMenuFolders();
        const RecordingViewer viewer;
        QVERIFY(viewer.dir.isValid());
        QVERIFY(writeFile(explorers::fileManagerActionPath(FileManagerMenu::Thunar), kUsersActions));
        const auto written = explorers::writeFileManagerActions(viewer.action());
        QVERIFY2(written.done(), qPrintable(written.problems().join(QLatin1Char('\n'))));
        QCOMPARE(written.menus.size(), kMenus.size());

        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/items XXXXXX"));
        const QString item = folder.filePath(QStringLiteral("-a file $x.txt"));
        QVERIFY(writeFile(item, "text"));
        QStringList expected;

        // Nautilus runs the script in the folder shown, with the names of the selected items.
        const QString script =
            explorers::fileManagerActionPath(FileManagerMenu::Nautilus, QStringLiteral("Open with GlimViewer"));
        QCOMPARE(modeOf(script), 0755);
        const auto run =
            glimtest::runCaptured(QStringLiteral("/bin/sh"),
                                  {QStringLiteral("-c"), QStringLiteral("cd \"$1\" && exec \"$2\" \"$3\""),
                                   QStringLiteral("sh"), folder.path(), script, QFileInfo(item).fileName()},
                                  {}, 15000);
        QVERIFY(run.finished && run.exitCode == 0);
        expected << QStringLiteral("--") << item;
        QTRY_COMPARE(QString::fromUtf8(readAll(viewer.calls())).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);

        // Thunar puts the item, quoted, in place of %f.
        const QString uca = explorers::fileManagerActionPath(FileManagerMenu::Thunar);
        QVERIFY(runAsShellDoes(thunarCommand(readAll(uca)), QStringLiteral("%f"),
                               QStringLiteral("'") + item + QStringLiteral("'")));
        expected << QStringLiteral("--") << item;
        QCOMPARE(QString::fromUtf8(readAll(viewer.calls())).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);

        // Nemo quotes each path in double quotes, as its action asks.
        const auto nemo =
            glim::platform::DesktopEntry::parse(readAll(explorers::fileManagerActionPath(FileManagerMenu::Nemo)));
        QVERIFY(nemo);
        const QString nemoGroup = QStringLiteral("Nemo Action");
        QCOMPARE(nemo->value(QStringLiteral("Quote"), nemoGroup), QStringLiteral("double"));
        QCOMPARE(nemo->value(QStringLiteral("Selection"), nemoGroup), QStringLiteral("s"));
        const QString plain = folder.filePath(QStringLiteral("plain name.txt"));
        QVERIFY(writeFile(plain, "text"));
        QVERIFY(runAsShellDoes(nemo->value(QStringLiteral("Exec"), nemoGroup), QStringLiteral("%F"),
                               QLatin1Char('"') + plain + QLatin1Char('"')));
        expected << QStringLiteral("--") << plain;
        QCOMPARE(QString::fromUtf8(readAll(viewer.calls())).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);

        // The KDE service menu and the file-manager action are desktop entries: Exec as the format splits it, for
        // files and folders alike; only the service menu needs to be executable.
        const struct {
            FileManagerMenu menu;
            const char* group;
            const char* typesKey;
            int mode;
        } entries[] = {{FileManagerMenu::Kde, "Desktop Action glimviewer", "MimeType", 0755},
                       {FileManagerMenu::FileManagerActions, "X-Action-Profile glimviewer", "MimeTypes", 0644}};
        for (const auto& e : entries) {
            const QString path = explorers::fileManagerActionPath(e.menu);
            QCOMPARE(modeOf(path), e.mode);
            const auto entry = glim::platform::DesktopEntry::parse(readAll(path));
            QVERIFY(entry && entry->isGlims());
            QCOMPARE(entry->installation(), QStringLiteral("/opt/Glim"));
            const QString typesGroup = e.menu == FileManagerMenu::Kde ? glim::platform::DesktopEntry::mainGroup()
                                                                      : QString::fromLatin1(e.group);
            QCOMPARE(entry->listValue(QString::fromLatin1(e.typesKey), typesGroup), QStringList{"all/all"});
            QStringList argv;
            QVERIFY(glim::platform::splitDesktopExec(glim::platform::desktopEntryUnescape(entry->rawValue(
                                                         QStringLiteral("Exec"), QString::fromLatin1(e.group))),
                                                     &argv));
            QCOMPARE(argv, (QStringList{viewer.program(), QStringLiteral("--"), QStringLiteral("%f")}));
        }

        const auto removed = explorers::removeFileManagerActions(QStringLiteral("/opt/Glim"));
        QVERIFY2(removed.done(), qPrintable(removed.problems().join(QLatin1Char('\n'))));
        for (FileManagerMenu menu : kMenus) {
            if (menu != FileManagerMenu::Thunar)
                QVERIFY(!QFileInfo::exists(
                    explorers::fileManagerActionPath(menu, QStringLiteral("Open with GlimViewer"))));
        }
        QCOMPARE(readAll(uca), kUsersActions);
    }

    // What is at a place and isn't this installation's stays byte for byte, with the reason, and the other menus are
    // still written; removing leaves it too.
    void othersFilesStay_data()
    {
        QTest::addColumn<FileManagerMenu>("menu");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("link");
        const QByteArray own = "[Desktop Entry]\nType=Action\nName=Mine\n";
        const QByteArray other = "[Desktop Entry]\nType=Service\nX-Glim-Installation=/opt/other/Glim\n";
        const QByteArray otherScript = "#!/bin/sh\n# X-Glim-Installation=/opt/other/Glim\n";
        QTest::newRow("user's script") << FileManagerMenu::Nautilus << QByteArray("#!/bin/sh\necho mine\n") << false;
        QTest::newRow("other installation's script") << FileManagerMenu::Nautilus << otherScript << false;
        QTest::newRow("user's nemo action")
            << FileManagerMenu::Nemo << QByteArray("[Nemo Action]\nName=Mine\n") << false;
        QTest::newRow("other installation's service menu") << FileManagerMenu::Kde << other << false;
        QTest::newRow("user's file-manager action") << FileManagerMenu::FileManagerActions << own << false;
        QTest::newRow("link to a user's action") << FileManagerMenu::FileManagerActions << own << true;
        QTest::newRow("uca.xml that isn't a list") << FileManagerMenu::Thunar << QByteArray("<what/>\n") << false;
        QTest::newRow("link to a uca.xml") << FileManagerMenu::Thunar << kUsersActions << true;
    }

    void othersFilesStay()
    {
        QFETCH(FileManagerMenu, menu);
        QFETCH(QByteArray, content);
        QFETCH(bool, link);
        makeMenuFolders();
        const RecordingViewer viewer;
        const QString place = explorers::fileManagerActionPath(menu, QStringLiteral("Open with GlimViewer"));
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        if (link) {
            QVERIFY(writeFile(target, content));
            QVERIFY(QFile::link(target, place));
        } else {
            QVERIFY(writeFile(place, content));
        }
        const auto written = explorers::writeFileManagerActions(viewer.action());
        QVERIFY(!written.done());
        int refused = 0;
        for (const auto& m : written.menus) {
            if (m.menu == menu) {
                QVERIFY(!m.outcome.done());
                ++refused;
            } else {
                QVERIFY2(m.outcome.done(), qPrintable(written.problems().join(QLatin1Char('\n'))));
            }
        }
        QCOMPARE(refused, 1);
        QCOMPARE(written.problems().size(), 1);
        QVERIFY(explorers::removeFileManagerActions(QStringLiteral("/opt/Glim")).done());
        QCOMPARE(QFileInfo(place).isSymLink(), link);
        QCOMPARE(readAll(link ? target : place), content);
    }

    // uca.xml: Glim's action goes in before the list's end and comes out again to the byte; the earlier action of the
    // same installation is replaced, not doubled; another installation's action is its own.
    void thunarKeepsEveryOtherByte()
    {
        const QString id = explorers::thunarActionId(QStringLiteral("/opt/Glim"));
        QVERIFY(id != explorers::thunarActionId(QStringLiteral("/opt/other/Glim")));
        const QByteArray element = "<action>\n\t<unique-id>" + id.toUtf8() + "</unique-id>\n</action>\n";
        const QByteArray with = explorers::thunarActionsWith(kUsersActions, id, element);
        QVERIFY(with.startsWith(kUsersActions.left(kUsersActions.indexOf("</actions>"))));
        QVERIFY(with.endsWith(element + "</actions>\n"));
        QCOMPARE(explorers::thunarActionsWithout(with, id), kUsersActions);

        const QByteArray newer =
            "<action>\n\t<unique-id>" + id.toUtf8() + "</unique-id>\n\t<name>B</name>\n</action>\n";
        const QByteArray again = explorers::thunarActionsWith(with, id, newer);
        QCOMPARE(again.count("<unique-id>" + id.toUtf8()), 1);
        QVERIFY(again.contains("<name>B</name>"));
        QCOMPARE(explorers::thunarActionsWithout(again, id), kUsersActions);

        // Not a list of actions this can change without touching the rest: nothing.
        for (const QByteArray& bad : {QByteArray(), QByteArray("<actions/>\n"), QByteArray("<actions>\n<actions>\n"),
                                      QByteArray("<x>\n</actions>\n<actions>\n")})
            QVERIFY(explorers::thunarActionsWith(bad, id, element).isEmpty());
        QCOMPARE(explorers::thunarActionsWithout(kUsersActions, id), kUsersActions);
    }

    // uca.xml is read, checked and changed within one bound: a file of the user's up to it gets Glim's action and
    // loses it again with every other byte kept, however large it grew meanwhile; a larger one is left as it is,
    // and a removal that could not look inside says so.
    void thunarUpToTheBound_data()
    {
        QTest::addColumn<qsizetype>("size");  // the user's file when switched on; -1: under the bound by less than
                                              // Glim's action
        QTest::addColumn<qsizetype>("grown"); // when switched off; 0: as Glim left it
        QTest::newRow("283 KB, then 392 KB") << qsizetype(283 * 1000) << qsizetype(392 * 1000);
        QTest::newRow("283 KB, then past the bound") << qsizetype(283 * 1000) << qsizetype(1100 * 1000);
        QTest::newRow("Glim's action would pass the bound") << qsizetype(-1) << qsizetype(0);
        QTest::newRow("past the bound") << qsizetype(1100 * 1000) << qsizetype(0);
    }
    void thunarUpToTheBound()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, grown);
        makeMenuFolders();
        const RecordingViewer viewer;
        const QString uca = explorers::fileManagerActionPath(FileManagerMenu::Thunar);
        const qsizetype element =
            explorers::fileManagerActionBytes(FileManagerMenu::Thunar, viewer.action()).size();
        const QByteArray users =
            usersActionsOfSize(size < 0 ? explorers::kMaxThunarActionsBytes - element / 4 : size);
        QVERIFY(writeFile(uca, users));
        const QByteArray id = explorers::thunarActionId(QStringLiteral("/opt/Glim")).toUtf8();
        const bool fits = users.size() + element <= explorers::kMaxThunarActionsBytes;
        QCOMPARE(fits, size >= 0 && size < explorers::kMaxThunarActionsBytes);

        const auto written = explorers::writeFileManagerActions(viewer.action());
        QCOMPARE(written.done(), fits);
        QByteArray now = readAll(uca);
        if (!fits) {
            QCOMPARE(written.problems(),
                     QStringList{QStringLiteral("Thunar: %1 (a file too large for Glim to change)").arg(uca)});
            QCOMPARE(now, users);
            // Switched off: a file Glim could read holds nothing of Glim's; one it could not may, and that is said.
            const bool readable = users.size() <= explorers::kMaxThunarActionsBytes;
            QCOMPARE(explorers::removeFileManagerActions(QStringLiteral("/opt/Glim")).done(), readable);
            QCOMPARE(readAll(uca), users);
            return;
        }
        QVERIFY(now.contains(id));
        QCOMPARE(explorers::thunarActionsWithout(now, QString::fromUtf8(id)), users);
        // The user adds actions of their own before Glim's (as Thunar's editor puts a new one first).
        QByteArray more = usersActionsOfSize(grown - now.size()).mid(kUsersActions.indexOf("</actions>"));
        more.chop(qsizetype(sizeof "</actions>\n") - 1);
        now.insert(now.indexOf("<action>"), more);
        QVERIFY(writeFile(uca, now));
        QByteArray usersNow = users;
        usersNow.insert(users.indexOf("<action>"), more);
        const auto removed = explorers::removeFileManagerActions(QStringLiteral("/opt/Glim"));
        if (now.size() <= explorers::kMaxThunarActionsBytes) {
            QVERIFY2(removed.done(), qPrintable(removed.problems().join(QLatin1Char('\n'))));
            QCOMPARE(readAll(uca), usersNow);
        } else {
            QVERIFY(!removed.done());
            QCOMPARE(removed.problems(),
                     QStringList{QStringLiteral("Thunar: %1 (a file too large for Glim to change)").arg(uca)});
            QCOMPARE(readAll(uca), now);
        }
    }

    // Without a uca.xml of the user's, Thunar's own actions come along (Thunar would read only this file from then
    // on), and the file goes again when nothing else was added.
    void thunarWithoutAFileOfTheUsers()
    {
        makeMenuFolders();
        const RecordingViewer viewer;
        const QString uca = explorers::fileManagerActionPath(FileManagerMenu::Thunar);
        QVERIFY(!QFileInfo::exists(uca));
        QVERIFY(explorers::writeFileManagerActions(viewer.action()).done());
        const QByteArray written = readAll(uca);
        QVERIFY(written.contains(explorers::thunarActionId(QStringLiteral("/opt/Glim")).toUtf8()));
        QVERIFY(written.contains("</actions>"));
        QVERIFY(explorers::removeFileManagerActions(QStringLiteral("/opt/Glim")).done());
        QVERIFY(!QFileInfo::exists(uca));
    }

    // The script is named by the menu text: a new language's name replaces the old one, and a menu whose file
    // manager isn't there gets no folder.
    void scriptFollowsTheMenuText()
    {
        const RecordingViewer viewer;
        const QString nautilus =
            QFileInfo(explorers::fileManagerActionPath(FileManagerMenu::Nautilus, QStringLiteral("x"))).path();
        QVERIFY(QDir().mkpath(nautilus));
        QVERIFY(
            explorers::writeFileManagerActions(viewer.action(QStringLiteral("Mit GlimViewer öffnen"))).done());
        QVERIFY(explorers::writeFileManagerActions(viewer.action(QStringLiteral("Open/with GlimViewer"))).done());
        QCOMPARE(QDir(nautilus).entryList(QDir::Files), QStringList{QStringLiteral("Open∕with GlimViewer")});
        if (QStandardPaths::findExecutable(QStringLiteral("dolphin")).isEmpty() &&
            QStandardPaths::findExecutable(QStringLiteral("konqueror")).isEmpty())
            QVERIFY(!QFileInfo::exists(QFileInfo(explorers::fileManagerActionPath(FileManagerMenu::Kde)).path()));
        QVERIFY(explorers::removeFileManagerActions(QStringLiteral("/opt/Glim")).done());
        QVERIFY(QDir(nautilus).entryList(QDir::Files).isEmpty());
    }
};

GLIM_TEST_CLASS(TestFileManagerActions)
#include "tst_filemanageractions.moc"
