#pragma once
// Elevation helpers: whether this process runs elevated, and starting programs elevated, elevated with a wait for
// their exit code, or as the signed-in user. Programs are always started with an argument list, never through a
// shell; the quoted command-line form is only for logs and for programs that want one string.

#include <QString>
#include <QStringList>

#include <cstdint>

bool hasAdminRights();
bool runWithAdmin(const QString& program, const QStringList& args);
bool runWithAdminAndWait(const QString& program, const QStringList& args, int& exitCode);
bool runWithUser(const QString& program, const QStringList& args);

QString winErrorText(std::uint32_t code);
QString quoteCommandLineArgument(const QString& arg);
