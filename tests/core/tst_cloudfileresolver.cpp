/*
 * Tests how files marked as cloud placeholders are recognised and made local, using marked files
 * in a temporary folder. The resolver decides whether it takes a request, the registry turns an
 * accepted one into a job, and the job works in the background until it emits finished and its
 * result can be taken. The tests also cover cancelling, failing and destroying a job while it
 * runs. All of this depends on the mark being stored with the file, so the class is skipped where
 * that does not work.
 */
#include "coretestsupport.h"

#include "framework/resolvers/cloudfileresolver.h"
#include "framework/resolvers/pathresolverregistry.h"
#include "platform/placeholder.h"
#include "platform/shell.h"
#include "support/testsupport.h"
#include "utilities/utilitiesprj.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

// Counts the queued calls delivered to the application object itself.
class AppCallCounter : public QObject {
public:
    AppCallCounter() { qApp->installEventFilter(this); }
    ~AppCallCounter() override { qApp->removeEventFilter(this); }
    std::atomic<int> count{0};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt delivers queued invocations as MetaCall events. Checking the receiver leaves out
        // calls meant for other objects.
        if (watched == qApp && event->type() == QEvent::MetaCall)
            ++count;
        // Returning false passes the event on, so counting does not swallow the call.
        return false;
    }
};

} // namespace

