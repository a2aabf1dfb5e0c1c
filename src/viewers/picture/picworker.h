#pragma once
// Base of the picture workers: one load per worker on its own thread, one result, then the worker deletes itself.

#include "services/abstractworker.h"
#include "viewers/picture/picloadresult.h"

#include <functional>

class PicWorker : public AbstractWorker {
    Q_OBJECT
public:
    PicWorker();
    void setConfig(const PicWorkerConfig& config) { m_config = config; }
    const PicWorkerConfig& config() const { return m_config; }

signals:
    void sigLoadFinished(PicLoadResult result);

protected:
    // The frame every worker's run shares: logs, a fresh result, the load, the result (when emitResult) and the
    // worker's deletion on every way out.
    void runFrame(const std::function<void(PicLoadResult&)>& load, bool emitResult);

    PicWorkerConfig m_config;
};

// The pictures of an ICO, CUR or ICNS file.
class PicWorkerIco : public PicWorker {
    Q_OBJECT
public:
    PicWorkerIco() = default;
    void run() override;
    void loadIco(PicLoadResult& result);
};
