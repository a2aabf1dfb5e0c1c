// The extension state service: its two views, the queries of the settings view, edits made straight to the store
// and inside staging, and a rollback that puts the settings view back exactly.
#include "support/testsupport.h"

#include "extensionstatekit.h"
#include "plugins/extensionrecordhelpers.h"
#include "plugins/extensionreload.h"
#include "plugins/extensionstateservice.h"
#include "plugins/installedpackages.h"
#include "plugins/manifestloader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Everything the settings pages see of the view, as text.
QStringList view(const ExtensionStateService& s)
{
    QStringList out;
    for (const ExtensionRecord& r : s.currentSnapshot()->records()) {
        const QVariantMap m = legacyViewerMapFromRecord(r);
        QStringList fields;
        for (auto it = m.constBegin(); it != m.constEnd(); ++it)
            fields << it.key() + "=" + it.value().toStringList().join(',') + it.value().toString();
        out << "record " + fields.join(';');
    }
    for (const ExtensionRegistryReference& r : *s.retainedReferences())
        out << "retained " + r.id + " " + r.diagnostics.join(',');
    for (const QString& id : {QString("acme.a"), QString("acme.b"), QString("acme.new")}) {
        if (const auto d = s.manifestDefaults(id))
            out << "defaults " + id + " " + d->extensions.join(',') +
                       d->arguments.value(ExtensionCapability::Preview).join(',');
        if (const auto d = s.propertyDefaults(id))
            out << "property " + id + " " + d->arguments.join(',');
    }
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ExtensionRecord manifestRecord(const QString& root)
{
    return *loadCanonicalManifest({root + "/plugin.json", root, {}}).record;
}

ExtensionRegistryReference canonicalReference(const QString& id, const QString& root)
{
    ExtensionRegistryReference ref;
    ref.id = id;
    ref.packageRoot = root;
    ref.manifestRelativePath = "plugin.json";
    return ref;
}

struct Fixture {
    QTemporaryDir dir;
    QString root = dir.filePath("plugins");
    QString ini = dir.filePath("config.ini");
    QSettings settings{ini, QSettings::IniFormat};
    ExtensionServiceContext context;

    Fixture()
    {
        using namespace statekit;
        writePackage(root + "/a", "acme.a");
        writePackage(root + "/b", "acme.b", QJsonObject{{"appMinVersion", "9.0.0"}});
        writePackage(root + "/new", "acme.new");
        settings.setValue("Plugins/registry",
                          QVariantList{canonicalItem("acme.a", root + "/a", {{"capability_hints", QVariantList{0, 1}}}),
                                       canonicalItem("acme.b", root + "/b", {{"capability_hints", QVariantList{0}}}),
                                       canonicalItem("acme.c", root + "/c"),
                                       legacyItem("old.x", legacyData("convert", "Conv", "/opt/conv")),
                                       userControlItem("user.u")});
        settings.sync();
        context.installRoot = root;
    }
};

} // namespace

