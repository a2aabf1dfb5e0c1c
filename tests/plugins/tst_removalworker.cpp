// The resident program's package clean-up on the removal worker: the call returns while a folder's removal is held,
// the folder and its record go once it runs on, a package still in use is left alone, and a removal stopped at quit
// stays journalled and is finished by the next clean-up.
#include "dialogs/heldremoval.h"
#include "support/testsupport.h"

#include "plugins/packageremovalworker.h"
#include "plugins/pluginpackagecleaner.h"

#include <QMutex>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString root = dir.filePath("plugins");
    QSettings settings{dir.filePath("main.ini"), QSettings::IniFormat};
    PluginPackageStore store{&settings};

    Fixture()
    {
        QDir().mkpath(root);
        settings.setValue("Plugins/install_dir", root);
    }
    glim_plugin::PackagePath pending(const QString& name)
    {
        PendingDeletion record;
        record.taskId = QUuid::createUuid();
        record.original = glim_plugin::PackagePath::withFields(root, root + "/" + name);
        fillPackage(record.original.directory);
        QString error;
        if (!store.addPendingDeletion(record, &error))
            qWarning() << error;
        return record.original;
    }
    QStringList pendingFolders() const
    {
        QStringList out;
        for (const PendingDeletion& r : store.readPendingDeletions())
            out << r.original.directory;
        return out;
    }
};

// The errors of the runs that reported failure, from whichever thread.
struct Failures {
    QMutex mutex;
    QStringList errors;
    std::function<void(const QStringList&)> sink()
    {
        return [this](const QStringList& e) {
            QMutexLocker lock(&mutex);
            errors << e;
        };
    }
    QStringList all()
    {
        QMutexLocker lock(&mutex);
        return errors;
    }
};

} // namespace

class TestRemovalWorker : public QObject {
    Q_OBJECT
private slots:
    void cleanUpReturnsWhileRemovalHeld()
    {
        Fixture f;
        const glim_plugin::PackagePath gone = f.pending("old");
        const glim_plugin::PackagePath inUse = f.pending("loaded");
        Failures failures;
        {
            HeldRemoval held;
            PackageRemovalWorker::removePendingDeletions(f.store, f.root, {}, QList<glim_plugin::PackagePath>{inUse},
                                                         failures.sink());
            QTRY_COMPARE(held.folders(), QStringList{gone.directory});
            QVERIFY(!held.ranOnInterfaceThread());
            QVERIFY(QFileInfo::exists(gone.directory + "/d0/f0.txt"));
            // A second clean-up while the first is held leaves the folder to it, on a worker or in place.
            PackageRemovalWorker::removePendingDeletions(f.store, f.root, {}, QList<glim_plugin::PackagePath>{inUse},
                                                         failures.sink());
            QStringList errors;
            QVERIFY(glim_plugin::PluginPackageCleaner().processPendingDeletions(
                f.root, {}, QList<glim_plugin::PackagePath>{}, f.store, &errors));
            QVERIFY(QFileInfo::exists(gone.directory + "/d0/f0.txt"));
            QCOMPARE(f.pendingFolders().size(), 1);

            held.release();
            QTRY_VERIFY(!QFileInfo::exists(gone.directory));
            QTRY_VERIFY(PackageRemovalWorker::isIdle());
            QCOMPARE(held.folders(), QStringList{gone.directory});
        }
        // The in-place run above took the package that the worker's runs were told is in use.
        QVERIFY(!QFileInfo::exists(inUse.directory));
        QVERIFY(f.pendingFolders().isEmpty());
        QVERIFY(!QFileInfo::exists(f.root + "/.deleted"));
        QCOMPARE(failures.all(), QStringList());
    }

    void packageInUseIsLeftAlone()
    {
        Fixture f;
        const glim_plugin::PackagePath gone = f.pending("old");
        const glim_plugin::PackagePath inUse = f.pending("loaded");
        Failures failures;
        PackageRemovalWorker::removePendingDeletions(f.store, f.root, {}, QList<glim_plugin::PackagePath>{inUse},
                                                     failures.sink());
        QTRY_VERIFY(PackageRemovalWorker::isIdle());
        QVERIFY(!QFileInfo::exists(gone.directory));
        QVERIFY(QFileInfo::exists(inUse.directory + "/d0/f0.txt"));
        QCOMPARE(f.pendingFolders(), QStringList{inUse.directory});
        QCOMPARE(failures.all(), QStringList());
    }

    // Quitting stops a removal that is still held: its record stays as it was, nothing is isolated, and the next
    // clean-up removes the folder and the record.
    void removalStoppedAtQuitIsFinishedNext()
    {
        Fixture f;
        const glim_plugin::PackagePath path = f.pending("old");
        Failures failures;
        {
            HeldRemoval held;
            PackageRemovalWorker::removePendingDeletions(f.store, f.root, {}, QList<glim_plugin::PackagePath>{},
                                                         failures.sink());
            QTRY_COMPARE(held.folders().size(), 1);
            PackageRemovalWorker::finishRunning(0);
            QVERIFY(PackageRemovalWorker::stopRequested());
            QTRY_VERIFY(PackageRemovalWorker::isIdle());
        }
        QVERIFY(QFileInfo::exists(path.directory + "/d0/f0.txt"));
        QCOMPARE(f.pendingFolders(), QStringList{path.directory});
        QCOMPARE(f.store.readPendingDeletions().at(0).stage, CleanupStage::Original);
        QVERIFY(!QFileInfo::exists(f.root + "/.deleted"));
        QCOMPARE(failures.all(), QStringList{"Package removal was stopped."});

        PackageRemovalWorker::removePendingDeletions(f.store, f.root, {}, QList<glim_plugin::PackagePath>{},
                                                     failures.sink());
        QTRY_VERIFY(!QFileInfo::exists(path.directory));
        QTRY_VERIFY(f.pendingFolders().isEmpty());
        QTRY_VERIFY(PackageRemovalWorker::isIdle());
        QVERIFY(!QFileInfo::exists(f.root + "/.deleted"));
        QCOMPARE(failures.all().size(), 1);
    }
};

GLIM_TEST_CLASS(TestRemovalWorker)
#include "tst_removalworker.moc"
