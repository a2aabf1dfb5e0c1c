#include "viewers/dirs/archive/archivelisting.h"

#include "framework/resolvers/sevenzip.h"
#include "utilities/sharedreadfile.h"
#include "viewers/dirs/archive/archivedataparser.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/imageicon.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <bit>
#include <cstring>
#include <emmintrin.h>

namespace {
constexpr qsizetype kTail = 30;

// The markers looked for in 7-Zip's output, each at a line's start: a password prompt, an error summary ("Errors: 1")
// or the archive's own errors.
enum Marker : unsigned { PasswordPrompt = 1, ErrorLine = 2 };

unsigned markerAt(const char* line, qsizetype left)
{
    const auto starts = [&](QByteArrayView m) { return left >= m.size() && std::memcmp(line, m.data(), m.size()) == 0; };
    if (starts("\nEnter password"))
        return PasswordPrompt;
    if (starts("\nErrors: ") || starts("\nERRORS:"))
        return ErrorLine;
    return 0;
}

// The markers in the text, in one pass: every marker starts with "\nE", found sixteen places at a time (a listing of
// 100,000 entries is 30 MB, read on the thread 7-Zip waits for).
unsigned markersIn(QByteArrayView text)
{
    const char* p = text.data();
    const qsizetype n = text.size();
    unsigned found = 0;
    qsizetype i = 0;
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i e = _mm_set1_epi8('E');
    for (; i + 17 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, newline), _mm_cmpeq_epi8(b, e))));
        while (mask) {
            const qsizetype at = i + std::countr_zero(mask);
            found |= markerAt(p + at, n - at);
            mask &= mask - 1;
        }
    }
    for (; i + 1 < n; ++i) {
        if (p[i] == '\n' && p[i + 1] == 'E')
            found |= markerAt(p + i, n - i);
    }
    return found;
}


// The decompressor's only complaint is bytes after the end of its stream (padding, a second copy, junk), which tar
// ignores too: the stream itself was whole.
bool onlyTrailingBytes(const QByteArray& errors)
{
    bool any = false;
    for (const QByteArray& line : errors.split('\n')) {
        if (!line.contains("ERROR"))
            continue;
        if (!line.contains("after the end of the payload data"))
            return false;
        any = true;
    }
    return any;
}

constexpr qint64 kMaxErrorBytes = 64 * 1024;

QString sizeRowText(const QString& text)
{
    bool ok = false;
    const quint64 n = text.toULongLong(&ok);
    if (!ok)
        return text;
    return QLocale::system().formattedDataSize(qint64(n), 2, QLocale::DataSizeIecFormat);
}
} // namespace

// The reading of the output, on the runner's thread while the run goes; read on the listing's thread only once the
// run has ended.
struct ArchiveListing::Scan {
    enum class Stop { None, Encrypted, TooLarge };

    Scan(qsizetype limit, ArchiveDataParser* p) : outputLimit(limit), parser(p) {}

    // One slice of the output; false stops 7-Zip. A marker is looked for in the slice itself and, for one split
    // between slices, in the last bytes before it with the slice's first: the slice is never copied for it (a listing
    // of 100,000 entries is 30 MB).
    bool take(QByteArrayView slice)
    {
        if (slice.isEmpty())
            return true;
        // The output's very start counts as a line's start.
        QByteArray seam = outputBytes == 0 ? QByteArray("\n") : tail;
        seam.append(slice.first(qMin(slice.size(), kTail)));
        const unsigned markers = markersIn(seam) | markersIn(slice);
        if (markers & PasswordPrompt) {
            qCDebug(lcDir) << "[dir]"
                           << "fully encrypted archive file";
            stop = Stop::Encrypted;
            return false;
        }
        // An error summary comes with the listing's end: whether the entries before it stand decides there.
        if (markers & ErrorLine)
            sawErrors = true;
        if (outputBytes + slice.size() > outputLimit) {
            GLIM_ERROR(lcDir) << "listing larger than" << outputLimit << "bytes";
            stop = Stop::TooLarge;
            return false;
        }
        if (!recordsSeen)
            recordsSeen = ArchiveDataParser::hasRecords(seam) || ArchiveDataParser::hasRecords(slice);
        outputBytes += slice.size();
        tail = slice.size() >= kTail ? slice.last(kTail).toByteArray() : (tail + slice.toByteArray()).right(kTail);
        // Parsed while 7-Zip goes on writing.
        parser->feed(slice);
        return true;
    }

    const qsizetype outputLimit;
    // Has no parent and no connections while the run feeds it, so it may go on whichever thread lets go last.
    std::unique_ptr<ArchiveDataParser> parser;
    QByteArray tail; // the last bytes of the output, for markers split between slices
    qsizetype outputBytes = 0;
    bool recordsSeen = false;
    bool sawErrors = false;
    Stop stop = Stop::None;
};

