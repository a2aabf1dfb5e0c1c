#include "platform/windowbuffer.h"

#include "platform/processheap.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>
#include <vector>

namespace glim::platform {

bool WindowBufferWarmup::start(QBackingStore* store, const QSize& size)
{
    wait();
    // The X11 buffer exists from its resize on; another platform's may come only with the paint.
    if (!store || size.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    if (store->size() == size)
        return false;
    store->resize(size);
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const auto* image = static_cast<const QImage*>(device);
    const uchar* bits = image->constBits();
    const auto bytes = std::size_t(image->sizeInBytes());
    if (!bits || bytes == 0)
        return false;
    try {
        // Faulting in changes nothing the buffer holds, so the first paint may already be writing there.
        thread_ = std::thread([bits, bytes] { prefaultLargeBuffer(const_cast<uchar*>(bits), bytes); });
    } catch (const std::system_error&) {
        return false; // no thread to spare: the paint meets the faults itself
    }
    return true;
}

void WindowBufferWarmup::wait()
{
    if (thread_.joinable())
        thread_.join();
}

double residentShare(const void* start, std::size_t bytes)
{
    const long page = sysconf(_SC_PAGESIZE);
    const auto size = std::uintptr_t(page > 0 ? page : 4096);
    const auto from = reinterpret_cast<std::uintptr_t>(start) & ~(size - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(start) + bytes;
    if (!start || to <= from)
        return -1;
    std::vector<unsigned char> in((to - from + size - 1) / size);
    if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0)
        return -1;
    std::size_t present = 0;
    for (unsigned char v : in)
        present += v & 1;
    return double(present) / double(in.size());
}

} // namespace glim::platform
