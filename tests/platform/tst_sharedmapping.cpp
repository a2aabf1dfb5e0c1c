/*
 * Creates, opens and collides shared memory mappings, checking both the views SharedMapping hands
 * out and the POSIX objects behind them. The create side acts as the server that owns the name,
 * the open side as a client of it. Raw shm calls inspect an object or plant an odd one under the
 * name objectName() gives. Where a second process or user is needed, a probe program plays it, and
 * its first answer is awaited before the test goes on.
 */
#include "platform/core/sharedmapping.h"
#include "platform/core/win32error.h"
#include "platformprobe.h"
#include "support/testsupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using glim::platform::SharedMapping;
namespace win32 = glim::platform::win32;

namespace {

// Unique per run: test programs of other builds share /dev/shm with this one.
std::string uniqueName(const char* base)
{
    // The process id keeps simultaneous runs apart. Within one run the tests use different base
    // names, so an object left by a failed test does not disturb the next. The blanks in the base
    // names also send each of them through the sanitizing.
    return std::string(base) + "-" + std::to_string(::getpid());
}

} // namespace

class TstSharedMapping : public QObject {
    Q_OBJECT
private slots:
    void sanitizedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sanitized");
        QTest::newRow("plain") << "EXPLORER_MAPPING_PATH"
                               << "EXPLORER_MAPPING_PATH";
        QTest::newRow("allowed punctuation") << "a.b-c_d09"
                                             << "a.b-c_d09";
        // The literal holds a single backslash. Each separator becomes one underscore, so the
        // result has no slash that could split the object's name.
        QTest::newRow("slash and backslash") << "Local\\x/y"
                                             << "Local_x_y";
        QTest::newRow("blank and colon") << "a b:c"
                                         << "a_b_c";
        QTest::newRow("dots stay") << ".."
                                   << "..";
        // Replacement works on bytes, not characters: each é is two bytes in UTF-8 and gives two
        // underscores, so five bytes become "__t__".
        QTest::newRow("non-ascii bytes") << QString::fromUtf8("\xc3\xa9t\xc3\xa9") << "__t__";
    }
    void sanitizedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, sanitized);
        QCOMPARE(QString::fromStdString(SharedMapping::sanitizedName(name.toStdString())), sanitized);
        // The user id is part of the object's name, so two users with the same mapping name get
        // different objects. For user 1000, "a b:c" becomes "/glim-1000-a_b_c".
        QCOMPARE(QString::fromStdString(SharedMapping::objectName(name.toStdString())),
                 QStringLiteral("/glim-%1-%2").arg(::getuid()).arg(sanitized));
    }

    void createOpenRoundTrip()
    {
        const std::string name = uniqueName("tst map");
        // Starts at a value other than success, so the check below shows that create() writes the
        // code when it succeeds too.
        std::uint32_t error = 1;
        auto server = SharedMapping::create(name, 520, &error);
        QVERIFY(server);
        QCOMPARE(error, win32::kSuccess);
        QVERIFY(server->isServer());
        // Zero-filled like a fresh paging-file mapping.
        const auto* bytes = static_cast<const unsigned char*>(server->data());
        QVERIFY(std::all_of(bytes, bytes + 520, [](unsigned char b) { return b == 0; }));

        // The object is private to the user.
        const int fd = ::shm_open(SharedMapping::objectName(name).c_str(), O_RDONLY, 0);
        QVERIFY(fd >= 0);
        struct stat st {};
        QCOMPARE(::fstat(fd, &st), 0);
        ::close(fd);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // The object has exactly the size asked for, not one rounded up to a memory page; open()
        // with size 0 relies on that below.
        QCOMPARE(st.st_size, off_t(520));

        auto client = SharedMapping::open(name, 520);
        QVERIFY(client);
        QVERIFY(!client->isServer());
        // 18 bytes are the eight UTF-16 characters of C:\a.txt and the terminator, two bytes each.
        // The server's view then shows them because both map the same memory.
        std::memcpy(client->data(), u"C:\\a.txt", 18);
        QCOMPARE(std::memcmp(server->data(), u"C:\\a.txt", 18), 0);

        // A size of 0 asks for the whole object, so the length has to come from the object itself.
        auto whole = SharedMapping::open(name, 0, SharedMapping::Access::ReadOnly);
        QVERIFY(whole);
        QCOMPARE(whole->size(), std::size_t(520));

        // The server removes the name; mapped views stay valid.
        server.reset();
        QCOMPARE(std::memcmp(client->data(), u"C:\\a.txt", 18), 0);
        // Two views are still mapped here, yet the name is gone, so a newcomer finds nothing.
        QVERIFY(!SharedMapping::open(name, 520, SharedMapping::Access::ReadWrite, &error));
        QCOMPARE(error, win32::kFileNotFound);
    }

    void openFailures_data()
    {
        QTest::addColumn<int>("objectSize");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<uint>("error");
        // One byte more than the object has is enough for a refusal; a view reaching past the end
        // of its object could crash on access.
        QTest::newRow("larger than the object") << 100 << 101 << uint(win32::kInvalidData);
        // Size 0 means "whole", but the whole is 0 bytes here and mmap cannot map an empty range,
        // so this needs its own refusal.
        QTest::newRow("empty object, whole wanted") << 0 << 0 << uint(win32::kInvalidData);
        // -1 makes the test create no object at all.
        QTest::newRow("missing object") << -1 << 10 << uint(win32::kFileNotFound);
    }
    void openFailures()
    {
        QFETCH(int, objectSize);
        QFETCH(int, wanted);
        QFETCH(uint, error);
        const std::string name = uniqueName("tst short");
        const std::string object = SharedMapping::objectName(name);
        if (objectSize >= 0) {
            // A raw object, as a misbehaving peer could leave it.
            const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            // A new shared memory object has length 0 until it is given a size.
            QCOMPARE(::ftruncate(fd, objectSize), 0);
            ::close(fd);
        }
        std::uint32_t got = 0;
        std::string reason;
        // The object is unlinked right after this call and before the checks, because a failing
        // check returns at once and would leave it in /dev/shm.
        auto m = SharedMapping::open(name, std::size_t(wanted), SharedMapping::Access::ReadOnly, &got, &reason);
        ::shm_unlink(object.c_str());
        QVERIFY(!m);
        QCOMPARE(uint(got), error);
        QVERIFY(!reason.empty());
    }

    void createCollisions()
    {
        const std::string name = uniqueName("tst excl");
        // Has to stay alive through the test: it is the live server that the second create() runs
        // into.
        auto first = SharedMapping::create(name, 64);
        QVERIFY(first);
        std::uint32_t error = 0;
        QVERIFY(!SharedMapping::create(name, 64, &error));
        QCOMPARE(error, win32::kAlreadyExists);
        // The failed attempt must not have removed the live object.
        QVERIFY(SharedMapping::open(name, 64));
        QVERIFY(!SharedMapping::create("", 64, &error));
        QCOMPARE(error, win32::kInvalidParameter);
        // The added x makes the name a free one, so the size of 0 is the sole reason for the
        // error.
        QVERIFY(!SharedMapping::create(name + "x", 0, &error));
        QCOMPARE(error, win32::kInvalidParameter);
    }

    void collisionWithAnotherProcessAndStaleReclaim()
    {
        const QString name = QString::fromStdString(uniqueName("tst cross"));
        QProcess server;
        // The server runs with another runtime folder: the name space of mappings is the user's, not the folder's.
        QTemporaryDir otherRuntime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GLIM_RUNTIME_DIR", otherRuntime.path() + "/run");
        server.setProcessEnvironment(env);
        // Waiting for "created" makes sure the other process holds the name before this one tries
        // to take it.
        QCOMPARE(platformtest::startProbe(server, {"mapcreate", name, "256", "60000"}), QStringLiteral("created"));

        std::uint32_t error = 0;
        QVERIFY(!SharedMapping::create(name.toStdString(), 256, &error));
        QCOMPARE(error, win32::kAlreadyExists);
        auto view = SharedMapping::open(name.toStdString(), 256, SharedMapping::Access::ReadOnly);
        QVERIFY(view);
        // The last of the 256 bytes carries the other server's value, where a fresh object would
        // read 0.
        QCOMPARE(static_cast<const unsigned char*>(view->data())[255], 0x5A);

        // A server that dies without cleaning up leaves its object; the next server takes the name over.
        server.kill();
        QVERIFY(server.waitForFinished());
        view.reset();
        QVERIFY(SharedMapping::open(name.toStdString(), 256)); // still there: nobody unlinked it
        // Asks for 128 bytes instead of 256, so the size alone shows whether the old object was
        // reused.
        auto next = SharedMapping::create(name.toStdString(), 128, &error);
        QVERIFY2(next, qPrintable(QString::number(error)));
        QCOMPARE(next->size(), std::size_t(128));
        QCOMPARE(static_cast<const unsigned char*>(next->data())[0], 0); // a fresh object, not the stale one
    }

    void objectOfAnotherOwnerIsRefused()
    {
        // Changing to another user id takes root, so other users skip this test.
        if (::getuid() != 0)
            QSKIP("needs root to play another user");
        const QString name = QString::fromStdString(uniqueName("tst owner"));
        QProcess other;
        QCOMPARE(platformtest::startProbe(other, {"asuser", "65534", name, "30000"}), QStringLiteral("ready"));
        std::uint32_t error = 0;
        QVERIFY(!SharedMapping::open(name.toStdString(), 16, SharedMapping::Access::ReadOnly, &error));
        QCOMPARE(error, win32::kAccessDenied);
        // The killed probe cannot tidy up, so its object is unlinked by hand below.
        other.kill();
        other.waitForFinished();
        ::shm_unlink(SharedMapping::objectName(name.toStdString()).c_str());
    }
};

GLIM_TEST_CLASS(TstSharedMapping)
#include "tst_sharedmapping.moc"
