/*
 * Tests the registry that maps files to viewers: registration and ranking, lookups by suffix and
 * by file, the built-in set, user settings and plug-ins. Its lookups are static and answer from
 * whichever manager object is alive, so each test creates one on the stack and the registrations
 * end with it. Small named viewers and factories fill the registry by hand, while the built-in and
 * plug-in tests go through a rebuild. A fake plug-in runtime stands between the manager and real
 * libraries, and its public fields are set before a rebuild to choose what it will report.
 */
#include "coretestsupport.h"

#include "framework/builtinviewers.h"
#include "framework/viewerbase.h"
#include "framework/viewercontext.h"
#include "framework/viewermanager.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers with the name it was built with and loads nothing, so a test can tell which factory made
// it.
class NamedViewer : public ViewerBase {
public:
    explicit NamedViewer(QString name, QWidget* parent = nullptr) : ViewerBase(parent), m_name(std::move(name)) {}
    QString getViewerName() override { return m_name; }
    QSize getPreferredSize() override { return {100, 100}; }
    void loadImpl(QBoxLayout*, QHBoxLayout*) override {}

private:
    QString m_name;
};

// Leaves out "__registration_order", so registerViewer has to assign the number itself; a test
// that wants its own number inserts it afterwards.
ViewerDescriptor descriptor(const QString& name, const QStringList& exts, int priority)
{
    return {{"name", name}, {"extensions", exts}, {"__priority", priority}, {"__internal", false}};
}

ViewerFactory factoryFor(const QString& name)
{
    ViewerFactory f;
    // The name is captured by value because the factory is stored and called long after this
    // function has returned. The match callable is left unset, which leaves the choice to the
    // extension list.
    f.create = [name](QWidget* parent) -> ViewerBase* { return new NamedViewer(name, parent); };
    return f;
}

// A plug-in runtime with fixed answers that tracks the viewers it was told about.
class FakeRuntime : public ViewerPluginRuntime {
public:
    // Filled when a legacy viewer is created and emptied when it is destroyed. The pointers are
    // only compared, so a viewer that is half destroyed can still be looked up here.
    QSet<const QObject*> tracked;
    bool unloadFails = false;
    QStringList converterFormats;
    QList<QVariantMap> legacyMaps;
    QStringList packages;
    int canonicalCount = 0;

    bool hasLiveViewers() const override { return !tracked.isEmpty(); }
    bool tracksViewer(const QObject* o) const override { return o && tracked.contains(o); }
    // The error text is written only if the caller passed a place for it; the return value reports
    // the failure either way.
    bool unloadAll(QString* error) override
    {
        if (unloadFails && error)
            *error = QStringLiteral("failed to unload DLL loaders: x.so");
        return !unloadFails;
    }
    LoadedPluginViewer loadLegacyDescriptor(const LegacyDllDescriptor& d, QWidget* parent) override
    {
        auto* v = new NamedViewer(d.name, parent);
        tracked.insert(v);
        // The lambda holds this and the connection has no receiver object to end it, so the
        // runtime has to outlive each viewer it creates.
        QObject::connect(v, &QObject::destroyed, [this, v] { tracked.remove(v); });
        return {v, {}};
    }
    // Offers one registration that succeeds and one that fails. Since reload still returns true
    // with both, a rejected preview adapter is logged and does not stop the rebuild.
    QList<CanonicalPreviewRegistration> canonicalPreviewRegistrations(const ExtensionRegistry&) override
    {
        QList<CanonicalPreviewRegistration> list;
        list << [](ViewerManager& m, QString*) {
            ViewerDescriptor d = descriptor("acme.preview", {"pdf"}, 10000);
            d.insert("__display_name", "Acme Preview");
            return m.registerViewer(d, factoryFor("acme.preview"));
        };
        list << [](ViewerManager&, QString* error) {
            *error = QStringLiteral("record 'bad' has an empty canonical ID");
            return false;
        };
        canonicalCount = int(list.size());
        return list;
    }
    QList<QVariantMap> collectLegacyViewers(bool, const ExtensionRegistry*) override { return legacyMaps; }
    LegacyDllDescriptor registerLegacyViewers(const QVariantMap& map, const QString& name) override
    {
        LegacyDllDescriptor d;
        d.name = name;
        // Joins folder and entry, so "/pkg" and "a.so" give "/pkg/a.so", while an absolute entry
        // would be taken as it is. Whether the file exists is not checked here; that is left to
        // the manager.
        d.dllPath = QDir(map.value("path").toString()).absoluteFilePath(map.value("entry").toString());
        d.extensions = map.value("formats").toStringList();
        d.viewerMap = map;
        // A map without "formats" yields an empty list. The descriptor is still returned with its
        // other fields filled, and the error text is what marks it as rejected.
        if (d.extensions.isEmpty())
            d.error = QStringLiteral("legacy DLL '%1' has no formats").arg(name);
        return d;
    }
    QStringList retainedDllPackages(const ExtensionRegistry* r) override { return r ? packages : QStringList(); }
    QStringList legacyPluginFormats(bool, const ExtensionRegistry*) override { return converterFormats; }
    // The blanks around the name are deliberate input: the display name is expected without them.
    // The suffix is lowered before the lookup, so converterFormats has to hold lower-case entries.
    QString legacyConverterName(const QFileInfo& file, const ExtensionRegistry*) override
    {
        return converterFormats.contains(file.suffix().toLower()) ? QStringLiteral(" Doc Converter ") : QString();
    }
};

