/*
 * Tests how the registry picks a resolver for a text and what comes back, then how the job that
 * waits for a pending file ends. resolve() asks resolvers in falling priority and gives either an
 * immediate result or a job that the caller still has to start. FakeResolver plays the resolver,
 * with public predicates that a test sets before moving it into the registry. Tests that touch the
 * disk share one temporary folder and keep apart by using their own file names.
 */
#include "framework/resolvers/pathresolverregistry.h"
#include "framework/resolvers/pendingfileresolver.h"
#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A resolver that accepts what its predicates say and records what it was asked.
class FakeResolver : public PathResolver {
public:
    FakeResolver(QString id, int priority, QStringList schemes = {})
        : m_id(std::move(id)), m_priority(priority), m_schemes(std::move(schemes))
    {
    }
    int priority() const override { return m_priority; }
    QString id() const override { return m_id; }
    QStringList schemes() const override { return m_schemes; }
    // An unset predicate means refusal, so a test sets just the ones it is about.
    bool canResolve(const PathRequest& r) const override { return accept && accept(r); }
    bool canResolveExisting(const PathRequest& r) const override { return acceptExisting && acceptExisting(r); }
    bool needsJob(const PathRequest&) const override { return wantsJob; }
    ResolvedPath resolveNow(const PathRequest& r) const override
    {
        ResolvedPath p;
        p.requestText = r.raw;
        // No such file is created; the path and the id show which resolver answered.
        p.localFilePath = QStringLiteral("/resolved/by/") + m_id;
        p.resolverId = m_id;
        return p;
    }
    std::unique_ptr<PathResolveJob> createJob(const PathRequest& r) const override
    {
        if (!makesJob)
            return nullptr;
        return std::make_unique<PendingFileResolveJob>(r.naturalPath, 1000);
    }

    std::function<bool(const PathRequest&)> accept;
    std::function<bool(const PathRequest&)> acceptExisting;
    // wantsJob makes needsJob() true. With makesJob off as well, createJob() returns null, the
    // case checked in failures().
    bool wantsJob = false;
    bool makesJob = true;

private:
    QString m_id;
    int m_priority;
    QStringList m_schemes;
};

auto always = [](const PathRequest&) { return true; };

} // namespace

