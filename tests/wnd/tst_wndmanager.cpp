// The window manager: index allocation and wrap, roles (main, receiver, separated, pinned), the second trigger that
// hides, group hides, and the instance commands as any preview window receives them (sent in-process through the
// platform's message windows, which call a window of the same thread directly).
#include "framework/resolvers/pathrequest.h"
#include "framework/viewevent.h"
#include "platform/core/sharedmapping.h"
#include "platform/qtmessagewindow.h"
#include "settings/settingshelper.h"
#include "support/testsupport.h"
#include "windows/borderless/borderlessclass.h"
#include "windows/borderless/borderlessmid.h"
#include "windows/mainwnd.h"
#include "windows/mainwndshell.h"
#include "windows/wndmanager.h"
#include "windows/wndoptions.h"

#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using glim::platform::WM_COPYDATA;

// QString counts UTF-16 code units, so the byte length is twice size(). The QByteArray constructor
// copies those bytes, so the result does not depend on s staying alive. With nul set, "/a" becomes
// 4 bytes plus a 2-byte terminator, 6 in all, and an empty string becomes just the terminator.
QByteArray utf16(const QString& s, bool nul = true)
{
    QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    if (nul)
        b.append(2, '\0');
    return b;
}

// Returns the receiver's answer, or -1 when the message was not delivered. A check against 0
// therefore also proves that the message arrived. The command id goes beside the payload, not
// inside it; wParam carries the sender where a command looks at it.
qint64 send(glim::platform::WindowHandle h, quint64 id, const QByteArray& data = {}, quint64 wParam = 0)
{
    const auto r = glim::platform::sendWindowMessage(h, WM_COPYDATA, wParam, id, data, 2000);
    return r.ok() ? r.result : -1;
}

// The longest message logged while it lives.
struct LongestLogLine {
    // While this object lives its handler replaces the previous one and does not pass messages on,
    // so lines logged meanwhile are only measured. The destructor puts the previous handler back,
    // which also covers a check that fails and returns early from the test.
    LongestLogLine() { previous = qInstallMessageHandler(&LongestLogLine::handle); }
    ~LongestLogLine() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        // Only a strictly longer message replaces the record. The kept head is cut to 120
        // characters so that a failure report does not itself print a message of a million
        // characters.
        if (msg.size() > longest) {
            longest = msg.size();
            head = msg.left(120);
        }
    }
    // Static because Qt takes a plain function pointer as handler, with no object to reach. The
    // values outlive the object and carry over from one data row to the next, so a test has to set
    // longest to 0 before it measures.
    static inline qsizetype longest = 0;
    static inline QString head;
    QtMessageHandler previous = nullptr;
};

// An object given to deleteLater() goes when its DeferredDelete event is delivered, and a plain
// processEvents() does not deliver those here. They are sent explicitly first, for all receivers;
// processEvents() then handles whatever the deletions posted.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Counts the property events a window's main window receives.
struct PropertyCounter : QObject {
    int count = 0;
    QString path;
    // The cast relies on the type check before it: only events with the type kType are read as
    // ViewEvent. The path is the first entry of the event's list, and value(0) gives an empty
    // string when the list is empty. Returning false lets the window still handle the event.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == ViewEvent::kType) {
            ++count;
            path = static_cast<ViewEvent*>(e)->data().toList().value(0).toString();
        }
        return false;
    }
};

} // namespace

// Qt Test runs the private slots in order, once per row where a matching _data slot exists. Tests
// that need a manager build their own, so indexes start at 1 again and the main window starts
// hidden and unpinned. The hook gate, viewer starter, repeat clock and expected replies are static
// and outlive a manager, so whatever a test sets there must be taken back before the next one
// runs.
class TstWndManager : public QObject {
    Q_OBJECT
private:
    // Shared by all tests and removed with the test object. Files stay from one test to the next,
    // so tests use different names where they need different paths.
    QTemporaryDir m_dir;

