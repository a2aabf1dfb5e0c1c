/*
 * Checks a parsed manifest object step by step and fills an ExtensionRecord from it; the last two
 * functions hold override lists against the same rules. The steps build on one another: the
 * capability step reads r.backend, later ones read r.capabilities, and the invocation step also
 * needs the declared names that validateCapabilities() collected. The bounds test in
 * validateTopLevelFields() has to come before them. A step that returns false may leave the record
 * partly filled, so such a record is not to be used. Warnings do not stop the load.
 */
#include "plugins/manifestvalidators.h"

#include "plugins/manifestbounds.h"
#include "plugins/manifestrules.h"
#include "utilities/commandresolver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QVersionNumber>

namespace {

// For fixed messages whose one %1 is the manifest path. Messages that also quote manifest text
// call arg() with two values, which are put in together, so a "%1" or "%2" inside the quoted text
// is not replaced in turn.
QString in(const char* text, const ManifestLoadContext& c)
{
    return QString::fromLatin1(text).arg(c.manifestPath);
}

bool fail(QStringList& errors, const QString& text)
{
    errors << text;
    return false;
}

// The override checks' form: an error list the caller may leave out.
bool fail(QStringList* errors, const QString& text)
{
    if (errors)
        *errors << text;
    return false;
}

// Clearing comes before the checks, so results of an earlier call don't mix in. The list given as
// normalized must not be the one being checked, which would then be emptied unread.
void clearOverrideOutputs(QStringList* normalized, QStringList* errors)
{
    if (normalized)
        normalized->clear();
    if (errors)
        errors->clear();
}

// A name missing from this list causes a warning in validateTopLevelFields(), not a refusal. A new
// root field has to be added here; a new invocation field belongs in invocationFields() as well,
// because a flat manifest keeps those at the root.
const QStringList& knownTopLevel()
{
    static const QStringList names{QStringLiteral("schema_version"),
                                   QStringLiteral("id"),
                                   QStringLiteral("name"),
                                   QStringLiteral("version"),
                                   QStringLiteral("author"),
                                   QStringLiteral("description"),
                                   QStringLiteral("homepage"),
                                   QStringLiteral("release_date"),
                                   QStringLiteral("releaseDate"),
                                   QStringLiteral("icon_path"),
                                   QStringLiteral("iconPath"),
                                   QStringLiteral("appMinVersion"),
                                   QStringLiteral("backend"),
                                   QStringLiteral("capabilities"),
                                   QStringLiteral("extensions"),
                                   QStringLiteral("invocations"),
                                   QStringLiteral("command"),
                                   QStringLiteral("entry"),
                                   QStringLiteral("arguments"),
                                   QStringLiteral("interpreter"),
                                   QStringLiteral("timeout_ms"),
                                   QStringLiteral("success_exit_codes"),
                                   QStringLiteral("result_schema"),
                                   QStringLiteral("no_cache"),
                                   QStringLiteral("close_after_success")};
    return names;
}

const QStringList& invocationFields()
{
    static const QStringList names{QStringLiteral("command"),       QStringLiteral("entry"),
                                   QStringLiteral("arguments"),     QStringLiteral("interpreter"),
                                   QStringLiteral("timeout_ms"),    QStringLiteral("success_exit_codes"),
                                   QStringLiteral("result_schema"), QStringLiteral("no_cache")};
    return names;
}

bool isThreeSegmentVersion(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    if (!re.match(text).hasMatch())
        return false;
    qsizetype suffix = 0;
    // The digits are parsed as well because the pattern sets no size limit: a segment too large
    // for an int ends the parse early, so the segment count or the suffix position no longer fits.
    const QVersionNumber v = QVersionNumber::fromString(text, &suffix);
    return !v.isNull() && v.segmentCount() == 3 && suffix == text.size();
}

// The member's own value, else the root's.
QJsonValue field(const QJsonObject& member, const QJsonObject& root, const QString& name)
{
    // Presence decides, not validity: a member with "command": null hides the root's command and
    // then fails the string test in parseInvocation().
    return member.contains(name) ? member.value(name) : root.value(name);
}

bool has(const QJsonObject& member, const QJsonObject& root, const QString& name)
{
    return member.contains(name) || root.contains(name);
}

} // namespace

