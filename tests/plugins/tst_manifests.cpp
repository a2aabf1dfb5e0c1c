// Canonical and older "plugin.json" files in real package folders the test builds (links leading out of the package
// included), commands found through a PATH the test builds, and the checks of the user's overrides.
#include "support/testsupport.h"

#include "plugins/legacymanifest.h"
#include "plugins/manifestrules.h"
#include "plugins/manifestvalidators.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the missing parent folders first, so a test can name a nested path such as "lib/main.py"
// directly.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    f.close();
    // Adds the owner's execute right to what the file already has; run.sh and mytool need it to
    // pass as commands.
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
}

// A package folder beside an outside folder and a PATH folder, all under one temporary folder.
struct Package {
    // Must stay the first member: the paths below are initialized from it, in the order of
    // declaration.
    QTemporaryDir dir;
    QString root = dir.filePath("pkg");
    QString outside = dir.filePath("outside");
    QString bin = dir.filePath("bin");
    Package()
    {
        writeFile(root + "/run.sh", "#!/bin/sh\n", true);
        writeFile(root + "/lib/main.py", "print()\n");
        writeFile(root + "/viewer.dll", "x");
        writeFile(root + "/viewer.so", "x");
        writeFile(root + "/icon.png", "x");
        writeFile(root + "/tool.cmd", "@echo off\n");
        writeFile(root + "/tool.ps1", "Write-Host\n");
        // Files of the kinds a manifest may name, but outside the package, so that a refusal is
        // due to where they lie and not to their being absent.
        writeFile(outside + "/evil.py", "print()\n");
        writeFile(outside + "/icon.png", "x");
        writeFile(outside + "/plugin.json", "{}");
        writeFile(bin + "/mytool", "#!/bin/sh\n", true);
        // The names of these links look as if they lay inside the package. Only following them
        // shows that they lead out, once directly to a file and once through a folder.
        QFile::link(outside + "/evil.py", root + "/link.py");
        QFile::link(outside + "/icon.png", root + "/linkicon.png");
        QFile::link(outside, root + "/linkdir");
    }
    ManifestLoadContext context(const QString& manifest = "plugin.json") const
    {
        ManifestLoadContext c;
        c.manifestPath = root + "/" + manifest;
        c.packageRoot = root;
        // PATH holds just this one folder, so the programs installed on the machine cannot change
        // what a bare command name finds.
        c.environment.insert("PATH", bin);
        return c;
    }
    // Writes the manifest over the previous one and loads it. The method can be const because it
    // changes files and no members.
    ManifestLoadResult load(const QJsonObject& m) const
    {
        writeFile(root + "/plugin.json", QJsonDocument(m).toJson());
        return loadCanonicalManifest(context());
    }
};

// A manifest that is valid as it stands. The changes replace or add fields and the drops are taken
// out last, so a row can turn it into a library by setting "backend" and "entry" and dropping
// "command". Its name has blanks around it to show that they are trimmed.
QJsonObject base(const QJsonObject& changes = {}, const QStringList& drop = {})
{
    QJsonObject m{{"schema_version", 1},
                  {"id", "acme.tool"},
                  {"name", " Acme "},
                  {"backend", "process"},
                  {"capabilities", QJsonArray{"preview"}},
                  {"extensions", QJsonArray{"txt"}},
                  {"command", "run.sh"}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        m.insert(it.key(), it.value());
    for (const QString& k : drop)
        m.remove(k);
    return m;
}

} // namespace