    // The QFile closes when it leaves scope at the return, so the content is written out before
    // the caller loads the path. Calling it again with the same name truncates the file and gives
    // the same path.
    QString makeFile(const QString& name)
    {
        const QString path = m_dir.path() + "/" + name;
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("hello\n");
        return path;
    }

private slots:
    // Runs once before the tests. If a check fails here, Qt Test runs none of the test functions,
    // so no test meets a missing directory or uninitialised settings.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(SettingsHelper::init(false, 0));
    }
    // Runs after every test function and data row, also after a failed check that left the test
    // early. Without the reset, a gate left closed would make later tests see their commands
    // dropped. The flush then removes windows the finished test left waiting for deletion.
    void cleanup()
    {
        WndManager::setHookGate({});
        flushDeletes();
    }

    // The hint is where the search starts. For the wrap row, 65535 is taken, the next 16-bit value
    // is 0 and is skipped, 1 is taken, so 2 is the answer. The expected column is an int so that
    // -1 can mean "no index" without clashing with a real one.
    void freeIndex_data()
    {
        QTest::addColumn<int>("hint");
        QTest::addColumn<QList<int>>("used");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("fresh") << 1 << QList<int>{} << 1;
        QTest::newRow("skips used") << 1 << QList<int>{1, 2} << 3;
        QTest::newRow("hint 0 is never given") << 0 << QList<int>{} << 1;
        QTest::newRow("top index") << 65535 << QList<int>{} << 65535;
        QTest::newRow("wraps past 0") << 65535 << QList<int>{65535, 1} << 2;
        QTest::newRow("keeps rising past freed ones") << 4 << QList<int>{} << 4;
    }
    void freeIndex()
    {
        QFETCH(int, hint);
        QFETCH(QList<int>, used);
        QFETCH(int, expected);
        const QSet<int> set(used.begin(), used.end());
        // The predicate answers whether an index is already in use, so the search stops at the
        // first value for which it returns false.
        const std::optional<quint16> got = findFreeWndIndex(quint16(hint), [&](quint16 i) { return set.contains(i); });
        QCOMPARE(got ? int(*got) : -1, expected);
    }
    // With every index reported as used the search has to end by itself. Starting at 7 it asks for
    // 7 to 65535, which is 65529 calls, then wraps to 1 to 6 for another 6, which makes 65535. A
    // higher count would mean an index was asked twice or 0 was tried.
    void freeIndexExhausted()
    {
        int calls = 0;
        const auto got = findFreeWndIndex(7, [&](quint16) {
            ++calls;
            return true;
        });
        QVERIFY(!got);
        QCOMPARE(calls, 65535); // every index but 0, once
    }

    // Index 0 belongs to the main window for good, which is why the search never gives it out. The
    // main window is not counted as a sub window, and it is the receiver until it is pinned. Its
    // message window exists before it is first shown, so commands can reach it while it is hidden.
    void startsWithTheMainWindowOnly()
    {
        WndManager m;
        QCOMPARE(m.allWnds().size(), 1);
        QCOMPARE(m.mainWnd()->wndOptions()->wndIndex(), quint16(0));
        QVERIFY(m.mainWnd()->wndOptions()->isMainWnd());
        QCOMPARE(m.subWndCount(), quint16(0));
        QCOMPARE(m.currentReceiver(), m.mainWnd());
        QVERIFY(glim::platform::isWindow(m.mainWnd()->nativeHandle()));
        QCOMPARE(QString::fromStdString(glim::platform::className(m.mainWnd()->nativeHandle())),
                 BorderlessClass::className());
    }

    // Mode 1 acts as a toggle only when the window is visible and already shows the same path; a
    // new path or a hidden window turns it into a load. Mode 2 never toggles here, since following
    // a selection may report the same file again.
    void secondTriggerHides()
    {
        WndManager m;
        const QString a = makeFile("a.txt");
        const QString b = makeFile("b.txt");
        QSignalSpy shown(&m, &WndManager::sigReceiverShown);
        QSignalSpy hidden(&m, &WndManager::sigReceiverHidden);
        m.show(a, 1);
        QVERIFY(m.mainWnd()->isWndVisible());
        QCOMPARE(m.mainWnd()->wndOptions()->path(), a);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(m.allWnds().size(), 1);
        // Selection tracking loads again instead of hiding.
        m.show(a, 2);
        QVERIFY(m.mainWnd()->isWndVisible());
        // Another path loads.
        m.show(b, 1);
        QVERIFY(m.mainWnd()->isWndVisible());
        QCOMPARE(m.mainWnd()->wndOptions()->path(), b);
        // The options take the new path at once, but the content arrives through the event loop,
        // so the text has to be waited for.
        QTRY_VERIFY(m.mainWnd()->mainWnd()->shownText().contains("b.txt"));
        // The same path again hides.
        m.show(b, 1);
        QVERIFY(!m.mainWnd()->isWndVisible());
        QCOMPARE(hidden.count(), 1);
        // A request while hidden always loads.
        m.show(b, 1);
        QVERIFY(m.mainWnd()->isWndVisible());
        m.hideMainWnd();
    }

    // The help picture previews no selection: it is not reported as a shown preview (no selection following, no
    // previewer's Visible), and whatever is asked for next replaces it in a window shown anew (on top of the file
    // manager the request came from) - the trigger, the selection following and a previewer call, another program.
    void helpPictureIsNoPreview_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("trigger key") << 1;
        QTest::newRow("selection following, previewer call") << 2;
        QTest::newRow("another program") << 4;
    }
    // The counts trace the order of events. Showing the help picture leaves shown at 0. The next
    // request first puts the picture away, which raises hidden to 1, and then shows the file,
    // which raises shown to 1. A listener can therefore get a hidden signal with no shown signal
    // before it.
    void helpPictureIsNoPreview()
    {
        QFETCH(int, mode);
        WndManager m;
        const QString help = makeFile("Help.jpg"), a = makeFile("a.txt");
        QSignalSpy shown(&m, &WndManager::sigReceiverShown);
        QSignalSpy hidden(&m, &WndManager::sigReceiverHidden);
        m.showHelp(makePathRequest(help));
        QVERIFY(m.mainWnd()->isWndVisible());
        QVERIFY(m.isShowingHelp());
        QCOMPARE(shown.count(), 0);
        // One request must both hide and show. If the file were loaded into the window still on
        // screen, hidden would stay at 0 and the window would keep its old place in the stacking
        // order.
        m.show(a, quint8(mode));
        QCOMPARE(hidden.count(), 1);
        QVERIFY(m.mainWnd()->isWndVisible());
        QCOMPARE(m.mainWnd()->wndOptions()->path(), a);
        QCOMPARE(shown.count(), 1);
        QVERIFY(!m.isShowingHelp());
        // Asked for over a preview, the help picture takes its place: that preview is reported hidden.
        m.showHelp(makePathRequest(help));
        QCOMPARE(hidden.count(), 2);
        QVERIFY(m.mainWnd()->isWndVisible());
        QCOMPARE(shown.count(), 1);
        // The return value tells whether there was a help picture to put away, so the second call
        // answers false and changes nothing.
        QVERIFY(m.putAwayHelp());
        QVERIFY(!m.mainWnd()->isWndVisible());
        QVERIFY(!m.putAwayHelp());
    }

    // Pinning takes the main window out of the receiver role, so its preview is reported hidden
    // although the window stays on screen. No replacement is made at that moment:
    // currentReceiver() is null until the next request creates a window with index 1. Code that
    // asks for the receiver has to allow for null.
    void pinnedMainGetsAReceiver()
    {
        WndManager m;
        const QString a = makeFile("p1.txt");
        const QString b = makeFile("p2.txt");
        m.show(a, 1);
        QSignalSpy hidden(&m, &WndManager::sigReceiverHidden);
        m.mainWnd()->pinWnd();
        QVERIFY(m.mainWnd()->isPinned());
        QCOMPARE(hidden.count(), 1);
        // Pinning again changes nothing.
        m.mainWnd()->pinWnd();
        QCOMPARE(hidden.count(), 1);
        QCOMPARE(m.currentReceiver(), nullptr);
        m.show(b, 1);
        MainWndShell* receiver = m.currentReceiver();
        QVERIFY(receiver && receiver != m.mainWnd());
        QCOMPARE(receiver->wndOptions()->wndIndex(), quint16(1));
        QVERIFY(receiver->wndOptions()->isReceiverWnd());
        QCOMPARE(m.subWndCount(), quint16(1));
        // Further requests reuse it.
        m.show(a, 1);
        QCOMPARE(m.currentReceiver(), receiver);
        QCOMPARE(m.allWnds().size(), 2);
        // The pinned main window is hidden with the pinned ones, not with the sub windows.
        m.closeSubWnds();
        flushDeletes();
        QVERIFY(m.mainWnd()->isWndVisible());
        QCOMPARE(m.findWndByIndex(1), nullptr);
        // Closing the pinned main window hides and unpins it but does not destroy it. It then
        // takes the receiver role back, so the manager is where it started.
        m.closeAllPinnedWnds();
        QVERIFY(!m.mainWnd()->isWndVisible());
        QVERIFY(!m.mainWnd()->isPinned());
        QCOMPARE(m.currentReceiver(), m.mainWnd());
    }

    // Each round closes its window before the next is made, so the sub window count is 1 every
    // time while the index goes 1, 2, 3. The hint moves on to 4 instead of falling back, so a
    // freed number is not handed out again right away.
    void separatedWindowsTakeRisingIndexes()
    {
        WndManager m;
        const QString a = makeFile("s.txt");
        QList<int> indexes;
        for (int i = 0; i < 3; ++i) {
            m.createSeparatedWnd(a);
            QCOMPARE(m.subWndCount(), quint16(1));
            MainWndShell* w = m.windowsOf(WndCategory::Separated, false).value(0);
            QVERIFY(w && w->isWndVisible());
            const quint16 index = w->wndOptions()->wndIndex();
            indexes << index;
            // The handle and the index are copied before the hide, because hideWnd(true) destroys
            // the window and w must not be used afterwards.
            const auto handle = w->nativeHandle();
            QVERIFY(glim::platform::isWindow(handle));
            w->hideWnd(true);
            // Destroyed once hidden: gone from the lists and from the message windows at once.
            QCOMPARE(m.findWndByIndex(index), nullptr);
            QVERIFY(!glim::platform::isWindow(handle));
            flushDeletes();
        }
        QCOMPARE(indexes, (QList<int>{1, 2, 3}));
        QCOMPARE(m.indexHint(), quint16(4));
    }

    void pinningTheReceiverMovesItAside()
    {
        WndManager m;
        const QString a = makeFile("r1.txt");
        m.show(a, 1);
        m.mainWnd()->pinWnd();
        m.show(a, 1);
        MainWndShell* receiver = m.currentReceiver();
        QVERIFY(receiver && receiver != m.mainWnd());
        QSignalSpy hidden(&m, &WndManager::sigReceiverHidden);
        receiver->pinWnd();
        QCOMPARE(hidden.count(), 1);
        // The main window is pinned as well, yet the list holds one entry: with false as the
        // second argument the main window is left out.
        QCOMPARE(m.windowsOf(WndCategory::Pinned, false).size(), 1);
        m.show(makeFile("r2.txt"), 1);
        MainWndShell* second = m.currentReceiver();
        QVERIFY(second && second != receiver && second != m.mainWnd());
        // Index 1 is still held by the pinned former receiver, so the new one gets 2.
        QCOMPARE(second->wndOptions()->wndIndex(), quint16(2));
        // Both calls are needed to get back to the main window alone, since one sub window is
        // pinned by now and the other is not.
        m.hideSeparatedWnds();
        m.closeAllPinnedWnds();
        flushDeletes();
        QCOMPARE(m.allWnds().size(), 1);
    }

    // ---- the commands, through the message window -------------------------------------------------------------

    void commandsReachTheReceiver()
    {
        WndManager m;
        const auto h = m.mainWnd()->nativeHandle();
        const QString a = makeFile("c1.txt");
        QCOMPARE(send(h, CDC_GetVersion), BorderlessClass::versionNumber(QCoreApplication::applicationVersion()));
        QCOMPARE(send(h, CDC_IsPreviewVisible), 0);
        // Padded with spaces: the path is trimmed.
        QCOMPARE(send(h, CDC_NewPath, utf16("  " + a + "  ")), 0);
        QCOMPARE(m.mainWnd()->wndOptions()->path(), a);
        QCOMPARE(send(h, CDC_IsPreviewVisible), 1);
        // While a modal dialog holds the gate, queries answer 0 and commands are dropped.
        WndManager::setHookGate([] { return false; });
        // The window is visible at this point, so this 0 comes from the gate and not from its
        // state. The hide command answers 0 whether dropped or carried out, which is why
        // visibility is checked after each one.
        QCOMPARE(send(h, CDC_IsPreviewVisible), 0);
        QCOMPARE(send(h, CDC_HidePreviewWnd), 0);
        QVERIFY(m.mainWnd()->isWndVisible());
        // An empty function removes the gate, and commands are handled again.
        WndManager::setHookGate({});
        QCOMPARE(send(h, CDC_HidePreviewWnd), 0);
        QVERIFY(!m.mainWnd()->isWndVisible());
        // Unknown ids (5002 among them) and the quit request.
        QCOMPARE(send(h, 5002), 0);
        QSignalSpy quit(m.mainWnd(), &BorderlessBtm::sigQuitRequested);
        // The quit text travels as plain bytes without a terminator, unlike the paths, which are
        // UTF-16. The signal hands it on as a string.
        QCOMPARE(send(h, CDC_QuitRequest, QByteArray("Glim is updating")), 1);
        QCOMPARE(quit.count(), 1);
        QCOMPARE(quit.at(0).at(0).toString(), QString("Glim is updating"));
    }

    // A 520-byte mapping holds 260 code units, so a 300-character path is cut to 259 to leave room
    // for the NUL. The 64-byte mapping is refused although a 20-character path with its NUL needs
    // only 42 bytes: the full 520 bytes are required whatever the path length. A mapping size of 0
    // means that none is created.
    void currentPathThroughAMapping_data()
    {
        QTest::addColumn<int>("pathLength");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mappingSize");
        QTest::addColumn<qint64>("reply");
        QTest::addColumn<int>("written"); // code units before the NUL; -1: untouched
        QTest::newRow("long path cut") << 300 << "GlimCurFile_11_22" << 520 << qint64(1) << 259;
        QTest::newRow("short path") << 20 << "GlimCurFile_11_23" << 520 << qint64(1) << 20;
        QTest::newRow("empty path") << 0 << "GlimCurFile_11_24" << 520 << qint64(1) << 0;
        QTest::newRow("mapping smaller than the data") << 20 << "GlimCurFile_11_25" << 64 << qint64(0) << -1;
        QTest::newRow("bad name") << 20 << "GlimCurFile_11" << 520 << qint64(0) << -1;
        QTest::newRow("no such mapping") << 20 << "GlimCurFile_11_26" << 0 << qint64(0) << -1;
    }
    void currentPathThroughAMapping()
    {
        QFETCH(int, pathLength);
        QFETCH(QString, name);
        QFETCH(int, mappingSize);
        QFETCH(qint64, reply);
        QFETCH(int, written);
        WndManager m;
        MainWndShell* w = m.mainWnd();
        // A listener stands in for the receiver's shown path.
        const QString path = QString(pathLength, QLatin1Char('p'));
        // The manager's own handler is taken off first, so the path comes from the listener alone.
        // That allows any length, an empty path included, without a file behind it.
        QObject::disconnect(w, &BorderlessBtm::sigGetCurPath, &m, nullptr);
        connect(w, &BorderlessBtm::sigGetCurPath, this, [path](QString& out) { out = path; });

        std::unique_ptr<glim::platform::SharedMapping> mapping;
        if (mappingSize > 0) {
            mapping = glim::platform::SharedMapping::create(name.toStdString(), size_t(mappingSize));
            QVERIFY(mapping);
            // Filling with 0x41 makes each code unit 0x4141. A refused request must leave that
            // pattern, and a written path must bring its own NUL, since no zero is there
            // beforehand.
            std::memset(mapping->data(), 0x41, size_t(mappingSize));
        }
        // The payload is a 520-byte buffer holding the name.
        QByteArray payload = utf16(name);
        // The 17-character names take 36 bytes with their NUL, and 484 zero bytes fill the rest.
        // The receiver has to stop at the first NUL and not take the padding as part of the name.
        payload.append(QByteArray(520 - payload.size(), '\0'));
        QCOMPARE(send(w->nativeHandle(), CDC_GetCurPath, payload), reply);
        if (!mapping)
            return;
        const auto* units = static_cast<const char16_t*>(mapping->data());
        if (written < 0) {
            QCOMPARE(units[0], char16_t(0x4141));
            return;
        }
        // fromUtf16() reads up to the first NUL, so this checks the terminator together with the
        // text. Without one, the 0x4141 fill would show up after the path.
        QCOMPARE(QString::fromUtf16(units), path.left(written));
    }

    // The text is 9 + 1048576 characters long, over 2 MB as UTF-16. Each row sends it in the form
    // its command expects: UTF-16 text, JSON in UTF-8, or a string list written by QDataStream.
    void logLinesQuoteLittleOfLargeRequests_data()
    {
        QTest::addColumn<quint64>("id");
        QTest::addColumn<QByteArray>("payload");
        const QString big = QStringLiteral("/nowhere/") + QString(1 << 20, QLatin1Char('x'));
        QTest::newRow("5000 path") << quint64(CDC_NewPath) << utf16(big);
        QTest::newRow("5009 path") << quint64(CDC_NewPathStandalone) << utf16(big);
        QTest::newRow("5006 mapping name") << quint64(CDC_GetCurPath) << utf16(big);
        QTest::newRow("6600 property data")
            << quint64(CDC_PropertyData)
            << QByteArray("{\"property_data\":[],\"input\":\"") + big.toUtf8() + QByteArray("\"}");
        QByteArray streamed;
        {
            QDataStream out(&streamed, QIODevice::WriteOnly);
            out << QStringList{big, big};
        }
        QTest::newRow("5183 arguments") << quint64(CDC_NewInstance) << streamed;
    }

    void logLinesQuoteLittleOfLargeRequests()
    {
        QFETCH(quint64, id);
        QFETCH(QByteArray, payload);
        WndManager m;
        MainWndShell* w = m.mainWnd();
        // Only what the message window logs matters here; the manager's handlers stay out.
        QObject::disconnect(w, nullptr, &m, nullptr);
        LongestLogLine log;
        LongestLogLine::longest = 0;
        // The answer itself does not matter, only that the message was delivered, since some of
        // these requests may be refused.
        QVERIFY(send(w->nativeHandle(), id, payload) >= 0);
        // Proves that something was logged. With nothing logged, longest would be 0 and the limit
        // below would pass without testing anything.
        QVERIFY(LongestLogLine::longest > 0);
        QVERIFY2(LongestLogLine::longest < 8192, qPrintable(LongestLogLine::head));
    }

    void currentPathIntoAMappingTruncatedMeanwhile()
    {
        // The sender shrinks its mapping to nothing after the receiver has mapped it, just before the path is
        // written: the request fails and the receiver lives on to answer the next one.
        WndManager m;
        MainWndShell* w = m.mainWnd();
        const QString name = QStringLiteral("GlimCurFile_11_27");
        auto mapping = glim::platform::SharedMapping::create(name.toStdString(), 520);
        QVERIFY(mapping);
        bool truncate = true;
        QObject::disconnect(w, &BorderlessBtm::sigGetCurPath, &m, nullptr);
        // The listener runs in the middle of the request, which is what places the truncation
        // between mapping and writing. It reads truncate by reference, so the same listener serves
        // the second, undisturbed request.
        connect(w, &BorderlessBtm::sigGetCurPath, this, [&](QString& out) {
            out = QString(100, QLatin1Char('p'));
            if (!truncate)
                return;
            // A second descriptor for the same shared memory object is enough: ftruncate() changes
            // the object itself, so the receiver's existing mapping loses its pages too. A plain
            // write to them would raise SIGBUS and end the process.
            const int fd = ::shm_open(glim::platform::SharedMapping::objectName(name.toStdString()).c_str(), O_RDWR, 0);
            QVERIFY(fd >= 0);
            QCOMPARE(::ftruncate(fd, 0), 0);
            ::close(fd);
        });
        QByteArray payload = utf16(name);
        payload.append(QByteArray(520 - payload.size(), '\0'));
        QCOMPARE(send(w->nativeHandle(), CDC_GetCurPath, payload), qint64(0));

        truncate = false;
        const int fd = ::shm_open(glim::platform::SharedMapping::objectName(name.toStdString()).c_str(), O_RDWR, 0);
        QVERIFY(fd >= 0);
        // Growing the object back to 520 bytes makes the mapping created at the start readable
        // again, with zeros in it. The path found there afterwards can only come from the second
        // request.
        QCOMPARE(::ftruncate(fd, 520), 0);
        ::close(fd);
        QCOMPARE(send(w->nativeHandle(), CDC_GetCurPath, payload), qint64(1));
        QCOMPARE(QString::fromUtf16(static_cast<const char16_t*>(mapping->data())), QString(100, QLatin1Char('p')));
    }

    // A request counts as a repeat when both path and sender match a recently taken one; it gets
    // the same answer without the signal being emitted. The clock is replaced by a local variable,
    // so the test moves time by hand and does not depend on the machine's speed.
    void repeatedStandaloneRequestsAreAnsweredOnce()
    {
        qint64 nowMs = 1000;
        BorderlessClass::setRepeatGuardClock([&nowMs] { return nowMs; });
        auto* btm = new BorderlessBtm(QStringLiteral("guard"));
        int calls = 0;
        bool take = true;
        // The listener's handled flag becomes the answer, 1 or 0, and calls counts the requests
        // that got past the guard.
        connect(btm, &BorderlessBtm::sigNewPathStandalone, this, [&](QString, bool& handled) {
            ++calls;
            handled = take;
        });
        const auto h = btm->nativeHandle();
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16("/x/one"), 77), 1);
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16("/x/one"), 77), 1);
        QCOMPARE(calls, 1);
        // Another path, another sender: emitted again.
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16("/x/two"), 77), 1);
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16("/x/two"), 78), 1);
        QCOMPARE(calls, 3);
        nowMs += 199; // still inside the guard
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16("/x/two"), 78), 1);
        QCOMPARE(calls, 3);
        // This makes 220 ms since the request was last emitted, but only 21 ms since its last
        // repeat. It is emitted again, so a repeat answered by the guard does not extend the
        // guard's time.
        nowMs += 21;
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16("/x/two"), 78), 1);
        QCOMPARE(calls, 4);
        // Not taken: answered 0 and not guarded.
        take = false;
        // Both requests reach the listener, taking calls from 4 to 6. A refused request can
        // therefore be tried again at once.
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16("/x/three"), 79), 0);
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16("/x/three"), 79), 0);
        QCOMPARE(calls, 6);
        delete btm->midWidget();
        // The clock refers to the local nowMs, so it has to be taken back before the function
        // returns.
        BorderlessClass::setRepeatGuardClock({});
    }

    // Here the answer does tell the outcome: 1 when the path was pinned, 0 when it was refused. An
    // empty or missing path must also leave the window hidden and unpinned, which is checked
    // before the first valid request.
    void standaloneAndPinnedRequests()
    {
        WndManager m;
        const auto h = m.mainWnd()->nativeHandle();
        // Empty paths are refused; without GlimViewer beside the program the standalone request is not taken.
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16("")), 0);
        QCOMPARE(send(h, CDC_NewPathPinned, utf16("")), 0);
        QCOMPARE(send(h, CDC_NewPathPinned, utf16(m_dir.path() + "/missing.txt")), 0);
        QVERIFY(!m.mainWnd()->isWndVisible());
        // A pin request to the unpinned main window pins it with the path.
        const QString a = makeFile("pin.txt");
        QCOMPARE(send(h, CDC_NewPathPinned, utf16(a)), 1);
        QVERIFY(m.mainWnd()->isPinned());
        QVERIFY(m.mainWnd()->isWndVisible());
        QCOMPARE(m.mainWnd()->wndOptions()->path(), a);
        // Sent to the pinned window again, it replaces what that window shows and creates nothing.
        const QString b = makeFile("pin2.txt");
        QCOMPARE(send(h, CDC_NewPathPinned, utf16(b)), 1);
        QCOMPARE(m.mainWnd()->wndOptions()->path(), b);
        QCOMPARE(m.allWnds().size(), 1);
        m.closeAllPinnedWnds();
    }

    // Other programs open only so many separated windows and standalone viewers; the rest are refused, and a
    // window closed or a viewer ended makes room again.
    void requestedWindowsAndViewersCapped()
    {
        WndManager m;
        const auto h = m.mainWnd()->nativeHandle();
        const QString a = makeFile("cap.txt");
        // Separated requests answer 0 whether a window was opened or refused, so the cap is
        // checked by counting windows. Three requests more than allowed must still leave exactly
        // the maximum.
        const int maxWnds = WndManager::kMaxRequestedSeparatedWnds;
        for (int i = 0; i < maxWnds + 3; ++i)
            QCOMPARE(send(h, CDC_NewPathSeparated, utf16(a)), 0);
        QCOMPARE(m.windowsOf(WndCategory::Separated, false).size(), maxWnds);
        m.windowsOf(WndCategory::Separated, false).value(0)->hideWnd(true);
        flushDeletes();
        QCOMPARE(m.windowsOf(WndCategory::Separated, false).size(), maxWnds - 1);
        // One window was closed, so of these two requests the first fills the free place and the
        // second is refused.
        QCOMPARE(send(h, CDC_NewPathSeparated, utf16(a)), 0);
        QCOMPARE(send(h, CDC_NewPathSeparated, utf16(a)), 0);
        QCOMPARE(m.windowsOf(WndCategory::Separated, false).size(), maxWnds);
        m.hideSeparatedWnds();
        flushDeletes();

        std::vector<std::unique_ptr<QProcess>> viewers;
        // Instead of a real viewer this starts a helper process that just sleeps, so it counts as
        // running until the test ends it. The starter returns 0 for success and hands back the
        // process id, by which a running viewer can be told from an ended one.
        WndManager::setViewerStarter([&](const QString&, qint64* pid) {
            auto p = std::make_unique<QProcess>();
            p->start(glimtest::testsDir() + "/glimfake_platformprobe", {"sleep", "60000"});
            if (!p->waitForStarted(20000))
                return 2;
            *pid = p->processId();
            viewers.push_back(std::move(p));
            return 0;
        });
        const int maxViewers = WndManager::kMaxRequestedViewers;
        // Each request uses a different path. With the same path and sender, the repeat guard
        // would answer 1 without starting a viewer, and the cap would not be tested.
        for (int i = 0; i < maxViewers + 2; ++i)
            QCOMPARE(send(h, CDC_NewPathStandalone, utf16(a + QString::number(i))), i < maxViewers ? 1 : 0);
        QCOMPARE(int(viewers.size()), maxViewers);
        viewers.front()->kill();
        // Waiting also collects the ended child. Until then its process id would still exist, and
        // the viewer could still be counted as running.
        QVERIFY(viewers.front()->waitForFinished(20000));
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16(a + "again")), 1);
        QCOMPARE(send(h, CDC_NewPathStandalone, utf16(a + "more")), 0);
        // The starter refers to the local viewers list, so it is removed before that list goes
        // away. The processes still running are then ended so that none outlives the test.
        WndManager::setViewerStarter({});
        for (auto& p : viewers) {
            p->kill();
            p->waitForFinished(20000);
        }
    }

    void propertyDataOnlyFromTheHelperAsked()
    {
        WndManager m;
        m.createSeparatedWnd(makeFile("prop.txt"));
        MainWndShell* sep = m.windowsOf(WndCategory::Separated, false).value(0);
        QVERIFY(sep);
        PropertyCounter counter;
        sep->mainWnd()->installEventFilter(&counter);
        // Builds the helper's answer for a window. The index is sent as a JSON string, and the
        // window is found by that number, not by the handle the message goes to: the replies go to
        // the main window but are meant for window 1.
        auto reply = [](const QJsonValue& index) {
            QJsonObject o;
            o.insert("window_index", index);
            o.insert("input", "/some/file");
            o.insert("property_data", QJsonArray{QJsonObject{{"md5", "x"}}});
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        const auto h = m.mainWnd()->nativeHandle();
        // Nobody asked a helper yet.
        QCOMPARE(send(h, CDC_PropertyData, reply("1")), 0);
        QCOMPARE(counter.count, 0);
        // This process stands in for the helper the window started.
        BorderlessClass::expectPropertyReply(1, ::getpid());
        QCOMPARE(send(h, CDC_PropertyData, reply("1")), 0);
        QCOMPARE(counter.count, 1);
        QCOMPARE(counter.path, QString("/some/file"));
        // Only the low 16 bits of the index count.
        QCOMPARE(send(h, CDC_PropertyData, reply("65537")), 0);
        QCOMPARE(counter.count, 2);
        // Another process's reply is dropped.
        BorderlessClass::expectPropertyReply(1, ::getpid() + 100000);
        QCOMPARE(send(h, CDC_PropertyData, reply("1")), 0);
        QCOMPARE(counter.count, 2);
        BorderlessClass::forgetPropertyReply(1);
        // Malformed replies: no document, an empty array.
        QCOMPARE(send(h, CDC_PropertyData, QByteArray("{nope")), 0);
        QCOMPARE(send(h, CDC_PropertyData, QByteArray("{\"window_index\":\"1\",\"property_data\":[]}")), 0);
        QCOMPARE(counter.count, 2);
        // A helper whose request was replaced may have sent its reply just before it was ended: dropped, and no
        // error, unlike a process that was never asked.
        BorderlessClass::expectPropertyReply(1, ::getpid());
        BorderlessClass::expectPropertyReply(1, ::getpid() + 100000);
        // From here to the end of the test a matching warning is a failure. It has to come after
        // the earlier replies, because one sent before anybody asked may log exactly that.
        QTest::failOnWarning(QRegularExpression("not asked"));
        QCOMPARE(send(h, CDC_PropertyData, reply("1")), 0);
        QCOMPARE(counter.count, 2);
        BorderlessClass::expectPropertyReply(1, ::getpid());
        BorderlessClass::forgetPropertyReply(1);
        QCOMPARE(send(h, CDC_PropertyData, reply("1")), 0);
        QCOMPARE(counter.count, 2);
        // A window hidden (and destroyed) meanwhile: dropped without harm.
        BorderlessClass::expectPropertyReply(1, ::getpid());
        // The expectation is still in place when the window goes, so the reply passes the sender
        // check and gets as far as looking up window 1, which no longer exists.
        sep->hideWnd(true);
        QCOMPARE(send(h, CDC_PropertyData, reply("1")), 0);
        BorderlessClass::forgetPropertyReply(1);
    }

    void fileManagerReplyOnlyFromThePeerAsked()
    {
        WndManager m;
        const auto h = m.mainWnd()->nativeHandle();
        QStringList got;
        // Not asked: dropped.
        QCOMPARE(send(h, CDC_TxzmzlReply, utf16("/a")), 0);
        // Each reply id keeps its own expected process and callback, so waiting for one does not
        // disturb the other.
        BorderlessClass::expectFileManagerReply(CDC_TxzmzlReply, ::getpid(), [&](const QString& t) { got << t; });
        BorderlessClass::expectFileManagerReply(CDC_ThunderRT6Reply, ::getpid(), [&](const QString& t) { got << t; });
        // This reply is trimmed, so " /b " arrives as "/b". The other kind is passed on as
        // received, which is why its terminator ends up in the text.
        QCOMPARE(send(h, CDC_TxzmzlReply, utf16(" /b ")), 0);
        // The whole payload, a trailing NUL included.
        QCOMPARE(send(h, CDC_ThunderRT6Reply, utf16("/c", true)), 0);
        BorderlessClass::expectFileManagerReply(CDC_TxzmzlReply, ::getpid() + 100000,
                                                [&](const QString& t) { got << t; });
        QCOMPARE(send(h, CDC_TxzmzlReply, utf16("/d")), 0);
        // The callbacks write to the local list got, so they have to be forgotten before the
        // function returns.
        BorderlessClass::forgetFileManagerReply(CDC_TxzmzlReply);
        BorderlessClass::forgetFileManagerReply(CDC_ThunderRT6Reply);
        // "/a" came before anyone asked and "/d" while another process was expected, so neither is
        // in the list.
        QCOMPARE(got, (QStringList{"/b", QStringLiteral("/c") + QChar(0)}));
    }

    // Both message windows belong to this process, so the process id matches for all three
    // replies. What decides is the window given as sender: the wrong class and a missing window
    // are dropped, and only the parent window's reply gets through, with its spaces kept.
    void dopusReplyOnlyFromItsParentWindow()
    {
        WndManager m;
        const auto h = m.mainWnd()->nativeHandle();
        glim::platform::QtMessageWindow dopus(QStringLiteral("DOpus.ParentWindow"));
        glim::platform::QtMessageWindow lister(QStringLiteral("dopus.lister"));
        QVERIFY(dopus.isValid() && lister.isValid());
        QStringList got;
        BorderlessClass::expectFileManagerReply(CDC_DopusReply, ::getpid(), [&](const QString& t) { got << t; });
        QCOMPARE(send(h, CDC_DopusReply, QByteArray("<results/>"), lister.handle()), 0);
        QCOMPARE(send(h, CDC_DopusReply, QByteArray("<results/>"), 0), 0);
        QCOMPARE(send(h, CDC_DopusReply, QByteArray(" <results> "), dopus.handle()), 0);
        BorderlessClass::forgetFileManagerReply(CDC_DopusReply);
        QCOMPARE(got, QStringList{" <results> "});
    }

    void broadcastsReachEveryWindow()
    {
        WndManager m;
        const QString a = makeFile("b.txt");
        m.createSeparatedWnd(a);
        MainWndShell* sep = m.windowsOf(WndCategory::Separated, false).value(0);
        QVERIFY(sep);
        // Turned off first so that turning it on afterwards is a real change, whatever the
        // settings start with.
        m.setStayOnTop(false);
        QVERIFY(!m.mainWnd()->isStayOnTop() && !sep->isStayOnTop());
        QVERIFY(!sep->isTopMost());
        m.setStayOnTop(true);
        QVERIFY(m.mainWnd()->isTopMost() && sep->isTopMost());
        // The theme goes to each window from the event loop.
        const int other = m.mainWnd()->wndOptions()->theme() == 0 ? 1 : 0;
        m.updateTheme(other);
        QCOMPARE(sep->wndOptions()->theme(), other == 0 ? 1 : 0);
        QTRY_COMPARE(sep->wndOptions()->theme(), other);
        QCOMPARE(m.mainWnd()->wndOptions()->theme(), other);
        QObject state;
        m.setExtensionState(&state);
        m.closeSubWnds();
    }

    void newSecondaryWindowOpensOffset()
    {
        WndManager m;
        const QString a = makeFile("offset.txt");
        m.createSeparatedWnd(a);
        MainWndShell* sep = m.windowsOf(WndCategory::Separated, false).value(0);
        QVERIFY(sep);
        // The window gets its final size and place when the load is done, so measuring earlier
        // would compare a passing state.
        QTRY_VERIFY(!sep->wndOptions()->isLoading());
        const int offset = 2 * sep->mainWnd()->viewerAreaSize().height();
        QVERIFY(offset > 0);
        // Sized to its content around the default centre, then moved down and right.
        const QRect def = sep->defaultWndRect(QGuiApplication::primaryScreen());
        // The size is taken from the window itself, so only the position is tested. With a default
        // centre of (500, 400) and an offset of 60, the window has to be centred on (560, 460),
        // give or take the rounding of moveCenter().
        QRect expected(QPoint(0, 0), sep->getWndRect().size());
        expected.moveCenter(def.center());
        expected.translate(offset, offset);
        QCOMPARE(sep->getWndRect(), expected);
        // Later loads into it are not offset again.
        sep->loadPath(a);
        QTRY_VERIFY(!sep->wndOptions()->isLoading());
        QCOMPARE(sep->getWndRect(), expected);
        m.closeSubWnds();
    }

    // Closing the widget must not end the message window: its handle stays valid, so a later
    // command can still reach the hidden main window.
    void closeRequestsHide()
    {
        WndManager m;
        m.show(makeFile("close.txt"), 1);
        QVERIFY(m.mainWnd()->isWndVisible());
        // The window manager's close (and Alt+F4 there) hides the preview; the window stays.
        m.mainWnd()->midWidget()->close();
        QVERIFY(!m.mainWnd()->isWndVisible());
        QVERIFY(glim::platform::isWindow(m.mainWnd()->nativeHandle()));
    }
};

// The class carries Q_OBJECT and is defined in a .cpp file, so its meta-object code comes in
// through the .moc include below, which has to stay after the class.
GLIM_TEST_CLASS(TstWndManager)
#include "tst_wndmanager.moc"