class TstCloudFileResolver : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    bool m_loadingEnabled = true;

    // Returns the path of a marked file, or an empty string if it cannot be created. resize()
    // gives the file its length without writing content, so files of many steps are cheap to make.
    QString placeholder(const QString& name, qint64 size)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        if (size > 0)
            f.resize(size);
        f.close();
        glim::platform::setPlaceholderAttribute(path, true);
        return path;
    }

    CloudFileResolverHooks hooks()
    {
        CloudFileResolverHooks h;
        h.isCloudFile = isCloudPlaceholderFile;
        // The lambda reads the member on every call, so a test can switch loading on or off after
        // the resolver has been built.
        h.isLoadingEnabled = [this] { return m_loadingEnabled; };
        return h;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(coretest::settings());
        const QString probe = m_dir.filePath("probe");
        QFile f(probe);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // QSKIP in initTestCase skips every test of the class. Without the mark no file would
        // count as a placeholder and the tests would fail for reasons unrelated to the resolver.
        if (!glim::platform::setPlaceholderAttribute(probe, true))
            QSKIP("extended attributes are not available here");
    }

    void accepts()
    {
        const QString cloud = placeholder("c.pdf", 10);
        const QString plain = m_dir.filePath("plain.pdf");
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        CloudFileResolver resolver(hooks());
        QCOMPARE(resolver.priority(), 50);
        QVERIFY(resolver.schemes().isEmpty());
        m_loadingEnabled = true;
        QVERIFY(resolver.canResolveExisting(PathRequest(cloud, {})));
        QVERIFY(resolver.canResolve(PathRequest(cloud, {})));
        QVERIFY(!resolver.canResolve(PathRequest(plain, {})));
        QVERIFY(!resolver.canResolve(PathRequest(m_dir.path(), {})));
        // A request that carries a scheme is declined even though its path leads to a marked file,
        // which fits the empty scheme list above.
        QVERIFY(!resolver.canResolve(PathRequest("x-cloud:///" + cloud, {"x-cloud"})));
        m_loadingEnabled = false;
        QVERIFY(!resolver.canResolve(PathRequest(cloud, {})));
        m_loadingEnabled = true;
        // With hooks left at their defaults, the resolver must decline a marked file and not fail
        // on the request.
        QVERIFY(!CloudFileResolver(CloudFileResolverHooks{}).canResolve(PathRequest(cloud, {})));

        // The standard hooks read the setting on every request.
        CloudFileResolver standard(standardCloudFileHooks());
        coretest::setIni("Others/load_cloud_files", false);
        QVERIFY(!standard.canResolve(PathRequest(cloud, {})));
        coretest::setIni("Others/load_cloud_files", true);
        QVERIFY(standard.canResolve(PathRequest(cloud, {})));
        QVERIFY(!standard.canResolve(PathRequest(plain, {})));
        coretest::setIni("Others/load_cloud_files", false);
    }

    void hydratesThroughTheRegistry_data()
    {
        QTest::addColumn<qint64>("size");
        // There is nothing to read in an empty file, but its mark must still be removed.
        QTest::newRow("empty") << qint64(0);
        // The extra 17 bytes make the last step a partial one, which catches a loop that handles
        // only whole steps.
        QTest::newRow("one step and a bit") << qint64(glim::platform::kHydrationStep + 17);
        QTest::newRow("several steps") << qint64(5 * glim::platform::kHydrationStep);
    }
    void hydratesThroughTheRegistry()
    {
        QFETCH(qint64, size);
        const QString path = placeholder(QStringLiteral("h%1.bin").arg(size), size);
        // Confirms the mark before the run, so that its absence afterwards is the work of the job.
        QVERIFY(isCloudPlaceholderFile(path));
        PathResolverRegistry reg;
        reg.registerResolver(std::make_unique<CloudFileResolver>(hooks()));
        PathResolveOutcome out = reg.resolve(path);
        QCOMPARE(out.kind, PathResolveOutcome::Job);
        // The spy is attached before start(), so a job that ends quickly cannot emit finished
        // unseen.
        QSignalSpy spy(out.job.get(), &PathResolveJob::finished);
        out.job->start();
        QVERIFY(spy.wait(10000));
        const ResolvedPath r = out.job->result();
        QCOMPARE(r.localFilePath, path);
        QCOMPARE(r.resolverId, QStringLiteral("cloud-file"));
        QVERIFY(r.diagnostics.isEmpty());
        QVERIFY(!isCloudPlaceholderFile(path)); // the mark goes once the content is local
        // Taken once; a second ask is "unexpected".
        QCOMPARE(out.job->result().diagnostics.value("resolver.error_kind").toString(), QStringLiteral("unexpected"));
    }

    void cancelWithinOneStep()
    {
        const QString path = placeholder("big.bin", 16 * glim::platform::kHydrationStep);
        std::atomic_bool cancelled{false};
        QList<qint64> offsets;
        // This call runs without a job, and the callback sets the flag itself, so the stopping
        // point is exact and does not depend on timing.
        const auto r = glim::platform::hydratePlaceholder(path, cancelled, [&](qint64 offset) {
            offsets << offset;
            if (offsets.size() == 3)
                cancelled = true;
        });
        QCOMPARE(r.outcome, glim::platform::HydrationResult::Cancelled);
        // The callback reports the offset reached after a step, with a step of 1 << 20 bytes. The
        // flag is set at the third call, and no fourth offset may follow although the file has 16
        // steps.
        QCOMPARE(offsets, (QList<qint64>{1 << 20, 2 << 20, 3 << 20}));
        QVERIFY(isCloudPlaceholderFile(path)); // not hydrated: still marked
    }

    void cancelledJob()
    {
        // The 64 steps give the job enough work that it is unlikely to finish before cancel() is
        // called.
        const QString path = placeholder("c2.bin", 64 * glim::platform::kHydrationStep);
        auto job = std::make_unique<CloudFileResolveJob>(PathRequest(path, {}), nullptr);
        QSignalSpy spy(job.get(), &PathResolveJob::finished);
        job->start();
        job->cancel();
        QVERIFY(spy.wait(10000));
        const ResolvedPath r = job->result();
        QVERIFY(!r.isValid());
        QCOMPARE(r.diagnostics.value("resolver.error_kind").toString(), QStringLiteral("cloud_hydration_cancelled"));
        // Cancelling yields a kind but no error text, so callers can tell it from a failure that
        // has a message to show.
        QVERIFY(!r.diagnostics.contains("resolver.error"));
    }

    void failuresAndHooks()
    {
        // A file that went away: the open fails with an error line and the failed kind.
        coretest::LogCapture log;
        // A null second argument selects the job's own hydration.
        CloudFileResolveJob gone(PathRequest(m_dir.filePath("gone.bin"), {}), nullptr);
        QSignalSpy spy(&gone, &PathResolveJob::finished);
        gone.start();
        QVERIFY(spy.wait(5000));
        QCOMPARE(gone.result().diagnostics.value("resolver.error_kind").toString(),
                 QStringLiteral("cloud_hydration_failed"));
        QVERIFY(log.contains("failed to open cloud file"));

        // A replacement hydration with its own message.
        CloudFileResolveJob custom(PathRequest(m_dir.filePath("x"), {}), [](const QString&, const std::atomic_bool&) {
            // The false marks failure, and the message must reach "resolver.error" unchanged.
            return CloudFileHydrationResult{false, QStringLiteral("provider offline"), {}};
        });
        QSignalSpy cspy(&custom, &PathResolveJob::finished);
        custom.start();
        QVERIFY(cspy.wait(5000));
        // The result can be taken only once, so it is stored before two values are read from it.
        const ResolvedPath r = custom.result();
        QCOMPARE(r.diagnostics.value("resolver.error").toString(), QStringLiteral("provider offline"));
        QCOMPARE(r.diagnostics.value("resolver.error_kind").toString(), QStringLiteral("cloud_hydration_failed"));

        // Destroying a running job returns at once.
        const QString big = placeholder("c3.bin", 64 * glim::platform::kHydrationStep);
        auto job = std::make_unique<CloudFileResolveJob>(PathRequest(big, {}), nullptr);
        // The counter must be installed before the job starts, or the worker's closing call could
        // go by uncounted.
        AppCallCounter calls;
        job->start();
        // The job is destroyed while its worker may still be reading, so the worker must not touch
        // the job from here on.
        job.reset();
        // The let-go worker still ends: its last act is a call queued to the application, which finds no job.
        QTRY_VERIFY_WITH_TIMEOUT(calls.count.load() >= 1, 30000);
    }
};

GLIM_TEST_CLASS(TstCloudFileResolver)
#include "tst_cloudfileresolver.moc"
