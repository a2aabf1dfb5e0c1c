// Fuzz target of the argument line syntax: any text (UTF-8) split into a list, that list joined and split again. The
// second split must give the same list, joining it must give the same line, and the first byte decides whether the
// bytes are also read as a list (elements cut at NUL) whose joined line must split back to it.
#include "settingsdialog/capability/capabilityargumentseditor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const QStringList list = CapabilityArgumentsEditor::splitArguments(text);
    const QString line = CapabilityArgumentsEditor::joinArguments(list);
    const QStringList again = CapabilityArgumentsEditor::splitArguments(line);
    if (again != list || CapabilityArgumentsEditor::joinArguments(again) != line)
        std::abort();
    // A stored list (any elements, empty ones included) shown as a line and read back is unchanged.
    if (size > 0 && (data[0] & 1)) {
        QStringList stored;
        for (const QByteArray& piece : bytes.mid(1).split('\0'))
            stored << QString::fromUtf8(piece);
        if (CapabilityArgumentsEditor::splitArguments(CapabilityArgumentsEditor::joinArguments(stored)) != stored)
            std::abort();
    }
    return 0;
}
