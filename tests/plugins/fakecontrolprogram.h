#pragma once
// A control-action program for tests: a script that writes its working folder and then each argument on a line of
// the file named by $GLIM_ARGV_OUT, so a test sees exactly the argv it was started with.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTest>

namespace fakecontrol {

inline QString writeProgram(const QString& folder, const QString& name = QStringLiteral("record-argv"))
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n"
            "out=\"$GLIM_ARGV_OUT\"\n"
            "pwd > \"$out.tmp\"\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
            "mv \"$out.tmp\" \"$out\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

// The lines the program wrote (working folder first), once the file appears; empty after the time-out.
inline QStringList waitForArgv(const QString& outFile, int timeoutMs = 10000)
{
    if (!QTest::qWaitFor([&] { return QFile::exists(outFile); }, timeoutMs))
        return {};
    QFile f(outFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace fakecontrol
