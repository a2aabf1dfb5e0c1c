/*
 * Builds the two halves of an extension's state separately: writePackage puts files on disk, while
 * the item functions only return maps and touch no file. A canonical item finds its package
 * through the folder it names, so a test passes the same root and id to both. Legacy items are
 * made in two steps, legacyData for the payload and legacyItem for the wrapper around it.
 */
#pragma once
// Small fixtures of the extension state tests: canonical packages on disk, and stored registry items of each kind.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

namespace statekit {

// Creates missing parent folders first; if that fails, the open fails too and the result is false.
// A short write also counts as failure.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes) == bytes.size();
}

// A process plug-in package with a Preview and a Property invocation; `extra` replaces top-level manifest keys (a
// null value removes one).
inline bool writePackage(const QString& root, const QString& id, const QJsonObject& extra = {})
{
    QJsonObject m{{"schema_version", 1},
                  {"id", id},
                  {"name", id + " name"},
                  {"backend", "process"},
                  {"capabilities", QJsonArray{"preview", "property"}},
                  {"extensions", QJsonArray{"txt", "md"}},
                  {"command", "run.sh"},
                  {"invocations",
                   QJsonObject{{"preview", QJsonObject{{"arguments", QJsonArray{"${input_file}", "${output_file}"}}}},
                               {"property", QJsonObject{{"arguments", QJsonArray{"--json", "${input_file}"}}}}}}};
    // Replacement is whole, not merged: an extra "invocations" holding only "preview" drops the
    // default "property" one, and {"command", null} leaves the manifest with no command at all.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().isNull())
            m.remove(it.key());
        else
            m.insert(it.key(), it.value());
    }
    if (!writeFile(root + "/run.sh", "#!/bin/sh\nexit 0\n"))
        return false;
    // The process backend's command has to be executable, and a newly written file is not. The
    // bits it already has are kept.
    QFile::setPermissions(root + "/run.sh", QFile::permissions(root + "/run.sh") | QFile::ExeOwner);
    return writeFile(root + "/plugin.json", QJsonDocument(m).toJson());
}

inline QVariantMap canonicalItem(const QString& id, const QString& root, const QVariantMap& extra = {})
{
    QVariantMap item{
        {"schema_version", 2},
        {"execution_contract", "canonical_v1"},
        {"id", id},
        {"manifest_reference", QVariantMap{{"package_root", root}, {"manifest_relative_path", "plugin.json"}}}};
    // Unlike in writePackage, a null value here is stored under its key and removes nothing. A
    // "manifest_reference" in extra replaces the whole nested map.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        item.insert(it.key(), it.value());
    return item;
}

inline QVariantMap userControlItem(const QString& id, const QString& executable = "/bin/true",
                                   const QStringList& extensions = {"txt"})
{
    return {{"schema_version", 3},
            {"execution_contract", "user_control_v1"},
            {"id", id},
            {"user_control_action", QVariantMap{{"executable", executable}, {"extensions", extensions}}},
            {"capability_hints", QVariantList{2}}};
}

// An older local plug-in entry: "dll" or "convert".
inline QVariantMap legacyData(const QString& type, const QString& name, const QString& path,
                              const QVariantMap& extra = {})
{
    // Any type other than "dll" gets the script entry, so a misspelt type passes as a converter.
    QVariantMap data{{"type", type},
                     {"name", name},
                     {"path", path},
                     {"entry", type == "dll" ? "view.so" : "conv.sh"},
                     {"formats", QStringList{"abc"}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return data;
}

// The index is stored as given; items built with the default all carry source_index 0, so a test
// with several passes its own numbers.
inline QVariantMap legacyItem(const QString& id, const QVariantMap& data, int index = 0)
{
    return {{"schema_version", 2},
            {"execution_contract", "legacy"},
            {"id", id},
            {"legacy_payload", QVariantMap{{"source", "plugins_local"}, {"source_index", index}, {"data", data}}}};
}

} // namespace statekit
