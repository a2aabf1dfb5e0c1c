// Fuzz target of the version-resource reader: any bytes, as a whole image and as a bare version block.
#include "utilities/peversion/peversionreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const glim_util::pe::VersionResource image = glim_util::pe::parseVersionResource(bytes);
    const glim_util::pe::VersionResource block = glim_util::pe::parseVersionInfoBlock(bytes);
    // Every text found lies inside the input.
    for (const auto* r : {&image, &block})
        for (const auto& table : r->tables)
            for (const QString& value : table)
                if (qsizetype(value.size()) * 2 > qsizetype(size))
                    __builtin_trap();
    return 0;
}
