#include "testsupport.h"

#include <QDir>
#include <QProcessEnvironment>

namespace glimtest {

std::vector<TestEntry>& registry()
{
    static std::vector<TestEntry> entries;
    return entries;
}

QString binDir() { return QStringLiteral(GLIM_BIN_DIR); }
QString testsDir() { return QStringLiteral(GLIM_TESTS_DIR); }
QString buildDir() { return QStringLiteral(GLIM_BUILD_DIR); }
QString sourceDir() { return QStringLiteral(GLIM_SOURCE_DIR); }

QString privateRoot()
{
    const QString root = qEnvironmentVariable("GLIM_TEST_ROOT_DIR");
    return root.isEmpty() ? QDir::tempPath() : root;
}

} // namespace glimtest
