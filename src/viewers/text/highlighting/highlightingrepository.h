#pragma once
// The process-wide syntax repository: the built-in definitions plus the "syntax" folders of the installed package
// roots and of the user's data folder. One holder per program installs itself as the current one; the repository is
// built on first use and rebuilt lazily after the roots change. User-interface thread only.

#include "syntax/repository.h"
#include "syntax/syntaxnamespace.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace glim_text::highlighting {

struct RepositoryConfig {
    // Roots of installed plug-in packages that may hold a "syntax" folder, in the order given.
    QStringList packageRoots;
    // The user's root (the data folder, with its trailing "/"), which may hold a "syntax" folder.
    QString userRoot;
};

class RepositoryHolder {
public:
    // Copies the config and becomes the current holder; nothing is loaded yet.
    explicit RepositoryHolder(const RepositoryConfig& config);
    ~RepositoryHolder();
    RepositoryHolder(const RepositoryHolder&) = delete;
    RepositoryHolder& operator=(const RepositoryHolder&) = delete;

    // The repository in force, built first when there is none.
    KSyntaxHighlighting::Repository* ensureRepository();
    // New roots: the repository in force is retired, the next use builds one from them.
    void setConfig(const RepositoryConfig& config);
    // Moves the repository in force to the retired ones (at most two are kept); nothing without one.
    void retireRepository();

    const RepositoryConfig& config() const { return m_config; }
    // The repository in force without building one (null before the first use and after a retirement).
    KSyntaxHighlighting::Repository* builtRepository() const { return m_repository.get(); }
    // Replaced repositories that stay alive, oldest first: views may still hold their definitions.
    std::vector<const KSyntaxHighlighting::Repository*> retiredRepositories() const;

private:
    RepositoryConfig m_config;
    std::unique_ptr<KSyntaxHighlighting::Repository> m_repository;
    std::vector<std::unique_ptr<KSyntaxHighlighting::Repository>> m_retired;
};

// Starts building the built-in definitions on a thread of their own; the first repository a holder builds takes
// them instead of loading them itself. The styles of the built-in `themes` named are read there too. For start-up,
// before anything needs the repository; once per process.
void prebuildBuiltinRepository(const QStringList& themes = {});

// A new holder with the given user root and no package roots; it becomes the current holder.
std::unique_ptr<RepositoryHolder> makeRepositoryHolder(const QString& userRoot);
// Hands a complete new config to the current holder (only a log line without one).
void setRoots(const RepositoryConfig& config);
// The repository in force (never null, hence a reference): the current holder's, else a fallback with the
// built-in definitions only.
KSyntaxHighlighting::Repository& repository();

// Purely textual: "*.tar.gz" gives "targz", "Makefile" gives "makefile"; no wildcard is interpreted.
QString suffixOfPattern(const QString& pattern);
// The suffixes the visible definitions of `repository` claim, "txt" first, each once, in definition order.
QStringList definitionSuffixes(const KSyntaxHighlighting::Repository& repository);
// definitionSuffixes of the repository in force, sorted ignoring case. While that repository is the prebuilt one
// with nothing added, the list was made on the prebuilding thread.
QStringList sortedDefinitionSuffixes();

} // namespace glim_text::highlighting
