// The frame site a hosted handler receives: accelerators, the keys that close, detaching, reference counting.
#include "syshandlerfixture.h"

#include "viewers/syshandler/previewhandlerframesite.h"

#include <QTest>
#include <QThread>

#include <set>

namespace com = glim::platform::com;

// Feeds made-up key messages straight into a PreviewHandlerFrameSite and checks the returned code,
// the number of close callbacks and the reference count. Modifier keys are simulated: the provider
// installed in initTestCase answers from m_held, so a test sets m_held before it sends a key. Each
// site is created with one reference, and the test that made it gives that up with Release.
class FrameSiteTest : public QObject {
    Q_OBJECT
    std::set<int> m_held;

private slots:
    void initTestCase()
    {
        QVERIFY(shtest::settings());
        com::setKeyStateProvider([this](int vk) { return m_held.count(vk) > 0; });
    }
    // The installed lambda captures this, so it has to go before the test object does.
    void cleanupTestCase() { com::setKeyStateProvider({}); }

    void keys_data()
    {
        QTest::addColumn<bool>("closeOnTrigger");
        QTest::addColumn<QList<int>>("held");
        QTest::addColumn<int>("message");
        QTest::addColumn<int>("key");
        // The expected HRESULT as a number: 0 (S_OK) means the site took the key, 1 (S_FALSE) that
        // it left it alone.
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("closes");
        const int down = com::WM_KEYDOWN;
        const int up = com::WM_KEYUP;
        QTest::newRow("Esc") << false << QList<int>{} << down << com::VK_ESCAPE << 0 << 1;
        QTest::newRow("Shift+Esc") << false << QList<int>{com::VK_SHIFT} << down << com::VK_ESCAPE << 1 << 0;
        QTest::newRow("Ctrl+W") << false << QList<int>{com::VK_CONTROL} << down << 0x57 << 0 << 1;
        QTest::newRow("Ctrl+Shift+W") << false << QList<int>{com::VK_CONTROL, com::VK_SHIFT} << down << 0x57 << 1 << 0;
        QTest::newRow("plain W") << false << QList<int>{} << down << 0x57 << 1 << 0;
        // With the trigger on, the press is taken without closing and the release closes, so one
        // tap of Space gives one close.
        QTest::newRow("Space down, trigger on") << true << QList<int>{} << down << com::VK_SPACE << 0 << 0;
        QTest::newRow("Space up, trigger on") << true << QList<int>{} << up << com::VK_SPACE << 0 << 1;
        QTest::newRow("Alt+Space up, trigger on") << true << QList<int>{com::VK_MENU} << up << com::VK_SPACE << 1 << 0;
        QTest::newRow("Space down, trigger off") << false << QList<int>{} << down << com::VK_SPACE << 1 << 0;
        QTest::newRow("Space up, trigger off") << false << QList<int>{} << up << com::VK_SPACE << 1 << 0;
        QTest::newRow("Esc up") << false << QList<int>{} << up << com::VK_ESCAPE << 1 << 0;
    }
    void keys()
    {
        QFETCH(bool, closeOnTrigger);
        QFETCH(QList<int>, held);
        QFETCH(int, message);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(int, closes);
        m_held = std::set<int>(held.begin(), held.end());
        int count = 0;
        auto* site = new PreviewHandlerFrameSite([&count] { ++count; }, 42, closeOnTrigger);
        com::Msg msg;
        msg.message = quint32(message);
        msg.wParam = quint64(key);
        QCOMPARE(site->TranslateAccelerator(&msg), com::HRESULT(result));
        QCOMPARE(count, closes);
        com::PreviewHandlerFrameInfo info;
        QCOMPARE(site->GetWindowContext(&info), com::S_OK);
        // The third accelerator is there only when the trigger key closes; Esc and Ctrl+W make up
        // the other two.
        QCOMPARE(info.cAccelEntries, closeOnTrigger ? 3u : 2u);
        com::Accel entries[3];
        QCOMPARE(com::CopyAcceleratorTable(info.haccel, entries, 3), closeOnTrigger ? 3 : 2);
        // Index 1 is filled in both table sizes, so this check holds for each row.
        QCOMPARE(entries[1].cmd, quint16(2));
        QCOMPARE(site->Release(), 0u);
        // The later tests send a bare Esc; a Shift left in m_held would turn it into Shift+Esc,
        // which does not close.
        m_held.clear();
    }