// The registry pointer is only handed on, never read, by the viewer registry.
const ExtensionRegistry* someRegistry()
{
    // Static, so each call returns the same address and the pointer can later be compared with
    // extensionRegistry().
    static int token = 0;
    return reinterpret_cast<const ExtensionRegistry*>(&token);
}

} // namespace

class TstViewerManager : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    // The tests here create their own managers, so one left over from elsewhere would answer the
    // static calls in their place.
    void initTestCase()
    {
        QVERIFY(coretest::settings());
        QVERIFY(!ViewerManager::instance());
    }

    // Without a manager each static call returns a harmless default: false, -1, an empty
    // descriptor, a null viewer, or the name itself as display name. Registering is refused, not
    // kept for later.
    void withoutInstance()
    {
        QVERIFY(!ViewerManager::hasViewer("Text"));
        QCOMPARE(ViewerManager::getPriority("Text"), -1);
        QCOMPARE(ViewerManager::getDisplayName("Text", QFileInfo("a.txt")), QStringLiteral("Text"));
        QVERIFY(!ViewerManager::createInstanceByName("Text", nullptr));
        QVERIFY(!ViewerManager::registerViewerStatic(descriptor("X", {}, 1), factoryFor("X")));
        QVERIFY(ViewerManager::getDescriptor("X").isEmpty());
        {
            ViewerManager m;
            QVERIFY(ViewerManager::registerViewerStatic(descriptor("X", {}, 1), factoryFor("X")));
            QVERIFY(ViewerManager::hasViewer("X"));
        }
        // The registrations go away with the manager, so the same lookup fails again after the
        // block.
        QVERIFY(!ViewerManager::hasViewer("X"));
    }

    // Follows the registration counter. Text gets 0, Other gets 1, and the second Text replaces
    // the first but takes a new number, 2, so it falls behind Other at equal priority.
    void registrationOrder()
    {
        ViewerManager m;
        coretest::LogCapture log;
        m.registerViewer(descriptor("Text", {"txt"}, 2000), factoryFor("Text"));
        m.registerViewer(descriptor("Other", {"txt"}, 2000), factoryFor("Other"));
        QCOMPARE(ViewerManager::getViewersForExt("txt"), (QStringList{"Text", "Other"}));
        m.registerViewer(descriptor("Text", {"txt"}, 2000), factoryFor("Text2"));
        QVERIFY(log.contains("replacing duplicated viewer"));
        QCOMPARE(ViewerManager::getAllDescriptors().size(), 2);
        QCOMPARE(ViewerManager::getDescriptor("Text").value("__registration_order").toULongLong(), 2ull);
        QCOMPARE(ViewerManager::getViewersForExt("txt"), (QStringList{"Other", "Text"}));

        ViewerDescriptor own = descriptor("Own", {}, 1);
        // A number supplied by the caller is kept and does not move the counter: Own stays at 5,
        // and Next still gets 3.
        own.insert("__registration_order", qulonglong(5));
        m.registerViewer(own, factoryFor("Own"));
        QCOMPARE(ViewerManager::getDescriptor("Own").value("__registration_order").toULongLong(), 5ull);
        m.registerViewer(descriptor("Next", {}, 1), factoryFor("Next"));
        QCOMPARE(ViewerManager::getDescriptor("Next").value("__registration_order").toULongLong(), 3ull);

        ViewerManager::clearViewers();
        m.registerViewer(descriptor("Fresh", {}, 1), factoryFor("Fresh"));
        // Clearing also starts the counter again, so the next viewer has number 0.
        QCOMPARE(ViewerManager::getDescriptor("Fresh").value("__registration_order").toULongLong(), 0ull);
        ViewerManager::unregisterViewer("Fresh");
        QVERIFY(!ViewerManager::hasViewer("Fresh"));
    }

    void ranking_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        // By priority this is Plugin 10000, Conv 8000, PDF 7000, Text 2000. Never has 9000 and
        // would come second, but its match callable turns every file down.
        QTest::newRow("priority first") << "doc.pdf" << QStringList{"Plugin", "Conv", "PDF", "Text"};
        QTest::newRow("capital suffix") << "PHOTO.JPG" << QStringList{"Image"};
        // HTML and Markdown2 both have 3000, so the earlier registration goes first, ahead of Text
        // with 2000.
        QTest::newRow("equal priority by order") << "x.md" << QStringList{"HTML", "Markdown2", "Text"};
        QTest::newRow("no suffix") << "README" << QStringList{};
        // The last suffix, "gz", is what counts, not "tar.gz".
        QTest::newRow("compound name, last suffix") << "a.tar.gz" << QStringList{"Folder"};
        QTest::newRow("match callable decides") << "notes.txt" << QStringList{"Text"};
    }
    void ranking()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        ViewerManager m;
        m.registerViewer(descriptor("Text", {"txt", "pdf", "md"}, 2000), factoryFor("Text"));
        m.registerViewer(descriptor("PDF", {"pdf"}, 7000), factoryFor("PDF"));
        m.registerViewer(descriptor("Image", {"jpg"}, 5000), factoryFor("Image"));
        m.registerViewer(descriptor("HTML", {"md"}, 3000), factoryFor("HTML"));
        m.registerViewer(descriptor("Conv", {"pdf"}, 8000), factoryFor("Conv"));
        // The extension is in capitals here and in small letters in the file name, so both sides
        // have to be compared without regard to case.
        m.registerViewer(descriptor("Plugin", {"PDF"}, 10000), factoryFor("Plugin"));
        m.registerViewer(descriptor("Markdown2", {"md"}, 3000), factoryFor("Markdown2"));
        ViewerFactory folder = factoryFor("Folder");
        folder.match = matchFolderOrSuffix;
        m.registerViewer(descriptor("Folder", {"gz", "txt"}, 4000), folder);
        ViewerFactory never = factoryFor("Never");
        // Its priority would put it first for txt, jpg and md, so its absence from those results
        // shows that a match callable overrules the extension list.
        never.match = [](const QFileInfo&, const QStringList&) { return false; };
        m.registerViewer(descriptor("Never", {"txt", "pdf", "jpg", "md"}, 9000), never);
        // "Folder" claims txt by its list here too: the match callable alone decides.
        QStringList want = expected;
        if (file == QLatin1String("notes.txt"))
            want = QStringList{"Folder", "Text"};
        QCOMPARE(ViewerManager::getViewersForFile(QFileInfo(file)), want);
        // value(0) gives an empty string for an empty list, which is the expected answer for
        // README; at(0) would fail there.
        QCOMPARE(ViewerManager::getPreferredViewer(QFileInfo(file)), want.value(0));
    }

    void extLookups()
    {
        ViewerManager m;
        m.registerViewer(descriptor("Image", {"jpg"}, 5000), factoryFor("Image"));
        QCOMPARE(ViewerManager::getViewersForExt("JPG"), QStringList{"Image"});
        // Callers pass the bare suffix. Case is ignored, but a leading dot is not removed, so
        // ".jpg" finds nothing.
        QVERIFY(ViewerManager::getViewersForExt(".jpg").isEmpty());
        QCOMPARE(ViewerManager::getPriority("Image"), 5000);
        // Viewer names are compared with case, unlike extensions, and an unknown name has priority
        // -1.
        QCOMPARE(ViewerManager::getPriority("image"), -1);
        QVERIFY(ViewerManager::getExtensions("Nope").isEmpty());
        // Created without a parent, so the caller owns the viewer and must delete it.
        std::unique_ptr<ViewerBase> v(ViewerManager::createInstanceByName("Image", nullptr));
        QVERIFY(v);
        QCOMPARE(v->getViewerName(), QStringLiteral("Image"));
        QVERIFY(!ViewerManager::createInstanceByName("Nope", nullptr));
    }

    void folderMatch()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkdir("looks.zip");
        // A directory matches even with an empty list, whatever its name ends in. The two names
        // below need not exist, since they are judged by suffix.
        QVERIFY(matchFolderOrSuffix(QFileInfo(m_dir.filePath("looks.zip")), {}));
        QVERIFY(matchFolderOrSuffix(QFileInfo("a.ZIP"), {"zip"}));
        QVERIFY(!matchFolderOrSuffix(QFileInfo("a.txt"), {"zip"}));
    }

    void builtInRebuild()
    {
        ViewerManager m;
        coretest::LogCapture log;
        QVERIFY(m.loadBuiltInOnly(nullptr));
        // Listed in registration order, with the priorities at the same positions below. The two
        // orders differ: Image is registered first with 5000, yet PDF ranks highest with 7000.
        const QStringList names{"Image", "HTML", "Media", "PDF", "Folder", "Text", "Plugin_System"};
        const QList<int> priorities{5000, 3000, 6000, 7000, 4000, 2000, 1000};
        QCOMPARE(ViewerManager::getAllDescriptors().size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            const ViewerDescriptor& d = ViewerManager::getDescriptor(names[i]);
            QCOMPARE(d.value("__registration_order").toULongLong(), qulonglong(i));
            QCOMPARE(d.value("__priority").toInt(), priorities[i]);
            QCOMPARE(d.value("__internal").toBool(), true);
            QVERIFY(!d.contains("__display_name"));
            QVERIFY(log.contains(QStringLiteral("register \"%1\" true").arg(names[i])));
        }
        QVERIFY(!log.contains("Plugin_Convert"));
        QCOMPARE(ViewerManager::getDisplayName("Plugin_System", QFileInfo("x")), QStringLiteral("Plugin_System"));
        QCOMPARE(ViewerManager::getExtensions("PDF"), (QStringList{"ai", "pdf"}));
        // An exact count, so a change to the Folder extension list has to be made here as well.
        QCOMPARE(ViewerManager::getExtensions("Folder").size(), 50);
        // Built-in priorities decide among the built-ins.
        QCOMPARE(ViewerManager::getViewersForExt("svg"), (QStringList{"Image", "HTML", "Text"}));
        QVERIFY(ViewerManager::getViewersForFile(QFileInfo(m_dir.path())).contains("Folder"));

        // A second rebuild numbers the built-ins the same way.
        QVERIFY(m.reload(nullptr));
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(ViewerManager::getDescriptor(names[i]).value("__registration_order").toULongLong(), qulonglong(i));
        QVERIFY(log.contains("pass (no registry)"));
        QVERIFY(log.contains("no extension registry, skip adapters"));
        QVERIFY(log.contains("no dll plugin found (no registry)"));
        QVERIFY(!m.extensionRegistry());
    }

    void standInsReportFailure()
    {
        // A family that is not built yet stands in under its real name and hands over to the fallback chain.
        ViewerManager m;
        QVERIFY(m.loadBuiltInOnly(nullptr));
        std::unique_ptr<ViewerBase> viewer(ViewerManager::createInstanceByName("PDF", nullptr));
        QVERIFY(viewer);
        QCOMPARE(viewer->getViewerName(), QStringLiteral("PDF"));
        QSignalSpy spy(viewer.get(), &ViewerBase::sigCommand);
        ViewerContext context("/x.pdf", "pdf", "PDF", 0, 1.0, {});
        QHBoxLayout bar;
        attachViewerContext(viewer.get(), &bar, &context);
        // Loading is the one signal sent during the attach. The failure comes later through the
        // event loop, so the next line keeps processing events until it arrives.
        QCOMPARE(spy.count(), 1);
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toInt(), int(VCT_StateChange));
        // Each recorded signal holds the command at index 0 and its payload at index 1.
        QCOMPARE(toStateChangeValue(spy.at(1).at(1)), VCV_LoadFailed);
    }

    void userRulesReachTheRegistry()
    {
        ViewerManager m;
        // The lists are read during a rebuild, so they have to be stored before loadBuiltInOnly; a
        // change made later has no effect until the next one.
        coretest::setIni("Text/extra_support", QStringList{"pdf"});
        coretest::setIni("Text/exclude", QStringList{"txt"});
        QVERIFY(m.loadBuiltInOnly(nullptr));
        // The added suffix does not change the ranking: PDF has 7000 and Text 2000.
        QCOMPARE(ViewerManager::getViewersForFile(QFileInfo("a.pdf")), (QStringList{"PDF", "Text"}));
        QVERIFY(!ViewerManager::getExtensions("Text").contains("txt"));
        coretest::setIni("Folder/extra_support", QStringList{"txt"});
        QVERIFY(m.loadBuiltInOnly(nullptr));
        // Text still excludes txt from the step before, so Folder, which has just gained it, is
        // the sole match.
        QCOMPARE(ViewerManager::getViewersForFile(QFileInfo("a.txt")), QStringList{"Folder"});
        // These settings outlive the manager, so the lists are emptied for the tests that follow.
        coretest::setIni("Text/extra_support", QStringList{});
        coretest::setIni("Text/exclude", QStringList{});
        coretest::setIni("Folder/extra_support", QStringList{});
    }

    // Takes one manager through a full reload, two refused rebuilds, a built-in rebuild and a
    // final load. The steps build on each other, so their order matters.
    void plugins()
    {
        ViewerManager m;
        auto runtime = std::make_unique<FakeRuntime>();
        // The manager takes ownership below. This plain pointer stays usable for changing the
        // answers as long as m lives.
        FakeRuntime* rt = runtime.get();
        m.setPluginRuntime(std::move(runtime));
        rt->converterFormats = {"doc", "pdf"};
        rt->packages = {"/pkg/one"};
        const QString lib = m_dir.filePath("libpdfplug.so");
        // An empty file is enough, since its path has to exist but the fake runtime never opens
        // it.
        QFile f(lib);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // One map per outcome: PDF is accepted and replaces the built-in viewer, Gone names a file
        // that does not exist, and NoFormats points at the existing file so that the missing
        // formats are its one reason for rejection.
        rt->legacyMaps = {
            QVariantMap{
                {"name", "PDF"}, {"path", m_dir.path()}, {"entry", "libpdfplug.so"}, {"formats", QStringList{"pdf"}}},
            QVariantMap{
                {"name", "Gone"}, {"path", m_dir.path()}, {"entry", "missing.so"}, {"formats", QStringList{"x"}}},
            QVariantMap{{"name", "NoFormats"}, {"path", m_dir.path()}, {"entry", "libpdfplug.so"}},
        };
        QStringList roots;
        m.setSyntaxRootsHandler([&roots](const QStringList& r, const QString&) { roots = r; });

        coretest::LogCapture log;
        QVERIFY(m.reload(someRegistry()));
        QCOMPARE(roots, QStringList{"/pkg/one"});
        QVERIFY(log.contains("preview adapter rejected:"));
        QVERIFY(log.contains("not found from"));
        QVERIFY(log.contains("legacy descriptor rejected:"));
        QVERIFY(log.contains("replacing duplicated viewer"));
        // Legacy "PDF" replaced the built-in one and ranks with 10000, after the canonical plug-in.
        QCOMPARE(ViewerManager::getPriority("PDF"), 10000);
        // acme.preview and the legacy PDF both have 10000, so the earlier registration wins, and
        // the converter follows with 8000.
        QCOMPARE(ViewerManager::getViewersForFile(QFileInfo("a.pdf")),
                 (QStringList{"acme.preview", "PDF", "Plugin_Convert"}));
        QCOMPARE(ViewerManager::getDisplayName("acme.preview", QFileInfo("a.pdf")), QStringLiteral("Acme Preview"));
        QCOMPARE(ViewerManager::getDisplayName("Plugin_Convert", QFileInfo("a.doc")), QStringLiteral("Doc Converter"));
        // The converter's special display name depends on the exact viewer name, so another
        // spelling is returned unchanged.
        QCOMPARE(ViewerManager::getDisplayName("plugin_convert", QFileInfo("a.doc")), QStringLiteral("plugin_convert"));
        QCOMPARE(ViewerManager::getDescriptor("Plugin_Convert").value("__priority").toInt(), 8000);

        // A live library viewer blocks every rebuild until it is gone; nothing changes meanwhile.
        QWidget container;
        // Puts one more widget between container and viewer, so isDllViewer has to search deeper
        // than direct children.
        auto* inner = new QWidget(&container);
        QPointer<ViewerBase> viewer = ViewerManager::createInstanceByName("PDF", inner);
        QVERIFY(viewer);
        QVERIFY(m.hasActiveDllViewers());
        QVERIFY(m.isDllViewer(viewer));
        QVERIFY(m.isDllViewer(&container));
        QVERIFY(!m.isDllViewer(nullptr));
        QObject plain;
        QVERIFY(!m.isDllViewer(&plain));
        // The check for live viewers comes before anything is cleared. A null registry was passed,
        // yet the old pointer and the old viewers are still there afterwards.
        QVERIFY(!m.reload(nullptr));
        QVERIFY(log.contains("viewer rebuild refused: active dll viewers; close them first"));
        QVERIFY(ViewerManager::hasViewer("acme.preview"));
        QCOMPARE(m.extensionRegistry(), someRegistry());
        // Deleting the viewer emits destroyed, which removes it from the tracked set and lifts the
        // block.
        delete viewer.data();
        QVERIFY(!m.isDllViewer(&container));
        // The second barrier: no viewer is alive now, but the unload fails, and the old
        // registrations again stay in place.
        rt->unloadFails = true;
        QVERIFY(!m.reload(nullptr));
        QVERIFY(log.contains("viewer rebuild aborted:"));
        QVERIFY(ViewerManager::hasViewer("acme.preview"));
        rt->unloadFails = false;

        // Built-in only with a registry: no plug-ins, but the pointer and the syntax roots are kept.
        QVERIFY(m.loadBuiltInOnly(someRegistry()));
        QVERIFY(!ViewerManager::hasViewer("acme.preview"));
        QVERIFY(!ViewerManager::hasViewer("Plugin_Convert"));
        QCOMPARE(m.extensionRegistry(), someRegistry());
        QCOMPARE(roots, QStringList{"/pkg/one"});
        // The name comes from the runtime for this file, so it is found even though the converter
        // is not registered at this point.
        QCOMPARE(ViewerManager::getDisplayName("Plugin_Convert", QFileInfo("a.doc")), QStringLiteral("Doc Converter"));

        rt->converterFormats.clear();
        rt->legacyMaps.clear();
        coretest::LogCapture log2;
        // Takes no registry argument and works with the one kept from the last rebuild, as the
        // missing "no registry" message shows. With no formats reported, the converter is left
        // out.
        QVERIFY(m.load());
        QVERIFY(log2.contains("Plugin_Convert pass"));
        QVERIFY(!log2.contains("pass (no registry)"));
        QVERIFY(log2.contains("no dll plugin found"));
        QVERIFY(!ViewerManager::hasViewer("Plugin_Convert"));
    }
};

GLIM_TEST_CLASS(TstViewerManager)
#include "tst_viewermanager.moc"
