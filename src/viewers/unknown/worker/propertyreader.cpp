/*
 * Builds the property document of one path: a basic group that is always there, and an extended
 * group of version strings for exe and dll files that have them. run() works on the thread that
 * calls it, gets the whole document as a local value from the static readDocument(), and leaves
 * delivery to runCallback(), which queues it to the application object's thread. The reader and
 * its receiver share only a weakly held flag, tested just before the callback is called. Rows get
 * ids derived from their group's id, so a group exists before its rows are made.
 */
#include "viewers/unknown/worker/propertyreader.h"

#include "platform/core/fileaccess.h"
#include "platform/core/files.h"
#include "platform/shell.h"
#include "utilities/peversion/peversionreader.h"
#include "utilities/utilitiesprj.h"
#include "viewers/unknown/core/inspectorlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QThread>

using namespace inspector;

namespace {

// Version resource keys with their untranslated labels. QT_TRANSLATE_NOOP only marks a label for
// the translation files; the translation itself happens in readVersionStrings(), so the table
// doesn't depend on the language.
const QMap<QString, const char*>& versionStringTable()
{
    // Built at the first call and constant afterwards. C++ makes this initialisation thread-safe,
    // so several readers may get here at once.
    static const QMap<QString, const char*> table{
        {QStringLiteral("Comments"), QT_TRANSLATE_NOOP("FilePropertyController", "Comments")},
        {QStringLiteral("CompanyName"), QT_TRANSLATE_NOOP("FilePropertyController", "Company Name")},
        {QStringLiteral("FileDescription"), QT_TRANSLATE_NOOP("FilePropertyController", "File Description")},
        {QStringLiteral("FileVersion"), QT_TRANSLATE_NOOP("FilePropertyController", "File Version")},
        {QStringLiteral("InternalName"), QT_TRANSLATE_NOOP("FilePropertyController", "Internal Name")},
        {QStringLiteral("LegalCopyright"), QT_TRANSLATE_NOOP("FilePropertyController", "Legal Copyright")},
        {QStringLiteral("LegalTrademarks"), QT_TRANSLATE_NOOP("FilePropertyController", "Legal Trademarks")},
        {QStringLiteral("OriginalFilename"), QT_TRANSLATE_NOOP("FilePropertyController", "Original Filename")},
        {QStringLiteral("PrivateBuild"), QT_TRANSLATE_NOOP("FilePropertyController", "Private Build")},
        {QStringLiteral("ProductName"), QT_TRANSLATE_NOOP("FilePropertyController", "Product Name")},
        {QStringLiteral("ProductVersion"), QT_TRANSLATE_NOOP("FilePropertyController", "Product Version")},
        {QStringLiteral("SpecialBuild"), QT_TRANSLATE_NOOP("FilePropertyController", "Special Build")},
    };
    return table;
}

// A failed lookup costs only the picture: exceptions are logged and end here, and the caller gets
// a null image for its row instead of an exception travelling out through run().
QImage getFileIconImageWorker(const QString& path)
{
    try {
        return glim::platform::mimeIconImage(path, 32);
    } catch (const std::exception& e) {
        GLIM_ERROR(lcPropertyReader) << glim_log::noquote << e.what();
    } catch (...) {
        GLIM_ERROR(lcPropertyReader) << glim_log::noquote;
    }
    return {};
}

// Units are powers of 1024 with two decimals, in the system locale's notation: 1536 bytes become
// "1.50 KiB" in an English locale.
QString dataSize(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
}

// A mount point is the drive root of this system; "/" is one.
bool isDriveRoot(const QFileInfo& fi)
{
    if (fi.isRoot())
        return true;
    // QStorageInfo finds the volume that holds the path, so the path is a mount point only when it
    // equals that volume's root: /mnt/usb does, /mnt/usb/docs doesn't. The canonical path resolves
    // links, so a link to a mount point counts too. It is empty for a missing path, which QDir
    // would take as the current folder; the caller therefore tests exists() first.
    const QStorageInfo volume(fi.absoluteFilePath());
    return volume.isValid() && QDir(volume.rootPath()) == QDir(fi.canonicalFilePath());
}

// The key does double duty, as part of the row's id and as the row's own key, so it has to be
// unique within its group. The exact text carries what the shown value leaves out, such as the
// byte count behind a rounded size.
void appendRow(Group& group, const char* key, const char* label, const QString& value, const QString& exact,
               ItemKind kind, const QImage& image = {})
{
    const QString k = QString::fromLatin1(key);
    group.children.append(
        GroupChild(Row(makeItemId(k, group.id), trFileProperty(label), value, exact, kind, k, image)));
}

} // namespace

