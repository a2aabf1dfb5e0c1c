#pragma once
// The result of every resolution: the local file a viewer opens (empty on failure or refusal), what describes it,
// the resolver's report and the task that releases what the resolution created. The holder takes over `cleanup` and
// calls it once the file is no longer shown; destroying or moving the record never calls it.

#include "framework/resolvers/pathrequest.h"

#include <QString>
#include <QVariantMap>

#include <functional>

struct ResolvedPath {
    QString requestText;
    PathRequest request;
    QString localFilePath;
    QString displayName;
    QString containerPath;
    QString containerName;
    QString resolverId;
    QVariantMap contextProperties;
    QVariantMap diagnostics; // "resolver.error", "resolver.error_kind", "resolver.ignored", "resolver.message"
    std::function<void()> cleanup;

    bool isValid() const { return !localFilePath.isEmpty(); }
    bool hasResolver() const { return !resolverId.isEmpty(); }
};
