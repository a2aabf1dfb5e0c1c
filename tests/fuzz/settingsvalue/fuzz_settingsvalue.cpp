// Fuzz target of stored settings values: any bytes as the streamed variant of "@Variant(...)", through the depth
// check and the registry text reader.
#include "settings/registrystore.h"
#include "settings/variantnesting.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    storedVariantWithinDepth(bytes);
    const QString text = QStringLiteral("@Variant(") + QString::fromLatin1(bytes) + QLatin1Char(')');
    variantFromRegistryText(text);
    variantFromRegistryText(QString::fromLatin1(bytes));
    return 0;
}
