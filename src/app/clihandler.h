#pragma once
// Glim's command line: its own, parsed once when the coordinator has started, and those that second starts forward
// to the running instance. Each turns into at most one action, announced by a signal.

#include "framework/resolvers/pathrequest.h"

#include <QObject>
#include <QStringList>

class QCommandLineParser;

// The start-up source markers, one option each, in this order.
extern const QStringList startupMarkers;

class CLIHandler : public QObject {
    Q_OBJECT
public:
    explicit CLIHandler(QObject* parent = nullptr);

    // args includes the program path first. ownStart is true only for Glim's own command line.
    void parse(const QStringList& args, bool ownStart);

signals:
    void sigHideWnd();
    void sigShakeWnd();
    // The request as parsed here: a file's absolute path, or a virtual text as given.
    void sigPreviewAFile(PathRequest request);
    void sigDuplicatedIns();
    void sigShowTrayIcon();
    // A path asked for that can't be shown; reason in the system's words.
    void sigPathNotShown(QString path, QString reason);

public slots:
    void onNewInsActivated(QStringList args);
};

// The command line as the running instance must read it: relative file paths made absolute against workingDir
// (the receiving process's folder); the program path, options and virtual-scheme requests stay as they are.
QStringList absoluteArguments(const QStringList& args, const QString& workingDir);

// "task", "run", "shortcut" or "manual", from the markers set in a parser that has parsed.
QString detectStartupSource(const QCommandLineParser& parser);

// Brings the recorded logon task in line with the settings and this program's path.
void selfHealStartupTask();
