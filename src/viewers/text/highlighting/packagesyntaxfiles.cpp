/*
 * Checks the syntax files of a package before they are used, reading their headers through the
 * shared definition reader. The folder check runs the file check over the listed names and gathers
 * the messages, while the file check stops at its first failed test. Both outputs are optional and
 * are cleared on entry, so a null pointer leaves just the yes or no.
 */
#include "viewers/text/highlighting/packagesyntaxfiles.h"

#include "viewers/text/highlighting/customsyntaxdefinitions.h"

#include <QDir>
#include <QFileInfo>

namespace glim_text::highlighting {

namespace {

// 512 KiB; a file of exactly this size still passes.
constexpr qint64 kMaxFileBytes = 0x80000;

} // namespace

QStringList listPackageSyntaxFiles(const QString& packageRoot)
{
    return QDir(packageRoot + QStringLiteral("/syntax")).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
}

bool isValidExtensionWildcard(const QString& token)
{
    // "*.xml" leaves "xml" and is accepted; a bare "*" leaves nothing and is refused.
    return !normalizeExtensionPattern(token).isEmpty();
}

bool validatePackageSyntaxFile(const QString& path, QString* error)
{
    if (error)
        error->clear();
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // A file that does not exist has size 0 here, so it gets past the limit and is left to the
    // header reader.
    const qint64 size = QFileInfo(path).size();
    if (size > kMaxFileBytes)
        return fail(QStringLiteral("file is %1 bytes, the limit is %2").arg(size).arg(kMaxFileBytes));
    SyntaxDefinitionHeader header;
    QString message;
    if (!readSyntaxDefinitionHeader(path, &header, &message))
        return fail(message);
    if (!header.hasName || header.name.trimmed().isEmpty())
        return fail(QStringLiteral("missing or empty 'name' attribute"));
    if (!header.hasExtensions || header.extensions.isEmpty())
        return fail(QStringLiteral("missing or empty 'extensions' attribute"));
    // The header's tokens are already trimmed, so this flag is the one remaining trace of the
    // padding.
    if (header.extensionsPadded)
        return fail(QStringLiteral("'extensions' must not pad wildcards with whitespace; the syntax library matches "
                                   "the tokens verbatim, so a padded token never claims a file"));
    for (const QString& token : std::as_const(header.extensions))
        if (!isValidExtensionWildcard(token))
            return fail(QStringLiteral("invalid extension wildcard '%1' in 'extensions'").arg(token));
    // Priority is 0 both when absent and when not an integer, so absence is tested first to get
    // its own message.
    if (!header.hasPriority)
        return fail(QStringLiteral("missing 'priority' attribute; package definitions must declare a positive integer "
                                   "priority"));
    if (header.priority <= 0)
        return fail(QStringLiteral("'priority' must be a positive integer, got %1").arg(header.priority));
    if (!validateKateVersion(header, &message))
        return fail(message);
    return true;
}

bool validatePackageSyntaxFiles(const QString& packageRoot, QStringList* errors)
{
    if (errors)
        errors->clear();
    bool ok = true;
    // A package without a "syntax" folder lists no names and therefore passes.
    for (const QString& name : listPackageSyntaxFiles(packageRoot)) {
        const QString path = packageRoot + QStringLiteral("/syntax/") + name;
        QString message;
        if (!validatePackageSyntaxFile(path, &message)) {
            ok = false;
            if (errors)
                errors->append(QStringLiteral("%1: %2").arg(path, message));
        }
    }
    return ok;
}

} // namespace glim_text::highlighting