class TestManifests : public QObject {
    Q_OBJECT
private slots:
    // Each refused row expects exactly one error, so rows with several mistakes also fix the order
    // in which the loader checks.
    void canonicalValidation_data()
    {
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<QString>("error"); // the first and only error; @M@ is the manifest path
        QTest::addColumn<QStringList>("warnings");

        QTest::newRow("valid") << base() << QString() << QStringList();
        // Only the wrongly spelled field is reported, although "enabled" is set as well.
        QTest::newRow("snake min version first") << base({{"app_min_version", "1"}, {"enabled", true}})
                                                 << "Manifest field 'app_min_version' is not accepted; use "
                                                    "'appMinVersion' in @M@"
                                                 << QStringList();
        // Two fields are given, but the load stops at one of them and names "ordering".
        QTest::newRow("internal fields") << base({{"window_size", 1}, {"ordering", 1}})
                                         << "Manifest contains prohibited internal-only field 'ordering' in @M@"
                                         << QStringList();
        // A QJsonObject keeps its keys sorted, so the warnings come as alpha, zeta, whatever order
        // the manifest was written in.
        QTest::newRow("unknown keys warn")
            << base({{"zeta", 1}, {"alpha", 2}}) << QString()
            << QStringList{"Unknown top-level field 'alpha' in @M@", "Unknown top-level field 'zeta' in @M@"};
        // JSON has a single number type, so 1.0 is the integer 1; the 1.5 below is refused.
        QTest::newRow("schema 1.0") << base({{"schema_version", 1.0}}) << QString() << QStringList();
        for (const QJsonValue& v : {QJsonValue("1"), QJsonValue(2), QJsonValue(1.5)})
            QTest::newRow(qPrintable("schema " + QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)))
                << base({{"schema_version", v}}) << "Missing or invalid 'schema_version' (must be integer 1) in @M@"
                << QStringList();
        // An id is refused and not trimmed, unlike the name, whose outer blanks are simply
        // removed.
        QTest::newRow("id blank around") << base({{"id", " acme.tool"}})
                                         << "Field 'id' cannot contain leading or trailing whitespace in @M@"
                                         << QStringList();
        QTest::newRow("id empty") << base({{"id", ""}}) << "Invalid plugin ID '' in @M@" << QStringList();
        // In turn: a capital letter, a single segment, an empty segment, a dash at the end and an
        // underscore at the start.
        for (const char* id : {"Acme.tool", "acme", "acme..tool", "acme.tool-", "_a.b"})
            QTest::newRow(qPrintable(QString("id ") + id))
                << base({{"id", id}}) << QString("Invalid plugin ID '%1' in @M@").arg(id) << QStringList();
        QTest::newRow("version number") << base({{"version", 2}}) << "Field 'version' must be a string in @M@"
                                        << QStringList();
        // A name of blanks is empty once trimmed and is reported as missing.
        QTest::newRow("name blank") << base({{"name", "  "}}) << "Missing required 'name' field in @M@"
                                    << QStringList();
        QTest::newRow("min version two parts")
            << base({{"appMinVersion", "4.8"}})
            << "Field 'appMinVersion' must be a three-segment version string (major.minor.patch) in @M@"
            << QStringList();
        QTest::newRow("backend capitals")
            << base({{"backend", "Process"}}) << "Invalid backend 'Process' in @M@" << QStringList();
        // The empty capability list would be refused too, but the backend is looked at first.
        QTest::newRow("backend before capabilities") << base({{"backend", "x"}, {"capabilities", QJsonArray()}})
                                                     << "Invalid backend 'x' in @M@" << QStringList();
        // An unknown capability alone is a warning. The error follows because none is left, and
        // the warning is still returned beside it. Capability names are matched with their case.
        QTest::newRow("unknown capability only")
            << base({{"capabilities", QJsonArray{"Preview"}}}) << "No valid capabilities specified in @M@"
            << QStringList{"Unknown capability 'Preview' in @M@"};
        QTest::newRow("library with control")
            << base({{"backend", "dll"}, {"capabilities", QJsonArray{"preview", "control"}}, {"entry", "viewer.dll"}},
                    {"command"})
            << "DLL backend does not support Control capability in @M@" << QStringList();
        QTest::newRow("close flag without control")
            << base({{"close_after_success", true}})
            << "Field 'close_after_success' is only supported for the Control capability in @M@" << QStringList();
        QTest::newRow("extension blank") << base({{"extensions", QJsonArray{" txt"}}})
                                         << "Extension elements cannot contain leading or trailing whitespace in @M@"
                                         << QStringList();
        // The leading dot is taken off, and nothing remains.
        QTest::newRow("extension dot") << base({{"extensions", QJsonArray{"."}}})
                                       << "Extension elements cannot be empty in @M@" << QStringList();
        // The matcher is well known to the loader; it is the Preview capability that rules it out.
        QTest::newRow("matcher on preview")
            << base({{"extensions", QJsonArray{"${TYPE_FILE}"}}})
            << "Extension matcher Token '${TYPE_FILE}' is only supported for Control or Property capability in @M@"
            << QStringList();
        // A matcher has to be the whole element, so text in front of it makes it unknown.
        QTest::newRow("matcher unknown") << base({{"extensions", QJsonArray{"x${type_file}"}}})
                                         << "Unknown extension matcher Token 'x${type_file}' in @M@" << QStringList();
        QTest::newRow("multi without invocations")
            << base({{"capabilities", QJsonArray{"preview", "property"}}})
            << "Multi-capability plugins require an 'invocations' object in @M@" << QStringList();
        // Both members are present here, so the "no_cache" at the root is the one thing wrong.
        QTest::newRow("multi with root no_cache")
            << base({{"capabilities", QJsonArray{"preview", "control"}},
                     {"no_cache", true},
                     {"invocations", QJsonObject{{"preview", QJsonObject()}, {"control", QJsonObject()}}}})
            << "Multi-capability plugins cannot declare 'no_cache' at the Root in @M@" << QStringList();
        QTest::newRow("undeclared member")
            << base({{"invocations", QJsonObject{{"preview", QJsonObject()}, {"control", QJsonObject()}}}})
            << "Invocation mapping contains capability 'control' which is not declared in 'capabilities' in @M@"
            << QStringList();
        // The difference from the row above is that "extra" is declared. It is then skipped twice
        // with a warning, and the manifest loads with Preview alone.
        QTest::newRow("declared unknown member")
            << base({{"capabilities", QJsonArray{"preview", "extra"}},
                     {"invocations", QJsonObject{{"preview", QJsonObject()}, {"extra", QJsonObject()}}}})
            << QString()
            << QStringList{"Unknown capability 'extra' in @M@",
                           "Ignoring invocation member for unknown capability 'extra' in @M@"};
        // The flag belongs at the root. Inside a member it is an unknown field, which is ignored
        // with a warning.
        QTest::newRow("close flag in member")
            << base({{"capabilities", QJsonArray{"control"}},
                     {"invocations", QJsonObject{{"control", QJsonObject{{"close_after_success", true}}}}}})
            << QString() << QStringList{"Unknown field 'close_after_success' in invocation object"};
        // The smallest value allowed is -1, which is also what an invocation has when no timeout
        // is given.
        QTest::newRow("timeout -2") << base({{"timeout_ms", -2}}) << "Field 'timeout_ms' must be a valid integer >= -1"
                                    << QStringList();
        // 4294967295 is a whole number but does not fit the int in which exit codes are kept,
        // whose largest value is 2147483647.
        QTest::newRow("exit code too big") << base({{"success_exit_codes", QJsonArray{0, 4294967295.0}}})
                                           << "All elements in 'success_exit_codes' must be integers" << QStringList();
        // The presence of the field is what counts; even an empty list is refused.
        QTest::newRow("library arguments")
            << base({{"backend", "dll"}, {"entry", "viewer.dll"}, {"arguments", QJsonArray()}}, {"command"})
            << "DLL backend does not support 'arguments' field" << QStringList();
        // A .so file passes as a library too, although the message in the next row speaks of .dll
        // alone.
        QTest::newRow("library .so") << base({{"backend", "dll"}, {"entry", "viewer.so"}}, {"command"}) << QString()
                                     << QStringList();
        QTest::newRow("library not a library") << base({{"backend", "dll"}, {"entry", "run.sh"}}, {"command"})
                                               << "DLL backend entry must be a .dll file: 'run.sh'" << QStringList();
        QTest::newRow("process without command")
            << base({{"entry", "lib/main.py"}}, {"command"}) << "Process backend requires a non-empty 'command' field"
            << QStringList();
        // This path ends up inside the package again, but a ".." in it is refused whatever it
        // resolves to.
        QTest::newRow("entry climbs back in")
            << base({{"entry", "lib/../lib/main.py"}}) << "Path traversal detected in entry 'lib/../lib/main.py'"
            << QStringList();
        // There is no ".." to see in this path; it is refused because the link is followed and its
        // target lies outside.
        QTest::newRow("entry link leads out")
            << base({{"entry", "link.py"}}) << "Path traversal detected in entry 'link.py'" << QStringList();
        // Here a folder on the way is the link, so checking the last part of the path alone would
        // miss it.
        QTest::newRow("entry through linked folder")
            << base({{"entry", "linkdir/evil.py"}}) << "Path traversal detected in entry 'linkdir/evil.py'"
            << QStringList();
        // A name without a folder is looked up in PATH, which finds the executable in the bin
        // folder outside the package; that is allowed for a command.
        QTest::newRow("command through PATH") << base({{"command", "mytool"}}) << QString() << QStringList();
        QTest::newRow("command not found")
            << base({{"command", "nosuchtool"}}) << "Executable target for command 'nosuchtool' not found in PATH"
            << QStringList();
        QTest::newRow("command climbs") << base({{"command", "lib/../run.sh"}})
                                        << "Path traversal detected in command 'lib/../run.sh'" << QStringList();
        // This placeholder is known, but it stands for data, so it gets a message of its own.
        // ${output_dir} in the next row is not known here at all.
        QTest::newRow("command data placeholder")
            << base({{"command", "${output_file}"}})
            << "Data/directive placeholder '${output_file}' cannot be a command" << QStringList();
        QTest::newRow("command output_dir")
            << base({{"command", "${output_dir}"}}) << "Unknown or embedded placeholder token: '${output_dir}'"
            << QStringList();
        // This placeholder is accepted as a command as it stands, though no such program is in the
        // package or in PATH.
        QTest::newRow("command 7z") << base({{"command", "${7z}"}}) << QString() << QStringList();
        // A script for another system does not make the manifest invalid: the record is made and
        // the warning tells why the command will not run.
        QTest::newRow("command script") << base({{"command", "tool.cmd"}}) << QString()
                                        << QStringList{"Command 'tool.cmd' is a Windows script and cannot run on "
                                                       "this system"};
        QTest::newRow("command powershell") << base({{"command", "tool.ps1"}}) << QString()
                                            << QStringList{"Command 'tool.ps1' is a Windows script and cannot run on "
                                                           "this system"};
        // The placeholder is found inside a longer argument as well, here behind "-o".
        QTest::newRow("argument output_file on control")
            << base({{"capabilities", QJsonArray{"control"}}, {"arguments", QJsonArray{"-o${output_file}"}}})
            << "'${output_file}' is not allowed for Control capability" << QStringList();
        QTest::newRow("argument backslash not alone")
            << base({{"arguments", QJsonArray{"x${use_backslash}"}}})
            << "Directive Token '${use_backslash}' must be standalone: 'x${use_backslash}'" << QStringList();
        // The first placeholder is complete and valid; the "${" after it is not closed, which
        // makes the whole argument malformed.
        QTest::newRow("argument lone opener") << base({{"arguments", QJsonArray{"${input_file}${"}}})
                                              << "Malformed placeholder Token: '${input_file}${'" << QStringList();
        // Placeholders are matched with their case, so the capitals make a known one unknown.
        QTest::newRow("argument capitals") << base({{"arguments", QJsonArray{"${INPUT_FILE}"}}})
                                           << "Unknown placeholder Token '${INPUT_FILE}'" << QStringList();
        // This row and the next three show that a bad icon costs the record its icon but does not
        // stop the load.
        QTest::newRow("icon missing") << base({{"icon_path", "none.png"}}) << QString()
                                      << QStringList{"Icon 'none.png' does not exist or is not a file"};
        QTest::newRow("icon link leads out")
            << base({{"icon_path", "linkicon.png"}}) << QString()
            << QStringList{"Icon 'linkicon.png' escapes package root via reparse point '@R@'"};
        QTest::newRow("icon climbs out") << base({{"icon_path", "../outside/icon.png"}}) << QString()
                                         << QStringList{"Icon '../outside/icon.png' escapes package root '@R@'"};
        // A drive letter without a separator after it means a path relative to that drive's
        // current folder, so it is refused before any file is looked for.
        QTest::newRow("icon drive-relative") << base({{"icon_path", "C:icon.png"}}) << QString()
                                             << QStringList{"Icon path 'C:icon.png' is drive-relative"};
    }
    void canonicalValidation()
    {
        QFETCH(QJsonObject, manifest);
        QFETCH(QString, error);
        QFETCH(QStringList, warnings);
        // A new package for each row, so that no file is left over from the row before.
        Package p;
        const QString path = p.context().manifestPath;
        // The package root is reported with links resolved, and the temporary folder may itself be
        // reached through one. The manifest path is reported as it was given, so it is not
        // resolved here.
        const QString root = QFileInfo(p.root).canonicalFilePath();
        error.replace("@M@", path);
        for (QString& w : warnings)
            w.replace("@M@", path).replace("@R@", root);
        const ManifestLoadResult r = p.load(manifest);
        // Compares the whole list, so a second error after the expected one fails the row.
        QCOMPARE(r.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(r.warnings, warnings);
        // A record and an error exclude each other, while warnings may come with either.
        QCOMPARE(r.record.has_value(), error.isEmpty());
        if (r.record) {
            QCOMPARE(r.record->state.packageRoot, root);
            QCOMPARE(r.record->executionContract, ExecutionContract::CanonicalV1);
            QCOMPARE(r.record->name, QString("Acme"));
            // An icon warning must also be stored in the record's diagnostics, and the icon path
            // must be left empty.
            for (const QString& w : warnings)
                if (w.startsWith("Icon"))
                    QVERIFY(r.record->diagnostics.contains(w) && r.record->iconPath.isEmpty());
        }
    }

    // Every text a manifest holds is bounded where it is read, in both forms: a refusal names the field and never
    // quotes it; the description alone is kept, cut.
    void textBounds_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("error"); // without the manifest path; empty: accepted
        // Begins with one array and wraps it 20 times, which gives 21 levels against a bound of
        // 16.
        QJsonValue deep = QJsonArray{1};
        for (int i = 0; i < 20; ++i)
            deep = QJsonArray{deep};
        // One element more than the 1024 allowed. They all differ, so dropping duplicates could
        // not bring the list under the bound.
        QJsonArray many;
        for (int i = 0; i < 1025; ++i)
            many.append(QStringLiteral("e%1").arg(i));
        QTest::newRow("name of 4 MB") << "name" << QJsonValue(QString(4000000, 'N'))
                                      << "Field 'name' is longer than 256 characters";
        // The bound itself is still allowed: 256 characters pass.
        QTest::newRow("name of 256") << "name" << QJsonValue(QString(256, 'N')) << QString();
        // "a." and 298 letters make 300 characters in an otherwise valid form, so the length is
        // the only reason to refuse it.
        QTest::newRow("id of 300") << "id" << QJsonValue("a." + QString(298, 'b'))
                                   << "Field 'id' is longer than 256 characters";
        QTest::newRow("version of 65") << "version" << QJsonValue(QString(65, '1'))
                                       << "Field 'version' is longer than 64 characters";
        QTest::newRow("author of 5000") << "author" << QJsonValue(QString(5000, 'a'))
                                        << "Field 'author' is longer than 4096 characters";
        // The bound holds for each element of a list: "-v" is fine, the second one is too long.
        QTest::newRow("an argument of 5000") << "arguments" << QJsonValue(QJsonArray{"-v", QString(5000, 'a')})
                                             << "Field 'arguments' is longer than 4096 characters";
        QTest::newRow("1025 extensions") << "extensions" << QJsonValue(many)
                                         << "Field 'extensions' holds more than 1024 elements";
        // The message cannot name this field without quoting it, so it says only "A field name".
        QTest::newRow("field name of 1000")
            << QString(1000, 'k') << QJsonValue(1) << "A field name is longer than 256 characters";
        // The loader does not know "vendor" and would otherwise just warn, so unknown fields are
        // bounded as well.
        QTest::newRow("nested 21 deep") << "vendor" << deep << "Field 'vendor' is nested more than 16 levels deep";
        QTest::newRow("description of 100,000 kept") << "description" << QJsonValue(QString(100000, 'd')) << QString();
    }
    void textBounds()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(QString, error);
        Package p;
        // The canonical loader ends its message with the manifest path, while the older one ends
        // it with a full stop; the shared text comes from the data row.
        const ManifestLoadResult canonical = p.load(base({{field, value}}));
        QCOMPARE(canonical.errors,
                 error.isEmpty() ? QStringList() : QStringList{error + " in " + p.context().manifestPath});
        // Keeps a long value from being copied into a warning: the 4 MB name or the 1000-character
        // field name would break this limit.
        QVERIFY(canonical.warnings.join(QString()).size() < 2000);
        // Of the 100,000 characters given, the first 65536 remain.
        if (canonical.record && field == QLatin1String("description"))
            QCOMPARE(canonical.record->description.size(), 65536);

        // The older form: the same bounds, whatever the field means there.
        QJsonObject older{{"type", "dll"}, {"name", "V"}, {"version", "1"}, {"entry", "viewer.so"}, {"formats", "dv"}};
        // Replaces the field if the older manifest has it, such as "name" or "version", and adds
        // it otherwise.
        older.insert(field, value);
        writeFile(p.root + "/plugin.json", QJsonDocument(older).toJson());
        const ManifestLoadResult legacy = loadLegacyManifest(p.context());
        QCOMPARE(legacy.errors, error.isEmpty() ? QStringList() : QStringList{error + "."});
        if (legacy.record && field == QLatin1String("description"))
            QCOMPARE(legacy.record->description.size(), 65536);
    }

    void invocationFields()
    {
        Package p;
        // The preview member is empty and has to take its values from the root, while the control
        // member sets its own, so one load shows both inheriting and overriding.
        const ManifestLoadResult r = p.load(base(
            {{"capabilities", QJsonArray{"preview", "control"}},
             {"command", "mytool"},
             {"arguments", QJsonArray{"${input_file}"}},
             {"icon_path", "icon.png"},
             {"extensions", QJsonArray{".TXT", "txt", "Md", "*.log", "..x"}},
             {"invocations",
              QJsonObject{
                  {"preview", QJsonObject()},
                  {"control", QJsonObject{{"arguments", QJsonArray{"-a"}},
                                          {"success_exit_codes", QJsonArray{0, 0, 3}},
                                          {"timeout_ms", 0},
                                          {"interpreter", QJsonObject{{"kind", "py"}, {"entry", "lib/main.py"}}}}}}}}));
        QVERIFY2(r.record, qPrintable(r.errors.join('|')));
        // ".TXT" becomes txt and the plain "txt" is then a duplicate, "Md" is put in lower case,
        // the pattern stays, and "..x" loses just one of its dots.
        QCOMPARE(r.record->extensions, (QStringList{"txt", "md", "*.log", ".x"}));
        QCOMPARE(r.record->iconPath, QFileInfo(p.root + "/icon.png").canonicalFilePath());
        const ExtensionInvocation preview = findInvocation(r.record->invocations, ExtensionCapability::Preview);
        const ExtensionInvocation control = findInvocation(r.record->invocations, ExtensionCapability::Control);
        // The bare name "mytool" is stored as the full path that was found, so running it later
        // needs no second search in PATH.
        QCOMPARE(preview.command, QFileInfo(p.bin + "/mytool").canonicalFilePath());
        QCOMPARE(preview.arguments, QStringList{"${input_file}"});
        // Given neither in the member nor at the root, so this is the default.
        QCOMPARE(preview.timeoutMs, -1);
        QCOMPARE(preview.successExitCodes, QList<int>{0});
        QCOMPARE(control.arguments, QStringList{"-a"});
        // Exit codes are kept as listed, duplicates included, unlike extensions.
        QCOMPARE(control.successExitCodes, (QList<int>{0, 0, 3}));
        // A timeout of 0 is a value of its own and must not be taken for a missing one, which
        // would read as -1.
        QCOMPARE(control.timeoutMs, 0);
        // The entry comes from the "interpreter" object and stays relative to the package.
        QCOMPARE(control.entry, QString("lib/main.py"));
        // A capability the manifest lacks reads as a default invocation: no command, exit code 0 accepted.
        const ExtensionInvocation property = findInvocation(r.record->invocations, ExtensionCapability::Property);
        QVERIFY(property.command.isEmpty());
        QCOMPARE(property.successExitCodes, QList<int>{0});
        QCOMPARE(property.timeoutMs, -1);
        QCOMPARE(property.resultSchema, 0);
    }

    void manifestFileChecks()
    {
        Package p;
        const ManifestLoadContext c = p.context();
        // A manifest that is a link to a file outside the package.
        QFile::link(p.outside + "/plugin.json", p.root + "/plugin.json");
        // The message shows both paths as they were handed in, not where the link leads.
        QCOMPARE(
            loadCanonicalManifest(c).errors,
            QStringList{
                QString("Manifest path '%1' must reside inside packageRoot '%2'").arg(c.manifestPath, c.packageRoot)});
        // The link has to go first, or the next write would follow it and change the file outside,
        // leaving the manifest outside the package as before.
        QFile::remove(p.root + "/plugin.json");
        // Too large to be read at all.
        writeFile(c.manifestPath, QByteArray(kMaxManifestBytes + 1, ' '));
        QCOMPARE(loadCanonicalManifest(c).errors,
                 QStringList{
                     QString("Manifest file %1 is larger than %2 bytes").arg(c.manifestPath).arg(kMaxManifestBytes)});
        // An array is valid JSON, but a manifest must be an object; the refusal still begins as a
        // parse error.
        writeFile(c.manifestPath, "[]");
        // value(0) gives an empty string for an empty list, so a load without errors fails the
        // check instead of reading past the end.
        QVERIFY(loadCanonicalManifest(c).errors.value(0).startsWith("JSON parse error in " + c.manifestPath + ": "));
        // Copies the context and changes only the root, so the relative root is the one thing left
        // to refuse.
        ManifestLoadContext relative = c;
        relative.packageRoot = "pkg";
        QCOMPARE(loadCanonicalManifest(relative).errors,
                 QStringList{"Context packageRoot 'pkg' must be an absolute existing directory"});
    }

    // The read behind the manifest checks and the legacy probe opens only a regular file, without blocking: a FIFO
    // (no writer ever comes) or a device swapped in after the check is refused at once, and a growing file is read
    // only one byte past the bound.
    void manifestReadNeverBlocks()
    {
        Package p;
        const QString fifo = p.root + "/fifo.json";
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The first would block on opening, as nobody writes to it; the second opens at once but
        // has no end.
        for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
            // Set as the reader's last step and polled from the test's own thread, hence atomic.
            std::atomic<bool> done{false};
            // Starts as true so that a reader that did not run cannot look like a refusal. It is a
            // plain bool because it is read only after the thread has been joined.
            bool readSomething = true;
            // The read runs in a thread of its own, so that a blocked one shows as a time-out here
            // and does not hold up the whole test program.
            std::thread reader([&] {
                QByteArray bytes;
                readSomething = readRegularFileHead(path, kMaxManifestBytes, &bytes) || !bytes.isEmpty();
                done = true;
            });
            const bool finished = QTest::qWaitFor([&] { return done.load(); }, 10000);
            if (!finished) {
                // Let the stuck reader go before failing.
                const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                reader.join();
                ::close(writer);
            } else {
                // The thread must be joined before the checks below can leave the function,
                // because destroying a std::thread that is still joinable ends the program.
                reader.join();
            }
            QVERIFY2(finished, qPrintable(path));
            QVERIFY2(!readSomething, qPrintable(path));
        }
        writeFile(p.root + "/big.json", QByteArray(kMaxManifestBytes + 100, ' '));
        QByteArray bytes;
        QVERIFY(readRegularFileHead(p.root + "/big.json", kMaxManifestBytes, &bytes));
        // The file is 100 bytes over the bound, but just one of them is read. That one byte is
        // enough for a caller to tell a file that is too large from one that exactly fits.
        QCOMPARE(bytes.size(), kMaxManifestBytes + 1);
        QVERIFY(readRegularFileHead(p.root + "/run.sh", kMaxManifestBytes, &bytes));
        // The buffer still held the large file, so this also shows that its content is replaced
        // and not added to.
        QCOMPARE(bytes, QByteArray("#!/bin/sh\n"));
        // The probe gives a plain no for something that is not a regular file.
        QVERIFY(!isLegacyManifest(fifo, p.root));
    }

    void overrides()
    {
        QStringList normalized;
        QStringList errors;
        // ".PDF" and "pdf" become the same extension and are kept once, in the place of the first.
        QVERIFY(
            validateExtensionsOverride({ExtensionCapability::Preview}, {".PDF", "pdf", "Md"}, &normalized, &errors));
        QCOMPARE(normalized, (QStringList{"pdf", "md"}));
        // The same matcher is accepted for Control and refused for Preview in the next check, so
        // the record's capabilities decide. The error list is left out here, as it is optional.
        QVERIFY(validateExtensionsOverride({ExtensionCapability::Control}, {"${type_folder}"}, &normalized));
        QVERIFY(!validateExtensionsOverride({ExtensionCapability::Preview}, {"${type_folder}"}, &normalized, &errors));
        QVERIFY(!validateExtensionsOverride({ExtensionCapability::Preview}, {"."}, nullptr, &errors));
        QCOMPARE(errors, QStringList{"Extension override elements cannot be empty."});

        ExtensionRecord r;
        r.capabilities = {ExtensionCapability::Control};
        ExtensionInvocation inv;
        // The ending is recognised in capitals too. The file need not exist, since only the name
        // of the command is looked at.
        inv.command = "/opt/tool.BAT";
        r.invocations.insert(ExtensionCapability::Control, inv);
        // A batch file is run by the Windows command interpreter, to which "&" separates commands,
        // so such a character is refused in its arguments.
        QVERIFY(!validateArgumentsOverride(r, ExtensionCapability::Control, {"a", "x&y"}, &normalized, &errors));
        // The list holds only this message, not the ones from the checks above: each failing call
        // starts it afresh.
        QCOMPARE(errors, QStringList{"Unsafe shell metacharacter in process argument override."});
        // After a refusal the output holds the arguments accepted before the bad one, so a caller
        // must go by the return value.
        QCOMPARE(normalized, QStringList{"a"});
        // With an ordinary program the same "x&y" is accepted, which ties the rule to the command
        // and not to the text.
        r.invocations[ExtensionCapability::Control].command = "/opt/tool.exe";
        QVERIFY(validateArgumentsOverride(r, ExtensionCapability::Control, {"x&y"}, &normalized, &errors));
        // The record has Control alone, and even an empty argument list is refused for a
        // capability it lacks.
        QVERIFY(!validateArgumentsOverride(r, ExtensionCapability::Property, {}, nullptr, &errors));
        QCOMPARE(errors, QStringList{"Argument override targets an unavailable capability."});
        QVERIFY(!validateArgumentsOverride(r, ExtensionCapability::Control, {"${nope}"}));
    }

    void legacyManifests_data()
    {
        QTest::addColumn<QJsonObject>("manifest");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        // The older form with program and arguments in one string. The version ending of the name
        // is removed, the starred markers become placeholders whatever their case, and the blank,
        // empty and numeric suffixes do not stop the load.
        const QJsonObject exec{{"name", "Pdf2Png-1.2-rc"},
                               {"exec", "run.sh *glim_input_path* --out=*GLIM_OUTPUT_PATH*"},
                               {"suffix", QJsonArray{".PDF", " pdf ", "", 7}}};
        QTest::newRow("exec form") << exec << true << QString() << "Pdf2Png"
                                   << QStringList{"${input_file}", "--out=${output_file}"};
        // Still recognised as an older manifest, so the user gets the reason for the refusal and
        // not a complaint about the canonical form.
        QJsonObject oit = exec;
        oit["exec"] = "run.sh ${OIT}";
        QTest::newRow("exec OIT") << oit << true << "OIT-based plugins are not supported in Glim 4.0.0 or later"
                                  << QString() << QStringList();
        QJsonObject onlyProgram = exec;
        onlyProgram["exec"] = "run.sh";
        QTest::newRow("exec no arguments")
            << onlyProgram << true << "Convert plugin requires arguments." << QString() << QStringList();
        // "mytool" lies in the PATH folder of the test package, but the older form looks for its
        // program only inside the package.
        QJsonObject pathProgram = exec;
        pathProgram["exec"] = "mytool x";
        QTest::newRow("exec program only on PATH")
            << pathProgram << true << "Target entry file does not exist or is not a file: @R@/mytool" << QString()
            << QStringList();
        // The type is again read without its blank and its capitals, and "formats" may be a plain
        // string in place of a list.
        const QJsonObject typed{
            {"type", "DLL "}, {"name", "V"}, {"version", "1"}, {"entry", "viewer.so"}, {"formats", "dv"}};
        QTest::newRow("typed library .so") << typed << true << QString() << "V" << QStringList();
        // run.sh exists and is inside the package, so it is refused for its kind alone.
        QJsonObject typedExe = typed;
        typedExe["entry"] = "run.sh";
        QTest::newRow("typed library not a library")
            << typedExe << true << "DLL plugin requires entry with .dll extension" << QString() << QStringList();
        // The type is changed as well, because a library entry would be refused for its ending
        // before the link mattered.
        QJsonObject typedLink = typed;
        typedLink["type"] = "convert";
        typedLink["entry"] = "link.py";
        typedLink["args"] = "-i ${input_file}";
        QTest::newRow("typed entry link leads out")
            << typedLink << true << "Path traversal detected in entry 'link.py'" << QString() << QStringList();
        // Once a type is present, even an unknown one, the manifest is read as the typed form and
        // its "exec" is not used; the typed form then misses a version.
        QJsonObject viewerType = exec;
        viewerType["type"] = "viewer";
        QTest::newRow("unknown type with exec keys")
            << viewerType << true << "Legacy plugin missing version." << QString() << QStringList();
        // One field of the canonical form is enough: the probe says no, and the loader itself
        // refuses as well if it is called anyway.
        QJsonObject canonicalKeys = typed;
        canonicalKeys["backend"] = "dll";
        QTest::newRow("canonical keys") << canonicalKeys << false << "Manifest contains canonical schema fields."
                                        << QString() << QStringList();
    }
    void legacyManifests()
    {
        QFETCH(QJsonObject, manifest);
        QFETCH(QString, error);
        Package p;
        writeFile(p.root + "/plugin.json", QJsonDocument(manifest).toJson());
        const ManifestLoadContext c = p.context();
        // The probe and the loader are checked separately, since a manifest may be recognised as
        // legacy and still be refused.
        QTEST(isLegacyManifest(c.manifestPath, c.packageRoot), "legacy");
        const ManifestLoadResult r = loadLegacyManifest(c);
        error.replace("@R@", QFileInfo(p.root).canonicalFilePath());
        QCOMPARE(r.errors, error.isEmpty() ? QStringList() : QStringList{error});
        // Refused rows end here; what follows needs a record.
        if (!r.record)
            return;
        QTEST(r.record->name, "name");
        // A plug-in read from an older manifest starts out disabled, although the manifest says
        // nothing about it.
        QVERIFY(!r.record->state.enabled);
        QCOMPARE(r.record->executionContract, ExecutionContract::Legacy);
        QVERIFY(r.record->id.startsWith("legacy.plugin."));
        QTEST(findInvocation(r.record->invocations, ExtensionCapability::Preview).arguments, "args");
    }

    void versionGate_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("ok");
        QTest::newRow("newer needed") << "4.8.1"
                                      << "4.8.0" << false;
        // The current version 0.0.1 marks a development build and satisfies every minimum, even
        // 9.9.9.
        QTest::newRow("development build") << "9.9.9"
                                           << "0.0.1" << true;
        QTest::newRow("empty minimum") << ""
                                       << "4.8.0" << true;
        // A minimum that cannot be read as a version does not hold the plug-in back, just like an
        // empty one.
        QTest::newRow("unparsable minimum") << "abc"
                                            << "4.8.0" << true;
        // The missing third part counts as nothing extra, so 4.8 is met by 4.8.0.
        QTest::newRow("shorter minimum") << "4.8"
                                         << "4.8.0" << true;
        // All three shared parts are equal, and the additional 1 makes the minimum the greater of
        // the two.
        QTest::newRow("longer minimum") << "4.8.0.1"
                                        << "4.8.0" << false;
        // The exception is for exactly 0.0.1. With a fourth part the usual comparison applies, and
        // 0.0.2 is newer.
        QTest::newRow("0.0.1.0 is not special") << "0.0.2"
                                                << "0.0.1.0" << false;
    }
    void versionGate()
    {
        QFETCH(QString, minimum);
        QFETCH(QString, current);
        QTEST(versionSatisfies(minimum, current), "ok");
    }
};

GLIM_TEST_CLASS(TestManifests)
#include "tst_manifests.moc"
