#pragma once
// The command line of GlimViewer: one path, and the options that the main program, the shell integration and plug-in
// commands pass with it.

#include <QString>
#include <QStringList>

struct ViewerCli {
    QString path;
    qint64 seekMs = -1;
    bool fullscreen = false;
    bool readonly = false;
    bool waitFile = false;
    int waitTimeoutMs = 120000;
    bool help = false; // --help, -h or -?: print the usage and end
    QString error;     // why the arguments were refused, one line
};

inline constexpr int kMinWaitTimeoutMs = 5000;
inline constexpr int kMaxWaitTimeoutMs = 600000;

// The usage line, naming the program as it was started.
QString viewerUsage(const QString& program);

// Fills cli from the arguments (without the program path); true only when a non-empty path remains.
bool parseViewerArgs(const QStringList& args, ViewerCli& cli);
// Removes exactly one trailing double quote (what a shell verb's quoting can leave behind).
void normalizeViewerPath(QString& path);
