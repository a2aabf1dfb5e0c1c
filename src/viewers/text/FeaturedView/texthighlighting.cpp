/*
 * Picks the syntax definition for a file name from one lazily built repository, and translates
 * strings in the text viewer's context. Asking for a definition builds the repository if nothing
 * has used it yet.
 */
#include "viewers/text/FeaturedView/texthighlighting.h"

#include "viewers/text/syntax/definition.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

QString textViewerTr(const char* text)
{
    return QCoreApplication::translate("TextViewer", text);
}

namespace glim_text {

QString definitionNameForFile(const QString& path)
{
    // Directories are stripped first, so the match rests on the last path component alone.
    const KSyntaxHighlighting::Definition def =
        highlighting::repository().definitionForFileName(QFileInfo(path).fileName());
    if (!def.isValid())
        return QStringLiteral("none");
    return def.name().toLower();
}

namespace highlighting {

KSyntaxHighlighting::Repository& repository()
{
    // Built on first use; loading the built-in definitions reads only their headers.
    static std::unique_ptr<KSyntaxHighlighting::Repository> instance =
        std::make_unique<KSyntaxHighlighting::Repository>();
    return *instance;
}

} // namespace highlighting

} // namespace glim_text
