// Fuzz target: one 7-Zip technical listing through the archive listing parser, then a sort of the tree.
#include "viewers/dirs/archive/archivedataparser.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Icons come from the style and the icon theme. Kept for the whole run and never destroyed: libFuzzer leaves
    // through exit(), after other statics are gone.
    static int appArgc = *argc;
    new QApplication(appArgc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArchiveDataParser parser;
    parser.listing = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    ArchiveFolderNode root;
    root.path = QStringLiteral("\\");
    parser.parseData(&root);
    for (int column = 0; column <= 7; ++column)
        sortNodes(&root, TreeModelCol(column));
    return 0;
}
