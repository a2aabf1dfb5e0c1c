#include "viewers/text/highlighting/highlightingrepository.h"
#include "platform/helperplacement.h"
#include "syntax/syntaxlog.h"
#include "utilities/errorlog.h"

#include "viewers/text/highlighting/customsyntaxdefinitions.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>

namespace glim_text::highlighting {

namespace {

// Not owning: the holder that repository() serves from.
RepositoryHolder* g_currentHolder = nullptr;

// Replaced repositories kept alive beside the one in force.
constexpr std::size_t kMaxRetired = 2;

// A root whose "syntax" folder (or file) exists; the same text accepted once.
bool acceptRoot(const QString& root, QStringList& accepted)
{
    if (root.isEmpty() || accepted.contains(root))
        return false;
    if (!QFileInfo::exists(root + QStringLiteral("/syntax")))
        return false;
    accepted.append(root);
    return true;
}

void sortSuffixes(QStringList& list)
{
    std::sort(list.begin(), list.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

// The built-in definitions loaded ahead of their first use, with their sorted suffixes.
struct Prebuilt {
    std::unique_ptr<KSyntaxHighlighting::Repository> repository;
    QStringList sortedSuffixes;
};

std::future<Prebuilt>& prebuilt()
{
    static std::future<Prebuilt> repository;
    return repository;
}

Prebuilt takeBuiltinRepository()
{
    if (prebuilt().valid())
        return prebuilt().get();
    return {std::make_unique<KSyntaxHighlighting::Repository>(), {}};
}

// The sorted suffixes of the prebuilt repository while it is in force with nothing added; on the thread that uses
// the repositories.
const KSyntaxHighlighting::Repository* g_suffixesOf = nullptr;
QStringList g_sortedSuffixes;

void forgetSuffixesOf(const KSyntaxHighlighting::Repository* repository)
{
    if (repository && repository == g_suffixesOf) {
        g_suffixesOf = nullptr;
        g_sortedSuffixes.clear();
    }
}

} // namespace

void prebuildBuiltinRepository(const QStringList& themes)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    QThread* const home = QThread::currentThread();
    prebuilt() = std::async(std::launch::async, [home, themes, starter = glim::platform::currentProcessor()] {
        glim::platform::leaveProcessor(starter);
        Prebuilt out{std::make_unique<KSyntaxHighlighting::Repository>(), {}};
        // The viewer registration needs them at start.
        out.sortedSuffixes = definitionSuffixes(*out.repository);
        sortSuffixes(out.sortedSuffixes);
        // A theme's styles are read on its first use; the first text view asks for them before its first paint.
        for (const QString& name : themes)
            out.repository->theme(name).editorColor(KSyntaxHighlighting::Theme::BackgroundColor);
        out.repository->moveToThread(home); // it is used and destroyed on the thread that asked for it
        return out;
    });
}

RepositoryHolder::RepositoryHolder(const RepositoryConfig& config) : m_config(config)
{
    if (g_currentHolder)
        qCDebug(lcSyntax) << "[syntax]"
                          << "a repository holder is already installed; the new one takes over";
    g_currentHolder = this;
}

RepositoryHolder::~RepositoryHolder()
{
    forgetSuffixesOf(m_repository.get());
    m_repository.reset();
    m_retired.clear();
    if (g_currentHolder == this)
        g_currentHolder = nullptr;
}

KSyntaxHighlighting::Repository* RepositoryHolder::ensureRepository()
{
    if (m_repository)
        return m_repository.get();

    Prebuilt built = takeBuiltinRepository();
    auto repo = std::move(built.repository);

    QStringList roots;
    for (const QString& root : std::as_const(m_config.packageRoots))
        acceptRoot(root, roots);
    const qsizetype packageRootCount = roots.size();
    const bool userInjected = acceptRoot(m_config.userRoot, roots);

    QList<CustomDefinition> custom;
    for (const QString& root : std::as_const(roots))
        custom += scanCustomDefinitions(root);

    // Taken before the custom roots are added, so only built-in definitions can be shadowed.
    QList<CustomDefinition> candidates = findShadowedBuiltins(*repo, custom);
    candidates += custom;

    // The library loads every file of each root itself; the pre-scan above only reports.
    for (const QString& root : std::as_const(roots))
        repo->addCustomSearchPath(root);

    QStringList messages = resolveDuplicateDefinitions(candidates);
    messages += findFilesWithoutDefinition(*repo, custom);
    for (const QString& message : std::as_const(messages))
        qCDebug(lcSyntax).noquote() << "[syntax]" << message;

    m_repository = std::move(repo);
    if (roots.isEmpty() && !built.sortedSuffixes.isEmpty()) {
        g_suffixesOf = m_repository.get();
        g_sortedSuffixes = std::move(built.sortedSuffixes);
    }
    qCDebug(lcSyntax).noquote() << "[syntax]"
                                << QStringLiteral(
                                       "repository built: %1 package root(s), user root %2; %3 custom definition(s) "
                                       "prescanned, %4 definition(s) loaded")
                                       .arg(packageRootCount)
                                       .arg(userInjected ? QStringLiteral("injected") : QStringLiteral("skipped"))
                                       .arg(custom.size())
                                       .arg(m_repository->definitions().size());
    return m_repository.get();
}

void RepositoryHolder::setConfig(const RepositoryConfig& config)
{
    m_config = config;
    retireRepository();
}

void RepositoryHolder::retireRepository()
{
    if (!m_repository)
        return;
    forgetSuffixesOf(m_repository.get());
    while (m_retired.size() >= kMaxRetired)
        m_retired.erase(m_retired.begin());
    m_retired.push_back(std::move(m_repository));
}

std::vector<const KSyntaxHighlighting::Repository*> RepositoryHolder::retiredRepositories() const
{
    std::vector<const KSyntaxHighlighting::Repository*> out;
    out.reserve(m_retired.size());
    for (const auto& repo : m_retired)
        out.push_back(repo.get());
    return out;
}

std::unique_ptr<RepositoryHolder> makeRepositoryHolder(const QString& userRoot)
{
    return std::make_unique<RepositoryHolder>(RepositoryConfig{{}, userRoot});
}

void setRoots(const RepositoryConfig& config)
{
    if (!g_currentHolder) {
        qCDebug(lcSyntax) << "[syntax]"
                          << "setRoots ignored: no repository holder installed";
        return;
    }
    g_currentHolder->setConfig(config);
}

KSyntaxHighlighting::Repository& repository()
{
    if (g_currentHolder)
        return *g_currentHolder->ensureRepository();
    // Said once, here rather than in the one-time set-up below, so that the line names this function.
    static std::atomic_bool said{false};
    if (!said.exchange(true))
        GLIM_ERROR(lcSyntax) << "syntax repository used without a holder; custom definitions are unavailable";
    // Built once, never destroyed: callers without a holder may keep its definitions for the whole run.
    static KSyntaxHighlighting::Repository* const fallback = new KSyntaxHighlighting::Repository();
    return *fallback;
}

QString suffixOfPattern(const QString& pattern)
{
    QString s = pattern;
    s.remove(QLatin1Char('*'));
    s.remove(QLatin1Char('.'));
    return s.toLower();
}

QStringList definitionSuffixes(const KSyntaxHighlighting::Repository& repository)
{
    QStringList out{QStringLiteral("txt")};
    QSet<QString> seen{out.first()};
    const auto definitions = repository.definitions();
    for (const KSyntaxHighlighting::Definition& def : definitions) {
        if (def.isHidden())
            continue;
        const auto patterns = def.extensions();
        for (const QString& pattern : patterns) {
            QString suffix = suffixOfPattern(pattern);
            if (seen.contains(suffix))
                continue;
            seen.insert(suffix);
            out.append(std::move(suffix));
        }
    }
    return out;
}

QStringList sortedDefinitionSuffixes()
{
    KSyntaxHighlighting::Repository& in = repository();
    if (&in == g_suffixesOf)
        return g_sortedSuffixes;
    QStringList list = definitionSuffixes(in);
    sortSuffixes(list);
    return list;
}

} // namespace glim_text::highlighting