ArchiveListing::ArchiveListing(const ArchiveListingOptions& options) : opts(options)
{
    qRegisterMetaType<ArchiveListingResult>();
    parser = new ArchiveDataParser(this);
    // A tar read from a decompressor lists the tar's blocks as packed sizes: nothing about the compression.
    parser->entriesHavePackedSizes = !isCompressedTarArchive(opts.path);
    parser->iconsAfterRows = opts.iconsAfterRows;
    parser->suffixesOnly = true;
    parser->sortColumn = opts.sortColumn;
    // The icon the views use for a file without one of its own; off the application's thread it is made later.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        defaultIcon = genericFileIcon();
}

// The run is cancelled with its Pending; the runner kills 7-Zip within a slice, and nobody here waits for it.
ArchiveListing::~ArchiveListing() = default;

void ArchiveListing::fail(const QString& text)
{
    run = glim_core::sevenzip::Pending();
    scan.reset();
    if (sent)
        return;
    sent = true;
    treeDone = true;
    out.root.reset();
    out.error = text;
    out.complete = false;
    emit sigListed(out);
    endSent = true;
    emit sigEnded();
}

void ArchiveListing::start()
{
    // A pipe under an archive's name: 7-Zip would wait in its open for a writer that never comes.
    if (const QString notAFile = nonRegularFileReason(opts.path); !notAFile.isEmpty()) {
        GLIM_ERROR(lcDir) << notAFile;
        fail(notAFile);
        return;
    }
    const QString program = opts.program.isEmpty() ? glim_core::sevenzip::program() : opts.program;
    programName = QFileInfo(program).fileName();
    if (!QFileInfo::exists(program)) {
        GLIM_ERROR(lcDir) << programName + QStringLiteral(" not found.");
        fail(tr("%1 not found.").arg(programName));
        return;
    }
    parser->setParent(nullptr);
    scan = std::make_shared<Scan>(opts.outputLimit, std::exchange(parser, nullptr));

    glim_core::sevenzip::Run request;
    request.name = "archive";
    // The bundled 7-Zip, or another installed one where only that reads the archive's format.
    if (opts.program.isEmpty())
        request.archive = opts.path;
    else
        request.program = program;
    request.timeLimitMs = opts.timeLimitMs;
    request.keepErrorBytes = kMaxErrorBytes;
    const QStringList listing{QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8")};
    if (isCompressedTarArchive(opts.path)) {
        request.feedArguments = tarDecompressorArguments(opts.path);
        request.arguments = listing + QStringList{QStringLiteral("-si"), QStringLiteral("-ttar")};
    } else {
        request.arguments = listing + QStringList{QStringLiteral("--"), opts.path};
    }
    // The tree grows where the output is parsed: its heap is made ready there while 7-Zip starts.
    request.started = [s = scan] {
        s->parser->beginStream();
        return true;
    };
    request.output = [s = scan](QByteArrayView slice) { return s->take(slice); };
    run = glim_core::sevenzip::start(std::move(request), this,
                                     [this](const glim_core::sevenzip::Outcome& outcome) { onRunEnded(outcome); });
}

void ArchiveListing::onRunEnded(const glim_core::sevenzip::Outcome& outcome)
{
    using End = glim_core::sevenzip::Outcome::End;
    using Feed = glim_core::sevenzip::Outcome::FeedEnd;
    const std::shared_ptr<Scan> s = scan;
    if (!s || sent)
        return;
    switch (s->stop) {
    case Scan::Stop::Encrypted:
        fail(tr("The archive's file list is encrypted: it cannot be listed without its password."));
        return;
    case Scan::Stop::TooLarge:
        fail(tr("The archive's listing is too large to show."));
        return;
    case Scan::Stop::None:
        break;
    }
    switch (outcome.end) {
    case End::Cancelled:
        return;
    case End::NotStarted:
        GLIM_ERROR(lcDir) << "Can not run " + programName << outcome.error;
        fail(tr("Can not run %1").arg(programName));
        return;
    case End::TimedOut:
        fail(tr("7-Zip did not finish listing the archive in time."));
        return;
    case End::Done:
    case End::Failed:
    case End::Stopped:
        break;
    }
    // The decompressor's end says whether the stream was whole: a truncated one must not pass as a listing. One
    // still running a moment after the lister lost its reader early and was stopped.
    const bool unpackFailed =
        outcome.feedEnd == Feed::Crashed ||
        (outcome.feedEnd == Feed::Exited && outcome.feedExitCode > 1 && !onlyTrailingBytes(outcome.feedErrors));
    if (unpackFailed)
        qCDebug(lcDir) << "[dir]"
                       << "decompression failed" << outcome.feedExitCode;
    if (outcome.end == End::Stopped || (outcome.end == End::Failed && outcome.exitCode < 0) || unpackFailed) {
        if (unpackFailed && glim_core::sevenzip::cannotOpen(outcome.feedErrors) && failUnreadable())
            return;
        if (unpackFailed)
            fail(tr("The compressed archive could not be unpacked: it is damaged or truncated."));
        else {
            GLIM_ERROR(lcDir) << programName << "ended by a signal";
            fail(tr("7-Zip stopped before it finished listing the archive."));
        }
        return;
    }
    if (!s->recordsSeen) {
        // A listing never began: not an archive, a missing file, or 7-Zip failed.
        if (!QFileInfo::exists(opts.path))
            fail(tr("The archive %1 does not exist.").arg(QFileInfo(opts.path).fileName()));
        else if (glim_core::sevenzip::cannotOpen(outcome.errors) && failUnreadable())
            return;
        else if (s->sawErrors)
            fail(tr("7-Zip reported errors in the archive: it is damaged or not an archive."));
        else
            fail(tr("7-Zip could not list the archive (exit code %1).").arg(outcome.exitCode));
        return;
    }
    if (outcome.exitCode != 0 || s->sawErrors) {
        out.complete = false;
        out.error = tr("7-Zip reported errors: the list of entries may be incomplete.");
    }
    qCDebug(lcDir) << "[dir]"
                   << "listing ended";
    ArchiveDataParser* p = s->parser.release();
    run = glim_core::sevenzip::Pending();
    scan.reset();
    finish(p);
}

bool ArchiveListing::failUnreadable()
{
    const glim_core::sevenzip::Format format = glim_core::sevenzip::formatOf(opts.path);
    if (format.name.isEmpty() || format.readable)
        return false;
    if (format.name == QLatin1String("RAR"))
        fail(tr("This is a RAR archive, and no installed 7-Zip reads RAR: the 7z of the package p7zip-full does."));
    else
        fail(tr("This is a %1 file, a format no installed 7-Zip reads.").arg(format.name));
    return true;
}

void ArchiveListing::finish(ArchiveDataParser* p)
{
    // The run has ended: the parser is this thread's alone again.
    p->setParent(this);
    connect(p, &ArchiveDataParser::sigResult, this, &ArchiveListing::onResult);
    connect(p, &ArchiveDataParser::sigInfo, this, &ArchiveListing::onInfo);
    connect(p, &ArchiveDataParser::sigSuffixes, this, [this](const QStringList& suffixes) { iconSuffixes = suffixes; });
    // Sorts, sends the tree (onResult), then the icons; the parser deletes itself after.
    p->finishStream(opts.sortColumn);
    sent = true; // when stopped before the tree went, nobody waits for it any more
    treeDone = true;
    if (!iconsHeld)
        sendIconsAndEnd();
}

void ArchiveListing::releaseIcons()
{
    iconsHeld = false;
    if (treeDone)
        sendIconsAndEnd();
}

void ArchiveListing::sendIconsAndEnd()
{
    if (endSent)
        return;
    endSent = true;
    if (!iconSuffixes.isEmpty()) {
        // Made here, on the listing's thread, once the program has its icon theme.
        if (defaultIcon.isNull())
            defaultIcon = genericFileIcon();
        const QHash<QString, QIcon> icons = ArchiveDataParser::iconsForSuffixes(iconSuffixes, defaultIcon);
        if (!icons.isEmpty())
            emit sigIcons(icons);
    }
    emit sigEnded();
}

void ArchiveListing::onInfo(const QString& last_datetime, const QString& size, const QString& compressed,
                            const QString& file_t)
{
    auto& rows = out.info;
    if (!size.isEmpty())
        rows.append({QStringLiteral("Size"), sizeRowText(size)});
    // The whole compressed file is what a compressed tar's entries take together.
    const QString packedText =
        isCompressedTarArchive(opts.path) ? QString::number(QFileInfo(opts.path).size()) : compressed;
    if (!packedText.isEmpty())
        rows.append({QStringLiteral("Compressed"), sizeRowText(packedText)});
    const quint64 total = size.toULongLong();
    const quint64 packed = packedText.toULongLong();
    if (total != 0 && packed != 0) {
        const double ratio = double(float(packed * 1.0 / total * 100));
        if (ratio <= 100)
            rows.append({QStringLiteral("Ratio"), QString::number(ratio, 'f', 2) + u'%'});
    }
    if (!file_t.isEmpty())
        rows.append({QStringLiteral("Count"), file_t});
    if (!last_datetime.isEmpty())
        rows.append({QStringLiteral("Date time"), last_datetime});
    if (!out.complete)
        rows.append({QStringLiteral("Warning"), out.error});
}

void ArchiveListing::onResult(const NodeFolderPtr& node)
{
    if (sent)
        return;
    sent = true;
    if (!node) {
        GLIM_ERROR(lcDir) << "null tree";
        out.error = tr("7-Zip could not list the archive.");
        out.complete = false;
    }
    out.root = node;
    emit sigListed(out);
}
