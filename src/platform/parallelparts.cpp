#include "platform/parallelparts.h"

#include <QThread>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace glim::platform {

size_t partsFor(size_t items, size_t itemsPerPart, size_t maxParts)
{
    const size_t processors = size_t(std::max(1, QThread::idealThreadCount())); // its affinity, not the machine's
    const size_t wanted = itemsPerPart ? items / itemsPerPart + 1 : 1;
    return std::max<size_t>(1, std::min({wanted, maxParts, processors}));
}

void runParts(size_t parts, const std::function<void(size_t part)>& work)
{
    if (parts == 0)
        return;
    std::vector<std::thread> helpers;
    size_t started = 1;
    for (; started < parts; ++started) {
        try {
            helpers.emplace_back(work, started);
        } catch (const std::system_error&) {
            break;
        }
    }
    work(0);
    for (size_t part = started; part < parts; ++part)
        work(part);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace glim::platform