    void interfacesAndDetach()
    {
        int count = 0;
        auto* site = new PreviewHandlerFrameSite([&count] { ++count; }, 77, false);
        com::IOleWindow* ole = nullptr;
        // A successful query adds a reference, so the site now has two.
        QCOMPARE(site->QueryInterface(com::IID_IOleWindow, reinterpret_cast<void**>(&ole)), com::S_OK);
        com::NativeWindow w = 0;
        QCOMPARE(ole->GetWindow(&w), com::S_OK);
        QCOMPARE(w, com::NativeWindow(77));
        QCOMPARE(ole->ContextSensitiveHelp(true), com::E_NOTIMPL);
        // Starts as a non-null value so that the null check below proves the failed query cleared
        // it.
        void* other = reinterpret_cast<void*>(1);
        QCOMPARE(site->QueryInterface(com::IID_IInitializeWithFile, &other), com::E_NOINTERFACE);
        QVERIFY(other == nullptr);
        QCOMPARE(site->QueryInterface(com::IID_IUnknown, nullptr), com::E_POINTER);
        QCOMPARE(site->TranslateAccelerator(nullptr), com::E_POINTER);
        QCOMPARE(site->GetWindowContext(nullptr), com::E_POINTER);

        // After detaching, the site outlives its owner's interest: the window reads as 0, and Esc
        // is still taken but no longer calls back.
        site->detach();
        QCOMPARE(ole->GetWindow(&w), com::S_OK);
        QCOMPARE(w, com::NativeWindow(0));
        com::Msg esc{0, com::WM_KEYDOWN, quint64(com::VK_ESCAPE), 0};
        QCOMPARE(site->TranslateAccelerator(&esc), com::S_OK);
        QCOMPARE(count, 0);
        // The interface's release lowers the one count: two references, two releases.
        QCOMPARE(ole->Release(), 1u);
        QCOMPARE(site->Release(), 0u);
    }

    // A close runs fully or not at all while another thread detaches.
    void detachWhileKeysArrive()
    {
        std::atomic<int> started{0};
        std::atomic<int> finished{0};
        auto* site = new PreviewHandlerFrameSite(
            [&] {
                // A callback that was entered but not completed would leave started ahead of
                // finished.
                ++started;
                ++finished;
            },
            1, false);
        // The thread holds the raw pointer without a reference of its own, so the site may be
        // released only after the wait below. Its key presses also consult m_held, which must not
        // change meanwhile.
        QThread* presser = QThread::create([site] {
            com::Msg esc{0, com::WM_KEYDOWN, quint64(com::VK_ESCAPE), 0};
            for (int i = 0; i < 20000; ++i)
                site->TranslateAccelerator(&esc);
        });
        presser->start();
        // Detaching can land before the first key or among the 20000, so the number of closes
        // varies and only the equality of the two counters is checked.
        site->detach();
        QVERIFY(presser->wait(30000));
        delete presser;
        QCOMPARE(started.load(), finished.load());
        site->Release();
    }

    void triggerKeyPlain_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("plain");
        QTest::newRow("none") << QString() << true;
        QTest::newRow("ctrl") << "key_ctrl" << false;
        QTest::newRow("alt") << "key_alt" << false;
        QTest::newRow("shift") << "key_shift" << false;
    }
    void triggerKeyPlain()
    {
        QFETCH(QString, key);
        QFETCH(bool, plain);
        // The settings are shared by the whole process, so each row first turns all three
        // modifiers off and then sets at most one.
        for (const char* k : {"key_alt", "key_shift", "key_ctrl"})
            shtest::settings()->setIni(QLatin1String(k), false);
        if (!key.isEmpty())
            shtest::settings()->setIni(key, true);
        QCOMPARE(isTriggerKeyPlain(), plain);
        if (!key.isEmpty())
            shtest::settings()->setIni(key, false);
    }
};

GLIM_TEST_CLASS(FrameSiteTest)
#include "tst_framesite.moc"
