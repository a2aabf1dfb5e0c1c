// The property capability handler over the fake plug-in program: which records a path runs (token table), one
// result per run with its order, pictures decoded before the request folder goes, refusals reported within the
// request, the few log lines of a run that floods its output, cancelling, and the cap on runs per request.
#include "support/testsupport.h"

#include "pluginfakes.h"
#include "plugins/extensionregistry.h"
#include "plugins/propertycapabilityhandler.h"
#include "utilities/utilitiesprj.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// The id doubles as the name and comes back in the result as extensionId, which is how the tests
// tell runs apart. Schema 1 goes with JSON that wraps its values in "data"; the tests pass 0 for a
// plain object.
ExtensionRecord propertyRecord(const QString& id, const QStringList& extensions, const QStringList& arguments,
                               int schema = 1)
{
    ExtensionRecord r;
    r.id = id;
    r.name = id;
    r.backend = ExtensionBackend::Process;
    r.executionContract = ExecutionContract::CanonicalV1;
    r.capabilities = {ExtensionCapability::Property};
    r.extensions = extensions;
    ExtensionInvocation inv;
    inv.command = pluginfakes::program();
    inv.arguments = arguments;
    inv.resultSchema = schema;
    r.invocations.insert(ExtensionCapability::Property, inv);
    return r;
}

// The handler fills in ${output_file} for the run, and the suffix is added here. The list can be
// appended to other arguments, so one child can first copy pictures or flood its channels and then
// write its result.
QStringList writeJson(const QByteArray& json)
{
    return {"--write", "${output_file}.json", QString::fromUtf8(json)};
}

} // namespace

// A test puts records into a registry of its own, asks a handler about m_file and collects the
// finished signals. The ids returned by request() serve to follow single runs through waiting,
// running and decoding, and to find their folders. Between tests only the files in m_dir are
// shared.
class TestPropertyHandler : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_file;   // "Doc.txt"
    QString m_folder; // "dir.txt"