class TestStateService : public QObject {
    Q_OBJECT
private slots:
    void viewsAndQueries()
    {
        Fixture f;
        ExtensionStateService s(&f.settings, {}, 0);
        QVERIFY(s.currentSnapshot()->records().isEmpty()); // nothing resolved before a reload
        s.reload(f.context);
        QCOMPARE(s.installRoot(), f.root);
        QStringList ids;
        for (const ExtensionRecord& r : s.currentSnapshot()->records())
            ids << r.id;
        QCOMPARE(ids, (QStringList{"acme.a", "old.x", "user.u"}));
        QVERIFY(s.currentState()->records().isEmpty()); // the runtime waits for a refresh
        // Retained references by their hints: acme.b has Preview, acme.c has none and is never listed.
        QStringList preview;
        for (const ExtensionRegistryReference& r : s.retainedReferencesWithCapability(ExtensionCapability::Preview))
            preview << r.id;
        QCOMPARE(preview, QStringList{"acme.b"});
        QVERIFY(s.retainedReferencesWithCapability(ExtensionCapability::Property).isEmpty());
        // Defaults of canonical extensions only, by exact id.
        QVERIFY(s.manifestDefaults(u"acme.a"));
        QCOMPARE(s.manifestDefaults(u"acme.a")->arguments.value(ExtensionCapability::Preview),
                 (QStringList{"${input_file}", "${output_file}"}));
        QCOMPARE(s.propertyDefaults(u"acme.a")->arguments, (QStringList{"--json", "${input_file}"}));
        QVERIFY(!s.manifestDefaults(u"ACME.A"));
        QVERIFY(!s.manifestDefaults(u"old.x"));
        QVERIFY(!s.propertyDefaults(u"user.u"));
        QCOMPARE(s.referenceIds().size(), 5);
        QCOMPARE(s.legacyPayloadMap().keys(), QStringList{"old.x"});
        QVERIFY(s.legacyPayloadData(u"old.x"));
        QVERIFY(!s.legacyPayloadData(u"OLD.X"));
        QVERIFY(!s.legacyPayloadData(u"user.u"));

        // The runtime registry keeps its address through refresh and restore.
        const ExtensionRegistry* runtime = s.currentState();
        const ExtensionRegistry before = *runtime;
        QVERIFY(s.refresh().ok);
        QCOMPARE(runtime->records().size(), 3);
        s.restoreState(before);
        QCOMPARE(s.currentState(), runtime);
        QVERIFY(runtime->records().isEmpty());
    }

    void overrideSetAndResetThroughTheStore()
    {
        Fixture f;
        ExtensionStateService s(&f.settings, f.context, 0);
        QVERIFY(s.refresh().ok);
        auto record = [&s] { return *s.currentState()->findExtensionRecord(u"acme.a"); };
        auto storedItem = [&f] {
            QSettings again(f.ini, QSettings::IniFormat); // what the file holds
            return again.value("Plugins/registry").toList().first().toMap();
        };
        QCOMPARE(record().extensions, (QStringList{"txt", "md"}));

        QVERIFY(s.setExtensionsOverride(u"acme.a", {"log"}));
        QVERIFY(s.setArgumentsOverride(u"acme.a", ExtensionCapability::Preview, {"-v", "${input_file}"}));
        QVERIFY(!s.isStaging());
        QCOMPARE(storedItem().value("overrides").toMap().value("extensions").toStringList(), QStringList{"log"});
        QVERIFY(s.refresh().ok);
        QCOMPARE(record().extensions, QStringList{"log"});
        QCOMPARE(findInvocation(record().invocations, ExtensionCapability::Preview).arguments,
                 (QStringList{"-v", "${input_file}"}));
        QCOMPARE(s.argumentsOverride(u"acme.a", ExtensionCapability::Preview),
                 std::optional<QStringList>(QStringList{"-v", "${input_file}"}));

        QVERIFY(s.resetExtensionsOverride(u"acme.a"));
        QVERIFY(s.resetArgumentsOverride(u"acme.a", ExtensionCapability::Preview));
        const QVariantMap overrides = storedItem().value("overrides").toMap();
        QVERIFY(!overrides.contains("extensions"));
        QVERIFY(!overrides.value("arguments").toMap().contains("preview"));
        QVERIFY(s.refresh().ok);
        QCOMPARE(record().extensions, (QStringList{"txt", "md"}));
        QCOMPARE(findInvocation(record().invocations, ExtensionCapability::Preview).arguments,
                 (QStringList{"${input_file}", "${output_file}"}));

        QString error;
        QVERIFY(!s.setEnabled(u"nobody", true, &error));
        QCOMPARE(error, QString("Extension 'nobody' was not found in the registry."));
    }

