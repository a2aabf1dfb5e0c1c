// Runs every test class registered in this executable. "-class A,B" limits the run to those classes; all other
// arguments go to QTest (function names, -v2, -o …).
#include "testsupport.h"
#include "platform/programmodule.h"
#include "uikit/themes/apptheme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // The test programs are not in the build's folder of modules.
    glim::platform::setProgramModuleFolder(QStringLiteral(GLIM_BIN_DIR));
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Tovak"));
    // The programs add their icon font at start; without it every icon a test draws or grabs is a box.
    Q_INIT_RESOURCE(glimfont);
    if (QFontDatabase::addApplicationFont(app_theme::iconFontPath()) < 0)
        std::fprintf(stderr, "icon font %s could not be loaded\n", qPrintable(app_theme::iconFontPath()));

    QStringList args = app.arguments();
    QStringList only;
    const int at = args.indexOf(QStringLiteral("-class"));
    if (at > 0 && at + 1 < args.size()) {
        only = args.at(at + 1).split(QLatin1Char(','));
        args.remove(at, 2);
    }

    auto& entries = glimtest::registry();
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });

    int failed = 0;
    int ran = 0;
    for (const auto& e : entries) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(e.name)))
            continue;
        auto obj = e.make();
        const int rc = QTest::qExec(obj.get(), args);
        // A pooled worker of this class may still log before the next class starts its log; the test logger has
        // none open between classes and would abort.
        qInstallMessageHandler(nullptr);
        ++ran;
        if (rc != 0) {
            ++failed;
            std::fprintf(stderr, "FAILED: %s (%d)\n", e.name, rc);
        }
    }
    // Worker threads still end, and log as they do, while the application object goes: the handler reset after the
    // last class keeps their messages from the test logger, whose output is closed by now.
    std::printf("test classes: %d run, %d failed\n", ran, failed);
    if (ran == 0)
        return 3;
    return failed == 0 ? 0 : 1;
}