bool validateTopLevelFields(const QJsonObject& m, const ManifestLoadContext& c, QStringList& warnings,
                            QStringList& errors)
{
    // First of all: no later check may quote, trim or copy a text of megabytes.
    if (const QString bounds = manifestBoundsError(m); !bounds.isEmpty())
        return fail(errors, QStringLiteral("%1 in %2").arg(bounds, c.manifestPath));
    if (m.contains(QStringLiteral("app_min_version")))
        return fail(errors, in("Manifest field 'app_min_version' is not accepted; use 'appMinVersion' in %1", c));
    // As unknown fields these names would give no more than a warning; the loop makes them fatal,
    // and it runs before the warnings so that a refused manifest does not add them.
    for (const char* name :
         {"enabled", "addedAt", "ordering", "execution_contract", "title_ctrl_visibility", "window_size"}) {
        if (m.contains(QLatin1String(name)))
            return fail(errors, QStringLiteral("Manifest contains prohibited internal-only field '%1' in %2")
                                    .arg(QLatin1String(name), c.manifestPath));
    }
    for (const QString& key : m.keys())
        if (!knownTopLevel().contains(key))
            warnings << QStringLiteral("Unknown top-level field '%1' in %2").arg(key, c.manifestPath);
    return true;
}

bool validateManifestIdentity(const QJsonObject& m, const ManifestLoadContext& c, ExtensionRecord& r,
                              QStringList& errors)
{
    int schema = 0;
    if (!readStrictInt(m.value(QStringLiteral("schema_version")), &schema) || schema != 1)
        return fail(errors, in("Missing or invalid 'schema_version' (must be integer 1) in %1", c));
    r.schemaVersion = 1;
    const QJsonValue id = m.value(QStringLiteral("id"));
    if (!id.isString())
        return fail(errors, in("Field 'id' must be a string in %1", c));
    const QString idText = id.toString();
    // Tested before the pattern so that " a.b" gets a message of its own. The ID is refused and
    // not trimmed, whereas the texts further down are trimmed.
    if (idText != idText.trimmed())
        return fail(errors, in("Field 'id' cannot contain leading or trailing whitespace in %1", c));
    // Two or more parts joined by dots, in lowercase letters, digits, "_" and "-", with a letter
    // or digit at both ends of a part: "acme.pdf-view" passes, while "viewer" (no dot),
    // "Acme.view" and "acme.-view" fail.
    static const QRegularExpression grammar(
        QStringLiteral("^[a-z0-9]([a-z0-9_-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9_-]*[a-z0-9])?)+$"));
    if (idText.isEmpty() || !grammar.match(idText).hasMatch())
        return fail(errors, QStringLiteral("Invalid plugin ID '%1' in %2").arg(idText, c.manifestPath));
    r.id = idText;
    // The types are checked in one pass before the values are read, because toString() turns a
    // number or null into an empty string, and text() would take "version": 2 for a missing
    // version.
    for (const char* name : {"name", "version", "author", "description", "homepage", "release_date", "releaseDate",
                             "icon_path", "iconPath", "appMinVersion"}) {
        const QString key = QLatin1String(name);
        if (m.contains(key) && !m.value(key).isString())
            return fail(errors, QStringLiteral("Field '%1' must be a string in %2").arg(key, c.manifestPath));
    }
    auto text = [&m](const char* key) { return m.value(QLatin1String(key)).toString().trimmed(); };
    r.name = text("name");
    if (r.name.isEmpty())
        return fail(errors, in("Missing required 'name' field in %1", c));
    r.version = text("version");
    r.author = text("author");
    r.description = boundedManifestDescription(text("description"));
    r.homepage = text("homepage");
    if (m.contains(QStringLiteral("appMinVersion"))) {
        const QString v = text("appMinVersion");
        if (!isThreeSegmentVersion(v))
            return fail(errors, QStringLiteral("Field '%1' must be a three-segment version string (major.minor.patch) "
                                               "in %2")
                                    .arg(QStringLiteral("appMinVersion"), c.manifestPath));
        r.appMinVersion = v;
    }
    // The snake-case name wins when both are there, even if its text is blank, since the test is
    // for presence. The icon names below follow the same order.
    if (m.contains(QStringLiteral("release_date")))
        r.releaseDate = text("release_date");
    else if (m.contains(QStringLiteral("releaseDate")))
        r.releaseDate = text("releaseDate");
    if (m.contains(QStringLiteral("icon_path")))
        r.iconPath = text("icon_path");
    else if (m.contains(QStringLiteral("iconPath")))
        r.iconPath = text("iconPath");
    return true;
}

