// Glim as the previewer of Nautilus and Nemo on a headless Wayland compositor (sway), Glim on Qt's Wayland platform and
// through Xwayland, typed on by a keyboard that holds a key as a person does: the file manager acts on Space's press,
// the preview gets the focus while the key is still down, and the release that follows must not close it.
#include "swaysession.h"

#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <algorithm>

#include <signal.h>

using namespace glimtest;

namespace {

QString builtProgram(const QString& relative)
{
    const QString path = QStringLiteral(GLIM_BUILD_DIR) + QLatin1Char('/') + relative;
    return QFileInfo(path).isExecutable() ? path : QString();
}

// Whether another user can reach `path`: every folder above it searchable by others.
bool reachableByOthers(const QString& path)
{
    for (QFileInfo fi(QFileInfo(path).absolutePath()); !fi.isRoot(); fi.setFile(fi.absolutePath())) {
        if (!(fi.permissions() & QFileDevice::ExeOther))
            return false;
    }
    return true;
}

qint64 median(QList<qint64> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Nautilus's own account of its selection: started with NAUTILUS_DEBUG=DirectoryView (and GLib's debug messages on),
// it logs each change of the selection with the URIs selected then. A Space that finds no selection (the view still
// filling, the keys of a moment lost on their way, the selection emptied right after an arrow) calls no previewer, so
// the test makes sure of one item before it presses Space.
struct NautilusSelectionLog {
    QString path;

    // How many changes were logged so far, and the names selected at the last one.
    std::pair<int, QStringList> last() const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {0, {}};
        int changes = 0;
        QStringList selected;
        bool inBlock = false;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.contains("Selection changed in window")) {
                ++changes;
                selected.clear();
                inBlock = true;
                continue;
            }
            const qsizetype uri = line.indexOf(":    file://");
            if (inBlock && uri >= 0 && line.contains("DEBUG:"))
                selected << QFileInfo(QString::fromUtf8(line.mid(uri + 5))).fileName();
            else
                inBlock = false;
        }
        return {changes, selected};
    }
    QString describe() const
    {
        const auto [changes, selected] = last();
        return QStringLiteral("Nautilus: %1 selection changes, the last one: [%2]")
            .arg(changes)
            .arg(selected.join(QStringLiteral(", ")));
    }
};

} // namespace

class TestWaylandPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_glim = builtProgram(QStringLiteral("bin/Glim"));
        m_keyboard = builtProgram(QStringLiteral("tests/glimfake_virtualkeyboard"));
        if (m_glim.isEmpty() || m_keyboard.isEmpty())
            QSKIP("Glim or the virtual keyboard is not built");
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/platforms/libqwayland-generic.so")))
            QSKIP("Qt's Wayland platform is not installed (qt6-wayland, scripts/install-deps)");
        if (::getuid() == 0 && (!reachableByOthers(m_glim) || !reachableByOthers(m_keyboard)))
            QSKIP("the build can't be reached by the unprivileged user the session runs as");
    }

    // Space held 60 ms and 150 ms in the file manager opens the preview, which is still shown 0.7 s later; Space in
    // the preview closes it. Right in the preview moves Nautilus's selection, whose next item the preview then shows.
    // Nemo's call has no selection to move: there the arrows pressed in Nemo move its selection, which the preview
    // follows through Nemo's accessibility tree, each time before Space closes it, the first preview after the help
    // picture too; also with Glim native and no X display at all (its environment without DISPLAY).
    void spaceInTheFileManager_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("noX");
        QTest::newRow("Nautilus, native") << QStringLiteral("wayland") << QStringLiteral("nautilus") << false;
        QTest::newRow("Nautilus, Xwayland") << QStringLiteral("xcb") << QStringLiteral("nautilus") << false;
        QTest::newRow("Nemo, native") << QStringLiteral("wayland") << QStringLiteral("nemo") << false;
        QTest::newRow("Nemo, Xwayland") << QStringLiteral("xcb") << QStringLiteral("nemo") << false;
        QTest::newRow("Nemo, native, no X display") << QStringLiteral("wayland") << QStringLiteral("nemo") << true;
    }
    void spaceInTheFileManager()
    {
        QFETCH(QString, platform);
        QFETCH(QString, program);
        QFETCH(bool, noX);
        const bool nautilus = program == QLatin1String("nautilus");
        if (QStandardPaths::findExecutable(program).isEmpty())
            QSKIP(qPrintable(program + QStringLiteral(" is not installed (scripts/install-deps)")));
        // Nemo names its windows after its program.
        const QString appId = nautilus ? QStringLiteral("org.gnome.Nautilus") : QStringLiteral("nemo");
        const QString previewerName =
            nautilus ? QStringLiteral("org.gnome.NautilusPreviewer") : QStringLiteral("org.nemo.Preview");
        SwaySession session;
        QString why;
        if (!session.start(&why))
            QSKIP(qPrintable(why));
        const QString files = session.home() + QStringLiteral("/files");
        QVERIFY(makeFolder(session, files));

        const NautilusSelectionLog selection{session.dir() + QStringLiteral("/nautilus.log")};
        QVERIFY(session.exec(nautilus ? QStringLiteral("GDK_BACKEND=wayland NAUTILUS_DEBUG=DirectoryView "
                                                       "G_MESSAGES_DEBUG=all nautilus --select '%1/a.txt' >'%2' 2>&1")
                                            .arg(files, selection.path)
                                      : QStringLiteral("GDK_BACKEND=wayland nemo '%1' >/dev/null 2>&1").arg(files)));
        const auto managerFocused = [&] {
            const QList<SwayView> views = session.views();
            return std::any_of(views.cbegin(), views.cend(),
                               [&](const SwayView& v) { return v.appId == appId && v.focused; });
        };
        QVERIFY2(waitUntil(managerFocused, 60000), qPrintable(program + QStringLiteral(" did not show its window")));
        const QString focusManager = QStringLiteral("[app_id=\"%1\"] focus").arg(appId);

        TestProgram keyboard(QStringLiteral("/bin/sh"));
        keyboard.setOutput(TestProgram::Output::CaptureStdout).withInput();
        keyboard.setArguments(session.asUser({m_keyboard}, {QStringLiteral("WAYLAND_DISPLAY=wayland-1")}));
        QCOMPARE(keyboard.startUntilLine(QStringLiteral("ready"), 20000), QStringLiteral("ready"));
        // Presses a key, which the keyboard then holds; when it went down, on the clock the compositor stamps.
        const auto press = [&keyboard](const char* name, int holdMs) -> qint64 {
            if (!keyboard.write(QByteArray("key ") + name + ' ' + QByteArray::number(holdMs) + '\n'))
                return -1;
            const QStringList down = keyboard.readLineStartingWith(QStringLiteral("down"), 10000).split(' ');
            return down.size() == 2 ? down.at(1).toLongLong() : -1;
        };
        // ... and waits until it has let it go.
        const auto released = [&keyboard] {
            return keyboard.readLineStartingWith(QStringLiteral("done"), 10000).startsWith(QLatin1String("done"));
        };
        const auto key = [&](const char* name, int holdMs) { return press(name, holdMs) >= 0 && released(); };
        QVERIFY(session.watchMappings());

        const QString log = session.dir() + QStringLiteral("/tmp/Glim-%1/glim.log").arg(session.uid());
        const auto logHas = [&log](const QString& text) {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
        };
        QVERIFY(session.exec(QStringLiteral("%4QT_QPA_PLATFORM=%1 GLIM_RUNTIME_DIR='%2/glimrun' '%3' >/dev/null 2>&1")
                                 .arg(platform, session.dir(), m_glim, noX ? QStringLiteral("env -u DISPLAY ") : QString())));
        QVERIFY2(waitUntil([&] { return logHas(QStringLiteral("init CL done")); }, 60000), "Glim did not start");
        QVERIFY2(waitUntil([&] { return logHas(QStringLiteral("previewer ( %1 )").arg(previewerName)); }, 20000),
                 "Glim did not become the file manager's previewer");
        qint64 glimPid = 0;
        const auto preview = [&]() -> std::optional<SwayView> {
            for (const SwayView& v : session.views()) {
                if (v.pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(v.pid)).symLinkTarget() == m_glim) {
                    glimPid = v.pid;
                    return v;
                }
            }
            return std::nullopt;
        };
        const auto shown = [&] { return preview().has_value(); };
        const auto focused = [&] {
            const auto v = preview();
            return v && v->focused;
        };
        // The first start shows the help picture: put it away.
        QVERIFY2(waitUntil(focused, 30000), "Glim's first window did not come");
        session.endWithSession(glimPid);
        // A key that comes while the new window is still taking the keyboard may go by: pressed again until it goes.
        bool putAway = false;
        for (int press = 0; press < 3 && !putAway; ++press) {
            QVERIFY(key("escape", 40));
            putAway = waitUntil([&] { return !shown(); }, 7000);
        }
        QVERIFY(putAway);
        const auto logLines = [&log] {
            QFile f(log);
            QStringList lines;
            if (f.open(QIODevice::ReadOnly)) {
                for (const QByteArray& l : f.readAll().split('\n')) {
                    if (l.contains("ShowFile") || l.contains("previewer call") || l.contains("[main]"))
                        lines << QString::fromUtf8(l);
                }
            }
            return lines.mid(qMax(0, int(lines.size()) - 8)).join(QLatin1Char('\n'));
        };

        // One item selected in Nautilus before Space: its selection moved there and back until it logs one, the
        // keys pressed again where a change did not come or left nothing selected.
        const auto selectOne = [&] {
            for (int round = 0; round < 5; ++round) {
                if (!session.command(focusManager) || !waitUntil(managerFocused, 10000))
                    return false;
                const int before = selection.last().first;
                if (!key("right", 40) || !key("left", 40))
                    return false;
                if (waitUntil([&] { return selection.last().first >= before + 2; }, 3000) &&
                    selection.last().second.size() == 1)
                    return true;
                qWarning().noquote() << "round" << round << "of the arrows:" << selection.describe();
            }
            return false;
        };
        // Nemo ignores the first Space after the help picture (no previewer call comes): its selection moved there
        // and back first.
        if (!nautilus) {
            QVERIFY(session.command(focusManager));
            QVERIFY(waitUntil(managerFocused, 10000));
            QVERIFY(key("right", 40));
            QVERIFY(key("left", 40));
        }
        int stayed = 0, closed = 0, followed = 0;
        QList<qint64> latencies;
        const auto count = [&log](const QString& text) {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? f.readAll().count(text.toUtf8()) : 0;
        };
        const auto calls = [&] { return count(QStringLiteral("ShowFile from")); };
        const QString tracked = QStringLiteral("tracking \"%1/").arg(files);
        const QString focusPreview = QStringLiteral("[pid=%1] focus");
        int ignored = 0;
        for (int i = 0; i < 10; ++i) {
            const int hold = i % 2 ? 150 : 60;
            if (nautilus)
                QVERIFY2(selectOne(), qPrintable(selection.describe()));
            QVERIFY(session.command(focusManager));
            QVERIFY(waitUntil(managerFocused, 10000));
            const qsizetype callsBefore = calls();
            const qint64 down = press("space", hold);
            QVERIFY(down >= 0);
            const bool came = waitUntil(shown, 10000);
            QVERIFY(released());
            if (!came && calls() == callsBefore && ignored < 3) {
                // The file manager, busy on a loaded machine, let a Space go by without calling: that press tells
                // nothing of Glim, and is made again, after the selection is made again (Nautilus's before every
                // Space, above).
                qWarning().noquote() << "press" << i << ":" << program << "did not call the previewer; again."
                                     << (nautilus ? selection.describe() : QString());
                if (!nautilus) {
                    QVERIFY(key("right", 40));
                    QVERIFY(key("left", 40));
                }
                ++ignored;
                --i;
                continue;
            }
            if (!came) {
                qWarning().noquote() << "press" << i << "held" << hold << "ms: no preview\n"
                                     << (nautilus ? selection.describe() + QLatin1Char('\n') : QString())
                                     << logLines();
                continue;
            }
            const qint64 mapped =
                session.mappedAfter([&](const SwayView& v) { return v.pid == glimPid; }, quint32(down));
            if (mapped >= 0)
                latencies << qint64(quint32(mapped) - quint32(down));
            // The release came while the preview was mapping or focused: it must still be there a while later.
            const bool gone = waitUntil([&] { return !shown(); }, 700);
            if (gone) {
                qWarning().noquote() << "press" << i << "held" << hold << "ms: the preview closed itself\n"
                                     << logLines();
                continue;
            }
            ++stayed;
            QVERIFY(waitUntil(focused, 10000));
            if (!nautilus) {
                // Nemo's arrow, back and forth between two items: the preview loads the item selected then.
                QVERIFY(session.command(focusManager));
                QVERIFY(waitUntil(managerFocused, 10000));
                const qsizetype before = count(tracked);
                QVERIFY(key(i % 2 ? "left" : "right", 40));
                if (waitUntil([&] { return count(tracked) > before; }, 10000) && shown())
                    ++followed;
                else
                    qWarning().noquote() << "press" << i << ": the preview did not follow Nemo's arrow\n" << logLines();
                QVERIFY(session.command(focusPreview.arg(glimPid)));
                QVERIFY(waitUntil(focused, 10000));
            }
            QVERIFY(key("space", 60));
            if (waitUntil([&] { return !shown(); }, 10000))
                ++closed;
            else
                qWarning().noquote() << "press" << i << ": Space in the preview did not close it\n" << logLines();
        }
        qInfo().noquote() << QStringLiteral("Space -> preview on %1: median %2 ms of %3 (%4)")
                                 .arg(platform)
                                 .arg(median(latencies))
                                 .arg(latencies.size())
                                 .arg([&] {
                                     QStringList l;
                                     for (qint64 v : latencies)
                                         l << QString::number(v);
                                     return l.join(QLatin1Char(' '));
                                 }());
        QCOMPARE(stayed, 10);
        QCOMPARE(closed, 10);
        if (!nautilus)
            QCOMPARE(followed, 10);

        // Right in the preview: Nautilus moves its selection and calls again with the next item.
        if (nautilus)
            QVERIFY2(selectOne(), qPrintable(selection.describe()));
        QVERIFY(session.command(focusManager));
        QVERIFY(waitUntil(managerFocused, 10000));
        QVERIFY(key("space", 60));
        QVERIFY(waitUntil(focused, 10000));
        QVERIFY(key("right", 60));
        if (!nautilus) {
            // The viewer's (Nemo's selection moves only in Nemo); Space in the preview still closes it.
            QVERIFY(key("space", 60));
            QVERIFY2(waitUntil([&] { return !shown(); }, 10000), qPrintable(logLines()));
            return;
        }
        QVERIFY2(waitUntil([&] { return logHas(QStringLiteral("previewer call \"%1/b.png\"").arg(files)); }, 10000),
                 "the preview did not follow Right");
        QVERIFY(shown());
        QVERIFY(key("escape", 40));
        QVERIFY(waitUntil([&] { return !shown(); }, 10000));
    }

    // A first start's help picture put away with Escape or Space, then Space held in Nautilus: the call opens the
    // preview, and the preview, focused by sway, closes on Space pressed in it - ten times, each from a first start.
    // Qt's own idea of the focused window stayed with the help picture's window once it went, and the first preview
    // ignored Space and Escape through Xwayland.
    void firstPreviewAfterTheHelpPicture_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("Xwayland") << QStringLiteral("xcb");
        QTest::newRow("native") << QStringLiteral("wayland");
    }
    void firstPreviewAfterTheHelpPicture()
    {
        QFETCH(QString, platform);
        if (QStandardPaths::findExecutable(QStringLiteral("nautilus")).isEmpty())
            QSKIP("nautilus is not installed (scripts/install-deps)");
        SwaySession session;
        QString why;
        if (!session.start(&why))
            QSKIP(qPrintable(why));
        const QString files = session.home() + QStringLiteral("/files");
        QVERIFY(makeFolder(session, files));
        QVERIFY(session.exec(
            QStringLiteral("GDK_BACKEND=wayland nautilus --select '%1/a.txt' >/dev/null 2>&1").arg(files)));
        const QString appId = QStringLiteral("org.gnome.Nautilus");
        const auto managerFocused = [&] {
            const QList<SwayView> views = session.views();
            return std::any_of(views.cbegin(), views.cend(),
                               [&](const SwayView& v) { return v.appId == appId && v.focused; });
        };
        QVERIFY2(waitUntil(managerFocused, 60000), "Nautilus did not show its window");
        TestProgram keyboard(QStringLiteral("/bin/sh"));
        keyboard.setOutput(TestProgram::Output::CaptureStdout).withInput();
        keyboard.setArguments(session.asUser({m_keyboard}, {QStringLiteral("WAYLAND_DISPLAY=wayland-1")}));
        QCOMPARE(keyboard.startUntilLine(QStringLiteral("ready"), 20000), QStringLiteral("ready"));
        const auto key = [&keyboard](const char* name, int holdMs) {
            return keyboard.write(QByteArray("key ") + name + ' ' + QByteArray::number(holdMs) + '\n') &&
                   keyboard.readLineStartingWith(QStringLiteral("done"), 10000).startsWith(QLatin1String("done"));
        };
        const QString log = session.dir() + QStringLiteral("/tmp/Glim-%1/glim.log").arg(session.uid());
        const auto logCount = [&log](const QString& text) {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) ? int(f.readAll().count(text.toUtf8())) : 0;
        };
        qint64 glimPid = 0;
        const auto preview = [&]() -> std::optional<SwayView> {
            for (const SwayView& v : session.views()) {
                if (v.pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(v.pid)).symLinkTarget() == m_glim) {
                    glimPid = v.pid;
                    return v;
                }
            }
            return std::nullopt;
        };
        const auto shown = [&] { return preview().has_value(); };
        const auto focused = [&] {
            const auto v = preview();
            return v && v->focused;
        };
        const QString focusManager = QStringLiteral("[app_id=\"%1\"] focus").arg(appId);
        int closed = 0;
        QStringList failures;
        for (int run = 0; run < 10; ++run) {
            // A first start: no settings of an earlier run.
            for (QDirIterator it(session.home(), {QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden,
                                 QDirIterator::Subdirectories);
                 it.hasNext();)
                QFile::remove(it.next());
            const int started = logCount(QStringLiteral("init CL done"));
            QVERIFY(session.exec(QStringLiteral("QT_QPA_PLATFORM=%1 GLIM_RUNTIME_DIR='%2/glimrun' '%3' >/dev/null 2>&1")
                                     .arg(platform, session.dir(), m_glim)));
            QVERIFY2(waitUntil([&] { return logCount(QStringLiteral("init CL done")) > started; }, 60000),
                     "Glim did not start");
            // The help picture, focused.
            const auto describe = [&] {
                QStringList out;
                for (const SwayView& v : session.views())
                    out << QStringLiteral("%1 %2%3%4")
                               .arg(v.appId)
                               .arg(v.pid)
                               .arg(v.focused ? " focused" : "")
                               .arg(v.visible ? " visible" : "");
                return out.join(QStringLiteral(", "));
            };
            const auto logTail = [&log] {
                QFile f(log);
                return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(3000)) : QString();
            };
            QVERIFY2(waitUntil(focused, 30000),
                     qPrintable(QStringLiteral("the help picture did not come: ") + describe() + logTail()));
            const qint64 pid = glimPid;
            session.endWithSession(pid);
            const auto held = glimtest::holdFound(pid, QStringLiteral("Glim"));
            QVERIFY(held.held());
            // The help picture put away by a key pressed in it (Escape, or Space, which closes it as it closes a
            // preview), as a person puts it away; sway gives Nautilus the focus back.
            bool putAway = false;
            for (int press = 0; press < 3 && !putAway; ++press) {
                QVERIFY(key(run % 2 ? "space" : "escape", 60));
                putAway = waitUntil([&] { return !shown(); }, 7000);
            }
            QVERIFY2(putAway, "the help picture did not go");
            QVERIFY(session.command(focusManager));
            QVERIFY(waitUntil(managerFocused, 10000));
            const int calls = logCount(QStringLiteral("ShowFile from"));
            // Nautilus may let the first Space after the focus came back go by: pressed again until it calls.
            for (int press = 0; press < 3 && logCount(QStringLiteral("ShowFile from")) == calls; ++press) {
                QVERIFY(session.command(focusManager));
                QVERIFY(waitUntil(managerFocused, 10000));
                QVERIFY(key("space", run % 2 ? 150 : 60));
                waitUntil([&] { return logCount(QStringLiteral("ShowFile from")) > calls; }, 5000);
            }
            const bool previewFocused = waitUntil(focused, 10000);
            QVERIFY(key("space", 60));
            if (previewFocused && waitUntil([&] { return !shown(); }, 10000))
                ++closed;
            else
                failures << QStringLiteral("run %1: %2")
                                .arg(run)
                                .arg(previewFocused ? "Space in the preview did not close it"
                                                    : "no focused preview came");
            held.signal(SIGTERM);
            QVERIFY(waitUntil([&] { return !held.running(); }, 20000));
        }
        qInfo().noquote() << QStringLiteral(
                                 "first previews after the help picture closed by Space in them on %1: %2 of 10")
                                 .arg(platform)
                                 .arg(closed);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QCOMPARE(closed, 10);
    }

private:
    // A folder as the issue's: a text file, a PNG, a PDF and a subfolder, all the session user's.
    static bool makeFolder(const SwaySession& session, const QString& files)
    {
        if (!QDir().mkpath(files + QStringLiteral("/sub")))
            return false;
        QFile text(files + QStringLiteral("/a.txt"));
        if (!text.open(QIODevice::WriteOnly) || text.write("some text\n") < 0)
            return false;
        text.close();
        QImage png(64, 48, QImage::Format_RGB32);
        png.fill(Qt::darkCyan);
        if (!png.save(files + QStringLiteral("/b.png")))
            return false;
        {
            QPdfWriter pdf(files + QStringLiteral("/c.pdf"));
            QPainter p(&pdf);
            p.drawText(QPointF(100, 100), QStringLiteral("a page"));
        }
        for (const QString& name : {QString(), QStringLiteral("/sub"), QStringLiteral("/a.txt"),
                                    QStringLiteral("/b.png"), QStringLiteral("/c.pdf")})
            session.giveToUser(files + name);
        return true;
    }

    QString m_glim;
    QString m_keyboard;
};

GLIM_TEST_CLASS(TestWaylandPreview)
#include "tst_waylandpreview.moc"
