// The stored form of a remembered PDF password comes from the settings file: any text must unseal to a password or
// be taken as plain text, never crash or read out of bounds.
#include "viewers/pdf/pdfsecret.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray key(32, 'k');
    bool ok = false;
    (void)glim_pdf::secret::unseal(key, bytes, &ok);
    // A well-formed seal of the input must round-trip.
    const QByteArray sealed = glim_pdf::secret::seal(key, bytes, QByteArray(16, 'n'));
    const QByteArray back = glim_pdf::secret::unseal(key, sealed, &ok);
    if (!ok || back != bytes)
        __builtin_trap();
    // As the stored text: without a key file it must come back unchanged.
    const QString stored = QString::fromUtf8(bytes);
    if (glim_pdf::secret::unprotect(stored) != stored)
        __builtin_trap();
    return 0;
}
