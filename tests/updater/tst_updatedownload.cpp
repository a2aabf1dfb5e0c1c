// The package download against a local HTTPS server: resume, the server's answers to a range, stalls and the retry
// budget, client and server errors, size and digest checks, reuse of a verified package, cancel, and HTTPS only.
#include "support/testsupport.h"
#include "updater/updatedownload.h"
#include "updateserver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using updatetest::Answer;

namespace {

// The bytes are made once, on the first call, and each later call hands out the same 5,243,003
// bytes. The server's body, the expected digest and the final comparison all go through this
// function, so they agree without any file on disk.
QByteArray package()
{
    static const QByteArray body = [] {
        // The array starts uninitialised, so the loop below has to write each byte before it is
        // read.
        QByteArray b(5 * 1024 * 1024 + 123, Qt::Uninitialized);
        // A fixed seed gives the same package in each run, so a failure can be repeated.
        QRandomGenerator gen(51);
        for (char& c : b)
            c = char(gen.generate() & 0xff);
        return b;
    }();
    return body;
}

// Returns the digest as lower-case hex text, the form that setExpected() is given throughout these
// tests.
QByteArray digestOf(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Each answer carries the whole package as its body, whatever its kind. The defaults suit the
// plain kinds; a status and a stall offset are passed just by the rows that need them.
Answer answer(Answer::Kind kind, int status = 200, qint64 stallAfter = 0)
{
    Answer a;
    a.kind = kind;
    a.status = status;
    a.body = package();
    a.stallAfter = stallAfter;
    return a;
}

// "ready" or "error <message>".
QString runDownload(UpdateDownload& d, const QUrl& url)
{
    QString out;
    // The context object owns both connections below. Declared after out, it is destroyed before
    // it, so a late signal from d cannot write into a string that is gone.
    QObject ctx;
    QObject::connect(&d, &UpdateDownload::sigReady, &ctx, [&out] { out = QStringLiteral("ready"); });
    QObject::connect(&d, &UpdateDownload::sigFailed, &ctx, [&out](const QString& m) { out = "error " + m; });
    // The connections come first: a signal sent from within begin() would otherwise be missed.
    d.begin(url);
    // The result is dropped on purpose. On a timeout the string stays empty, which matches no
    // expected text, so the caller's comparison reports it.
    static_cast<void>(QTest::qWaitFor([&out] { return !out.isEmpty(); }, 30000));
    return out;
}

// The folder must exist already, as opening a file does not create it; the callers get it from
// privateFolder() first. A failed QVERIFY here leaves just this helper, and the calling test runs
// on with a recorded failure. The file is closed, and so flushed, on return.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// This is the key for the server's script, hit count and ranges. It differs on purpose from the
// name on disk, which comes from the version.
const QString kPath = QStringLiteral("/dl/Glim.7z");
const QString kVersion = QStringLiteral("4.8.1");

} // namespace

// Each test builds its own server, folder and network manager, so the rows do not depend on each
// other's files or hit counts. The class has Q_OBJECT in a .cpp file, which is why the .moc file
// is included at the end.
class TestUpdateDownload : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before the first test function, so the test certificate is in place before
    // a server is contacted over TLS.
    void initTestCase() { updatetest::trustTestCa(); }

