#pragma once
// The resolver interface, the asynchronous job a resolver may hand out, and the outcome of a resolution.

#include "framework/resolvers/pathrequest.h"
#include "framework/resolvers/resolvedpath.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class PathResolveJob : public QObject {
    Q_OBJECT
public:
    PathResolveJob() : QObject(nullptr) {}

    virtual QString id() const = 0;
    // Begins the work without waiting for it.
    virtual void start() = 0;
    virtual void cancel() = 0;
    // Gives the stored result away; called once, after finished().
    virtual ResolvedPath result() = 0;

signals:
    // At most once, on the thread that owns the job, after the result is stored.
    void finished();
};

class PathResolver {
public:
    virtual ~PathResolver() = default;
    virtual int priority() const = 0;
    virtual QString id() const = 0;
    virtual QStringList schemes() const { return {}; }
    virtual bool canResolve(const PathRequest& request) const = 0;
    virtual bool canResolveExisting(const PathRequest&) const { return false; }
    virtual bool needsJob(const PathRequest& request) const = 0;
    virtual ResolvedPath resolveNow(const PathRequest& request) const = 0;
    virtual std::unique_ptr<PathResolveJob> createJob(const PathRequest& request) const = 0;
};

struct PathResolveOutcome {
    enum Kind : quint8 { Immediate = 0, Job = 1 };

    PathResolveOutcome() = default;
    PathResolveOutcome(PathResolveOutcome&&) = default;
    PathResolveOutcome& operator=(PathResolveOutcome&&) = default;
    PathResolveOutcome(const PathResolveOutcome&) = delete;
    PathResolveOutcome& operator=(const PathResolveOutcome&) = delete;

    Kind kind = Immediate;
    ResolvedPath result;
    std::unique_ptr<PathResolveJob> job;
};
