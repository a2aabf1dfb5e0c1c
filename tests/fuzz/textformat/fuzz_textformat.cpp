// Fuzz target of the format page: any text as JSON (first byte even) or XML (odd); a failure carries a reason.
#include "viewers/text/FeaturedView/formattask.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool isJson = (data[0] & 1) == 0;
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    FormatResult result;
    FormatTask::format(text, isJson, result);
    if (!result.ok && result.reason.isEmpty())
        __builtin_trap();
    return 0;
}
