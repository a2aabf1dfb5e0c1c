/*
 * Sends each request to the first resolver that accepts it and wraps the answer as an immediate
 * result or a job. Texts are parsed against schemes() first, so a scheme must be registered before
 * its texts arrive. The id and scheme lists are derived from the resolvers, and the process-wide
 * instance also publishes its schemes for parsing elsewhere.
 */
#include "framework/resolvers/pathresolverregistry.h"
#include "framework/resolvers/resolverslog.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>

PathResolverRegistry& PathResolverRegistry::instance()
{
    static PathResolverRegistry registry;
    return registry;
}

void PathResolverRegistry::registerResolver(std::unique_ptr<PathResolver> resolver)
{
    if (!resolver)
        return;
    qCDebug(lcShell) << "[shell] [PathResolverRegistry]"
                     << "registering" << m_resolvers.size() << resolver->id() << ":" << resolver->priority()
                     << resolver->schemes();
    m_resolvers.push_back(std::move(resolver));
    // Appending and then sorting stably keeps registration order among equals. A resolver of
    // priority 1000 is asked before one of 50, whichever was registered first.
    std::stable_sort(m_resolvers.begin(), m_resolvers.end(),
                     [](const auto& a, const auto& b) { return a->priority() > b->priority(); });
    m_ids.clear();
    m_schemes.clear();
    for (const auto& r : m_resolvers) {
        m_ids << r->id();
        m_schemes << r->schemes();
    }
    // The list was rebuilt from the resolvers alone, so schemes declared without one must be added
    // again or they would be lost here.
    m_schemes << m_bareSchemes;
    m_schemes.removeDuplicates();
    // Publishing replaces the whole published list, so a separate registry must not do it.
    if (this == &instance())
        publishResolverSchemes(m_schemes);
}

void PathResolverRegistry::registerScheme(const QString& scheme)
{
    // "file" is the parser's fallback for plain paths and file URLs, so it can't be declared as a
    // scheme of its own.
    if (scheme.isEmpty() || scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return;
    m_bareSchemes << scheme;
    m_schemes << scheme;
    m_schemes.removeDuplicates();
    if (this == &instance())
        publishResolverSchemes(m_schemes);
}

QStringList PathResolverRegistry::schemes() const
{
    if (this != &instance())
        return m_schemes;
    QStringList all = m_schemes + pathRequestSchemes();
    all.removeDuplicates();
    return all;
}

PathResolveOutcome PathResolverRegistry::resolve(const QString& text)
{
    return resolve(PathRequest(text, schemes()));
}

PathResolveOutcome PathResolverRegistry::resolve(const PathRequest& request)
{
    const bool isFile = request.scheme == QLatin1String("file");
    // For a file that exists, resolvers must opt in through canResolveExisting(), which is false
    // by default.
    if (isFile && !request.naturalPath.isEmpty() && QFileInfo::exists(request.naturalPath)) {
        for (const auto& r : m_resolvers) {
            if (r->canResolveExisting(request))
                return resolveWith(*r, request);
        }
        return passThrough(request);
    }
    for (const auto& r : m_resolvers) {
        if (r->canResolve(request))
            return resolveWith(*r, request);
    }
    // A missing file passes through too, so a valid result does not prove that the file exists.
    if (isFile)
        return passThrough(request);
    PathResolveOutcome out;
    out.result.requestText = request.raw;
    out.result.request = request;
    out.result.diagnostics.insert(QStringLiteral("resolver.error_kind"), QStringLiteral("no_resolver"));
    return out;
}

PathResolveOutcome PathResolverRegistry::resolveWith(const PathResolver& resolver, const PathRequest& request) const
{
    PathResolveOutcome out;
    if (resolver.needsJob(request)) {
        out.job = resolver.createJob(request);
        // A missing job becomes an immediate failure, so an outcome of kind Job always holds one.
        if (out.job) {
            out.kind = PathResolveOutcome::Job;
            return out;
        }
        out.result.requestText = request.raw;
        out.result.request = request;
        out.result.resolverId = resolver.id();
        out.result.diagnostics.insert(QStringLiteral("resolver.error_kind"),
                                      QStringLiteral("resolver_job_unavailable"));
        return out;
    }
    out.result = resolver.resolveNow(request);
    return out;
}

// resolverId stays empty, which is how hasResolver() tells an untouched file from a resolved one.
PathResolveOutcome PathResolverRegistry::passThrough(const PathRequest& request)
{
    PathResolveOutcome out;
    out.result.requestText = request.raw;
    out.result.request = request;
    out.result.localFilePath =
        request.naturalPath.isEmpty() ? QString() : QFileInfo(request.naturalPath).absoluteFilePath();
    return out;
}
