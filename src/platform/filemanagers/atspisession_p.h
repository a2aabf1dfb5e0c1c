#pragma once
// The accessibility session as the module implements it (atspiview.h has the interface).

#include "platform/filemanagers/atspiview.h"

#include <memory>

namespace glim::platform::filemanagers {

class AtspiSessionImpl final : public AtspiSession {
public:
    // `log` takes what a user may want to know; `debugLog` the details (walks and their times).
    AtspiSessionImpl(LogSink log, LogSink debugLog);
    ~AtspiSessionImpl() override;
    AtspiSessionImpl(const AtspiSessionImpl&) = delete;
    AtspiSessionImpl& operator=(const AtspiSessionImpl&) = delete;

    bool connect() override;
    Reading read(const FrontWindow& window, const Limits& limits) override;
    void prefetch(const FrontWindow& window, const Limits& limits) override;
    void setYield(std::function<bool()> queryWaits) override;
    void forget() override;
    const Stats& stats() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace glim::platform::filemanagers