// The comparison is exact, so "Process" is refused. validateCapabilities(), validateInvocations()
// and validateArgumentsOverride() depend on the value set here, so this has to run before them.
bool validateBackend(const QJsonObject& m, const ManifestLoadContext& c, ExtensionRecord& r, QStringList& errors)
{
    const QJsonValue v = m.value(QStringLiteral("backend"));
    if (!v.isString())
        return fail(errors, in("Field 'backend' must be a string in %1", c));
    if (v.toString() == QLatin1String("process"))
        r.backend = ExtensionBackend::Process;
    else if (v.toString() == QLatin1String("dll"))
        r.backend = ExtensionBackend::Dll;
    else
        return fail(errors, QStringLiteral("Invalid backend '%1' in %2").arg(v.toString(), c.manifestPath));
    return true;
}

// Fills two sets: declared gets the raw strings, unknown ones too, and r.capabilities the
// recognised ones. validateInvocations() needs the first to tell an undeclared invocation key from
// one that is declared but unknown. Naming a capability twice leaves a single entry, so the size
// of the set counts distinct capabilities.
bool validateCapabilities(const QJsonObject& m, const ManifestLoadContext& c, ExtensionRecord& r,
                          QSet<QString>& declared, QStringList& warnings, QStringList& errors)
{
    const QJsonValue v = m.value(QStringLiteral("capabilities"));
    if (!v.isArray())
        return fail(errors, in("Field 'capabilities' must be a JSON array in %1", c));
    const QJsonArray caps = v.toArray();
    if (caps.isEmpty())
        return fail(errors, in("Field 'capabilities' cannot be an empty array in %1", c));
    declared.clear();
    for (const QJsonValue& e : caps) {
        if (!e.isString())
            return fail(errors, in("All elements in 'capabilities' must be strings in %1", c));
        const QString key = e.toString();
        declared.insert(key);
        const auto cap = capabilityFromKey(key);
        if (!cap) {
            warnings << QStringLiteral("Unknown capability '%1' in %2").arg(key, c.manifestPath);
            continue;
        }
        if (r.backend == ExtensionBackend::Dll && *cap == ExtensionCapability::Property)
            return fail(errors, in("DLL backend does not support Property capability in %1", c));
        if (r.backend == ExtensionBackend::Dll && *cap == ExtensionCapability::Control)
            return fail(errors, in("DLL backend does not support Control capability in %1", c));
        r.capabilities.insert(*cap);
    }
    // An array of nothing but unknown names gets this far with warnings alone. Refusing it here is
    // what lets validateInvocations() take the first element of the set without a test.
    if (r.capabilities.isEmpty())
        return fail(errors, in("No valid capabilities specified in %1", c));
    return true;
}

bool validateCloseAfterSuccess(const QJsonObject& m, const ManifestLoadContext& c, ExtensionRecord& r,
                               QStringList& errors)
{
    const QString key = QStringLiteral("close_after_success");
    if (!m.contains(key))
        return true;
    if (!m.value(key).isBool())
        return fail(errors, QStringLiteral("Field '%1' must be a boolean in %2").arg(key, c.manifestPath));
    // Reads the capability set, so validateCapabilities() must have run. A value of false is
    // refused as well when Control is missing, since the presence of the field is what counts.
    if (!r.capabilities.contains(ExtensionCapability::Control))
        return fail(
            errors,
            QStringLiteral("Field '%1' is only supported for the Control capability in %2").arg(key, c.manifestPath));
    r.closeAfterSuccess = m.value(key).toBool();
    return true;
}