    void rollbackRestoresTheViewExactly()
    {
        Fixture f;
        ExtensionStateService s(&f.settings, f.context, 0);
        s.reload(f.context);
        const QStringList before = view(s);
        const QByteArray stored = fileBytes(f.ini);

        s.beginStaging();
        QVERIFY(s.isStaging());
        QVERIFY(
            s.stageCanonicalPackage(canonicalReference("acme.new", f.root + "/new"), manifestRecord(f.root + "/new")));
        QVERIFY(s.setEnabled(u"acme.a", false));
        QVERIFY(s.removeExtension(u"OLD.X"));
        QVERIFY(s.removeExtension(u"acme.b"));
        s.beginStaging(); // a second open keeps the first saved copies
        QVERIFY(view(s) != before);
        QVERIFY(s.formulateRegistry());
        QCOMPARE(fileBytes(f.ini), stored); // nothing written while staging

        s.rollbackStaging();
        QVERIFY(!s.isStaging());
        QCOMPARE(view(s), before);
        QCOMPARE(fileBytes(f.ini), stored);
        QCOMPARE(s.references().size(), 5);
        s.acceptStaging();
        s.rollbackStaging(); // nothing left to roll back
        QCOMPARE(view(s), before);
    }

    void commitAndAccept()
    {
        Fixture f;
        ExtensionStateService s(&f.settings, f.context, 0);
        s.reload(f.context);
        s.beginStaging();
        QVERIFY(
            s.stageCanonicalPackage(canonicalReference("acme.new", f.root + "/new"), manifestRecord(f.root + "/new")));
        QVERIFY(s.manifestDefaults(u"acme.new"));
        QString error = "x";
        QVERIFY(s.commitStaging(&error));
        QVERIFY(error.isEmpty());
        QVERIFY(!s.isStaging());
        QVERIFY(s.referenceIds().contains("acme.new"));
        QVERIFY(s.currentSnapshot()->findExtensionRecord(u"acme.new"));
        // The dialog's way: write what formulateRegistry forms, then accept.
        s.beginStaging();
        QVERIFY(s.setEnabled(u"user.u", false));
        const std::optional<QVariant> items = s.formulateRegistry();
        QVERIFY(items);
        QVERIFY(ExtensionReferenceStore(&f.settings, 0).saveRawItems(items->toList()));
        s.acceptStaging();
        QVERIFY(!s.isStaging());
        for (const ExtensionRegistryReference& r : s.references())
            if (r.id == "user.u")
                QVERIFY(!r.enabled);
    }