    // A script lists the answers in request order, and its last answer serves the requests that
    // follow. That is why "416 twice" and "stalls without progress" need just one entry for
    // several requests.
    void cases_data()
    {
        QTest::addColumn<QList<Answer>>("script");
        QTest::addColumn<QByteArray>("part");    // the part file left by an earlier run
        QTest::addColumn<qint64>("lengthDelta"); // the feed's length: the package's size plus this
        QTest::addColumn<bool>("goodDigest");
        QTest::addColumn<QString>("expected");
        // The Range header of the requests, a repeat of the same request counted once (the HTTP client may send a
        // request again on a fresh connection by itself); the retries used tell the repeats of the updater.
        QTest::addColumn<QList<QByteArray>>("ranges");
        // This is a true start of the package, so a file resumed after it can still verify. The
        // "bad part file" row uses the same length with wrong bytes.
        const QByteArray prefix = package().left(100000);
        const QByteArray stalled = "error Download stalled. Please check your network or proxy settings.";
        // 1100 * 1024 is 1,126,400 bytes, against 1,048,576 in a MiB. Four such steps reach
        // 4,505,600, which leaves 737,403 bytes for the last answer.
        const qint64 moving = 1100 * 1024; // more than 1 MiB between two stalls
        // An empty entry in the ranges stands for a request without a Range header.
        QTest::newRow("fresh") << QList<Answer>{answer(Answer::Ranged)} << QByteArray() << qint64(0) << true << "ready"
                               << QList<QByteArray>{""};
        QTest::newRow("resumed with a range") << QList<Answer>{answer(Answer::Ranged)} << prefix << qint64(0) << true
                                              << "ready" << QList<QByteArray>{"bytes=100000-"};
        // The server ignores the range and sends everything. The 100,000 bytes on disk have to be
        // dropped: appending to them would give 5,343,003 bytes and fail the check.
        QTest::newRow("200 to a resumed request") << QList<Answer>{answer(Answer::Full)} << prefix << qint64(0) << true
                                                  << "ready" << QList<QByteArray>{"bytes=100000-"};
        // After the refusal the part file no longer counts, and the second request asks for the
        // whole package without a range.
        QTest::newRow("416 once") << QList<Answer>{answer(Answer::RangeRefused), answer(Answer::Ranged)} << prefix
                                  << qint64(0) << true << "ready" << QList<QByteArray>{"bytes=100000-", ""};
        // The refusal is repeated even for the request without a range. There is no smaller
        // request left to try, so the download ends with an error.
        QTest::newRow("416 twice") << QList<Answer>{answer(Answer::RangeRefused)} << prefix << qint64(0) << true
                                   << "error Failed to save download file." << QList<QByteArray>{"bytes=100000-", ""};
        // Each request brings 1000 bytes, far below a MiB, so the retry budget is not refilled.
        // The first request and three retries give the four offsets 0, 1000, 2000 and 3000.
        QTest::newRow("stalls without progress")
            << QList<Answer>{answer(Answer::Stall, 200, 1000)} << QByteArray() << qint64(0) << true
            << QString::fromUtf8(stalled) << QList<QByteArray>{"", "bytes=1000-", "bytes=2000-", "bytes=3000-"};
        // Four stalls are one more than the budget of three retries. The row reaches "ready"
        // because more than a MiB arrived before each stall, which restores the budget.
        QTest::newRow("stalls with a MiB of progress")
            << QList<Answer>{answer(Answer::Stall, 200, moving), answer(Answer::Stall, 200, moving),
                             answer(Answer::Stall, 200, moving), answer(Answer::Stall, 200, moving),
                             answer(Answer::Ranged)}
            << QByteArray() << qint64(0) << true << "ready"
            << QList<QByteArray>{
                   "", "bytes=" + QByteArray::number(moving) + '-', "bytes=" + QByteArray::number(2 * moving) + '-',
                   "bytes=" + QByteArray::number(3 * moving) + '-', "bytes=" + QByteArray::number(4 * moving) + '-'};
        // The number in the message is Qt's QNetworkReply error code, not the HTTP status: a 404
        // is reported as 203.
        QTest::newRow("404, no retry") << QList<Answer>{answer(Answer::Status, 404)} << QByteArray() << qint64(0)
                                       << true << "error Network Error: 203" << QList<QByteArray>{""};
        // The 403 here is Qt's code for an unavailable service, not the HTTP status 403. No body
        // bytes are kept, so the repeats all lack a range and show up as one entry; cases() checks
        // the retry count apart from it.
        QTest::newRow("503, retried three times")
            << QList<Answer>{answer(Answer::Status, 503)} << QByteArray() << qint64(0) << true
            << "error Network Error: 403" << QList<QByteArray>{""};
        QTest::newRow("503 once") << QList<Answer>{answer(Answer::Status, 503), answer(Answer::Ranged)} << QByteArray()
                                  << qint64(0) << true << "ready" << QList<QByteArray>{""};
        const QString larger = "error Download verification failed. The update package is larger than announced.";
        // The feed announces 5,242,993 bytes while the server sends 5,243,003, so the limit is
        // passed ten bytes before the end.
        QTest::newRow("longer than the feed says") << QList<Answer>{answer(Answer::Ranged)} << QByteArray()
                                                   << qint64(-10) << true << larger << QList<QByteArray>{""};
        // One byte past the announced size is enough to tell: the server then sends nothing more, and the answer
        // comes before any stall.
        QTest::newRow("one byte past the announced size")
            << QList<Answer>{answer(Answer::Stall, 200, package().size() - 10 + 1)} << QByteArray() << qint64(-10)
            << true << larger << QList<QByteArray>{""};
        // With an old part file the excess might come from that file, so it is dropped and the
        // whole package is fetched once more. The second excess has no such excuse and is final.
        QTest::newRow("longer, resumed: retried from byte 0")
            << QList<Answer>{answer(Answer::Ranged)} << prefix << qint64(-10) << true << larger
            << QList<QByteArray>{"bytes=100000-", ""};
        // The reply ends normally, ten bytes short of the announced size. This is a verification
        // failure and not a broken connection, so nothing is resumed.
        QTest::newRow("shorter than the feed says")
            << QList<Answer>{answer(Answer::Ranged)} << QByteArray() << qint64(10) << true
            << "error Download verification failed." << QList<QByteArray>{""};
        // The download started from nothing, so there is no old part file to blame and no second
        // request.
        QTest::newRow("digest mismatch") << QList<Answer>{answer(Answer::Ranged)} << QByteArray() << qint64(0) << false
                                         << "error Download verification failed." << QList<QByteArray>{""};
        // The total size comes out right here, and just the digest shows that the first 100,000
        // bytes are wrong.
        QTest::newRow("bad part file, retried from byte 0")
            << QList<Answer>{answer(Answer::Ranged)} << QByteArray(100000, 'x') << qint64(0) << true << "ready"
            << QList<QByteArray>{"bytes=100000-", ""};
    }
    void cases()
    {
        QFETCH(QList<Answer>, script);
        QFETCH(QByteArray, part);
        QFETCH(qint64, lengthDelta);
        QFETCH(bool, goodDigest);
        QFETCH(QString, expected);
        QFETCH(QList<QByteArray>, ranges);
        updatetest::HttpsServer server;
        server.script(kPath, script);
        QTemporaryDir base;
        QNetworkAccessManager network;
        // Declared after the server, the folder and the network manager, the downloader is
        // destroyed before them.
        UpdateDownload d(&network, nullptr);
        // The watchdog is short only where a stall is the subject: it also covers the TLS handshake, which a loaded
        // machine can make longer than that.
        const bool stalls = std::any_of(script.begin(), script.end(), [](const Answer& a) {
            return a.kind == Answer::Stall;
        });
        // Even four stalls at 1500 take about 6 seconds, well inside the 30 that runDownload()
        // waits. The long value stays below that limit too.
        d.setTiming(stalls ? 1500 : 20000, 10);
        d.setBaseFolder(base.path());
        // The digest of "other" is well formed but belongs to different data, so the row tests the
        // comparison and not the parsing of the digest.
        d.setExpected(kVersion, goodDigest ? digestOf(package()) : digestOf("other"), package().size() + lengthDelta);
        // The part file has to be in place before begin(), under the exact name the downloader
        // looks for: "Glim-4.8.1-update.7z.part" in the private folder.
        if (!part.isEmpty()) {
            const QString folder = UpdateDownload::privateFolder(base.path());
            writeFile(folder + '/' + UpdateDownload::packageFileName(kVersion) + ".part", part);
        }
        QCOMPARE(runDownload(d, QUrl(server.url(kPath))), expected);
        QList<QByteArray> seen;
        // Just neighbours are merged: "", "", "" becomes one "", while "bytes=100000-" followed by
        // "" stays two entries.
        for (const QByteArray& r : server.ranges(kPath)) {
            if (seen.isEmpty() || seen.last() != r)
                seen << r;
        }
        QVERIFY2(seen == ranges, seen.join(" ; ").constData());
        const QByteArray tag = QTest::currentDataTag();
        // The rows are picked by the start of their names, so a renamed row needs the same change
        // here to keep its check.
        if (tag.startsWith("503, retried") || tag.startsWith("stalls without"))
            QCOMPARE(d.retries(), UpdateDownload::kMaxRetries);
        if (tag.startsWith("404"))
            QCOMPARE(d.retries(), 0);
        if (expected == QLatin1String("ready")) {
            QFile f(d.packagePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Comparing the whole content also catches a resumed file whose pieces were joined at
            // the wrong offset.
            QVERIFY(f.readAll() == package());
            QVERIFY(!QFileInfo::exists(d.partPath()));
        }
        // The full stop is part of the match. It covers the plain verification error and the
        // longer "larger than announced" one, and leaves out stalls and network errors, for which
        // a part file may remain to be resumed.
        if (expected.contains(QLatin1String("verification failed.")))
            QVERIFY(!QFileInfo::exists(d.partPath()) && !QFileInfo::exists(d.packagePath()));
    }

    // Only https, for the package and for every redirect.
    void secureOnly_data()
    {
        QTest::addColumn<bool>("plainAddress");
        QTest::addColumn<QByteArray>("redirectScheme");
        QTest::addColumn<QString>("expected");
        QTest::newRow("http package") << true << QByteArray() << "error Updates are only downloaded over HTTPS.";
        QTest::newRow("redirect to http")
            << false << QByteArray("http")
            << "error Network Error: " + QString::number(int(QNetworkReply::InsecureRedirectError));
        QTest::newRow("redirect to https") << false << QByteArray("https") << "ready";
    }
    void secureOnly()
    {
        QFETCH(bool, plainAddress);
        QFETCH(QByteArray, redirectScheme);
        QFETCH(QString, expected);
        updatetest::HttpsServer server;
        // The redirect target holds the real package in all rows, so following a forbidden
        // redirect would succeed and show up as a wrong result.
        server.set(QStringLiteral("/moved.7z"), answer(Answer::Ranged));
        Answer redirect = answer(Answer::Redirect);
        const QString target = redirectScheme == "http" ? server.httpUrl(QStringLiteral("/moved.7z"))
                                                        : server.url(QStringLiteral("/moved.7z"));
        redirect.location = target.toUtf8();
        // Without a redirect scheme the address itself serves the package. The "http package" row
        // therefore fails because of its scheme and not for want of content.
        server.set(kPath, redirectScheme.isEmpty() ? answer(Answer::Ranged) : redirect);
        QTemporaryDir base;
        QNetworkAccessManager network;
        UpdateDownload d(&network, nullptr);
        d.setBaseFolder(base.path());
        d.setExpected(kVersion, digestOf(package()), package().size());
        QCOMPARE(runDownload(d, QUrl(plainAddress ? server.httpUrl(kPath) : server.url(kPath))), expected);
        // Zero hits show that the plain address was refused before a request went out, not after
        // an answer had come back.
        if (plainAddress)
            QCOMPARE(server.hits(kPath), 0);
        // The redirect itself was answered, but its plain target must not have been contacted.
        if (redirectScheme == "http")
            QCOMPARE(server.hits(QStringLiteral("/moved.7z")), 0);
    }

    // A verified package is used as it is; one that does not verify is replaced.
    void reuse_data()
    {
        QTest::addColumn<bool>("intact");
        QTest::newRow("verified") << true;
        QTest::newRow("damaged") << false;
    }
    void reuse()
    {
        QFETCH(bool, intact);
        updatetest::HttpsServer server;
        server.set(kPath, answer(Answer::Ranged));
        QTemporaryDir base;
        const QString folder = UpdateDownload::privateFolder(base.path());
        QByteArray existing = package();
        // Flipping one bit keeps the size the same, so the damage can be found by the digest
        // alone.
        if (!intact)
            existing[10] = char(existing[10] ^ 1);
        // This goes under the final name, without ".part", as a finished download would have left
        // it.
        writeFile(folder + '/' + UpdateDownload::packageFileName(kVersion), existing);
        QNetworkAccessManager network;
        UpdateDownload d(&network, nullptr);
        d.setBaseFolder(base.path());
        d.setExpected(kVersion, digestOf(package()), package().size());
        QCOMPARE(runDownload(d, QUrl(server.url(kPath))), QStringLiteral("ready"));
        // A verified package needs no request at all; a damaged one costs exactly one full
        // download.
        QCOMPARE(server.hits(kPath), intact ? 0 : 1);
        QFile f(d.packagePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == package());
    }

    // Cancel keeps the part file; the next download resumes it.
    void cancelKeepsPart()
    {
        updatetest::HttpsServer server;
        // The first answer stops after 200,000 bytes and holds the connection, which gives the
        // test a fixed point at which to cancel.
        server.script(kPath, {answer(Answer::Stall, 200, 200000), answer(Answer::Ranged)});
        QTemporaryDir base;
        QNetworkAccessManager network;
        QString partPath;
        qint64 kept = 0;
        {
            // The inner block destroys the first downloader before the second one opens the same
            // part file.
            UpdateDownload d(&network, nullptr);
            d.setBaseFolder(base.path());
            d.setExpected(kVersion, digestOf(package()), package().size());
            QSignalSpy failed(&d, &UpdateDownload::sigFailed);
            d.begin(QUrl(server.url(kPath)));
            // The test waits until the bytes are on disk, not just sent. The server adds nothing
            // after them, so the size can then be compared exactly.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(d.partPath()).size() >= 200000, 10000);
            d.cancel();
            QTRY_VERIFY_WITH_TIMEOUT(!QFile(d.partPath()).isOpen() && server.hits(kPath) == 1, 5000);
            partPath = d.partPath();
            kept = QFileInfo(partPath).size();
            // Cancelling is the user's choice and must not be reported as a failure.
            QCOMPARE(failed.count(), 0);
        }
        QCOMPARE(kept, qint64(200000));
        UpdateDownload again(&network, nullptr);
        again.setBaseFolder(base.path());
        again.setExpected(kVersion, digestOf(package()), package().size());
        QCOMPARE(runDownload(again, QUrl(server.url(kPath))), QStringLiteral("ready"));
        // Offsets count from zero, so 200,000 kept bytes make 200000 the first missing one.
        // value(1) gives an empty array if there was no second request, which fails the comparison
        // instead of reading past the list.
        QCOMPARE(server.ranges(kPath).value(1), QByteArray("bytes=200000-"));
    }

    // The package name is fixed per version, never taken from the address; the folder is private.
    void packageName_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "4.8.1"
                               << "Glim-4.8.1-update.7z";
        // The slashes and the leading dots are dropped, which leaves "4.9" and no way out of the
        // folder.
        QTest::newRow("path escape") << "../../4.9"
                                     << "Glim-4.9-update.7z";
        // "/", "%" and "\" are removed and the two dots in a row become one. "%2F" is not decoded:
        // its "2F" stays as plain letters.
        QTest::newRow("separators and encodings") << "5.0/..%2F\\x"
                                                  << "Glim-5.0.2Fx-update.7z";
        // An empty version still gives a usable, fixed name.
        QTest::newRow("empty") << ""
                               << "Glim-unknown-update.7z";
    }
    void packageName()
    {
        QFETCH(QString, version);
        QFETCH(QString, name);
        QCOMPARE(UpdateDownload::packageFileName(version), name);
        QTemporaryDir base;
        const QString folder = UpdateDownload::privateFolder(base.path());
        QVERIFY(!folder.isEmpty());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        // The mask leaves out the owner's bits, so any right for the group or for others fails the
        // comparison.
        QCOMPARE(QFileInfo(folder).permissions() & others, QFile::Permissions());
    }
};

GLIM_TEST_CLASS(TestUpdateDownload)
#include "tst_updatedownload.moc"
