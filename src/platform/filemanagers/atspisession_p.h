#pragma once
// The accessibility session as the module implements it (atspiview.h has the interface).

#include "platform/filemanagers/atspiview.h"

#include <functional>
#include <memory>

namespace glim::platform::filemanagers {

class SelectionChanges;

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
    void setChangeListener(std::function<void(int pid)> changed) override;
    void setFocusListener(std::function<bool(int pid)> follows,
                          std::function<void(int pid, FocusMove move)> moved) override;
    void forget() override;
    const Stats& stats() const override;

    struct Impl;

private:
    // Asks the bus for the changes of selections once connected (atspichanges.cpp).
    void watchChanges();

    std::unique_ptr<Impl> d;
    std::function<void(int)> m_onChange;
    std::function<bool(int)> m_followsFocus;
    std::function<void(int, FocusMove)> m_onFocus;
    std::unique_ptr<SelectionChanges> m_changes;
};

} // namespace glim::platform::filemanagers