// Both maps are cleared first and then filled under the same keys. A key without a non-blank
// string is left out, so an empty values map means there is nothing to show.
void readVersionStrings(const QString& path, QMap<QString, QString>& values, QMap<QString, QString>& labels)
{
    values.clear();
    labels.clear();
    const glim_util::pe::VersionResource resource = glim_util::pe::readVersionResource(path);
    if (resource.isEmpty())
        return;
    QStringList candidates;
    if (!resource.translations.isEmpty()) {
        // The first translation entry names the preferred table as two four-digit hexadecimal
        // numbers, padded with zeros: 0x0409 and 0x04b0 give "040904b0".
        const auto [language, codePage] = resource.translations.first();
        candidates
            << QStringLiteral("%1%2").arg(language, 4, 16, QLatin1Char('0')).arg(codePage, 4, 16, QLatin1Char('0'));
    }
    candidates << QStringLiteral("040904b0") << QStringLiteral("040904e4") << QStringLiteral("000004b0")
               << QStringLiteral("080404b0");
    // A program whose translation entry names none of its string tables (a British table under a US entry, say)
    // still shows its strings: the tables it has come last.
    for (const QString& table : resource.tables.keys())
        candidates << table.toLower();
    // The first occurrence stays, so the order of preference is kept. Table names were lowered
    // above so that "040904B0" from the file is recognised as the fixed "040904b0".
    candidates.removeDuplicates();
    const auto& table = versionStringTable();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The search starts over for each key, so the strings may come from different tables: when
        // the preferred one has no ProductName, or only blanks, the next candidate supplies it.
        for (const QString& candidate : std::as_const(candidates)) {
            const auto value = resource.query(candidate, it.key());
            if (!value)
                continue;
            const QString trimmed = value->trimmed();
            if (trimmed.isEmpty())
                continue;
            values.insert(it.key(), trimmed);
            labels.insert(it.key(), trFileProperty(it.value()));
            break;
        }
    }
}

// The timer starts with construction, so the time logged by the destructor includes any wait
// before run().
PropertyReader::PropertyReader(const PropertyReadRequest& request, std::weak_ptr<std::atomic<bool>> alive, Callback cb)
    : m_cb(std::move(cb)), m_alive(std::move(alive)), m_request(request)
{
    m_timer.start();
    qCDebug(lcPropertyReader) << "[property.reader]" << static_cast<void*>(this);
}

PropertyReader::~PropertyReader()
{
    qCDebug(lcPropertyReader) << "[property.reader]"
                              << "~" << static_cast<void*>(this) << m_timer.elapsed();
}

void PropertyReader::run()
{
    qCDebug(lcPropertyReader) << "[property.reader]"
                              << "run" << QThread::currentThreadId();
    bool details = false;
    const InspectorDocument document = readDocument(m_request, &details);
    runCallback(document, details);
}

