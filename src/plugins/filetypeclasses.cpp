/*
 * Sorts files into broad type classes by comparing their suffix with lists from a replaceable
 * provider, and tests a file against tokens such as ${type_pdf}. Until a provider is set the lists
 * are empty, so files get no type class and match ${type_none} alone.
 */
#include "plugins/filetypeclasses.h"

#include <array>

namespace {

// A local static is built on first use, so another file's static initializer can set the provider
// without depending on initialization order.
FileTypeSuffixProvider& provider()
{
    static FileTypeSuffixProvider p;
    return p;
}

QStringList suffixesOf(FileTypeClass cls)
{
    return provider() ? provider()(cls) : QStringList();
}

} // namespace

void setFileTypeSuffixProvider(FileTypeSuffixProvider p)
{
    provider() = std::move(p);
}

// Compares the part after the last dot, without the dot: "a.tar.gz" is looked up as "gz". A file
// without a suffix never matches, even if the list has an empty entry.
bool suffixInList(const QFileInfo& info, const QStringList& suffixes)
{
    const QString suffix = info.suffix();
    return !suffix.isEmpty() && suffixes.contains(suffix, Qt::CaseInsensitive);
}

// Folders return early with no type flag set, so "photos.png" as a folder is no image. For files
// the flags are independent: a suffix in two lists sets both.
FileTypeClasses classifyFileTypes(const QFileInfo& info)
{
    FileTypeClasses c;
    if (info.isDir()) {
        c.isFolder = true;
        return c;
    }
    c.isPdf = suffixInList(info, suffixesOf(FileTypeClass::Pdf));
    c.isWeb = suffixInList(info, suffixesOf(FileTypeClass::Web));
    c.isImage = suffixInList(info, suffixesOf(FileTypeClass::Image));
    c.isMedia = suffixInList(info, suffixesOf(FileTypeClass::Media));
    c.isText = suffixInList(info, suffixesOf(FileTypeClass::Text));
    return c;
}

// The whole token must match, in any case; ${type_image} and ${type_pic} mean the same class.
std::optional<FileTypeClass> fileTypeClassForToken(const QString& token)
{
    struct Row {
        const char* token;
        FileTypeClass cls;
    };
    static constexpr std::array<Row, 7> rows{{{"${type_pdf}", FileTypeClass::Pdf},
                                              {"${type_web}", FileTypeClass::Web},
                                              {"${type_image}", FileTypeClass::Image},
                                              {"${type_pic}", FileTypeClass::Image},
                                              {"${type_media}", FileTypeClass::Media},
                                              {"${type_text}", FileTypeClass::Text},
                                              {"${type_none}", FileTypeClass::None}}};
    for (const Row& row : rows)
        if (token.compare(QLatin1String(row.token), Qt::CaseInsensitive) == 0)
            return row.cls;
    return std::nullopt;
}

bool hasFileTypeClass(const FileTypeClasses& c, FileTypeClass cls)
{
    switch (cls) {
    case FileTypeClass::Pdf:
        return c.isPdf;
    case FileTypeClass::Web:
        return c.isWeb;
    case FileTypeClass::Image:
        return c.isImage;
    case FileTypeClass::Media:
        return c.isMedia;
    case FileTypeClass::Text:
        return c.isText;
    case FileTypeClass::None:
        // None is derived from the absence of the five type flags and isn't stored. isFolder plays
        // no part here, so callers handle folders first.
        return !c.isPdf && !c.isWeb && !c.isImage && !c.isMedia && !c.isText;
    }
    return false;
}

bool matchesFileTypeClass(const QString& token, const FileTypeClasses& classes)
{
    // Without this check a folder could match ${type_none}, as classifyFileTypes sets no type flag
    // for it.
    if (classes.isFolder)
        return false;
    const auto cls = fileTypeClassForToken(token);
    return cls && hasFileTypeClass(classes, *cls);
}