bool validateExtensions(const QJsonObject& m, const ManifestLoadContext& c, ExtensionRecord& r, QStringList& errors)
{
    const QJsonValue v = m.value(QStringLiteral("extensions"));
    if (!v.isArray())
        return fail(errors, in("Missing or invalid 'extensions' field (must be a JSON array) in %1", c));
    const QJsonArray list = v.toArray();
    if (list.isEmpty())
        return fail(errors, in("Field 'extensions' cannot be an empty array in %1", c));
    const bool matchersAllowed =
        r.capabilities.contains(ExtensionCapability::Control) || r.capabilities.contains(ExtensionCapability::Property);
    for (const QJsonValue& e : list) {
        if (!e.isString())
            return fail(errors, in("All elements in 'extensions' must be strings in %1", c));
        const QString s = e.toString();
        if (s != s.trimmed())
            return fail(errors, in("Extension elements cannot contain leading or trailing whitespace in %1", c));
        // A string with "${" in it must be a matcher token as a whole: "x${type_pdf}" is refused
        // as unknown.
        if (s.contains(QLatin1String("${"))) {
            if (!isKnownMatcherToken(s))
                return fail(errors,
                            QStringLiteral("Unknown extension matcher Token '%1' in %2").arg(s, c.manifestPath));
            if (!matchersAllowed)
                return fail(errors, QStringLiteral("Extension matcher Token '%1' is only supported for Control or "
                                                   "Property capability in %2")
                                        .arg(s, c.manifestPath));
        }
        // Stored in lowercase and without one leading dot, so ".PDF", "pdf" and "PDF" end as one
        // "pdf" entry, while "..gz" keeps its second dot. A lone "." becomes empty and is refused
        // below.
        QString n = s.toLower();
        if (n.startsWith(QLatin1Char('.')))
            n.remove(0, 1);
        if (n.isEmpty())
            return fail(errors, in("Extension elements cannot be empty in %1", c));
        if (!r.extensions.contains(n))
            r.extensions << n;
    }
    return true;
}

// Accepts two layouts: an "invocations" object with a member per capability or, for a plug-in with
// one capability, the invocation fields at the root. The object takes precedence even with a
// single capability, and root fields then act as defaults for its members.
bool validateInvocations(const QJsonObject& m, const ManifestLoadContext& c, const QString& packageRoot,
                         const QSet<QString>& declared, ExtensionRecord& r, QStringList& warnings, QStringList& errors)
{
    const bool multi = r.capabilities.size() >= 2;
    // Members inherit root fields, so no_cache at the root would reach Property and Control, where
    // parseInvocation() refuses it. Refusing it here gives a message that points at the root.
    // result_schema is the same case, as it belongs to Property.
    if (multi && m.contains(QStringLiteral("no_cache")))
        return fail(errors, in("Multi-capability plugins cannot declare 'no_cache' at the Root in %1", c));
    if (multi && m.contains(QStringLiteral("result_schema")))
        return fail(errors, in("Multi-capability plugins cannot declare 'result_schema' at the Root in %1", c));
    if (m.contains(QStringLiteral("invocations"))) {
        const QJsonValue v = m.value(QStringLiteral("invocations"));
        if (!v.isObject())
            return fail(errors, in("Field 'invocations' must be a JSON object in %1", c));
        const QJsonObject inv = v.toObject();
        for (const QString& key : inv.keys()) {
            // The test is against the raw names: with "foo" declared but unknown, a "foo" member
            // causes a warning, while an undeclared "bar" member refuses the manifest.
            if (!declared.contains(key))
                return fail(errors, QStringLiteral("Invocation mapping contains capability '%1' which is not declared "
                                                   "in 'capabilities' in %2")
                                        .arg(key, c.manifestPath));
            if (!capabilityFromKey(key))
                warnings << QStringLiteral("Ignoring invocation member for unknown capability '%1' in %2")
                                .arg(key, c.manifestPath);
        }
        // Going through the capabilities and not the JSON keys finds a declared capability that
        // has no member. The fixed order also settles whose error comes first.
        for (ExtensionCapability cap :
             {ExtensionCapability::Preview, ExtensionCapability::Property, ExtensionCapability::Control}) {
            if (!r.capabilities.contains(cap))
                continue;
            const QString key = capabilityKey(cap);
            if (!inv.contains(key))
                return fail(errors, QStringLiteral("Missing invocation mapping for capability '%1' in invocations "
                                                   "object in %2")
                                        .arg(key, c.manifestPath));
            if (!inv.value(key).isObject())
                return fail(errors, QStringLiteral("Invocation for capability '%1' must be a JSON object in %2")
                                        .arg(key, c.manifestPath));
            // A fresh object per capability, so the arguments or exit codes of one do not carry
            // over to the next. It enters the record once parsing has succeeded.
            ExtensionInvocation out;
            if (!parseInvocation(inv.value(key).toObject(), m, c, packageRoot, r.backend, cap, out, warnings, errors))
                return false;
            r.invocations.insert(cap, out);
        }
        return true;
    }
    if (!multi) {
        // Needs a non-empty set, which validateCapabilities() ensures. The root is then passed as
        // member and root at once, which parseInvocation() recognises by comparing the two.
        const ExtensionCapability cap = *r.capabilities.constBegin();
        ExtensionInvocation out;
        if (!parseInvocation(m, m, c, packageRoot, r.backend, cap, out, warnings, errors))
            return false;
        r.invocations.insert(cap, out);
        return true;
    }
    return fail(errors, in("Multi-capability plugins require an 'invocations' object in %1", c));
}

