#include "framework/builtinviewers.h"
#include "framework/corelog.h"

#include "framework/extensionrules.h"
#include "framework/resolvers/archivepaths.h"
#include "framework/standinviewer.h"
#include "settings/settingshelper.h"

#include <QDebug>
#include <QHash>
#include <QImageReader>

namespace {

void sortIgnoringCase(QStringList& list)
{
    list.sort(Qt::CaseInsensitive);
}

ViewerFactory::Create standIn(const QString& typeName)
{
    return [typeName](QWidget* parent) -> ViewerBase* { return new StandInViewer(typeName, parent); };
}

QStringList withDefinedAndExcluded(QStringList base, const char* extraKey, const char* excludeKey)
{
    const QStringList extra = handleUserDefinedExt(QLatin1String(extraKey), base);
    if (!extra.isEmpty())
        qCDebug(lcCore) << extraKey << extra;
    handleUserExcludeExt(QLatin1String(excludeKey), base);
    return base;
}

const QStringList& animatedSuffixes()
{
    static const QStringList list{QStringLiteral("apng"), QStringLiteral("gif"), QStringLiteral("webp")};
    return list;
}

const QStringList& multiImageSuffixes()
{
    static const QStringList list{QStringLiteral("cur"), QStringLiteral("icns"), QStringLiteral("ico")};
    return list;
}

const QStringList& rawSuffixes()
{
    static const QStringList list{"3fr", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "kdc", "mef", "mos", "mrw",
                                  "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};
    return list;
}

QHash<QString, ViewerFactory::Create>& factoryOverrides()
{
    static QHash<QString, ViewerFactory::Create> overrides;
    return overrides;
}

QHash<QString, std::function<QStringList()>>& suffixOverrides()
{
    static QHash<QString, std::function<QStringList()>> overrides;
    return overrides;
}

} // namespace

void setBuiltInViewerSuffixes(const QString& name, std::function<QStringList()> suffixes)
{
    suffixOverrides().insert(name, std::move(suffixes));
}

void setBuiltInViewerFactory(const QString& name, ViewerFactory::Create create)
{
    factoryOverrides().insert(name, std::move(create));
}

QList<BuiltInViewerRow> builtInViewerRows()
{
    QList<BuiltInViewerRow> rows{
        {QStringLiteral("Image"), 5000, standInImageSuffixes, {}, standIn(QStringLiteral("Image"))},
        {QStringLiteral("HTML"), 3000, standInWebSuffixes, {}, standIn(QStringLiteral("HTML"))},
        {QStringLiteral("Media"), 6000, standInMediaSuffixes, {}, standIn(QStringLiteral("Media"))},
        {QStringLiteral("PDF"), 7000, pdfViewerSuffixes, {}, standIn(QStringLiteral("PDF"))},
        {QStringLiteral("Folder"), 4000, folderViewerSuffixes, matchFolderOrSuffix, standIn(QStringLiteral("Folder"))},
        {QStringLiteral("Text"), 2000, standInTextSuffixes, {}, standIn(QStringLiteral("Text"))},
        {QStringLiteral("Plugin_System"),
         1000,
         standInSystemViewerSuffixes,
         {},
         standIn(QStringLiteral("Plugin_System"))},
    };
    for (BuiltInViewerRow& row : rows) {
        const auto it = factoryOverrides().constFind(row.name);
        if (it != factoryOverrides().constEnd()) {
            row.create = it.value();
            row.standIn = false;
        }
        const auto suffixes = suffixOverrides().constFind(row.name);
        if (suffixes != suffixOverrides().constEnd())
            row.suffixes = suffixes.value();
    }
    return rows;
}

namespace {

std::function<ViewerBase*(QWidget*, const ExtensionRegistry*)>& converterViewerFactory()
{
    static std::function<ViewerBase*(QWidget*, const ExtensionRegistry*)> create;
    return create;
}

} // namespace

void setConverterViewerFactory(std::function<ViewerBase*(QWidget*, const ExtensionRegistry*)> create)
{
    converterViewerFactory() = std::move(create);
}

ViewerBase* createConverterViewer(QWidget* parent, const ExtensionRegistry* registry)
{
    if (converterViewerFactory())
        return converterViewerFactory()(parent, registry);
    return new StandInViewer(QStringLiteral("Plugin_Convert"), parent);
}

std::function<void()>& systemViewerExtCacheClearer()
{
    static std::function<void()> clear;
    return clear;
}

void setSystemViewerExtCacheClearer(std::function<void()> clear)
{
    systemViewerExtCacheClearer() = std::move(clear);
}

void clearSystemViewerExtCache()
{
    if (systemViewerExtCacheClearer()) {
        systemViewerExtCacheClearer()();
        return;
    }
    SettingsHelper::instance()->setIni(QStringLiteral("SystemViewer/ext_cache"), QString());
}

bool matchFolderOrSuffix(const QFileInfo& file, const QStringList& extensions)
{
    if (file.isDir())
        return true;
    return extensions.contains(file.suffix(), Qt::CaseInsensitive);
}

QStringList standInImageSuffixes()
{
    QStringList statics;
    for (const QByteArray& f : QImageReader::supportedImageFormats()) {
        const QString s = QString::fromLatin1(f).toLower();
        if (!animatedSuffixes().contains(s) && !getSvgExts().contains(s) && !multiImageSuffixes().contains(s))
            statics << s;
    }
    statics << rawSuffixes();
    const QStringList extra = handleUserDefinedExt(QStringLiteral("Image/raw_extra_support"), statics);
    if (!extra.isEmpty()) {
        qCDebug(lcCore) << "handleUserDefinedExt"
                        << "Image/raw_extra_support" << extra;
        statics << extra;
    }
    statics.removeDuplicates();
    QStringList all = statics + animatedSuffixes() + getSvgExts() + multiImageSuffixes();
    all.removeDuplicates();
    sortIgnoringCase(all);
    handleUserExcludeExt(QStringLiteral("Image/exclude"), all);
    return all;
}

QStringList standInMarkdownSuffixes()
{
    return {QStringLiteral("md"), QStringLiteral("mmd"), QStringLiteral("markdown")};
}

QStringList standInHtmlSuffixes()
{
    return {"htm", "html", "shtml", "shtm", "aspx", "mhtml", "mht", "xhtml", "xht", "svg"};
}

QStringList standInWebSuffixes()
{
    QStringList base = standInMarkdownSuffixes() + standInHtmlSuffixes();
    sortIgnoringCase(base);
    return withDefinedAndExcluded(base, "WebView/extra_support", "WebView/exclude");
}

QStringList standInAudioSuffixes()
{
    QStringList list{"aac", "ac3", "aif", "aiff", "ape", "dts", "flac", "m4a",
                     "mka", "mp3", "oga", "ogg",  "ra",  "thd", "wav",  "wma"};
    const QStringList extra = handleUserDefinedExt(QStringLiteral("Media/audio_extra_support"), list);
    if (!extra.isEmpty())
        qCDebug(lcCore) << "handleUserDefinedExt"
                        << "Media/audio_extra_support" << extra;
    list.removeDuplicates();
    return list;
}

QStringList standInVideoSuffixes()
{
    QStringList list{"3gp", "asf", "avi",  "av",  "bik", "dat", "divx", "dv",  "dvr-ms", "f4v",  "flv",  "hdmov",
                     "m1v", "m2t", "m2ts", "m2v", "m4b", "m4v", "mkv",  "mov", "mp4",    "mpeg", "mpg",  "mpv",
                     "mqv", "mts", "mxf",  "nsv", "ogm", "ogv", "ogx",  "ram", "rec",    "rm",   "rmvb", "smk",
                     "swf", "ts",  "vcd",  "vfw", "vob", "vp8", "webm", "wmv", "wtv"};
    const QStringList extra = handleUserDefinedExt(QStringLiteral("Media/video_extra_support"), list);
    if (!extra.isEmpty())
        qCDebug(lcCore) << "handleUserDefinedExt"
                        << "Media/video_extra_support" << extra;
    list.removeDuplicates();
    return list;
}

QStringList standInMediaSuffixes()
{
    QStringList all = standInAudioSuffixes() + standInVideoSuffixes();
    all.removeDuplicates();
    sortIgnoringCase(all);
    handleUserExcludeExt(QStringLiteral("Media/exclude"), all);
    return all;
}

QStringList pdfViewerSuffixes()
{
    return withDefinedAndExcluded({QStringLiteral("ai"), QStringLiteral("pdf")}, "PDF/extra_support", "PDF/exclude");
}

QStringList folderViewerSuffixes()
{
    QStringList base = archiveSuffixList();
    sortIgnoringCase(base);
    return withDefinedAndExcluded(base, "Folder/extra_support", "Folder/exclude");
}

QStringList standInTextSuffixes()
{
    QStringList base{"bash", "bat",      "c",   "cc",    "cfg",   "cmake", "conf", "cpp",  "cs",  "css",  "csv", "cxx",
                     "diff", "go",       "h",   "hpp",   "htm",   "html",  "ini",  "java", "js",  "json", "kt",  "log",
                     "lua",  "markdown", "md",  "mmd",   "patch", "php",   "pl",   "ps1",  "py",  "rb",   "rs",  "scss",
                     "sh",   "sql",      "svg", "swift", "tex",   "toml",  "ts",   "tsv",  "xml", "yaml", "yml"};
    base << QStringLiteral("txt");
    sortIgnoringCase(base);
    return withDefinedAndExcluded(base, "Text/extra_support", "Text/exclude");
}

QStringList standInSystemViewerSuffixes()
{
    // No shell preview handlers are known here yet; the exclusion rule still runs on what there is.
    QStringList none;
    handleUserExcludeExt(QStringLiteral("SystemViewer/exclude"), none);
    return none;
}
