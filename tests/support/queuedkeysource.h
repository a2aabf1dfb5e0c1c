#pragma once
// A key source the test feeds from any thread.
#include "platform/keysource_x11.h"

#include <functional>
#include <memory>

namespace glim::platform {

// A source fed from any thread: push() queues an event and wakes the reader;
// the key state follows what was pushed, and installFailure makes the next install() fail.
class QueuedKeySource : public KeySource {
public:
    QueuedKeySource();
    ~QueuedKeySource() override;

    void push(const KeyEvent& event);
    // Queues a call the reader makes in turn, after every event pushed before it has been handled.
    void pushMarker(std::function<void()> marker);
    void setInstallFailure(quint32 code); // 0: installs succeed
    int installCount() const;

    bool install(quint32* code, QString* error) override;
    void uninstall() override;
    int fd() const override;
    void processPending(const std::function<void(const KeyEvent&)>& sink) override;
    bool isKeyDown(quint32 vk) const override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace glim::platform
