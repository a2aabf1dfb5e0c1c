#pragma once
// Headers and conflicts of user and package syntax definitions. The syntax library loads such files itself; what is
// here only reads their root element and tells the log which files the library will refuse, which names are declared
// twice and who wins, which extensions two definitions of equal priority claim, and which files added nothing. The
// package checker uses the header reader and the version check for the syntax files of a package.

#include "syntax/syntaxnamespace.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace glim_syntax {
class Repository;
}

namespace glim_text::highlighting {

// The attributes of a definition file's <language> element.
struct SyntaxDefinitionHeader {
    QString name;
    int version = 0;        // the "version" text as a number, truncated toward zero; 0 when absent or not a number
    int priority = 0;       // decimal; 0 when absent or not an integer
    QStringList extensions; // split at ";", trimmed, empty parts dropped
    QString kateversion;    // the attribute text
    int kateMajor = 0;
    int kateMinor = 0;
    bool hasName = false;
    bool hasPriority = false;
    bool hasExtensions = false;
    bool hasKateversion = false;
    bool extensionsPadded = false; // some part of "extensions" had white space at an end
};

// One definition taken into the conflict analysis.
struct CustomDefinition {
    QString name;
    int version = 0;
    int priority = 0;
    QStringList extensions; // the patterns unchanged
    QString filePath;
    bool builtin = false; // a definition the repository had before the custom roots were added
};

// Reads the root element of the first 64 KiB of a definition file. True when it is <language>; the header (reset
// first) is then filled. On false the error names the reason.
bool readSyntaxDefinitionHeader(const QString& path, SyntaxDefinitionHeader* header, QString* error);
// True when the header's "kateversion" is dotted and at most the one the syntax library supports.
bool validateKateVersion(const SyntaxDefinitionHeader& header, QString* error);

// "*.xml" gives "xml", " *.tar.gz " gives "tar.gz", "*" gives an empty text; letter case stays.
QString normalizeExtensionPattern(const QString& pattern);
QString normalizedExtensionKey(const QString& pattern);
QString normalizedPathKey(const QString& path);

// The definition files of root/syntax whose header and version pass, in loading order; the others are logged.
QList<CustomDefinition> scanCustomDefinitions(const QString& root);
// The definitions of a repository (built-in ones only) that share a name or an extension with the custom ones.
QList<CustomDefinition> findShadowedBuiltins(const KSyntaxHighlighting::Repository& repository,
                                             const QList<CustomDefinition>& custom);
// Messages about names declared twice and extensions claimed at equal priority; candidates are the built-in
// entries first, then the custom ones in scan order.
QStringList resolveDuplicateDefinitions(const QList<CustomDefinition>& candidates);
// Messages about custom files that contributed no definition to the finished repository.
QStringList findFilesWithoutDefinition(const KSyntaxHighlighting::Repository& repository,
                                       const QList<CustomDefinition>& custom);

} // namespace glim_text::highlighting