private slots:
    // Runs once before the other tests. The file and the folder both end in ".txt" on purpose, so
    // that a suffix token can be tried on either kind of path.
    void initTestCase()
    {
        m_file = m_dir.filePath("Doc.txt");
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        m_folder = m_dir.filePath("dir.txt");
        QVERIFY(QDir().mkpath(m_folder));
        QImage img(2, 2, QImage::Format_RGB32);
        img.fill(Qt::green);
        QVERIFY(img.save(m_dir.filePath("green.png")));
    }

    void tokens_data()
    {
        QTest::addColumn<QStringList>("tokens");
        QTest::addColumn<QString>("which"); // file, folder, missing
        QTest::addColumn<bool>("matches");
        QTest::newRow("all in capitals, file") << QStringList{"${TYPE_ALL}"} << "file" << true;
        QTest::newRow("star, folder") << QStringList{"*"} << "folder" << true;
        // The star asks for something that exists, unlike a plain suffix, which is read from the
        // name alone and therefore still matches the missing path further down.
        QTest::newRow("star, missing") << QStringList{"*"} << "missing" << false;
        QTest::newRow("suffix in capitals") << QStringList{"TXT"} << "file" << true;
        // Suffix tokens are compared without the dot, so ".txt" does not match "Doc.txt" although
        // "TXT" does.
        QTest::newRow("suffix with dot") << QStringList{".txt"} << "file" << false;
        QTest::newRow("folder by suffix") << QStringList{"txt"} << "folder" << true;
        QTest::newRow("file token, folder") << QStringList{"${type_file}"} << "folder" << false;
        QTest::newRow("folder token, folder") << QStringList{"${type_folder}"} << "folder" << true;
        QTest::newRow("folder token, missing") << QStringList{"${type_folder}"} << "missing" << false;
        QTest::newRow("suffix, missing") << QStringList{"txt"} << "missing" << true;
        QTest::newRow("class token, folder") << QStringList{"${type_none}"} << "folder" << false;
        // A record without tokens matches nothing; it is not a short form of the star.
        QTest::newRow("empty list") << QStringList{} << "file" << false;
    }

    void tokens()
    {
        QFETCH(QStringList, tokens);
        QFETCH(QString, which);
        QFETCH(bool, matches);
        // "gone.txt" is not created, but it keeps the suffix so that the suffix row has something
        // to match.
        const QString path = which == "file" ? m_file : which == "folder" ? m_folder : m_dir.filePath("gone.txt");
        ExtensionRegistry registry;
        QVERIFY(registry.setRecords({propertyRecord("p", tokens, {})}));
        PropertyCapabilityHandler handler(&registry);
        // The registry holds a single record, so the count is 0 or 1. Nothing is started here,
        // which is why the record needs no arguments.
        QCOMPARE(handler.recordsForFile(path).size(), matches ? 1 : 0);
    }

    void runsReportWithOrderAndPictures()
    {
        ExtensionRegistry registry;
        // The child copies the picture into its own output folder, and the JSON refers to it by a
        // name relative to that folder.
        ExtensionRecord first = propertyRecord(
            "first", {"txt"},
            QStringList{"--copy", m_dir.filePath("green.png"), "${output_dir}/pic.png"} +
                writeJson(R"({"result_schema":1,"data":{"size":12,"pic":{"type":"image","value":"pic.png"}}})"));
        first.invocations[ExtensionCapability::Property].ordering = 0;
        ExtensionRecord second = propertyRecord("second", {"*"}, writeJson(R"({"flat":"yes","g":{"a":1}})"), 0);
        second.invocations[ExtensionCapability::Property].ordering = 1;
        ExtensionRecord disabled = propertyRecord("off", {"*"}, writeJson(R"({"x":1})"), 0);
        disabled.state.enabled = false;
        // Registered against the order asked for, with the disabled record in between: the order
        // in a result must come from the ordering field, and the disabled record must not get an
        // id although its star fits the file.
        QVERIFY(registry.setRecords({second, disabled, first}));

        PropertyCapabilityHandler handler(&registry);
        QSignalSpy spy(&handler, &PropertyCapabilityHandler::finished);
        const QList<QUuid> ids = handler.request(m_file);
        QCOMPARE(ids.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 2, 20000);
        // The two runs go side by side and may end in either order, so results are looked up by
        // record instead of by arrival.
        QHash<QString, PropertyScriptResult> byRecord;
        for (const QList<QVariant>& args : std::as_const(spy)) {
            const auto r = args.first().value<PropertyScriptResult>();
            byRecord.insert(r.extensionId, r);
            // The pictures checked below are therefore held in memory, as their files are already
            // gone.
            QVERIFY(!QFileInfo::exists(PropertyCapabilityHandler::requestDirPath(r.requestId)));
            QCOMPARE(r.filePath, m_file);
        }
        const PropertyScriptResult a = byRecord.value("first");
        QVERIFY2(a.error.isEmpty(), qPrintable(a.error));
        QCOMPARE(a.order, 0);
        // The number 12 arrives as text, and the picture entry does not turn into a row as well.
        QCOMPARE(a.rows, (QList<std::pair<QString, QString>>{{"size", "12"}}));
        QCOMPARE(a.images.size(), 1);
        QCOMPARE(std::get<2>(a.images.first()).size(), QSize(2, 2));
        const PropertyScriptResult b = byRecord.value("second");
        QCOMPARE(b.order, 1);
        // The nested object "g" becomes a subgroup, so "flat" is the one row left.
        QCOMPARE(b.rows, (QList<std::pair<QString, QString>>{{"flat", "yes"}}));
        QCOMPARE(b.subgroups.size(), 1);
        QCOMPARE(handler.pendingCount(), 0);
    }

    // A refused record, unusable JSON and a bad exit code all come back as ordinary results with
    // an error and no rows. One failing record does not keep the others from reporting.
    void failuresAreResults()
    {
        ExtensionRegistry registry;
        ExtensionRecord legacy = propertyRecord("legacy", {"txt"}, writeJson("{}"));
        legacy.executionContract = ExecutionContract::Legacy; // refused inside execute
        // The child itself succeeds here; it is the content that fails, because the outermost
        // value is an array and not an object.
        ExtensionRecord array = propertyRecord("array", {"txt"}, writeJson("[1]"), 0);
        ExtensionRecord exit3 = propertyRecord("exit3", {"txt"}, {"--exit", "3"});
        QVERIFY(registry.setRecords({legacy, array, exit3}));
        PropertyCapabilityHandler handler(&registry);
        QSignalSpy spy(&handler, &PropertyCapabilityHandler::finished);
        const QList<QUuid> ids = handler.request(m_file);
        QCOMPARE(ids.size(), 3);
        // This result is delivered before the caller holds the ids that request() returns, so a
        // receiver cannot count on knowing the id yet.
        QCOMPARE(spy.size(), 1); // the refusal arrived within request()
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 3, 20000);
        QStringList errors;
        for (const QList<QVariant>& args : std::as_const(spy)) {
            const auto r = args.first().value<PropertyScriptResult>();
            // The first line is enough for comparing; an exit code error may carry lines from
            // stderr after it.
            errors << r.extensionId + ": " + r.error.section('\n', 0, 0);
            QVERIFY(r.rows.isEmpty());
        }
        // Arrival order depends on the processes, so the texts are sorted before comparing.
        errors.sort();
        QCOMPARE(errors, (QStringList{"array: property output is empty",
                                      "exit3: process exited with code 3, expected one of [0]",
                                      "legacy: record 'legacy' uses legacy execution contract; canonical "
                                      "ProcessBackend execution is not applicable"}));
    }

    // A plug-in that floods both of its channels leaves a few bounded lines in the log, and its result still comes.
    void floodedOutputIsLoggedBriefly()
    {
        ExtensionRegistry registry;
        QVERIFY(registry.setRecords({propertyRecord("loud", {"txt"},
                                                    QStringList{"--stderr-lines", "100000", "--flood", "1000000"} +
                                                        writeJson(R"({"result_schema":1,"data":{"k":1}})"))}));
        PropertyCapabilityHandler handler(&registry);
        QSignalSpy spy(&handler, &PropertyCapabilityHandler::finished);
        // A message handler is a plain function pointer, so the lambda may not capture. A static
        // pointer is how it reaches the local list.
        static QStringList* lines = nullptr;
        QStringList captured;
        lines = &captured;
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                if (lines && text.startsWith("[ProcessRunner]"))
                    lines->append(text);
            });
        handler.request(m_file);
        // The outcome is kept and checked later, because a failing QVERIFY returns at once and
        // would leave the handler installed with a pointer to a list that no longer exists.
        const bool finished = spy.wait(30000);
        qInstallMessageHandler(previous);
        lines = nullptr;
        QVERIFY(finished);
        QCOMPARE(spy.first().first().value<PropertyScriptResult>().rows.size(), 1);
        qsizetype chars = 0;
        for (const char* channel : {"stdout", "stderr"}) {
            const QString prefix = QStringLiteral("[ProcessRunner] %1: ").arg(QLatin1String(channel));
            const QStringList ofChannel = captured.filter(prefix);
            // One closing line per channel follows the logged chunks, hence the + 1 in the total
            // below.
            QCOMPARE(ofChannel.filter("further output not logged").size(), 1);
            QCOMPARE(ofChannel.size(), ProcessRunner::kLoggedChunks + 1);
            for (const QString& l : ofChannel)
                chars += l.size();
        }
        // The sum covers both channels, so the bound also catches a few lines that are each very
        // long, which counting lines would miss.
        QVERIFY2(chars < 20000, qPrintable(QString::number(chars)));
    }

    // Four runs at once; the others wait for a place instead of being dropped, and a cancelled run frees one.
    void cancelAndQueue()
    {
        ExtensionRegistry registry;
        QList<ExtensionRecord> records;
        for (int i = 0; i < 6; ++i)
            records << propertyRecord(QStringLiteral("slow%1").arg(i), {"txt"}, {"--sleep", "60000"});
        QVERIFY(registry.setRecords(records));
        // Made on the heap so that it can be destroyed in mid-test while the spy lives on and can
        // still be asked for its count.
        auto* handler = new PropertyCapabilityHandler(&registry);
        QSignalSpy spy(handler, &PropertyCapabilityHandler::finished);
        const QList<QUuid> ids = handler->request(m_file);
        QCOMPARE(ids.size(), 6);
        QCOMPARE(handler->pendingCount(), 6);
        // Runs start inside request() in the order of the ids: indexes 0 to 3 have started, 4 and
        // 5 are waiting.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(handler->isStarted(ids.at(i)), i < PropertyCapabilityHandler::kMaxParallelRuns);
        QVERIFY(QFileInfo(PropertyCapabilityHandler::requestDirPath(ids.first())).isDir());
        // A waiting run has no folder yet; that is made when the run starts.
        QVERIFY(!QFileInfo::exists(PropertyCapabilityHandler::requestDirPath(ids.last())));
        handler->cancelRequest(QUuid::createUuid()); // not pending: nothing
        QCOMPARE(handler->pendingCount(), 6);
        // Everything checked next holds as soon as the call returns, without a turn of the event
        // loop: the run is forgotten, its folder is gone, and index 4 has taken the free place
        // while index 5 goes on waiting.
        handler->cancelRequest(ids.first());
        QVERIFY(!handler->isPending(ids.first()));
        QVERIFY(!QFileInfo::exists(PropertyCapabilityHandler::requestDirPath(ids.first())));
        QVERIFY(handler->isStarted(ids.at(4)));
        QVERIFY(!handler->isStarted(ids.at(5)));
        handler->cancelRequest(ids.at(5)); // a queued run goes without ever starting
        // Six runs less the two cancelled ones, one started and one waiting, leave indexes 1 to 4,
        // which are running.
        QCOMPARE(handler->pendingCount(), 4);
        delete handler; // the rest go with it, silently
        for (const QUuid& id : ids)
            QVERIFY(!QFileInfo::exists(PropertyCapabilityHandler::requestDirPath(id)));
        // A result queued before the handler was destroyed would be delivered here and spoil the
        // count of zero.
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), 0);
    }

    // Five quick runs for one file: the fifth waits for a place and then reports like the others.
    void queuedRunsReport()
    {
        ExtensionRegistry registry;
        QList<ExtensionRecord> records;
        for (int i = 0; i < 5; ++i)
            records << propertyRecord(QStringLiteral("p%1").arg(i), {"txt"},
                                      writeJson(R"({"result_schema":1,"data":{"k":1}})"));
        QVERIFY(registry.setRecords(records));
        PropertyCapabilityHandler handler(&registry);
        QSignalSpy spy(&handler, &PropertyCapabilityHandler::finished);
        const QList<QUuid> ids = handler.request(m_file);
        QCOMPARE(ids.size(), 5);
        // The event loop has not turned since request(), so even a very quick run cannot have
        // given up its place yet.
        QVERIFY(!handler.isStarted(ids.last()));
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 5, 20000);
        QStringList seen;
        for (const QList<QVariant>& args : std::as_const(spy)) {
            const auto r = args.first().value<PropertyScriptResult>();
            QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
            seen << r.extensionId;
        }
        // The runs overlap and finish in no fixed order. Sorting still exposes a run that is
        // missing or reported twice.
        seen.sort();
        QCOMPARE(seen, (QStringList{"p0", "p1", "p2", "p3", "p4"}));
    }

    // Pictures are decoded on the worker pool, never on the thread that asked, and within a pixel budget per
    // result: a result whose pictures claim more is trimmed and says so in a "Not shown" row.
    void picturesDecodeOffThisThreadWithinABudget()
    {
        // Three pictures of 25 megapixels each (a plain grey PNG is small on disk): the third exceeds the 64
        // megapixels one result may hold; a small one after it still fits.
        const QString big = m_dir.filePath("big.png");
        if (!QFileInfo::exists(big)) {
            QImage img(5000, 5000, QImage::Format_Grayscale8);
            img.fill(128);
            QVERIFY(img.save(big));
        }
        ExtensionRegistry registry;
        // The budget is used up in the order a, b, c, d: two pictures make 50 megapixels, the
        // third would make 75 and is left out, and the 4 pixels of the last are added to the 50.
        QVERIFY(registry.setRecords({propertyRecord(
            "pics", {"txt"},
            QStringList{"--copy", big, "${output_dir}/a.png", "--copy", big, "${output_dir}/b.png", "--copy", big,
                        "${output_dir}/c.png", "--copy", m_dir.filePath("green.png"), "${output_dir}/d.png"} +
                writeJson(R"({"result_schema":1,"data":{"a":{"type":"image","value":"a.png"},)"
                          R"("b":{"type":"image","value":"b.png"},"c":{"type":"image","value":"c.png"},)"
                          R"("d":{"type":"image","value":"d.png"}}})"))}));
        PropertyCapabilityHandler handler(&registry);
        QSignalSpy spy(&handler, &PropertyCapabilityHandler::finished);
        // Every thread of the pool is held: the run's end must leave the decoding waiting, not done here.
        pluginfakes::PoolHold hold;
        // If the pool were not fully held, decoding could finish early and the checks for waiting
        // below would mean nothing.
        QVERIFY(hold.holding());
        const QList<QUuid> ids = handler.request(m_file);
        QCOMPARE(ids.size(), 1);
        // Becomes true once the child has ended and its pictures are waiting for a pool thread, so
        // the count of zero below is not merely due to a slow child.
        QTRY_VERIFY_WITH_TIMEOUT(handler.isDecoding(ids.first()), 20000);
        QCoreApplication::processEvents();
        QCOMPARE(spy.size(), 0);
        // Must come before the wait for the result, as decoding cannot begin while the threads are
        // held.
        hold.release();
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, 60000);
        const auto r = spy.first().first().value<PropertyScriptResult>();
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QStringList names;
        // The second element is the key from the JSON, "a", and not the file name "a.png".
        for (const auto& image : r.images)
            names << std::get<1>(image);
        QCOMPARE(names, (QStringList{"a", "b", "d"}));
        QCOMPARE(r.notes.size(), 1);
        QVERIFY2(r.notes.first().contains("\"c\"") && r.notes.first().contains("64 megapixels"),
                 qPrintable(r.notes.first()));
        // The remark stands after the real rows, so a view that shows just the rows still tells of
        // the picture left out.
        QCOMPARE(r.rows.last().first, QStringLiteral("Not shown"));
        // The folder had to outlast the child while decoding was held back, since the pictures are
        // read from it; it goes once they are in memory.
        QVERIFY(!QFileInfo::exists(PropertyCapabilityHandler::requestDirPath(r.requestId)));
    }
};

GLIM_TEST_CLASS(TestPropertyHandler)
#include "tst_propertyhandler.moc"
