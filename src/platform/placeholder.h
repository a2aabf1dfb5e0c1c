#pragma once
// Hydration of a cloud placeholder file (a file marked with the extended attribute "user.glim.placeholder"): the
// file is read through once in 1 MiB steps, which makes a provider fetch its content, and the mark is removed.

#include <QString>

#include <atomic>
#include <functional>

namespace glim::platform {

inline constexpr qint64 kHydrationStep = 1024 * 1024;

struct HydrationResult {
    enum Outcome { Done, Cancelled, Failed };
    Outcome outcome = Failed;
    const char* failedStep = nullptr; // "open", "size", "read" on failure
    int error = 0;                    // errno of the failed step
    QString errorText;
};

// Checks `cancelled` before every step, so a cancel takes effect within one step. `afterStep`, when given, is told
// the offset reached after each step. A file shorter than its reported size ends the reading early, successfully.
HydrationResult hydratePlaceholder(const QString& path, const std::atomic_bool& cancelled,
                                   const std::function<void(qint64 offset)>& afterStep = {});

// Marks or unmarks a file as an online-only placeholder (what a provider does); false with errno set on failure.
bool setPlaceholderAttribute(const QString& path, bool placeholder);

} // namespace glim::platform
