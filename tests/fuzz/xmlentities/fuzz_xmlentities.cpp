// Fuzz target of the declared-entity check: any bytes as the start of a file and as a whole file. A first byte of 0
// repeats the rest up to the most that is read (64 KiB), so work that grows faster than the text shows as a
// time-out. Knowing that the file ends only settles what a cut start left open.
#include "utilities/xmlentities.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] == 0 && !bytes.isEmpty()) {
        const qsizetype copies = glim_util::xml::kEntityScanBytes / bytes.size();
        bytes = bytes.repeated(copies > 0 ? copies : 1).left(glim_util::xml::kEntityScanBytes);
    }
    const glim_util::xml::EntityCheck whole = glim_util::xml::checkDeclaredEntities(bytes, true);
    const glim_util::xml::EntityCheck cut = glim_util::xml::checkDeclaredEntities(bytes, false);
    if (cut != glim_util::xml::EntityCheck::Unchecked && cut != whole)
        std::abort();
    return 0;
}