class TstResolverRegistry : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void orderAndSchemes()
    {
        PathResolverRegistry reg;
        // A null resolver is ignored: ids() below lists the other three.
        reg.registerResolver(nullptr);
        auto a = std::make_unique<FakeResolver>("a", 10, QStringList{"x-one"});
        auto b = std::make_unique<FakeResolver>("b", 10, QStringList{"x-two", "x-one"});
        auto c = std::make_unique<FakeResolver>("c", 50, QStringList{"x-three"});
        a->accept = always;
        b->accept = always;
        c->accept = [](const PathRequest& r) { return r.scheme == QLatin1String("x-three"); };
        reg.registerResolver(std::move(a));
        reg.registerResolver(std::move(b));
        reg.registerResolver(std::move(c));
        // Priority 50 puts c first although it was registered last; a and b tie at 10 and keep
        // their order.
        QCOMPARE(reg.ids(), (QStringList{"c", "a", "b"}));
        // schemes() follows the resolver order and names a scheme once, so x-one from b is dropped
        // because a gave it already.
        QCOMPARE(reg.schemes(), (QStringList{"x-three", "x-one", "x-two"}));

        // Equal priorities: the earlier registration is asked first.
        PathResolveOutcome out = reg.resolve(QStringLiteral("x-two:///missing"));
        QCOMPARE(out.kind, PathResolveOutcome::Immediate);
        QCOMPARE(out.result.resolverId, QStringLiteral("a"));
        // The later, higher one wins for what it accepts.
        out = reg.resolve(QStringLiteral("x-three:///q"));
        QCOMPARE(out.result.resolverId, QStringLiteral("c"));
    }

    void plainPathsPassThrough()
    {
        QVERIFY(m_dir.isValid());
        const QString file = m_dir.filePath("f.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        // With no resolver the text is handed back as the local path, even when nothing exists
        // there. A missing file is no error at this stage and leaves no diagnostics.
        PathResolverRegistry empty;
        for (const QString& text : {file, m_dir.path(), m_dir.filePath("missing.txt")}) {
            PathResolveOutcome out = empty.resolve(text);
            QCOMPARE(out.kind, PathResolveOutcome::Immediate);
            QCOMPARE(out.result.localFilePath, text);
            QVERIFY(!out.result.hasResolver());
            QVERIFY(out.result.diagnostics.isEmpty());
            QVERIFY(!out.job);
        }
    }

    void existingFilesOnlyToExistingTest()
    {
        const QString file = m_dir.filePath("g.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        PathResolverRegistry reg;
        auto greedy = std::make_unique<FakeResolver>("greedy", 900);
        int asked = 0;
        greedy->accept = [&asked](const PathRequest&) {
            ++asked;
            return true;
        };
        auto cloud = std::make_unique<FakeResolver>("cloud", 50);
        // For a file that exists, the registry asks canResolveExisting() instead of canResolve().
        // greedy has priority 900 but leaves acceptExisting unset, so cloud at 50 gets the file
        // and asked stays 0.
        cloud->acceptExisting = always;
        reg.registerResolver(std::move(greedy));
        reg.registerResolver(std::move(cloud));

        PathResolveOutcome out = reg.resolve(file);
        QCOMPARE(out.result.resolverId, QStringLiteral("cloud"));
        QCOMPARE(asked, 0);
        // A missing path goes to canResolve.
        out = reg.resolve(m_dir.filePath("nope.txt"));
        QCOMPARE(out.result.resolverId, QStringLiteral("greedy"));
        QCOMPARE(asked, 1);
    }

    void failures()
    {
        PathResolverRegistry reg;
        auto refusing = std::make_unique<FakeResolver>("refusing", 100, QStringList{"x-arc"});
        refusing->accept = [](const PathRequest&) { return false; };
        auto jobless = std::make_unique<FakeResolver>("jobless", 10, QStringList{"x-job"});
        jobless->accept = [](const PathRequest& r) { return r.scheme == QLatin1String("x-job"); };
        jobless->wantsJob = true;
        jobless->makesJob = false;
        reg.registerResolver(std::move(refusing));
        reg.registerResolver(std::move(jobless));

        // x-arc is a known scheme, so a text nobody accepts is an error here, whereas a plain path
        // would pass through. The result keeps the request text.
        PathResolveOutcome out = reg.resolve(QStringLiteral("x-arc:///a.zip?entry=x"));
        QCOMPARE(out.kind, PathResolveOutcome::Immediate);
        QVERIFY(!out.result.isValid());
        QVERIFY(out.result.resolverId.isEmpty());
        QCOMPARE(out.result.diagnostics.value("resolver.error_kind").toString(), QStringLiteral("no_resolver"));
        QCOMPARE(out.result.requestText, QStringLiteral("x-arc:///a.zip?entry=x"));

        // jobless accepts and asks for a job but creates none. Its id stays in the result, so the
        // failure can be traced to it.
        out = reg.resolve(QStringLiteral("x-job:///a"));
        QVERIFY(!out.job);
        QCOMPARE(out.result.resolverId, QStringLiteral("jobless"));
        QCOMPARE(out.result.diagnostics.value("resolver.error_kind").toString(),
                 QStringLiteral("resolver_job_unavailable"));
    }

    void jobOutcomeIsNotStarted()
    {
        PathResolverRegistry reg;
        reg.registerResolver(std::make_unique<PendingFileResolver>(5000));
        const QString file = m_dir.filePath("fresh.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        // A job outcome leaves its own result empty; the answer comes from the job once that has
        // finished.
        PathResolveOutcome out = reg.resolve(makePendingRequest(file));
        QCOMPARE(out.kind, PathResolveOutcome::Job);
        QVERIFY(out.job);
        QVERIFY(!out.result.isValid());
        QVERIFY(out.result.requestText.isEmpty());

        // Started only now; the file is there, yet finished() comes after start() returned.
        QSignalSpy spy(out.job.get(), &PathResolveJob::finished);
        out.job->start();
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(2000));
        const ResolvedPath r = out.job->result();
        QCOMPARE(r.localFilePath, file);
        QCOMPARE(r.resolverId, QStringLiteral("glim-pending"));
        // The result describes the file that was found, so its request has the file scheme and not
        // glim-pending.
        QCOMPARE(r.request.scheme, QStringLiteral("file"));
        QVERIFY(!out.job->result().isValid()); // given away
    }

    void pendingFile()
    {
        // An old file counts only once it is written again.
        const QString file = m_dir.filePath("old.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The time has to be set while the file is open. Ten seconds back makes the file clearly
        // older than the start of the wait, so its existence alone is not enough.
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime));
        f.close();

        PendingFileResolveJob job(file, 5000);
        QSignalSpy spy(&job, &PathResolveJob::finished);
        job.start();
        // The job's limit is 5000 ms, so silence for 400 ms means it is still waiting, not that it
        // has given up. Appending then renews the modification time, which ends the wait.
        QVERIFY(!spy.wait(400));
        QVERIFY(f.open(QIODevice::Append));
        f.write("more");
        f.close();
        QVERIFY(spy.wait(1000));
        QCOMPARE(job.result().localFilePath, file);
    }

    void pendingTimeoutAndCancel()
    {
        // A folder never counts: the wait times out, naming the path as it was asked for.
        PendingFileResolveJob folderJob(m_dir.path(), 300);
        QSignalSpy spy(&folderJob, &PathResolveJob::finished);
        folderJob.start();
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.count(), 1);
        const ResolvedPath r = folderJob.result();
        QVERIFY(!r.isValid());
        QCOMPARE(r.diagnostics.value("resolver.error_kind").toString(), QStringLiteral("pending_timeout"));
        QVERIFY(r.diagnostics.value("resolver.error").toString().endsWith(m_dir.path()));

        PendingFileResolveJob cancelled(m_dir.filePath("never.txt"), 300);
        QSignalSpy cspy(&cancelled, &PathResolveJob::finished);
        cancelled.start();
        cancelled.cancel();
        // 700 ms is well past the 300 ms limit, so a timeout still running after cancel() would
        // show up here. A cancelled job reports neither success nor timeout.
        QVERIFY(!cspy.wait(700));
        cancelled.start();
        QCOMPARE(cspy.count(), 0);
        QVERIFY(!cancelled.result().isValid());

        // Zero and negative timeouts fall back to 120000 ms, two minutes.
        QCOMPARE(PendingFileResolver(0).timeoutMs(), 120000);
        QCOMPARE(PendingFileResolver(-5).timeoutMs(), 120000);
        PendingFileResolver resolver(1000);
        // With nothing after the slashes there is no file to wait for, so the request is refused.
        QVERIFY(!resolver.canResolve(PathRequest(QStringLiteral("glim-pending:///"), {"glim-pending"})));
        QVERIFY(resolver.canResolve(PathRequest(makePendingRequest("/x"), {"glim-pending"})));
    }
};

GLIM_TEST_CLASS(TstResolverRegistry)
#include "tst_resolverregistry.moc"
