// The Controls page's file work kept off the user-interface thread: a plug-in manifest added on a page of its own,
// a package handed to the coordinator's archive route, and plug-in icon files decoded on a worker.
#include "controlstestkit.h"
#include "importwait.h"
#include "support/testsupport.h"

#include "settings/settingshelper.h"
#include "settingsdialog/controls/programicons.h"
#include "settingsdialog/controls/settingswndcontrolsdetail.h"
#include "settingsdialog/extensions/settingsextensioncoordinator.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <QWaitCondition>

using namespace controlstest;

namespace {

template <class T> T* child(QObject* o, const char* name)
{
    return o->findChild<T*>(QLatin1String(name));
}

// Holds each program icon read on its worker until its path is released; a path with "red" in it gets a red picture,
// any other none. A read on the UI thread is noted and never held.
class HeldProgramIcons {
public:
    HeldProgramIcons()
    {
        auto state = m_state;
        ProgramIcons::setImageSource([state](const QString& path) {
            QMutexLocker lock(&state->mutex);
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                state->onUiThread = true;
            } else {
                state->held << path;
                while (!state->released.contains(path) && !state->done)
                    state->changed.wait(&state->mutex);
            }
            QImage image;
            if (path.contains("red")) {
                image = QImage(32, 32, QImage::Format_ARGB32);
                image.fill(Qt::red);
            }
            return image;
        });
    }
    ~HeldProgramIcons()
    {
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->done = true;
        }
        m_state->changed.wakeAll();
        ProgramIcons::setImageSource({});
    }
    bool waitHeld(const QString& path) const
    {
        return glimtest::waitUntil([this, path] {
            QMutexLocker lock(&m_state->mutex);
            return m_state->held.contains(path);
        });
    }
    void release(const QString& path)
    {
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->released << path;
        }
        m_state->changed.wakeAll();
    }
    int reads() const
    {
        QMutexLocker lock(&m_state->mutex);
        return int(m_state->held.size());
    }
    bool ranOnUiThread() const
    {
        QMutexLocker lock(&m_state->mutex);
        return m_state->onUiThread;
    }

private:
    struct State {
        QMutex mutex;
        QWaitCondition changed;
        QStringList held;
        QSet<QString> released;
        bool done = false;
        bool onUiThread = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A page over the fixture registry, without a coordinator.
struct Page {
    Registry registry;
    SettingsWndPluginsControl page;
    explicit Page(QVariantList extra = {}) : registry(std::move(extra))
    {
        page.init(1.0);
        page.setServices(registry.records(), registry.service.get(), registry.retained());
    }
};

} // namespace

class TestControlsImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("GlimControlsImportTest"));
        QVERIFY(SettingsHelper::init(false, 0));
        QVERIFY(SettingsHelper::instance()->mainStore());
    }

    // A plug-in manifest added without a coordinator is read and copied on a worker (the Add button off meanwhile,
    // a second file refused until the answer), then staged, announced and selected, and no longer pending deletion.
    void standaloneManifestImport()
    {
        QTemporaryDir dir;
        SettingsHelper* s = SettingsHelper::instance();
        const QVariant installDir = s->getIni("Plugins/install_dir");
        s->setIni("Plugins/install_dir", dir.filePath("plugins"));
        Page p;
        const QString source = writeControlPackage(dir.filePath("src/acme.new"), "acme.new") + "/plugin.json";
        p.page.draft().setPendingDeletion(QStringLiteral("acme.new"), true);
        QSignalSpy prepared(&p.page, &SettingsPluginPage::sigPrepared);
        QSignalSpy messages(&p.page, &SettingsPluginPage::sigImportMessage);
        QSignalSpy finished(&p.page, &SettingsPluginPage::sigImportFinished);
        auto* add = child<QPushButton>(&p.page, "pushButton_add_action");
        {
            importwait::HeldPackages held("acme.new");
            QVERIFY(p.page.addFromFile(source));
            QVERIFY(held.waitHeld());
            QVERIFY(!add->isEnabled());
            QVERIFY(!p.page.addFromFile(source));
            QVERIFY(prepared.isEmpty());
            held.release();
            QTRY_COMPARE(finished.size(), 1);
            QVERIFY(!held.ranOnUiThread());
        }
        QVERIFY2(finished.at(0).at(0).toBool(),
                 qPrintable(messages.isEmpty() ? QString() : messages.last().at(0).toString()));
        QVERIFY(add->isEnabled());
        QCOMPARE(prepared.size(), 1);
        const auto package = prepared.at(0).at(0).value<glim_plugin::PreparedPackage>();
        QVERIFY(package.ownsDirectory);
        QVERIFY(package.packagePath.directory.startsWith(dir.filePath("plugins")));
        QVERIFY(QFileInfo(package.packagePath.directory + "/bin/main.py").isFile());
        QCOMPARE(currentRowId(&p.page), QStringLiteral("canonical:acme.new"));
        QVERIFY(!p.page.draft().isPendingDeletion(QStringLiteral("acme.new")));
        QCOMPARE(messages.last().at(0).toString(), QString());
        s->setIni("Plugins/install_dir", installDir);
    }

    // A ".zip" added on a bound page goes to the coordinator's archive route unread; the route's answer ends it.
    void packageThroughTheCoordinator()
    {
        Page p;
        SettingsExtensionCoordinator c;
        c.setServices(p.registry.records(), p.registry.service.get(), p.registry.retained());
        c.bindControlsPage(&p.page);
        QStringList routed;
        connect(
            &c, &SettingsExtensionCoordinator::sigArchiveImportRequested, this,
            [&](const QString& path, PluginSettingsPage source, bool& accepted) {
                routed << QStringLiteral("%1 %2").arg(path).arg(int(source));
                accepted = path.endsWith(QLatin1String("Pack.ZIP"));
            },
            Qt::DirectConnection);
        QTemporaryDir dir;
        QVERIFY(importwait::importAndWait(p.page, dir.filePath("Pack.ZIP")));
        QVERIFY(!importwait::importAndWait(p.page, dir.filePath("refused.zip")));
        QCOMPARE(routed, (QStringList{dir.filePath("Pack.ZIP") + " 1", dir.filePath("refused.zip") + " 1"}));
        QVERIFY(c.candidates().isEmpty());
    }

    // A plug-in's icon file is decoded on a worker at the row's size and reaches the row afterwards; a file over
    // the size limit or not an image is never shown.
    void pluginIconsReadOffThread_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("png") << "png" << true;
        QTest::newRow("over 1 MiB") << "big" << false;
        QTest::newRow("not an image") << "text" << false;
    }
    void pluginIconsReadOffThread()
    {
        QFETCH(QString, kind);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        const QString root = writeControlPackage(dir.filePath("acme.icon"), "acme.icon");
        const QString icon = QDir(root).filePath("icon.png");
        if (kind == "png") {
            QImage image(64, 64, QImage::Format_ARGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(icon));
        } else {
            QFile f(icon);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kind == "big" ? QByteArray(1024 * 1024 + 1, '\x89') : QByteArray("not an image"));
        }
        QFile m(QDir(root).filePath("plugin.json"));
        QVERIFY(m.open(QIODevice::ReadOnly));
        QJsonObject manifest = QJsonDocument::fromJson(m.readAll()).object();
        m.close();
        manifest.insert("id", "acme.icon");
        manifest.insert("icon_path", "icon.png");
        QVERIFY(m.open(QIODevice::WriteOnly | QIODevice::Truncate));
        m.write(QJsonDocument(manifest).toJson());
        m.close();
        Page p({packageItem("acme.icon", root, 5)});
        const int row = rowOf(&p.page, "canonical:acme.icon");
        QVERIFY(row >= 0);
        auto decoration = [&] {
            return p.page.listModel()
                ->index(rowOf(&p.page, "canonical:acme.icon"))
                .data(Qt::DecorationRole)
                .value<QIcon>();
        };
        // Nothing was decoded while the rows were made.
        const qint64 before = decoration().isNull() ? 0 : decoration().cacheKey();
        if (shown) {
            QTRY_VERIFY(!decoration().isNull() && decoration().cacheKey() != before);
            const QImage got = decoration().pixmap(20, 20).toImage();
            QCOMPARE(got.size(), QSize(20, 20));
            QCOMPARE(got.pixelColor(10, 10), QColor(Qt::red));
            // Made again (a theme change), the row takes the kept icon at once.
            p.page.updateTheme(1);
            QVERIFY(!decoration().isNull());
            QCOMPARE(decoration().pixmap(20, 20).toImage().pixelColor(10, 10), QColor(Qt::red));
        } else {
            QVERIFY(glimtest::waitUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
            QCoreApplication::processEvents();
            QVERIFY(decoration().isNull() || decoration().cacheKey() == before);
        }
    }

    // A custom action's program icon is taken on a worker: its row and its editor show nothing (the editor names the
    // program) until the answer, which then lands and is kept. An editor whose program changed meanwhile keeps the
    // newer program's look when the older answer comes.
    void programIconsTakenOnAWorker()
    {
        QTemporaryDir dir;
        const QString red = dir.filePath("red-tool.sh");
        const QString plain = dir.filePath("plain-tool.sh");
        HeldProgramIcons held;
        Page p({userControlItem(QStringLiteral("user.control.red"), red, {QStringLiteral("txt")}, 3)});
        auto decoration = [&p] {
            return p.page.listModel()
                ->index(rowOf(&p.page, "custom:user.control.red"))
                .data(Qt::DecorationRole)
                .value<QIcon>();
        };
        QVERIFY(held.waitHeld(red));
        QVERIFY(decoration().isNull());
        held.release(red);
        QTRY_VERIFY(!decoration().isNull());
        QCOMPARE(decoration().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
        const int reads = held.reads();
        p.page.updateTheme(1); // rows made again take the kept icon at once
        QVERIFY(!decoration().isNull());
        QCOMPARE(held.reads(), reads);

        const QString later = dir.filePath("red-later.sh");
        SettingsWndControlsDetail editor(nullptr);
        auto* button = child<QToolButton>(&editor, "toolButton_add_icon");
        editor.setData(later, {}, {}, {});
        QVERIFY(held.waitHeld(later));
        QCOMPARE(button->text(), QStringLiteral("red-later"));
        editor.setData(plain, {}, {}, {});
        QVERIFY(held.waitHeld(plain));
        held.release(later);
        QTRY_VERIFY(ProgramIcons::shared()->icon(later).has_value());
        QCOMPARE(button->text(), QStringLiteral("plain-tool"));
        QVERIFY(button->icon().isNull());
        held.release(plain);
        QTRY_VERIFY(ProgramIcons::shared()->icon(plain).has_value());
        QCOMPARE(button->text(), QStringLiteral("plain-tool")); // no icon for it: still named
        editor.setData(later, {}, {}, {});
        QVERIFY(!button->icon().isNull()); // kept
        QCOMPARE(button->text(), QString());
        QVERIFY(!held.ranOnUiThread());
    }
};

GLIM_TEST_CLASS(TestControlsImport)
#include "tst_controlsimport.moc"