// Works in two rounds: first the types and combinations of the fields present, then paths, command
// and values, which are written to out as they pass. Absent optional fields leave the defaults of
// out in place. For example, a member with just "arguments": ["-p"] over a root with "command":
// "tool" and "timeout_ms": 5000 takes the command and the timeout from the root.
bool parseInvocation(const QJsonObject& member, const QJsonObject& root, const ManifestLoadContext& context,
                     const QString& packageRoot, ExtensionBackend backend, ExtensionCapability capability,
                     ExtensionInvocation& out, QStringList& warnings, QStringList& errors)
{
    // In the flat layout the two are equal, and fields such as "id" or "name" would be reported as
    // unknown here although validateTopLevelFields() has dealt with them.
    if (member != root) {
        for (const QString& key : member.keys())
            if (!invocationFields().contains(key))
                warnings << QStringLiteral("Unknown field '%1' in invocation object").arg(key);
    }
    auto value = [&](const char* name) { return field(member, root, QLatin1String(name)); };
    auto present = [&](const char* name) { return has(member, root, QLatin1String(name)); };
    int number = 0;
    if (present("command") && !value("command").isString())
        return fail(errors, QStringLiteral("Field 'command' must be a string"));
    if (present("entry") && !value("entry").isString())
        return fail(errors, QStringLiteral("Field 'entry' must be a string"));
    if (present("arguments") && !value("arguments").isArray())
        return fail(errors, QStringLiteral("Field 'arguments' must be a JSON array"));
    if (present("interpreter") && !value("interpreter").isObject())
        return fail(errors, QStringLiteral("Field 'interpreter' must be a JSON object"));
    // -1 is the lowest value let through, and 0 is accepted as well; 1.5 or the string "5000" is
    // refused.
    if (present("timeout_ms") && (!readStrictInt(value("timeout_ms"), &number) || number < -1))
        return fail(errors, QStringLiteral("Field 'timeout_ms' must be a valid integer >= -1"));
    if (present("success_exit_codes") && !value("success_exit_codes").isArray())
        return fail(errors, QStringLiteral("Field 'success_exit_codes' must be a JSON array"));
    if (present("result_schema") && (!readStrictInt(value("result_schema"), &number) || number != 1))
        return fail(errors, QStringLiteral("Field 'result_schema' must be integer 1"));
    if (present("no_cache") && !value("no_cache").isBool())
        return fail(errors, QStringLiteral("Field 'no_cache' must be a boolean"));
    if (present("no_cache") && capability != ExtensionCapability::Preview)
        return fail(errors, QStringLiteral("Field 'no_cache' is only applicable to Preview capability"));
    if (present("result_schema") && capability != ExtensionCapability::Property)
        return fail(errors, QStringLiteral("Field 'result_schema' is only applicable to Property capability"));
    // The list leaves out entry, which a DLL needs, and no_cache, which the test above has limited
    // to Preview. Fields inherited from the root count here too.
    if (backend == ExtensionBackend::Dll) {
        for (const char* name :
             {"command", "arguments", "interpreter", "timeout_ms", "success_exit_codes", "result_schema"})
            if (present(name))
                return fail(errors, QStringLiteral("DLL backend does not support '%1' field").arg(QLatin1String(name)));
    }
    const QString command = value("command").toString().trimmed();
    QString entry = value("entry").toString().trimmed();
    if (present("interpreter")) {
        const QJsonObject interp = value("interpreter").toObject();
        for (const QString& key : interp.keys())
            if (key != QLatin1String("kind") && key != QLatin1String("entry"))
                warnings << QStringLiteral("Unknown field '%1' in interpreter object").arg(key);
        if (!interp.value(QStringLiteral("kind")).isString() || !interp.value(QStringLiteral("entry")).isString())
            return fail(errors, QStringLiteral("Field 'interpreter' requires string 'kind' and 'entry'"));
        const QString kind = interp.value(QStringLiteral("kind")).toString().trimmed();
        const QString script = interp.value(QStringLiteral("entry")).toString().trimmed();
        if (kind.isEmpty() || script.isEmpty())
            return fail(errors, QStringLiteral("Field 'interpreter' requires non-empty 'kind' and 'entry'"));
        // The interpreter's entry replaces the plain one, so the script goes through the path
        // checks below.
        entry = script;
    }
    if (!entry.isEmpty()) {
        if (QDir::isAbsolutePath(entry) || entry.startsWith(QLatin1Char('\\')))
            return fail(errors, QStringLiteral("Entry path must be relative to packageRoot: '%1'").arg(entry));
        static const QRegularExpression sep(QStringLiteral("[/\\\\]"));
        // Both separators split the text, so a ".." between backslashes is caught too. Even
        // "lib/../x" is refused, although it would stay inside the package; "a..b" is an ordinary
        // name.
        if (entry.split(sep, Qt::SkipEmptyParts).contains(QStringLiteral("..")))
            return fail(errors, QStringLiteral("Path traversal detected in entry '%1'").arg(entry));
        const QString full = QDir::cleanPath(packageRoot + QLatin1Char('/') + QDir::fromNativeSeparators(entry));
        if (!QFileInfo(full).isFile())
            return fail(errors, QStringLiteral("Target entry file does not exist or is not a file: %1").arg(full));
        if (!isPathUnder(full, packageRoot))
            return fail(errors, QStringLiteral("Path traversal detected in entry '%1'").arg(entry));
        out.entry = entry;
    }
    if (backend == ExtensionBackend::Dll) {
        if (entry.isEmpty())
            return fail(errors, QStringLiteral("DLL backend requires a non-empty 'entry' field"));
        if (!isLibraryEntry(entry))
            return fail(errors, QStringLiteral("DLL backend entry must be a .dll file: '%1'").arg(entry));
    } else {
        if (command.isEmpty())
            return fail(errors, QStringLiteral("Process backend requires a non-empty 'command' field"));
        const QString resolved =
            resolveInvocationCommand(command, packageRoot, context.environment, &warnings, &errors);
        // The resolver has put its own error in the list, so no second one is added.
        if (resolved.isEmpty())
            return false;
        out.command = resolved;
    }
    if (present("arguments")) {
        // The list is replaced as a whole: a member's array is not joined to the root's, and an
        // empty array means no arguments.
        out.arguments.clear();
        for (const QJsonValue& a : value("arguments").toArray()) {
            if (!a.isString())
                return fail(errors, QStringLiteral("All elements in 'arguments' must be strings"));
            QString accepted;
            if (!validateArgumentPlaceholders(a.toString(), capability, &accepted, &errors))
                return false;
            out.arguments << accepted;
        }
    }
    if (present("timeout_ms")) {
        // Read again because the result_schema test shares number: with timeout_ms 5000 and
        // result_schema 1 it holds 1 by now. The return value can be ignored, as the same value
        // passed before.
        readStrictInt(value("timeout_ms"), &number);
        out.timeoutMs = number;
    }
    if (present("success_exit_codes")) {
        const QJsonArray codes = value("success_exit_codes").toArray();
        if (codes.isEmpty())
            return fail(errors, QStringLiteral("Field 'success_exit_codes' cannot be an empty array"));
        // The manifest's list replaces the defaults and does not extend them, so [2] leaves 2 as
        // the one code.
        out.successExitCodes.clear();
        for (const QJsonValue& code : codes) {
            if (!readStrictInt(code, &number))
                return fail(errors, QStringLiteral("All elements in 'success_exit_codes' must be integers"));
            out.successExitCodes << number;
        }
    }
    if (present("result_schema"))
        out.resultSchema = 1;
    if (present("no_cache"))
        out.noCache = value("no_cache").toBool();
    return true;
}

