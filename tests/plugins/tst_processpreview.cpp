// The process preview and the converter viewer over the fake plug-in program, with a small output viewer type of
// the test's own: the nested viewer and its context, failures reported as a failed load, closing a preview while
// its plug-in runs (the whole tree ends, checked in /proc, without the UI waiting on it), and the converter's
// outputs kept per converter only after an accepted exit.
#include "support/testsupport.h"

#include "framework/builtinviewers.h"
#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "framework/viewevent.h"
#include "pluginfakes.h"
#include "plugins/extensionregistry.h"
#include "plugins/processrunner.h"
#include "viewers/plugin/pluginviewerruntime.h"
#include "viewers/plugin/processpreviewviewer.h"
#include "viewers/plugin/viewerplugin4convert.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

// Shows nothing; reports loaded with the path it was given.
class OutputViewer : public ViewerBase {
    Q_OBJECT
public:
    using ViewerBase::ViewerBase;
    QString getViewerName() override { return QStringLiteral("GOut"); }
    QSize getPreferredSize() override { return {123, 45}; }
    void loadImpl(QBoxLayout*, QHBoxLayout*) override { emit sigCommand(VCT_StateChange, int(VCV_Loaded)); }
};

ExtensionRecord previewRecord(const QString& id, const QStringList& arguments)
{
    ExtensionRecord r;
    r.id = id;
    r.name = id + " viewer";
    r.backend = ExtensionBackend::Process;
    r.executionContract = ExecutionContract::CanonicalV1;
    r.capabilities = {ExtensionCapability::Preview};
    r.extensions = {"src"};
    ExtensionInvocation inv;
    inv.command = pluginfakes::program();
    inv.arguments = arguments;
    r.invocations.insert(ExtensionCapability::Preview, inv);
    return r;
}

ExtensionRecord converterRecord(const QString& id, const QStringList& arguments)
{
    ExtensionRecord r = previewRecord(id, arguments);
    r.executionContract = ExecutionContract::Legacy;
    r.extensions = {"conv"};
    r.legacyOrigin = LegacyOrigin{LegacySource::PluginsLocal, 0, 1};
    r.invocations[ExtensionCapability::Preview].command = pluginfakes::program();
    return r;
}

// The viewer's commands, and a host layout it loads into.
struct Host {
    QWidget widget;
    QVBoxLayout* layout = new QVBoxLayout(&widget);
    ViewerContext* context = ViewerContext::create();
    ~Host() { delete context; }
};

} // namespace

