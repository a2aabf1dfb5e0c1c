#pragma once
// The string rules of plug-in manifests: which command, icon, argument placeholders and file-type matcher tokens are
// accepted, the shell-metacharacter test, the strict integer reader, and the translation of plug-in texts.

#include "plugins/extensiontypes.h"

#include <QJsonValue>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

QString pluginTr(const char* text);
bool readStrictInt(const QJsonValue& value, int* out = nullptr);

// The command of a process invocation: a resolved absolute executable path, or one of the executable placeholders
// unchanged; empty after one error when refused. A Windows script (.cmd, .bat, .ps1) loads with a warning that it
// can't run here.
QString resolveInvocationCommand(const QString& command, const QString& packageRoot, const QProcessEnvironment& env,
                                 QStringList* warnings, QStringList* errors);
// The resolved icon path inside the package, or empty with one warning.
QString validateIconPath(const QString& iconPath, const QString& packageRoot, QStringList* warnings);
bool hasUnsafeShellMetacharacter(const QString& value);
bool isKnownMatcherToken(const QString& token);
bool validateArgumentPlaceholders(const QString& argument, ExtensionCapability capability, QString* out,
                                  QStringList* errors);
// Whether a library entry names a loadable library file (".dll", or ".so" on this system).
bool isLibraryEntry(const QString& entry);