// Applies the element rules of validateExtensions() to a plain list, with messages that name no
// manifest. An empty list is accepted here. On failure normalized may already hold the elements
// before the bad one, so it counts just when the result is true.
bool validateExtensionsOverride(const QSet<ExtensionCapability>& capabilities, const QStringList& values,
                                QStringList* normalized, QStringList* errors)
{
    clearOverrideOutputs(normalized, errors);
    const bool matchersAllowed =
        capabilities.contains(ExtensionCapability::Control) || capabilities.contains(ExtensionCapability::Property);
    QStringList out;
    for (const QString& v : values) {
        if (v != v.trimmed())
            return fail(errors, QStringLiteral("Extension override cannot contain leading or trailing whitespace."));
        if (v.contains(QLatin1String("${"))) {
            if (!isKnownMatcherToken(v))
                return fail(errors, QStringLiteral("Unknown extension matcher Token '%1'.").arg(v));
            if (!matchersAllowed)
                return fail(
                    errors,
                    QStringLiteral("Extension matcher Token '%1' is only supported for Control or Property capability.")
                        .arg(v));
        }
        QString n = v.toLower();
        if (n.startsWith(QLatin1Char('.')))
            n.remove(0, 1);
        if (n.isEmpty())
            return fail(errors, QStringLiteral("Extension override elements cannot be empty."));
        if (!out.contains(n)) {
            out << n;
            if (normalized)
                normalized->append(n);
        }
    }
    return true;
}

