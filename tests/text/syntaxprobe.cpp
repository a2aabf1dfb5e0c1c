// Runs the syntax repository in a fresh process, where no holder has ever been installed: the fallback's one-time
// error line and identity can only be seen there. Prints one line of results for the text tests.

#include "viewers/text/highlighting/highlightingrepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int g_errors = 0;
QtMessageHandler g_previous = nullptr;

void countErrors(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("ERROR")))
        ++g_errors;
    g_previous(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_previous = qInstallMessageHandler(countErrors);
    using namespace glim_text::highlighting;

    KSyntaxHighlighting::Repository* first = &repository();
    const int firstErrors = g_errors;
    KSyntaxHighlighting::Repository* second = &repository();
    const int secondErrors = g_errors - firstErrors;

    QTemporaryDir dir;
    bool holderServes = false;
    {
        auto holder = makeRepositoryHolder(dir.path());
        holderServes = &repository() == holder->builtRepository() && &repository() != first;
    }
    const bool backToFallback = &repository() == first;
    std::printf("first-errors=%d second-errors=%d same=%d definitions=%d holder-serves=%d after-holder=%s "
                "later-errors=%d\n",
                firstErrors, secondErrors, first == second ? 1 : 0, int(first->definitions().size()),
                holderServes ? 1 : 0, backToFallback ? "fallback" : "other", g_errors - firstErrors);
    return 0;
}
