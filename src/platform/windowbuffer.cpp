#include "platform/windowbuffer.h"

#include "platform/processheap.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>

#include <system_error>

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

} // namespace glim::platform
