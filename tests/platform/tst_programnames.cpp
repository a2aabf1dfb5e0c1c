/*
 * Checks how Windows program and library names turn into the names used on disk here, and that
 * paths to bundled programs start at the running executable's folder. The name cases are table
 * rows fed to one comparison; the path case takes Qt's view of the executable as the expected
 * answer.
 */
#include "platform/core/programnames.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

class TstProgramNames : public QObject {
    Q_OBJECT
private slots:
    void nativeFileName_data()
    {
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("native");
        QTest::newRow("program") << "glimhelper.exe"
                                 << "glimhelper";
        QTest::newRow("upper-case suffix") << "Glim.EXE"
                                           << "Glim";
        // A .dll gains the lib prefix as well as the .so suffix, while an .exe just loses its
        // suffix.
        QTest::newRow("hook library") << "glimhookhelper64.dll"
                                      << "libglimhookhelper64.so";
        QTest::newRow("remarks library") << "glim_remarks.dll"
                                         << "libglim_remarks.so";
        QTest::newRow("7-zip") << "plugins/7z.exe"
                               << "plugins/7z";
        QTest::newRow("no suffix") << "GlimViewer"
                                   << "GlimViewer";
        // The suffix counts only at the very end, so .exe in the middle changes nothing.
        QTest::newRow("suffix inside") << "a.exe.bak"
                                       << "a.exe.bak";
    }
    void nativeFileName()
    {
        QFETCH(QString, windows);
        QFETCH(QString, native);
        QCOMPARE(QString::fromStdString(glim::platform::nativeFileName(windows.toStdString())), native);
    }

    void programFolderIsTheExecutablesFolder()
    {
        // Canonical, so a symlink on the way to the build folder can't make the comparisons fail.
        const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        QCOMPARE(QString::fromStdString(glim::platform::programPath()), exe);
        QCOMPARE(QString::fromStdString(glim::platform::programFolder()), QFileInfo(exe).absolutePath());
        QCOMPARE(QString::fromStdString(glim::platform::programFilePath(glim::platform::programs::kSevenZip)),
                 QFileInfo(exe).absolutePath() + "/plugins/7z");
    }
};

GLIM_TEST_CLASS(TstProgramNames)
#include "tst_programnames.moc"
