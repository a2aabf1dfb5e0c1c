// Fuzz target of the update feed: any bytes as the appcast. Only the first item counts: nothing is taken outside an
// item, the texts come trimmed and the package size is never one the download would not cap.
#include "updater/updatedownload.h"
#include "updater/updatefeed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    bool xmlError = false;
    const UpdateFeedItem item = readUpdateFeed(body, &xmlError);
    if (item.length < 0 || item.length > UpdateDownload::kMaxPackageSize)
        std::abort();
    if (item.version != item.version.trimmed() || item.notesUrl != item.notesUrl.trimmed() ||
        item.sha256 != item.sha256.trimmed())
        std::abort();
    if (!item.itemSeen && (!item.version.isEmpty() || !item.notesUrl.isEmpty() || !item.sha256.isEmpty() ||
                           !item.packageUrl.isEmpty() || item.length != 0))
        std::abort();
    // The same bytes read twice give the same item.
    bool again = false;
    const UpdateFeedItem second = readUpdateFeed(body, &again);
    if (again != xmlError || second.version != item.version || second.packageUrl != item.packageUrl)
        std::abort();
    return 0;
}
