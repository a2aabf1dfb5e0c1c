#pragma once
// The process-wide list of resolvers, asked in order of priority (stable among equals). Plain files that no resolver
// wants pass through unchanged; failures come back as results with an empty local path and a kind in diagnostics.

#include "framework/resolvers/pathresolver.h"

#include <memory>
#include <vector>

class PathResolverRegistry {
public:
    static PathResolverRegistry& instance();

    void registerResolver(std::unique_ptr<PathResolver> resolver);
    // Declares a scheme that no resolver serves: its texts parse as that scheme and resolve to "no_resolver".
    void registerScheme(const QString& scheme);
    PathResolveOutcome resolve(const QString& text);
    // Resolves a request parsed where it entered the program.
    PathResolveOutcome resolve(const PathRequest& request);
    // The process-wide registry also parses the schemes declared through registerPathScheme.
    QStringList schemes() const;
    const QStringList& ids() const { return m_ids; }

    // A registry of its own (the process-wide one is instance()).
    PathResolverRegistry() = default;
    PathResolverRegistry(const PathResolverRegistry&) = delete;
    PathResolverRegistry& operator=(const PathResolverRegistry&) = delete;

private:
    PathResolveOutcome resolveWith(const PathResolver& resolver, const PathRequest& request) const;
    static PathResolveOutcome passThrough(const PathRequest& request);

    std::vector<std::unique_ptr<PathResolver>> m_resolvers;
    QStringList m_ids;
    QStringList m_schemes;
    QStringList m_bareSchemes;
};