    void stagingCanonicalPackages()
    {
        Fixture f;
        ExtensionStateService s(&f.settings, f.context, 0);
        s.reload(f.context);
        QVERIFY(s.setOrdering(u"acme.a", ExtensionCapability::Preview, 7));
        QVERIFY(s.setEnabled(u"acme.a", false));
        QString error;
        // The stored id's letter case wins; the user's state stays.
        ExtensionRegistryReference upper = canonicalReference("ACME.A", f.root + "/a");
        QVERIFY(s.stagePackage(upper, manifestRecord(f.root + "/a"), true, &error));
        ExtensionRegistryReference staged;
        for (const ExtensionRegistryReference& r : s.references())
            if (r.id.compare("acme.a", Qt::CaseInsensitive) == 0)
                staged = r;
        QCOMPARE(staged.id, QString("acme.a"));
        QVERIFY(!staged.enabled);
        QCOMPARE(staged.capabilityOrdering.value(ExtensionCapability::Preview), 7);
        const ExtensionRecord shown = *s.currentSnapshot()->findExtensionRecord(u"acme.a");
        QVERIFY(!shown.state.enabled);
        QCOMPARE(findInvocation(shown.invocations, ExtensionCapability::Preview).ordering, 7);
        QVERIFY(!s.currentSnapshot()->findExtensionRecord(u"ACME.A"));

        // Same root, keepExistingState false: the new reference's own state.
        QVERIFY(s.stagePackage(canonicalReference("acme.a", f.root + "/a"), manifestRecord(f.root + "/a"), false));
        for (const ExtensionRegistryReference& r : s.references())
            if (r.id == "acme.a")
                QVERIFY(r.enabled);
        // A changed root keeps the user's state even then.
        QVERIFY(s.setEnabled(u"acme.a", false));
        QVERIFY(s.stagePackage(canonicalReference("acme.a", f.root + "/new"), manifestRecord(f.root + "/a"), false));
        for (const ExtensionRegistryReference& r : s.references())
            if (r.id == "acme.a")
                QVERIFY(!r.enabled);

        // Package paths are compared exactly: a root that differs only in letter case is another root, so the user's
        // state stays even without keepExistingState.
        QVERIFY(s.stagePackage(canonicalReference("acme.a", f.root + "/new"), manifestRecord(f.root + "/a"), false));
        QVERIFY(s.setEnabled(u"acme.a", false));
        QVERIFY(s.stagePackage(canonicalReference("acme.a", f.root + "/NEW"), manifestRecord(f.root + "/a"), false));
        for (const ExtensionRegistryReference& r : s.references())
            if (r.id == "acme.a")
                QVERIFY(!r.enabled);

        // An id held by a legacy or user control reference is refused, and nothing is staged.
        const QStringList beforeView = view(s);
        ExtensionRecord clash = manifestRecord(f.root + "/new");
        clash.id = "USER.U";
        QVERIFY(!s.stagePackage(canonicalReference("USER.U", f.root + "/new"), clash, true, &error));
        QCOMPARE(error, QString("Canonical plugin ID conflicts with a non-canonical reference."));
        QVERIFY(!s.stagePackage(canonicalReference("x", f.root + "/new"), ExtensionRecord{}, true, &error));
        QCOMPARE(error, QString("Canonical staging requires CanonicalV1 references and records."));
        ExtensionRecord blank = manifestRecord(f.root + "/new");
        blank.id = " ";
        QVERIFY(!s.stagePackage(canonicalReference(" ", f.root + "/new"), blank, true, &error));
        QCOMPARE(error, QString("Extension ID must not be empty."));
        QCOMPARE(view(s), beforeView);

        ExtensionRegistryReference legacy;
        legacy.executionContract = ExecutionContract::Legacy;
        QVERIFY(!s.stageLegacyReference(legacy, &error));
        QCOMPARE(error, QString("Invalid legacy package reference."));
        s.rollbackStaging();
    }

    // A record the settings show without a stored reference gets one on the first edit, gated by the version the
    // service runs with.
    void referencesMadeOnDemand()
    {
        Fixture f;
        f.settings.setValue(
            "Plugins/registry",
            QVariantList{statekit::legacyItem(
                             "old.a", statekit::legacyData("convert", "A", "/opt/a", {{"appMinVersion", "4.9"}})),
                         statekit::legacyItem("old.b", statekit::legacyData("convert", "B", "/opt/b"), 1)});
        ExtensionServiceContext context = f.context;
        context.programVersion = "5.0";
        ExtensionStateService s(&f.settings, context, 0);
        s.reload(context);
        QCOMPARE(s.currentSnapshot()->records().size(), 2);
        f.settings.remove("Plugins/registry"); // the references go; the view still shows the records

        QVERIFY(s.setEnabled(u"old.a", true));
        QVERIFY(s.isStaging()); // made on demand inside staging
        QVERIFY(s.setOrdering(u"old.b", ExtensionCapability::Preview, 3));
        QHash<QString, ExtensionRegistryReference> byId;
        for (const ExtensionRegistryReference& r : s.references())
            byId.insert(r.id, r);
        QCOMPARE(byId.size(), 2);
        QVERIFY(byId.value("old.a").enabled);
        QVERIFY(!byId.value("old.b").enabled); // made disabled; only the ordering changed
        QCOMPARE(byId.value("old.a").legacyPayload->sourceIndex, 0);
        QCOMPARE(byId.value("old.b").legacyPayload->sourceIndex, 1);
        QCOMPARE(byId.value("old.a").legacyPayload->data.value("type").toString(), QString("convert"));
        QVERIFY(s.commitStaging());
        QCOMPARE(ExtensionReferenceStore(&f.settings, 0).loadReferences().size(), 2);
    }

