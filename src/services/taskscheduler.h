#pragma once
// The logon task that starts Glim at sign-in: register, read back the program it starts, delete. Every call opens the
// task store afresh and keeps nothing between calls.

#include <QString>

bool taskSchedulerRegister(const QString& exePath, int runLevel);
bool taskSchedulerRegisteredPath(QString& path);
bool taskSchedulerDeleteByName(const QString& taskName);
bool deleteStartupTask();

QString startupTaskName();
QString currentUserName();
QString sanitizeTaskNamePart(const QString& part);
QString extractTaskExecutable(const QString& actionPath);
