// Modules load from one folder: the program's own, or the one a test program names. The build's bin folder beside a
// test program's folder is never looked at on its own.
#include "platform/core/programnames.h"
#include "platform/programmodule.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using glim::platform::loadProgramModule;
using glim::platform::setProgramModuleFolder;

class TstProgramModule : public QObject {
    Q_OBJECT

    static QString moduleName()
    {
        const std::string_view name = glim::platform::programs::kAtspiModule;
        return QString::fromLatin1(name.data(), qsizetype(name.size()));
    }

private slots:
    void loadsFromOneFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("loads");
        // This program sits in build/tests; the module is in build/bin, "../bin" from here.
        QTest::newRow("own folder, module only in ../bin") << QString() << false;
        QTest::newRow("named build folder") << QStringLiteral(GLIM_BIN_DIR) << true;
        QTest::newRow("named empty folder") << QStringLiteral("<empty>") << false;
    }

    void loadsFromOneFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, loads);
        QVERIFY(QFileInfo::exists(QStringLiteral(GLIM_BIN_DIR "/") + moduleName()));
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        if (folder == QLatin1String("<empty>"))
            folder = empty.path();
        setProgramModuleFolder(folder);
        auto restore = qScopeGuard([] { setProgramModuleFolder(QStringLiteral(GLIM_BIN_DIR)); });

        const glim::platform::ProgramModule module = loadProgramModule(moduleName(), "glim_atspi_module");
        QCOMPARE(module.entry != nullptr, loads);
        if (loads) {
            QCOMPARE(QFileInfo(module.file).canonicalFilePath(),
                     QFileInfo(QStringLiteral(GLIM_BIN_DIR "/") + moduleName()).canonicalFilePath());
            QVERIFY(module.why.isEmpty());
        } else {
            QVERIFY(module.file.isEmpty());
            QVERIFY2(!module.why.isEmpty(), "a module that did not load says why");
        }
    }
};

GLIM_TEST_CLASS(TstProgramModule)
#include "tst_programmodule.moc"