    void removeIgnoresCaseOfIds()
    {
        Fixture f;
        ExtensionStateService s(&f.settings, f.context, 0);
        s.reload(f.context);
        QVERIFY(s.removeExtension(u"ACME.A")); // no stored reference of that exact id: nothing to remove there
        QVERIFY(!s.currentSnapshot()->findExtensionRecord(u"acme.a"));
        QCOMPARE(ExtensionReferenceStore(&f.settings, 0).loadReferences().size(), 5);
        QVERIFY(s.removeExtension(u"acme.b"));
        QCOMPARE(ExtensionReferenceStore(&f.settings, 0).loadReferences().size(), 4);
        QVERIFY(s.retainedReferencesWithCapability(ExtensionCapability::Preview).isEmpty());
    }

    // The scan hands what it loaded to the reload: a manifest changed in between is read again, and a selection that
    // served one reload serves no later one (a command removed since is seen, the manifest being unchanged).
    void reloadSeesWhatChangedSinceTheScan()
    {
        Fixture f;
        f.context.environment = QProcessEnvironment::systemEnvironment();
        f.context.packageSelection =
            scanInstalledPackages(f.root, ExtensionReferenceStore(&f.settings, 0).loadReferences(), {}, {});
        QCOMPARE(f.context.packageSelection->packages.size(), 3);
        QVERIFY(statekit::writePackage(f.root + "/a", "acme.a", QJsonObject{{"name", "A renamed after the scan"}}));
        ExtensionStateService s(&f.settings, f.context, 0);
        s.reload(f.context);
        std::optional<ExtensionRecord> a = s.currentSnapshot()->findExtensionRecord(u"acme.a");
        QVERIFY(a);
        QCOMPARE(a->name, QString("A renamed after the scan"));
        QVERIFY(s.currentSnapshot()->findExtensionRecord(u"acme.new"));

        QVERIFY(QFile::remove(f.root + "/a/run.sh"));
        QVERIFY(QFile::remove(f.root + "/new/run.sh"));
        s.reload(f.context);
        QVERIFY(!s.currentSnapshot()->findExtensionRecord(u"acme.a"));
        QVERIFY(!s.currentSnapshot()->findExtensionRecord(u"acme.new"));
        QStringList retained;
        for (const ExtensionRegistryReference& r : *s.retainedReferences())
            retained << r.id;
        QVERIFY(retained.contains("acme.a"));
    }

    // Paths are resolved once per reload: two packages whose commands name the same program both get it.
    void packagesSharingACommandBothResolve()
    {
        Fixture f;
        const QString program = QStandardPaths::findExecutable("sh");
        QVERIFY(!program.isEmpty());
        for (const char* folder : {"a", "new"})
            QVERIFY(statekit::writePackage(f.root + "/" + folder, folder == QLatin1String("a") ? "acme.a" : "acme.new",
                                           QJsonObject{{"command", "sh"}}));
        f.context.environment = QProcessEnvironment::systemEnvironment();
        f.context.packageSelection =
            scanInstalledPackages(f.root, ExtensionReferenceStore(&f.settings, 0).loadReferences(), {}, {});
        ExtensionStateService s(&f.settings, f.context, 0);
        s.reload(f.context);
        for (const char* id : {"acme.a", "acme.new"}) {
            const std::optional<ExtensionRecord> r = s.currentSnapshot()->findExtensionRecord(QString(id));
            QVERIFY2(r, id);
            for (ExtensionCapability c : {ExtensionCapability::Preview, ExtensionCapability::Property})
                QCOMPARE(r->invocations.value(c).command, QFileInfo(program).canonicalFilePath());
        }
    }

