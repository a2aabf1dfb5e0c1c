#pragma once
// Shared test support: registration of test classes into one executable per area, and small helpers.

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace glimtest {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

struct TestEntry {
    const char* name;
    TestFactory make;
};

std::vector<TestEntry>& registry();

struct Registrar {
    Registrar(const char* name, TestFactory make) { registry().push_back({name, std::move(make)}); }
};

// Folder of the built programs (build/bin) and of the test programs and fakes (build/tests).
QString binDir();
QString testsDir();
QString buildDir();
QString sourceDir();

// A fresh folder under the test's private TMPDIR, removed by the caller's QTemporaryDir semantics.
QString privateRoot();

// Writes data to path, made or replaced, with the folders it goes in; the path, or an empty one when it could
// not be written.
QString writeTestFile(const QString& path, const QByteArray& data);
// The same for a shell script ("#!/bin/sh" and `body`) only its owner may read, write and run: a stand-in program.
QString writeTestScript(const QString& path, const QByteArray& body);

// Writes a desktop entry into the run's private XDG data folder ("applications/<name>") and the run's private
// mimeapps.list (XDG config folder) with the text given; the two paths, or empty ones when either could not be written.
struct DesktopAssociation {
    QString desktopFile;
    QString mimeAppsList;
    bool ok() const { return !desktopFile.isEmpty() && !mimeAppsList.isEmpty(); }
};
DesktopAssociation writeDesktopAssociation(const QString& desktopName, const QByteArray& entry,
                                           const QByteArray& mimeAppsList);

// One run of a program to its end: its exit code and what it wrote. finished is false when it did not end in time
// (it is killed then).
struct ProgramRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Like runProgram (testprogram.h), with the environment given and both outputs kept: starts a built program (a name
// in build/bin, or an absolute path) with stdin closed, and waits up to timeoutMs for
// it while serving this thread's events (so message windows of the test can answer it). An empty environment means
// the test's own.
ProgramRun runCaptured(const QString& program, const QStringList& args, const QProcessEnvironment& env = {},
                       int timeoutMs = 30000);

} // namespace glimtest

// Registers a QObject test class; the shared main runs each in turn (select with "-class Name").
#define GLIM_TEST_CLASS(Cls)                                                                                           \
    static glimtest::Registrar glimtest_registrar_##Cls(#Cls, [] { return std::unique_ptr<QObject>(new Cls); });
