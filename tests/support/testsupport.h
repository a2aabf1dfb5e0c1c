#pragma once
// Shared test support: registration of test classes into one executable per area, and small helpers.

#include <QObject>
#include <QString>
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

} // namespace glimtest

// Registers a QObject test class; the shared main runs each in turn (select with "-class Name").
#define GLIM_TEST_CLASS(Cls)                                                                                        \
    static glimtest::Registrar glimtest_registrar_##Cls(#Cls, [] { return std::unique_ptr<QObject>(new Cls); });