// Needs a record whose backend, capabilities and invocations have been filled by the steps above,
// since the override is judged against them.
bool validateArgumentsOverride(const ExtensionRecord& record, ExtensionCapability capability, const QStringList& values,
                               QStringList* normalized, QStringList* errors)
{
    clearOverrideOutputs(normalized, errors);
    if (!record.capabilities.contains(capability) || !record.invocations.contains(capability))
        return fail(errors, QStringLiteral("Argument override targets an unavailable capability."));
    if (record.backend == ExtensionBackend::Dll && !values.isEmpty())
        return fail(errors, QStringLiteral("DLL backend does not support non-empty argument overrides."));
    // The suffix comes from the resolved command, so a manifest command in quotes or with a
    // relative path is judged by the file it led to.
    const QString suffix = QFileInfo(record.invocations.value(capability).command).suffix().toLower();
    const bool shellScript = suffix == QLatin1String("cmd") || suffix == QLatin1String("bat");
    for (const QString& v : values) {
        QString accepted;
        QStringList own;
        if (!validateArgumentPlaceholders(v, capability, &accepted, &own)) {
            if (errors)
                *errors += own;
            return false;
        }
        // cmd.exe reads the command line of a batch file by its own rules, where "a&b" can be
        // split into two commands. With run.bat as the command such an argument is refused; with a
        // plain executable it is accepted as it stands.
        if (record.backend == ExtensionBackend::Process && shellScript && hasUnsafeShellMetacharacter(v))
            return fail(errors, QStringLiteral("Unsafe shell metacharacter in process argument override."));
        if (normalized)
            normalized->append(accepted);
    }
    return true;
}