class TestProcessPreview : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<ViewerManager> m_manager;
    ExtensionRegistry m_registry;
    QString m_source;

    void rebuild(const QList<ExtensionRecord>& records)
    {
        QVERIFY(m_registry.setRecords(records));
        QVERIFY(m_manager->reload(&m_registry));
        ViewerDescriptor d;
        d.insert("name", "GOut");
        d.insert("extensions", QStringList{"gout"});
        d.insert("__priority", 20000);
        ViewerFactory f;
        f.create = [](QWidget* parent) -> ViewerBase* { return new OutputViewer(parent); };
        m_manager->registerViewer(d, f);
    }

    ViewerBase* load(const QString& type, Host& host, QSignalSpy** spy)
    {
        ViewerBase* v = ViewerManager::createInstanceByName(type, &host.widget);
        if (!v)
            return nullptr;
        *spy = new QSignalSpy(v, &ViewerBase::sigCommand);
        host.layout->addWidget(v);
        host.context->setPath(m_source);
        host.context->setSuffix("src");
        host.context->setTheme(1);
        attachViewerContext(v, nullptr, host.context);
        return v;
    }

    // A converter viewer loaded into the host for doc and given its digest; its command spy goes to `spy`.
    ViewerBase* convert(Host& host, const QString& doc, const QString& md5, std::unique_ptr<QSignalSpy>* spy)
    {
        QSignalSpy* raw = nullptr;
        ViewerBase* v = load("Plugin_Convert", host, &raw);
        spy->reset(raw);
        if (!v)
            return nullptr;
        host.context->setPath(doc);
        QCoreApplication::postEvent(v, new ViewEvent(ViewEvent::CT_HashReady, QStringList{md5, doc}));
        return v;
    }

    static bool sawState(const QSignalSpy& spy, int state)
    {
        for (const QList<QVariant>& a : spy)
            if (a.at(0).toInt() == VCT_StateChange && toStateChangeValue(a.at(1)) == state)
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        installPluginViewerFamily();
        m_manager = std::make_unique<ViewerManager>();
        m_source = m_dir.filePath("input.src");
        QFile f(m_source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("source");
        f.close();
        QFile conv(m_dir.filePath("doc.conv"));
        QVERIFY(conv.open(QIODevice::WriteOnly));
        conv.write("to convert");
        conv.close();
    }

    void cleanupTestCase() { m_manager.reset(); }

    void registration()
    {
        rebuild({previewRecord(" spaced.id ", {}), converterRecord("conv.one", {})});
        QVERIFY(ViewerManager::hasViewer("spaced.id"));
        const ViewerDescriptor& d = ViewerManager::getDescriptor("spaced.id");
        QCOMPARE(d.value("__priority").toInt(), 8000);
        QCOMPARE(d.value("__display_name").toString(), QStringLiteral(" spaced.id  viewer"));
        QCOMPARE(d.value("__plugin_meta").toMap().value("type").toString(), QStringLiteral("convert"));
        QVERIFY(ViewerManager::getViewersForExt("conv").contains("Plugin_Convert"));
        QCOMPARE(ViewerManager::getDisplayName("Plugin_Convert", QFileInfo(m_dir.filePath("doc.conv"))),
                 QStringLiteral("Plugin_Convert"));
    }

    void showsTheOutputThroughANestedViewer()
    {
        rebuild({previewRecord("t.preview", {"--write", "${output_file}.gout", "x"})});
        Host host;
        QSignalSpy* spy = nullptr;
        auto* v = qobject_cast<ProcessPreviewViewer*>(load("t.preview", host, &spy));
        QVERIFY(v);
        std::unique_ptr<QSignalSpy> guard(spy);
        QTRY_VERIFY_WITH_TIMEOUT(v->nestedViewer(), 20000);
        QTRY_VERIFY(sawState(*spy, VCV_Loaded));
        QVERIFY(sawState(*spy, VCV_Loading));
        QCOMPARE(v->nestedViewer()->getViewerName(), QStringLiteral("GOut"));
        QCOMPARE(v->getPreferredSize(), QSize(123, 45));
        const ViewerContext* nested = v->nestedViewer()->context();
        QVERIFY(nested);
        QCOMPARE(nested->suffix(), QStringLiteral("gout"));
        QCOMPARE(nested->theme(), 1);
        QVERIFY(nested->path().startsWith(processPreviewRoot() + "/"));
        // Private folder of this user, not a shared /tmp name.
        QVERIFY(!processPreviewRoot().startsWith(QDir::tempPath() + "/glim_process_preview_"));
        const QString folder = v->requestFolder();
        QVERIFY(QFileInfo(folder).isDir());
        delete v;
        QTRY_VERIFY(!QFileInfo::exists(folder));
    }

    // The output folder goes on the worker pool: with every pool thread held, closing leaves it, and it goes once
    // the pool is free. Only the preview's own folder goes, not its neighbours under the root.
    void closingRemovesTheFolderOffThisThread()
    {
        rebuild(
            {previewRecord("t.many", {"--write", "${output_file}.gout", "x", "--write", "${output_dir}/b.txt", "y"})});
        const QString neighbour = QDir(processPreviewRoot()).filePath("neighbour");
        QVERIFY(QDir().mkpath(neighbour));
        Host host;
        QSignalSpy* spy = nullptr;
        auto* v = qobject_cast<ProcessPreviewViewer*>(load("t.many", host, &spy));
        QVERIFY(v);
        std::unique_ptr<QSignalSpy> guard(spy);
        QTRY_VERIFY_WITH_TIMEOUT(v->nestedViewer(), 20000);
        const QString folder = v->requestFolder();
        pluginfakes::PoolHold hold;
        QVERIFY(hold.holding());
        delete v;
        QVERIFY(QFileInfo::exists(folder + "/b.txt"));
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 10000);
        QVERIFY(QFileInfo(neighbour).isDir());
        QDir(neighbour).removeRecursively();
        // Anything but a direct child of the root is left alone.
        const QString outside = m_dir.filePath("not-a-request");
        QVERIFY(QDir().mkpath(outside));
        removeOwnedFolderLater(outside, processPreviewRoot());
        removeOwnedFolderLater(processPreviewRoot(), processPreviewRoot());
        QThreadPool::globalInstance()->waitForDone(10000);
        QVERIFY(QFileInfo(outside).isDir());
        QVERIFY(QFileInfo(processPreviewRoot()).isDir());
    }

    // The failure reaches the window with its reason before the failed load (the page that replaces the viewer
    // shows it): which plug-in, its exit code and the first line of its error output, or its time limit.
    void failuresSayWhy_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason");
        QTest::newRow("exit code and error output")
            << QStringList{"--stderr",    "",       "--stderr", "  licence file missing  ", "--stderr",
                           "second line", "--exit", "3"}
            << "The plug-in \"t.why viewer\" failed with exit code 3.\nlicence file missing";
        QTest::newRow("exit code only") << QStringList{"--exit", "4"}
                                        << "The plug-in \"t.why viewer\" failed with exit code 4.";
        // A name is the plug-in's own text: a place marker in it stays as written.
        QTest::newRow("name with a place marker")
            << QStringList{"--exit", "5"} << "The plug-in \"t.why %2 viewer\" failed with exit code 5.";
        QTest::newRow("no output") << QStringList{"--exit", "0"}
                                   << "The plug-in \"t.why viewer\" ended without writing its output file.";
        QTest::newRow("time limit") << QStringList{"--stderr", "working", "--sleep", "60000"}
                                    << "The plug-in \"t.why viewer\" ran out of time: it was stopped after 1.5 "
                                       "seconds.\nworking";
        QTest::newRow("output no viewer takes")
            << QStringList{"--write", "${output_file}.src", "x"}
            << "The plug-in \"t.why viewer\" wrote \"" + ProcessBackend::outputNameFor(m_source) +
                   ".src\", which no viewer here shows.";
    }
    void failuresSayWhy()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        ExtensionRecord record = previewRecord("t.why", args);
        if (QTest::currentDataTag() == QByteArray("name with a place marker"))
            record.name = "t.why %2 viewer";
        if (QTest::currentDataTag() == QByteArray("time limit"))
            record.invocations[ExtensionCapability::Preview].timeoutMs = 1500; // its error output is in by then
        rebuild({record});
        Host host;
        QSignalSpy* spy = nullptr;
        QPointer<ViewerBase> v = load("t.why", host, &spy);
        QVERIFY(v);
        std::unique_ptr<QSignalSpy> guard(spy);
        // The window deletes a failed viewer at once.
        QStringList toasts;
        connect(v.data(), &ViewerBase::sigCommand, this, [&](int command, const QVariant& data) {
            if (command == VCT_ShowToastMsg)
                toasts << data.toString();
            else if (command == VCT_StateChange && toStateChangeValue(data) == VCV_LoadFailed)
                delete v.data();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!v, 20000);
        QCOMPARE(toasts, QStringList{reason});
    }

    void failuresReportAFailedLoad_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no output") << QStringList{"--exit", "0"};
        QTest::newRow("exit code") << QStringList{"--exit", "4"};
        QTest::newRow("output no viewer takes") << QStringList{"--write", "${output_file}.src", "x"};
    }
    void failuresReportAFailedLoad()
    {
        QFETCH(QStringList, args);
        rebuild({previewRecord("t.fail", args)});
        Host host;
        QSignalSpy* spy = nullptr;
        ViewerBase* v = load("t.fail", host, &spy);
        QVERIFY(v);
        std::unique_ptr<QSignalSpy> guard(spy);
        QTRY_VERIFY_WITH_TIMEOUT(sawState(*spy, VCV_LoadFailed), 20000);
        QVERIFY(!qobject_cast<ProcessPreviewViewer*>(v)->nestedViewer());
        delete v;
    }

    // Closing the preview while the plug-in runs: the tree ends (checked in /proc) and the close doesn't wait for it.
    void closingKillsTheTree()
    {
        const QString pidFile = m_dir.filePath("preview.pids");
        QFile::remove(pidFile);
        rebuild({previewRecord("t.slow", {"--tree", "4", pidFile, "--sleep", "60000"})});
        Host host;
        QSignalSpy* spy = nullptr;
        auto* v = qobject_cast<ProcessPreviewViewer*>(load("t.slow", host, &spy));
        QVERIFY(v);
        std::unique_ptr<QSignalSpy> guard(spy);
        QTRY_COMPARE_WITH_TIMEOUT(pluginfakes::treePids(pidFile).size(), 4, 20000);
        QList<qint64> pids = pluginfakes::treePids(pidFile);
        pids << v->pluginPid();
        QVERIFY(pluginfakes::anyAlive(pids));
        const QString folder = v->requestFolder();
        const qint64 plugin = v->pluginPid();
        // The close returns before the plug-in's end is even seen: its process is still waiting to be reaped by
        // the event loop. (How long the close takes is measured in the runtime benchmark.)
        delete v;
        const auto unreaped = [plugin] {
            const QList<QProcess*> all = qApp->findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly);
            return std::count_if(all.cbegin(), all.cend(), [plugin](const QProcess* p) {
                return p->processId() == plugin && p->state() != QProcess::NotRunning;
            });
        };
        QCOMPARE(unreaped(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(folder), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!pluginfakes::anyAlive(pids), 5000);
        // Reaped and gone from the event loop, nothing left behind.
        QTRY_COMPARE_WITH_TIMEOUT(unreaped(), 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(plugin)), 5000);
    }

    // A converter that can't run fails the load once, reported through the host's signal, whose receiver deletes
    // the viewer as the host does: a .PS1 script is refused with a fixed text (no cmd.exe or PowerShell here)
    // before anything starts; a program that isn't there is reported after the start returned, without the UI
    // thread waiting for it.
    void converterFailuresReachTheHostOnce_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("withinTheRequest");
        QTest::newRow("PowerShell script") << "render.PS1" << true;
        QTest::newRow("missing program") << "no-such-converter" << false;
    }
    void converterFailuresReachTheHostOnce()
    {
        QFETCH(QString, program);
        QFETCH(bool, withinTheRequest);
        const QString path = m_dir.filePath(program);
        if (program.endsWith(".PS1")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ExtensionRecord r = converterRecord("conv.broken", {"${input_file}"});
        r.invocations[ExtensionCapability::Preview].command = path;
        rebuild({r});
        const QString doc = m_dir.filePath("doc.conv");
        Host host;
        QSignalSpy* spy = nullptr;
        QPointer<ViewerBase> v = load("Plugin_Convert", host, &spy);
        QVERIFY(v);
        std::unique_ptr<QSignalSpy> guard(spy);
        host.context->setPath(doc);
        int failures = 0;
        connect(v.data(), &ViewerBase::sigCommand, this, [&](int command, const QVariant& data) {
            if (command == VCT_StateChange && toStateChangeValue(data) == VCV_LoadFailed) {
                ++failures;
                delete v.data();
            }
        });
        ViewEvent ready(ViewEvent::CT_HashReady, QStringList{"00ff", doc});
        QCoreApplication::sendEvent(v.data(), &ready);
        QCOMPARE(failures, withinTheRequest ? 1 : 0);
        QTRY_VERIFY_WITH_TIMEOUT(!v, 20000);
        QCoreApplication::processEvents();
        QCOMPARE(failures, 1);
    }

    // A converter stopped at the runners' ceiling says that it ran out of time (the ceiling is short here).
    void converterOutOfTimeSaysSo()
    {
        const QString doc = m_dir.filePath("doc.conv");
        ExtensionRecord r = converterRecord("conv.slow", {"--sleep", "60000"});
        r.name = "Slow converter";
        rebuild({r});
        Host host;
        QSignalSpy* spy = nullptr;
        QPointer<ViewerBase> v = load("Plugin_Convert", host, &spy);
        QVERIFY(v);
        auto* runner = v->findChild<ProcessRunner*>();
        QVERIFY(runner);
        runner->setCeilingMs(400);
        std::unique_ptr<QSignalSpy> guard(spy);
        host.context->setPath(doc);
        QStringList toasts;
        connect(v.data(), &ViewerBase::sigCommand, this, [&](int command, const QVariant& data) {
            if (command == VCT_ShowToastMsg)
                toasts << data.toString();
            else if (command == VCT_StateChange && toStateChangeValue(data) == VCV_LoadFailed)
                delete v.data();
        });
        QCoreApplication::postEvent(v, new ViewEvent(ViewEvent::CT_HashReady, QStringList{"00ff00ff", doc}));
        QTRY_VERIFY_WITH_TIMEOUT(!v, 20000);
        QCOMPARE(toasts,
                 QStringList{"The plug-in \"Slow converter\" ran out of time: it was stopped after 0.4 seconds."});
    }

    void converterKeepsOnlyAcceptedOutputs()
    {
        const QString doc = m_dir.filePath("doc.conv");
        const QString md5 = "0123456789abcdef0123456789abcdef";
        // A run that writes its output and is then killed leaves nothing for the next preview.
        const QString marker = m_dir.filePath("conv-started");
        rebuild({converterRecord(
            "conv.slow", {"--write", "${output_file}.gout", "partial", "--write", marker, "x", "--sleep", "60000"})});
        const QString cache =
            ViewerPlugin4Convert::cacheFolder(legacyPluginsForFile(QFileInfo(doc), false, &m_registry));
        {
            Host host;
            std::unique_ptr<QSignalSpy> spy;
            ViewerBase* v = convert(host, doc, md5, &spy);
            QVERIFY(v);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
            delete v;
        }
        QCOMPARE(findOutputFile(cache, md5), QString());

        // An accepted run's output is kept under the converter and shown again without a run.
        rebuild({converterRecord("conv.slow", {"--write", "${output_file}.gout", "done"})});
        for (int round = 0; round < 2; ++round) {
            Host host;
            std::unique_ptr<QSignalSpy> spy;
            ViewerBase* v = convert(host, doc, md5, &spy);
            QVERIFY(v);
            QTRY_VERIFY_WITH_TIMEOUT(sawState(*spy, VCV_Loaded), 20000);
            QVERIFY(!findOutputFile(cache, md5).isEmpty());
            delete v;
            if (round == 0) // the second round must not run the converter: make it fail if it does
                rebuild({converterRecord("conv.slow", {"--exit", "9"})});
        }
        // Another converter does not see this one's output.
        rebuild({converterRecord("conv.other", {"--exit", "9"})});
        Host host;
        std::unique_ptr<QSignalSpy> spy;
        ViewerBase* v = convert(host, doc, md5, &spy);
        QVERIFY(v);
        QTRY_VERIFY_WITH_TIMEOUT(sawState(*spy, VCV_LoadFailed), 20000);
        delete v;
    }

    // The converter's log follows its nested viewer: each load state by name, and its end with the address it had.
    // It says when it runs the converter and, once its cache folder is there, how many earlier outputs it found.
    void converterLogsItsNestedViewer()
    {
        static QStringList* lines = nullptr;
        QStringList captured;
        lines = &captured;
        QLoggingCategory::setFilterRules(QStringLiteral("glim.convert.debug=true"));
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
                if (lines && context.category && qstrcmp(context.category, "glim.convert") == 0)
                    lines->append(text);
            });
        auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            lines = nullptr;
            QLoggingCategory::setFilterRules(QString());
        });
        rebuild({converterRecord("conv.logged", {"--write", "${output_file}.gout", "done"})});
        const QString doc = m_dir.filePath("logged.conv");
        QFile f(doc);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("logged");
        f.close();
        // The first round runs the converter, the second shows what the first kept.
        QStringList rounds[2];
        QString nestedAddress;
        for (int round = 0; round < 2; ++round) {
            captured.clear();
            Host host;
            std::unique_ptr<QSignalSpy> spy;
            ViewerBase* v = convert(host, doc, "aaaabbbbccccdddd0000111122223333", &spy);
            QVERIFY(v);
            QTRY_VERIFY_WITH_TIMEOUT(sawState(*spy, VCV_Loaded), 20000);
            auto* nested = v->findChild<ViewerBase*>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY(nested);
            if (round == 0)
                nestedAddress = QStringLiteral("0x%1").arg(quintptr(nested), 0, 16);
            delete v;
            rounds[round] = captured;
        }
        const QStringList& first = rounds[0];
        QVERIFY2(first.contains("[convert] sub viewer: loading "), qPrintable(first.join('\n')));
        QVERIFY(first.contains("[convert] sub viewer: loaded"));
        QVERIFY(first.filter("sub viewer: load err").isEmpty());
        QVERIFY(first.filter("sub viewer state").isEmpty());
        QCOMPARE(first.filter(QStringLiteral("[convert] \"%1\" destroyed").arg(nestedAddress)).size(), 1);

        // Each round's steps from the digest to the nested viewer, in order; the lookup with its count.
        const auto steps = [](const QStringList& lines) {
            QStringList out;
            for (const QString& line : lines) {
                for (const char* step : {"looking for converted", "found converted file", "run converter",
                                         "invoke:", "onPluginConverted"}) {
                    const QString prefix = QStringLiteral("[convert] ") + QLatin1String(step);
                    if (line.startsWith(prefix))
                        out << (qstrcmp(step, "looking for converted") == 0 ? line : prefix);
                }
            }
            return out;
        };
        QCOMPARE(steps(first),
                 (QStringList{"[convert] run converter", "[convert] invoke:", "[convert] onPluginConverted"}));
        QCOMPARE(steps(rounds[1]), (QStringList{"[convert] looking for converted, matching file name count: 1",
                                                "[convert] found converted file", "[convert] onPluginConverted"}));
    }
};

GLIM_TEST_CLASS(TestProcessPreview)
#include "tst_processpreview.moc"
