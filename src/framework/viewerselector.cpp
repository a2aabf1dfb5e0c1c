/*
 * Picks a viewer type by passing a path through ordered tests, where the first one that settles
 * the matter ends the search. The choice, the type fallback and the pool read all get content
 * types from one reader, which may block on storage. State kept between calls is small: the MIME
 * database, a guarded hook, one guarded slot for an early read, and two tables built on first use.
 * Settings are asked for again at each call. The early read has to be started before the first
 * load asks for it, because that first request empties the slot.
 */
#include "framework/viewerselector.h"
#include "framework/corelog.h"

#include "framework/builtinviewers.h"
#include "framework/extensionrules.h"
#include "framework/viewermanager.h"
#include "platform/core/files.h"
#include "settings/settingshelper.h"
#include "utilities/guarded.h"
#include "utilities/utilitiesprj.h"

#include <QDebug>
#include <QFile>
#include <QMimeDatabase>
#include <QThreadPool>

namespace {

// One database serves every caller here, built on first use; its look-ups may come from the pool
// thread and others at once, which QMimeDatabase allows.
const QMimeDatabase& mimeDatabase()
{
    static const QMimeDatabase db;
    return db;
}

// What QMimeDatabase reads for a match on content.
constexpr qint64 kSniffBytes = 16384;

using SniffHook = std::function<void(const QString&)>;

// Guarded because the hook is set on one thread and fetched on whichever thread does the read.
Guarded<SniffHook>& sniffHook()
{
    static Guarded<SniffHook> hook;
    return hook;
}

// The start file's content type, read before the window asks; an empty path when there is none.
struct EarlySniff {
    QString path;
    QMimeType type;
    // Tells a finished read from one still out. The type can't do that, since a finished read may
    // rightly give an invalid type, for a FIFO for instance.
    bool done = false;
};

Guarded<EarlySniff>& earlySniff()
{
    static Guarded<EarlySniff> early;
    return early;
}

// Gives a copy, empty when the setting is absent or holds another type, so a change to it has to
// be written back as setLastViewer4Ext does.
QHash<QString, QString> lastChoiceMap()
{
    return SettingsHelper::instance()->getIni("Others/multiviewer_map").value<QHash<QString, QString>>();
}

} // namespace

// The suffix is what follows the last dot: "Makefile" has none and may be detected, while
// ".bashrc" counts as having the suffix "bashrc" and is never read for this.
bool ViewerSelector::shouldDetectType(const QFileInfo& file)
{
    if (file.isDir() || !file.suffix().isEmpty())
        return false;
    return SettingsHelper::instance()->getIni("Others/type_detecting").toBool();
}

QString ViewerSelector::getEffectiveSuffix(const QFileInfo& file)
{
    // Only a file without a suffix is read.
    const bool read = !file.isDir() && file.suffix().isEmpty();
    // A folder or a file with a suffix gets an invalid type here; the two-argument form returns
    // before it looks at the type in both cases.
    return getEffectiveSuffix(file, read ? sniffContent(file.filePath()) : QMimeType());
}

QString ViewerSelector::getEffectiveSuffix(const QFileInfo& file, const QMimeType& mime)
{
    if (file.isDir())
        return {};
    if (!file.suffix().isEmpty())
        return file.suffix().toLower();
    if (!mime.isValid() || mime.suffixes().isEmpty())
        return {};
    // A type may list several suffixes; the first stands for all of them, so the viewer look-up
    // and the switched-off test see that one only.
    return mime.suffixes().first().toLower();
}