// Works from the request alone and touches no member, so it needs no reader object. With onCloud
// set, the access test, the type lookup, the associated program and the version strings are left
// out; the rows taken from the file information remain. The details pointer may be null.
InspectorDocument PropertyReader::readDocument(const PropertyReadRequest& request, bool* detailsOut)
{
    Group basic(QStringLiteral("basic"), sectionTitle(SectionKind::Basic), SectionKind::Basic,
                QStringLiteral("PropertyReader"));
    const QFileInfo fi(request.path);
    const QLocale locale = QLocale::system();
    const bool isFile = fi.isFile();
    const QImage icon = getFileIconImageWorker(request.path);
    // This row has to stay the first one: for a drive root its value is replaced further down
    // through children.first().
    appendRow(basic, "Name", "Name", fi.fileName(), QDir::toNativeSeparators(fi.absoluteFilePath()), ItemKind::Path,
              icon);
    // What can't be read says why, in the system's words: the page replaces a preview that couldn't be made.
    const int unreadable =
        request.onCloud ? 0 : glim::platform::accessError(QFile::encodeName(request.path).toStdString(), true);
    // There is at most one "Access" row, and a real access error takes precedence over the notice
    // about files that are made while being read.
    if (unreadable != 0)
        appendRow(basic, "Access", "Access",
                  trFileProperty("Can't be read: %1")
                      .arg(QString::fromStdString(glim::platform::systemErrorText(unreadable))),
                  {}, ItemKind::Plain);
    else if (!request.onCloud && isFile &&
             glim::platform::readingMayWaitOrTake(QFile::encodeName(request.path).toStdString()))
        appendRow(basic, "Access", "Access",
                  trFileProperty("Not read: the system makes this file as it is read, and reading it may wait for "
                                 "events or take them from the program that reads them"),
                  {}, ItemKind::Plain);
    if (isFile)
        appendRow(basic, "Size", "Size", dataSize(fi.size()), QString::number(fi.size()), ItemKind::Plain);
    bool root = false;
    if (!isFile) {
        root = fi.exists() && isDriveRoot(fi);
        qCDebug(lcPropertyReader) << "[property.reader]"
                                  << "dir, is root" << root;
        if (root) {
            const QStorageInfo volume(fi.absoluteFilePath());
            if (volume.isValid() && volume.isReady()) {
                // The file name of "/" is empty, and that of another mount point is just its last
                // folder, so the volume's name is shown instead. The row's exact text still holds
                // the path.
                basic.children.first().row.value = volume.displayName();
                appendRow(basic, "Total bytes", "Total bytes", dataSize(volume.bytesTotal()),
                          QString::number(volume.bytesTotal()), ItemKind::Plain);
                // Available bytes are those the current user may use, while free bytes include
                // what the file system reserves, so the two rows can differ.
                appendRow(basic, "Available bytes", "Available bytes", dataSize(volume.bytesAvailable()),
                          QString::number(volume.bytesAvailable()), ItemKind::Plain);
                appendRow(basic, "Free bytes", "Free bytes", dataSize(volume.bytesFree()),
                          QString::number(volume.bytesFree()), ItemKind::Plain);
                // QStorageInfo reports -1 when the block size is unknown.
                if (volume.blockSize() != -1)
                    appendRow(basic, "Block size", "Block size", locale.toString(volume.blockSize()),
                              QString::number(volume.blockSize()), ItemKind::Plain);
                appendRow(basic, "Type", "Type", QString::fromUtf8(volume.fileSystemType()), {}, ItemKind::Plain);
            }
        }
    }
    const QString folder = fi.absolutePath();
    appendRow(basic, "Location", "Location", folder, QDir::toNativeSeparators(folder), ItemKind::Path);
    // The file information follows links, so size and times above and below belong to the target;
    // this row tells where the link leads.
    if (fi.isSymLink())
        appendRow(basic, "Original location", "Original location", fi.symLinkTarget(), {}, ItemKind::Path);
    if (!root) {
        // Only a folder is a folder: a pipe, a device or a socket is named by the type database ("pipe",
        // "character special file"...), and a path that is gone has no type.
        QString type;
        if (fi.isDir())
            type = trFileProperty("Folder");
        else if (fi.exists() && !request.onCloud)
            type = glim::platform::mimeTypeOfFile(request.path).comment();
        if (!type.isEmpty())
            appendRow(basic, "Type", "Type", type, {}, ItemKind::Plain);
    }
    const QString nameSuffix = fi.suffix().toLower();
    // An exe gets neither row. A file without a suffix shows the one from the request, if given:
    // "README" with "txt" shows "txt" and no program. Any other file shows the program associated
    // with it, when one is found.
    if (isFile && nameSuffix != QLatin1String("exe")) {
        if (nameSuffix.isEmpty() && !request.suffix.isEmpty()) {
            appendRow(basic, "Extension", "Extension", request.suffix, {}, ItemKind::Plain);
        } else if (!request.onCloud) {
            const QString program = findAssociatedExecutable(request.path);
            if (!program.isEmpty())
                appendRow(basic, "OpensWith", "Opens with", QFileInfo(program).fileName(), {}, ItemKind::Plain,
                          getFileIconImageWorker(program));
        }
    }
    // The shown time follows the system's short format, the exact text is ISO 8601. A time the
    // file system doesn't record, often the creation time, is invalid and turns into empty text,
    // but its row stays.
    const QString pattern = locale.dateTimeFormat(QLocale::ShortFormat);
    auto timeRow = [&](const char* key, const QDateTime& t) {
        appendRow(basic, key, key, t.toString(pattern), t.toString(Qt::ISODate), ItemKind::Plain);
    };
    timeRow("Created", fi.birthTime());
    timeRow("Modified", fi.lastModified());
    timeRow("Accessed", fi.lastRead());

    InspectorDocument document;
    document.groups.append(basic);
    bool details = false;
    if (!root && isFile && !request.onCloud &&
        (nameSuffix == QLatin1String("exe") || nameSuffix == QLatin1String("dll"))) {
        QMap<QString, QString> values, labels;
        readVersionStrings(request.path, values, labels);
        if (!values.isEmpty()) {
            Group extended(QStringLiteral("extended"), sectionTitle(SectionKind::Extended), SectionKind::Extended,
                           QStringLiteral("PropertyReader"));
            Subgroup sub(makeItemId(QStringLiteral("Details"), extended.id), trFileProperty("Details"),
                         QStringLiteral("PropertyReader"));
            // QMap iterates in key order, so the rows are sorted by resource key and not by
            // translated label.
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                sub.rows.append(Row(makeItemId(it.key(), sub.id), labels.value(it.key()), it.value(), {},
                                    ItemKind::VersionInfo, it.key()));
            extended.children.append(GroupChild(sub));
            document.groups.append(extended);
        }
        // Set even when no string was found: the flag says that the file was of a kind to be
        // searched, not that the extended group exists.
        details = true;
    }
    if (detailsOut)
        *detailsOut = details;
    return document;
}

// The queued call may run after this reader is destroyed, so the lambda holds copies of everything
// it needs and doesn't capture this.
void PropertyReader::runCallback(const InspectorDocument& document, bool details)
{
    if (!m_cb) {
        GLIM_ERROR(lcPropertyReader) << glim_log::noquote << "m_cb null";
        return;
    }
    // The explicit queued connection makes the callback run from the event loop even when the
    // reader works on the application object's own thread, so it is never called from inside
    // run().
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [cb = m_cb, alive = m_alive, path = m_request.path, document, details]() mutable {
            // Two states stop the delivery: an expired flag, which locks to null, and a flag set
            // to false. The locked pointer keeps the flag itself alive until the lambda ends.
            const auto flag = alive.lock();
            const bool live = flag && flag->load(std::memory_order_acquire);
            if (live && cb) {
                cb(std::move(document), details, std::move(path));
                return;
            }
            GLIM_ERROR(lcPropertyReader) << glim_log::noquote << "callback skipped" << bool(flag) << bool(cb);
        },
        Qt::QueuedConnection);
}
