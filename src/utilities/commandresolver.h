#pragma once
// Resolving the program reference of a plug-in's process command to the canonical path of an executable: absolute,
// under the package's base folder (optionally confined to it through links), or through PATH. Nothing is started.

#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct CommandResolveOptions {
    bool allowPathSearch = false;
    bool confineToBase = false;
    bool tryExtensions = false;
    bool expandEnvironment = false;
};

struct CommandResolveResult {
    bool ok = false;
    QString resolvedPath;
    QString error;
    int source = 0; // 0 not found, 1 absolute, 2 under the base folder, 3 through PATH
};

CommandResolveResult resolveCommand(const QString& command, const QString& baseDir, const QProcessEnvironment& env,
                                    const CommandResolveOptions& options, QStringList* notes = nullptr);
bool isExecutableFile(const QFileInfo& info);
bool isPathUnder(const QString& path, const QString& root);
bool hasExecutableExtension(const QString& path);
QString expandEnvironmentVariables(const QString& text, const QProcessEnvironment& env);
bool lookupEnvironmentValue(const QProcessEnvironment& env, const QString& name, QString* value);
// The final path of an existing file or folder (links resolved by the system), or empty.
QString finalPathOf(const QString& path);
QString stripLongPathPrefix(const QString& path);
const QStringList& executableExtensions();