    // The reload in two halves, the reading on a worker: the same view, warnings and later refresh as the reload in
    // one go, with the worker touching no settings object.
    void reloadReadOnAWorkerMatches()
    {
        Fixture f;
        f.settings.setValue("Plugins/registry", f.settings.value("Plugins/registry").toList() << QString("junk"));
        f.context.environment = QProcessEnvironment::systemEnvironment();
        ExtensionServiceContext scanned = f.context;
        scanned.packageSelection =
            scanInstalledPackages(f.root, ExtensionReferenceStore(&f.settings, 0).loadReferences(), {}, {});
        ExtensionStateService whole(&f.settings, {}, 0);
        whole.reload(scanned);

        QThread* worker = nullptr;
        QString hookRoot;
        const ExtensionReloadHook previous = setExtensionReloadHook([&worker, &hookRoot](const QString& root) {
            worker = QThread::currentThread();
            hookRoot = root;
        });
        const auto restore = qScopeGuard([&previous] { setExtensionReloadHook(previous); });
        ExtensionReloadInput input = readExtensionReloadInput(&f.settings, f.context);
        QCOMPARE(input.references.size(), 5);
        QFuture<PreparedExtensionState> future = startExtensionReload(std::move(input));
        QTRY_VERIFY(future.isFinished());
        QVERIFY(worker && worker != QThread::currentThread());
        QCOMPARE(hookRoot, f.root);
        ExtensionStateService halves(&f.settings, {}, 0);
        halves.applyReload(future.result());

        QCOMPARE(view(halves), view(whole));
        QVERIFY(!view(whole).isEmpty());
        QCOMPARE(halves.snapshotResult()->warnings, whole.snapshotResult()->warnings);
        QVERIFY(whole.snapshotResult()->warnings.join('\n').contains("Malformed"));
        QCOMPARE(halves.installRoot(), f.root);
        QVERIFY(halves.refresh().ok);
        QVERIFY(whole.refresh().ok);
        QCOMPARE(view(halves), view(whole));
        QCOMPARE(halves.currentState()->records().size(), whole.currentState()->records().size());
    }

