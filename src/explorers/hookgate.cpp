#include "explorers/hookgate.h"

namespace {
std::atomic<int> hookDisableCount{0};
} // namespace

ScopedHookDisabler::ScopedHookDisabler(QObject* parent) : QObject(parent)
{
    hookDisableCount.fetch_add(1, std::memory_order_seq_cst);
}

ScopedHookDisabler::~ScopedHookDisabler()
{
    // Created and destroyed on the UI thread only, so the two steps need no compare-and-exchange.
    if (hookDisableCount.fetch_sub(1, std::memory_order_seq_cst) - 1 < 0)
        hookDisableCount.store(0, std::memory_order_seq_cst);
}

int ScopedHookDisabler::count()
{
    return hookDisableCount.load(std::memory_order_acquire);
}

bool isHookGateOpen()
{
    return hookDisableCount.load(std::memory_order_acquire) < 1;
}