QMimeType ViewerSelector::sniffContent(const QString& path)
{
    // The hook is copied out and called after the guard is left, so one that holds up the read
    // does not also hold up setSniffHook.
    const SniffHook hook = sniffHook().with([](const SniffHook& h) { return h; });
    if (hook)
        hook(path);
    // The database's lock is held through its own file reads: the file is stated and read here, outside it, so a
    // file on a hung mount holds this thread only, not every other thread's look-up of a name.
    const QFileInfo info(path);
    if (info.isDir())
        return mimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"));
    // A path that doesn't exist passes this test and is left to the open below, which reports the
    // failure.
    if (info.exists() && !info.isFile()) {
        qCDebug(lcWnd) << "[wnd]"
                       << "[ext]"
                       << "not a regular file, not read" << path;
        return {};
    }
    // Opened without waiting on whatever took the name meanwhile; a file the kernel makes as it is read and whose
    // reading may wait or take what it gives (its log, a tracing file) is not read, and not typed by its content.
    const glim::platform::OpenedFile opened =
        glim::platform::openRegularFileForRead(QFile::encodeName(path).toStdString());
    // A failed open gives a valid but general type, any other refusal an invalid one. Callers can
    // tell them apart with isValid(), though no MIME rule matches either, so detect4Unknown ends
    // at "Unknown" for both.
    if (opened.handle < 0)
        return opened.openFailed ? mimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"))
                                 : QMimeType();
    QFile file;
    // The kind of file is tested first, so a refused one is never read. AutoCloseHandle passes the
    // handle to the QFile only when open succeeds; on both ways into this branch it is still ours
    // to close.
    if (glim::platform::madeOnRead(opened.handle) == glim::platform::MadeOnRead::NotRead ||
        !file.open(opened.handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        glim::platform::closeFile(opened.handle);
        return {};
    }
    // A file that opens and then fails to give its bytes is not an empty one.
    QByteArray head(kSniffBytes, Qt::Uninitialized);
    const qint64 n = file.read(head.data(), kSniffBytes);
    if (n < 0)
        return mimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
    // The buffer starts uninitialised, so only the bytes read may be judged: a 20-byte file gives
    // n = 20 and the other 16364 bytes are cut off. An empty file gives n = 0 and is typed from
    // empty data.
    head.truncate(n);
    return mimeDatabase().mimeTypeForData(head);
}

void ViewerSelector::startEarlySniff(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The slot is filled before the task starts, as the task stores its answer only where it finds
    // its own path. A second call replaces the first offer.
    earlySniff().with([&absolute](EarlySniff& early) { early = EarlySniff{absolute, {}, false}; });
    QThreadPool::globalInstance()->start([absolute] {
        // A folder's load never asks.
        if (QFileInfo(absolute).isDir())
            return;
        // Read outside the guard, so takeEarlySniff never waits for storage.
        const QMimeType type = sniffContent(absolute);
        earlySniff().with([&](EarlySniff& early) {
            // By now the offer may have been taken or replaced; the path then differs and the
            // answer is dropped.
            if (early.path == absolute) {
                early.type = type;
                early.done = true;
            }
        });
    });
}

// No value means the caller must read for itself; a value holding an invalid type means the read
// finished and found none. Paths are compared as plain strings, so pass the form
// absoluteFilePath() gives.
std::optional<QMimeType> ViewerSelector::takeEarlySniff(const QString& absolutePath)
{
    return earlySniff().with([&absolutePath](EarlySniff& early) -> std::optional<QMimeType> {
        if (early.path.isEmpty())
            return std::nullopt;
        // Asked for once, by the first load: another path's load, or a read still out, reads for itself, and a late
        // answer is dropped.
        std::optional<QMimeType> taken;
        if (early.path == absolutePath && early.done)
            taken = early.type;
        early = EarlySniff{};
        return taken;
    });
}

// An empty function removes the hook. A read that has already copied the old one still calls it.
void ViewerSelector::setSniffHook(std::function<void(const QString&)> hook)
{
    sniffHook().with([&hook](SniffHook& h) { h = std::move(hook); });
}

QString ViewerSelector::detect4Unknown(const QFileInfo& file)
{
    return detect4Unknown(file, sniffContent(file.filePath()));
}

// The first rule that hits wins, so the order of mimeRules() is part of the result. With an
// invalid type only the folder rule can hit, since it asks the file and not the type.
QString ViewerSelector::detect4Unknown(const QFileInfo& file, const QMimeType& mime)
{
    const QString name = mime.name();
    for (const MimeRule& rule : mimeRules()) {
        bool hit = false;
        switch (rule.kind) {
        case MimeRuleKind::IsFolder:
            hit = file.isDir();
            break;
        case MimeRuleKind::Inherits:
            hit = mime.inherits(rule.pattern);
            break;
        case MimeRuleKind::NamePrefix:
            hit = name.startsWith(rule.pattern);
            break;
        case MimeRuleKind::NameEquals:
            hit = name == rule.pattern;
            break;
        }
        if (hit) {
            qCDebug(lcWnd) << "[wnd]"
                           << "[ext]"
                           << "detect4Unknown" << name << rule.viewerType;
            return QLatin1String(rule.viewerType);
        }
    }
    return QStringLiteral("Unknown");
}

bool ViewerSelector::isTypeDisabled(QStringView suffix)
{
    const QStringList entries = SettingsHelper::instance()->getIni("Others/disabled_types").toStringList();
    for (const QString& entry : entries) {
        QStringView e(entry);
        // Entries may be written with or without the dot: ".TXT" and "txt" both switch off "txt".
        if (e.startsWith(u'.'))
            e = e.mid(1);
        if (suffix.compare(e, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool ViewerSelector::isFolderContentDisabled()
{
    return !SettingsHelper::instance()->getIni("Folder/load_dir_contens").toBool();
}

bool ViewerSelector::hasViewer(const QString& type)
{
    return ViewerManager::hasViewer(type);
}

bool ViewerSelector::isViewerAvailable(const QString& type)
{
    if (!hasViewer(type))
        return false;
    if (ViewerManager::getDescriptor(type).value(QStringLiteral("__stand_in")).toBool())
        return false;
    return !isViewerDisabled(type);
}

// Types outside this list have no switch and count as enabled, "Unknown" among them. Whether the
// type is registered is not looked at.
bool ViewerSelector::isViewerDisabled(const QString& type)
{
    const QHash<QString, const char*> keys{
        {QStringLiteral("PDF"), "PDF/enabled"},
        {QStringLiteral("Text"), "Text/enabled"},
        {QStringLiteral("Media"), "Media/enabled"},
        {QStringLiteral("Folder"), "Folder/enabled"},
        {QStringLiteral("HTML"), "WebView/enabled"},
        {QStringLiteral("Image"), "Image/enabled"},
        {QStringLiteral("Plugin_System"), "SystemViewer/enabled"},
    };
    const auto it = keys.constFind(type);
    if (it == keys.constEnd())
        return false;
    return !SettingsHelper::instance()->getIni(it.value()).toBool();
}

bool ViewerSelector::isCloudFileBlocked(const QFileInfo& file)
{
    return isCloudPlaceholderFile(file.absoluteFilePath()) &&
           !SettingsHelper::instance()->getIni("Others/load_cloud_files").toBool();
}

QStringList ViewerSelector::getViewersForFile(const QFileInfo& file)
{
    return ViewerManager::getViewersForFile(file);
}

QStringList ViewerSelector::getViewersForExt(const QString& suffix)
{
    return ViewerManager::getViewersForExt(suffix);
}

// Gives what is left to try after type has failed. When type is in the list, everything behind it
// stays, equal priorities included: Image, Text, HTML with Text failed leaves HTML. This relies on
// the candidates being ranked already.
QList<QString> ViewerSelector::removeHigherPriorityViewers(const QList<QString>& candidates, const QString& type)
{
    if (candidates.isEmpty())
        return {};
    const int priority = ViewerManager::getPriority(type);
    if (priority == -1) {
        GLIM_ERROR(lcWnd) << "getViewerPriority == " << priority << type;
        return candidates;
    }
    const qsizetype at = candidates.indexOf(type);
    if (at >= 0)
        return candidates.mid(at + 1);
    // With type not in the list there is no position to cut at, so priority decides, and strictly:
    // for a type of priority 5, candidates of 7, 5 and 3 leave only the 3.
    QList<QString> lower;
    for (const QString& c : candidates) {
        if (ViewerManager::getPriority(c) < priority)
            lower << c;
    }
    return lower;
}

bool ViewerSelector::isMultiViewerExt(const QString& suffix)
{
    return multiViewerTable().contains(suffix.toLower());
}

// The stored choice comes first, then the head of the table's list, such as Image for "svg". The
// stored type may no longer be registered or enabled, so the caller has to check it.
QString ViewerSelector::getLastViewer4Ext(const QString& suffix)
{
    const QString key = suffix.toLower();
    const QHash<QString, QString> map = lastChoiceMap();
    const auto it = map.constFind(key);
    if (it != map.constEnd())
        return it.value();
    const auto table = multiViewerTable().constFind(key);
    if (table != multiViewerTable().constEnd())
        return table->first();
    return {};
}

void ViewerSelector::setLastViewer4Ext(const QString& suffix, const QString& type)
{
    SettingsHelper* s = SettingsHelper::instance();
    if (!s->mainStore())
        return;
    // The whole map is read, changed and written back, which keeps the choices for other suffixes.
    // The key is in lower case because getLastViewer4Ext looks it up that way.
    QHash<QString, QString> map = lastChoiceMap();
    map.insert(suffix.toLower(), type);
    s->setIni(QStringLiteral("Others/multiviewer_map"), QVariant::fromValue(map));
}

// The order inside each list matters, as its head is the default choice. No list may be empty,
// because getLastViewer4Ext calls first() on it unchecked.
const QHash<QString, QStringList>& ViewerSelector::multiViewerTable()
{
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> t;
        const QStringList svgTypes{QStringLiteral("Image"), QStringLiteral("Text"), QStringLiteral("HTML")};
        const QStringList webTypes{QStringLiteral("HTML"), QStringLiteral("Text")};
        for (const QString& s : getSvgExts())
            t.insert(s.toLower(), svgTypes);
        for (const QStringList& list : {standInMarkdownSuffixes(), standInHtmlSuffixes()}) {
            for (const QString& s : list) {
                // A suffix already entered keeps its first list, so an SVG suffix would not lose
                // Image to a web list.
                if (!t.contains(s.toLower()))
                    t.insert(s.toLower(), webTypes);
            }
        }
        return t;
    }();
    return table;
}

// Narrow rules must stand before broad ones. HTML inherits text/plain, so its rules precede the
// Text ones; image/svg+xml is caught by "image/" before its XML ancestry can make it Text.
const QList<MimeRule>& ViewerSelector::mimeRules()
{
    static const QList<MimeRule> rules{
        {MimeRuleKind::Inherits, QStringLiteral("application/pdf"), "PDF"},
        {MimeRuleKind::NamePrefix, QStringLiteral("audio/"), "Media"},
        {MimeRuleKind::NamePrefix, QStringLiteral("video/"), "Media"},
        {MimeRuleKind::NamePrefix, QStringLiteral("image/"), "Image"},
        {MimeRuleKind::IsFolder, QString(), "Folder"},
        {MimeRuleKind::Inherits, QStringLiteral("application/zip"), "Folder"},
        {MimeRuleKind::Inherits, QStringLiteral("application/x-rar-compressed"), "Folder"},
        {MimeRuleKind::Inherits, QStringLiteral("application/x-7z-compressed"), "Folder"},
        {MimeRuleKind::Inherits, QStringLiteral("application/x-tar"), "Folder"},
        {MimeRuleKind::Inherits, QStringLiteral("application/gzip"), "Folder"},
        {MimeRuleKind::Inherits, QStringLiteral("application/x-bzip2"), "Folder"},
        {MimeRuleKind::Inherits, QStringLiteral("application/x-xz"), "Folder"},
        {MimeRuleKind::Inherits, QStringLiteral("application/zstd"), "Folder"},
        {MimeRuleKind::Inherits, QStringLiteral("text/html"), "HTML"},
        {MimeRuleKind::Inherits, QStringLiteral("application/xhtml+xml"), "HTML"},
        {MimeRuleKind::Inherits, QStringLiteral("text/plain"), "Text"},
        {MimeRuleKind::NamePrefix, QStringLiteral("text/"), "Text"},
        {MimeRuleKind::NameEquals, QStringLiteral("application/json"), "Text"},
        {MimeRuleKind::NameEquals, QStringLiteral("application/xml"), "Text"},
        {MimeRuleKind::NameEquals, QStringLiteral("application/javascript"), "Text"},
        {MimeRuleKind::NameEquals, QStringLiteral("application/x-shellscript"), "Text"},
        {MimeRuleKind::NameEquals, QStringLiteral("application/x-python-code"), "Text"},
        {MimeRuleKind::NameEquals, QStringLiteral("application/x-perl"), "Text"},
    };
    return rules;
}

// May read the file's content, so call it where blocking is allowed. cloudBlocked is set on every
// path, but suffixOut only once a suffix is settled: folders, blocked cloud files and failed
// detection leave it untouched.
QString ViewerSelector::chooseViewerType(const QFileInfo& file, QString* suffixOut, bool* cloudBlocked)
{
    const QString unknown = QStringLiteral("Unknown");
    if (cloudBlocked)
        *cloudBlocked = false;
    if (file.isDir()) {
        if (isFolderContentDisabled() || !hasViewer(QStringLiteral("Folder")))
            return unknown;
        return QStringLiteral("Folder");
    }
    // Stands before every step that reads content, so a blocked placeholder is not opened here.
    if (isCloudFileBlocked(file)) {
        if (cloudBlocked)
            *cloudBlocked = true;
        return unknown;
    }
    QString suffix;
    if (shouldDetectType(file)) {
        suffix = getEffectiveSuffix(file);
        if (suffix.isEmpty())
            return unknown;
    } else {
        suffix = file.suffix().toLower();
    }
    if (suffixOut)
        *suffixOut = suffix;
    if (isTypeDisabled(suffix))
        return unknown;
    // A suffix from the name lets the registry judge the file itself. A detected one, say "png"
    // for a file named "photo", differs from the name's empty suffix, so the registry is asked by
    // suffix instead.
    QStringList candidates = file.suffix().toLower() == suffix ? getViewersForFile(file) : getViewersForExt(suffix);
    if (candidates.isEmpty())
        candidates << detect4Unknown(file);
    if (isMultiViewerExt(suffix)) {
        const QString last = getLastViewer4Ext(suffix);
        // The last choice may overrule the ranking, but only while it is still a candidate and
        // switched on: a stored Text for "svg" beats Image if both are offered.
        if (!last.isEmpty() && candidates.contains(last) && !isViewerDisabled(last))
            return last;
    }
    // The ranking decides here: with Image switched off, Image and Text give Text. When every
    // candidate is off, the answer is "Unknown".
    for (const QString& c : std::as_const(candidates)) {
        if (!isViewerDisabled(c))
            return c;
    }
    return unknown;
}