    // The refresh right after a reload takes what the reload read, except what changed since: a manifest rewritten
    // (to another size, or to the same size at another time) or removed is read again, and once the event loop has
    // turned nothing of the reload's reading is used (a command removed since is seen, its manifest unchanged). A
    // manifest given other text of the same size and time is taken as the reload's worker read it: the refresh, on
    // the interface thread, reads no manifest itself.
    void refreshAfterAReloadReadsWhatChangedSince_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("name"); // acme.a's runtime record after the refresh; empty: none
        QTest::newRow("nothing") << QString() << QString("acme.a name");
        QTest::newRow("manifest rewritten") << QString("rewrite") << QString("A renamed after the reload");
        QTest::newRow("same size, later") << QString("same size") << QString("acme.a nema");
        QTest::newRow("same size and time, other text") << QString("same stamp") << QString("acme.a name");
        QTest::newRow("manifest removed") << QString("remove manifest") << QString();
        QTest::newRow("command removed, a turn later") << QString("remove command") << QString();
    }
    void refreshAfterAReloadReadsWhatChangedSince()
    {
        QFETCH(QString, change);
        QFETCH(QString, name);
        Fixture f;
        f.context.environment = QProcessEnvironment::systemEnvironment();
        ExtensionStateService s(&f.settings, {}, 0);
        s.applyReload(prepareExtensionReload(readExtensionReloadInput(&f.settings, f.context)));
        QVERIFY(s.currentSnapshot()->findExtensionRecord(u"acme.a"));

        const QString manifest = f.root + "/a/plugin.json";
        const QDateTime before = QFileInfo(manifest).lastModified();
        const qint64 size = QFileInfo(manifest).size();
        if (change == "rewrite") {
            QVERIFY(statekit::writePackage(f.root + "/a", "acme.a", QJsonObject{{"name", name}}));
            QVERIFY(QFileInfo(manifest).size() != size);
        } else if (change == "same size") {
            QVERIFY(statekit::writePackage(f.root + "/a", "acme.a", QJsonObject{{"name", name}}));
            QCOMPARE(QFileInfo(manifest).size(), size);
            QFile file(manifest);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime));
        } else if (change == "same stamp") {
            const QByteArray path = QFile::encodeName(manifest);
            struct stat was {};
            QVERIFY(::stat(path.constData(), &was) == 0);
            QVERIFY(statekit::writePackage(f.root + "/a", "acme.a", QJsonObject{{"name", "acme.a nema"}}));
            QCOMPARE(QFileInfo(manifest).size(), size);
            const timespec times[2] = {was.st_atim, was.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
        } else if (change == "remove manifest") {
            QVERIFY(QFile::remove(manifest));
        } else if (change == "remove command") {
            QVERIFY(QFile::remove(f.root + "/a/run.sh"));
            QCoreApplication::sendPostedEvents(&s, QEvent::MetaCall);
        }

        QVERIFY(s.refresh().ok);
        const std::optional<ExtensionRecord> a = s.currentState()->findExtensionRecord(u"acme.a");
        QCOMPARE(a ? a->name : QString(), name);
        QCOMPARE(s.currentSnapshot()->findExtensionRecord(u"acme.a").has_value(), !name.isEmpty());
        QVERIFY(s.currentSnapshot()->findExtensionRecord(u"acme.new"));
    }

    // The refresh writes the references back only when that changes them. Over what a refresh stored, as a later
    // start reads it from the file, nothing is set or flushed: the file keeps its bytes and its time. A changed
    // reference is flushed at once, for a fresh reader of the file.
    void refreshWritesBackOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("flushes");
        QTest::addColumn<QString>("name");  // acme.a's stored display name after the refresh
        QTest::addColumn<bool>("retained"); // acme.a's reference stored with the reason it yields no record
        QTest::newRow("nothing") << QString() << 0 << QString("acme.a name") << false;
        QTest::newRow("manifest renamed") << QString("rename") << 1 << QString("A renamed") << false;
        QTest::newRow("manifest removed") << QString("remove") << 1 << QString("acme.a name") << true;
    }
    void refreshWritesBackOnlyWhatChanged()
    {
        QFETCH(QString, change);
        QFETCH(int, flushes);
        QFETCH(QString, name);
        QFETCH(bool, retained);
        Fixture f;
        {
            ExtensionStateService first(&f.settings, f.context, 0);
            QVERIFY(first.refresh().ok);
        }
        // A copy under another name, so that its settings object reads it from the file.
        const QString later = f.dir.filePath("later.ini");
        QVERIFY(QFile::copy(f.ini, later));
        const QDateTime time = QDateTime::currentDateTime().addSecs(-3600);
        {
            QFile file(later);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }
        const QByteArray bytes = fileBytes(later);
        if (change == "rename")
            QVERIFY(statekit::writePackage(f.root + "/a", "acme.a", QJsonObject{{"name", name}}));
        else if (change == "remove")
            QVERIFY(QFile::remove(f.root + "/a/plugin.json"));

        int counted = 0;
        const RegistryPersistFn previous = setRegistryPersistFn([&counted](QSettings& s) {
            ++counted;
            s.sync();
            return s.status();
        });
        const auto restore = qScopeGuard([&previous] { setRegistryPersistFn(previous); });
        QSettings settings(later, QSettings::IniFormat);
        ExtensionStateService s(&settings, f.context, 0);
        QVERIFY(s.refresh().ok);
        QCOMPARE(counted, flushes);
        QCOMPARE(s.currentState()->findExtensionRecord(u"acme.a").has_value(), !retained);
        if (flushes == 0) {
            QCOMPARE(fileBytes(later), bytes);
            QCOMPARE(QFileInfo(later).lastModified(), time);
        }
        const QString copy = f.dir.filePath("copy.ini");
        QVERIFY(QFile::copy(later, copy));
        QSettings fresh(copy, QSettings::IniFormat);
        std::optional<ExtensionRegistryReference> a;
        for (const ExtensionRegistryReference& r : ExtensionReferenceStore(&fresh, 0).loadReferences()) {
            if (r.id == "acme.a")
                a = r;
        }
        QVERIFY(a);
        QCOMPARE(a->displayName, name);
        QCOMPARE(!a->diagnostics.isEmpty(), retained);
        QCOMPARE(ExtensionReferenceStore(&fresh, 0).loadReferences().size(), 5);
    }
};

GLIM_TEST_CLASS(TestStateService)
#include "tst_stateservice.moc"
