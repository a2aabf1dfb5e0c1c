#include "viewers/dirs/archive/archivelisting.h"

#include "framework/resolvers/sevenzip.h"
#include "services/sevenziprunner.h"
#include "services/subtask.h"
#include "viewers/dirs/archive/archivedataparser.h"
#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/imageicon.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>

namespace {
constexpr int kStartWaitMs = 500;
constexpr int kDecompressorGraceMs = 500;
constexpr qsizetype kTail = 30;

// 7-Zip ends its lines with LF here and with CR LF elsewhere: accept both.
bool containsLine(const QByteArray& window, const char* text)
{
    const QByteArray body = QByteArray("\n") + text;
    qsizetype from = 0;
    while ((from = window.indexOf(body, from)) >= 0) {
        qsizetype after = from + body.size();
        if (after < window.size() && window.at(after) == '\r')
            ++after;
        if (after < window.size() && window.at(after) == '\n')
            return true;
        from += 1;
    }
    return false;
}

// The fatal error summaries (1, 2, 7, 8).
bool hasErrorMarker(const QByteArray& window)
{
    for (const char* m : {"Errors: 1", "Errors: 2", "Errors: 7", "Errors: 8"}) {
        if (containsLine(window, m))
            return true;
    }
    return false;
}

bool hasPasswordPrompt(const QByteArray& window)
{
    return window.contains("\nEnter password") || window.startsWith("Enter password");
}

// Any other error or warning summary: the listing goes on but is not complete.
bool hasOtherErrors(const QByteArray& window)
{
    return window.contains("\nErrors: ") || window.contains("\nERRORS:");
}

QString sizeRowText(const QString& text)
{
    bool ok = false;
    const quint64 n = text.toULongLong(&ok);
    if (!ok)
        return text;
    return QLocale::system().formattedDataSize(qint64(n), 2, QLocale::DataSizeIecFormat);
}
} // namespace

ArchiveListing::ArchiveListing(const ArchiveListingOptions& options) : opts(options)
{
    qRegisterMetaType<ArchiveListingResult>();
    parser = new ArchiveDataParser(this);
    // A tar read from a decompressor lists the tar's blocks as packed sizes: nothing about the compression.
    parser->entriesHavePackedSizes = !isCompressedTarArchive(opts.path);
    parser->iconsAfterRows = opts.iconsAfterRows;
    parser->suffixesOnly = true;
    // The icon the views use for a file without one of its own; off the application's thread it is made later.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        defaultIcon = genericFileIcon();
    connect(parser, &ArchiveDataParser::sigResult, this, &ArchiveListing::onResult);
    connect(parser, &ArchiveDataParser::sigInfo, this, &ArchiveListing::onInfo);
    connect(parser, &ArchiveDataParser::sigSuffixes, this, [this](const QStringList& s) { iconSuffixes = s; });
}

// Runs on the listing's thread: the processes are killed and reaped here, so none outlives its object and nobody
// else waits for them.
ArchiveListing::~ArchiveListing()
{
    stopProcesses();
}

void ArchiveListing::fail(const QString& text)
{
    stopProcesses();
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
    const QString program = opts.program.isEmpty() ? glim_sevenzip::program() : opts.program;
    const QString name = QFileInfo(program).fileName();
    if (!QFileInfo::exists(program)) {
        GLIM_ERROR(lcDir) << name + QStringLiteral(" not found.");
        fail(tr("%1 not found.").arg(name));
        return;
    }
    parser->beginStream();
    auto* proc = new SubTask("archive", true, this);
    lister = proc;
    connect(proc, &QProcess::readyReadStandardOutput, this, &ArchiveListing::onReadyRead);
    connect(proc, &QProcess::finished, this, &ArchiveListing::onListerFinished);
    limitRunTime(proc, opts.timeLimitMs);
    glim_sevenzip::handDownTimeZone(*proc);

    if (isCompressedTarArchive(opts.path)) {
        decompressor = startTarDecompressor(proc, program, opts.path, QString());
        limitRunTime(decompressor, opts.timeLimitMs);
        connect(decompressor, &QProcess::finished, this, &ArchiveListing::onDecompFinished);
        decompState = 0;
        connect(proc, &QProcess::errorOccurred, this, [this, name, proc](QProcess::ProcessError error) {
            if (proc != lister)
                return;
            // A crash or a kill after a normal start is reported by finished.
            if (error == QProcess::Crashed)
                return;
            GLIM_ERROR(lcDir) << "Can not run " + name;
            fail(tr("Can not run %1").arg(name));
        });
        proc->start(program,
                    {QStringLiteral("l"), QStringLiteral("-si"), QStringLiteral("-ttar"), QStringLiteral("-slt"),
                     QStringLiteral("-sccUTF-8")},
                    QIODevice::ReadWrite);
        if (!lister)
            return;
        if (decompressor && decompressor->waitForStarted(kStartWaitMs))
            return;
        GLIM_ERROR(lcDir) << "Can not run " + name;
        fail(tr("Can not run %1").arg(name));
        return;
    }

    // Without a closed standard input 7-Zip would wait there for a password.
    glim_sevenzip::closeStandardInput(*proc);
    const QStringList args{QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"),
                           QStringLiteral("--"), opts.path};
    proc->start(program, args, QIODevice::ReadWrite);
    if (!proc->waitForStarted(kStartWaitMs)) {
        GLIM_ERROR(lcDir) << "Can not run " + name << args;
        fail(tr("Can not run %1").arg(name));
    }
}

void ArchiveListing::stopProcesses()
{
    for (QPointer<SubTask>* p : {&decompressor, &lister}) {
        if (SubTask* proc = *p) {
            disconnect(proc, nullptr, this, nullptr);
            proc->kill();
            // Reaped before it goes, so no process outlives its object.
            proc->waitForFinished(100);
            proc->deleteLater();
            *p = nullptr;
        }
    }
}

void ArchiveListing::onReadyRead()
{
    if (!lister || sender() != lister)
        return;
    const QByteArray chunk = lister->readAllStandardOutput();
    if (chunk.isEmpty())
        return;
    const QByteArray window = tail + chunk;
    if (hasPasswordPrompt(window)) {
        qCDebug(lcDir) << "[dir]"
                       << "fully encrypted archive file";
        fail(tr("The archive's file list is encrypted: it cannot be listed without its password."));
        return;
    }
    if (hasErrorMarker(window)) {
        qCDebug(lcDir) << "[dir]" << window;
        fail(tr("7-Zip reported errors in the archive: it is damaged or not an archive."));
        return;
    }
    if (hasOtherErrors(window))
        sawErrors = true;
    if (outputBytes + chunk.size() > opts.outputLimit) {
        GLIM_ERROR(lcDir) << "listing larger than" << opts.outputLimit << "bytes";
        fail(tr("The archive's listing is too large to show."));
        return;
    }
    if (!recordsSeen)
        recordsSeen = ArchiveDataParser::hasRecords(outputBytes == 0 ? chunk : window);
    outputBytes += chunk.size();
    tail = window.right(kTail);
    // Parsed while 7-Zip goes on writing.
    parser->feed(chunk);
}

void ArchiveListing::onListerFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!lister || sender() != lister)
        return;
    // The last bytes may arrive together with the end.
    if (lister->bytesAvailable() > 0) {
        onReadyRead();
        if (!lister)
            return;
    }
    listerTimedOut = hasTimedOut(lister);
    if (exitStatus == QProcess::CrashExit) {
        GLIM_ERROR(lcDir) << exitCode << lister->errorString();
        listerState = 2;
    } else {
        listerState = 1;
        listerExitCode = exitCode;
    }
    if (decompressor && decompressor->state() != QProcess::NotRunning) {
        // The lister has seen the end of its input, so the decompressor has usually ended too and its exit is on its
        // way: that exit says whether the stream was whole (a truncated one must not pass as a listing). One still
        // running after a moment lost its reader early and is stopped.
        // It outlives the lister, which goes now: neither the lister's end nor its going stops it any more.
        disconnect(lister, nullptr, decompressor, nullptr);
        decompressor->setParent(this);
        QTimer::singleShot(kDecompressorGraceMs, this, [this, d = decompressor] {
            if (d && d == decompressor && d->state() != QProcess::NotRunning) {
                decompState = 3;
                d->kill();
            }
        });
    }
    tryFinish();
}

void ArchiveListing::onDecompFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (decompState == 0) {
        if (exitStatus == QProcess::NormalExit && exitCode <= 1) {
            decompState = 1;
        } else {
            decompState = 2;
            qCDebug(lcDir) << "[dir]"
                           << "decompression failed" << exitCode << exitStatus;
        }
    }
    tryFinish();
}

void ArchiveListing::tryFinish()
{
    if (listerState == 0 || decompState == 0 || sent || !parser)
        return;
    if (listerState == 2 || decompState == 2) {
        if (listerTimedOut || (decompressor && hasTimedOut(decompressor)))
            fail(tr("7-Zip did not finish listing the archive in time."));
        else if (decompState == 2)
            fail(tr("The compressed archive could not be unpacked: it is damaged or truncated."));
        else
            fail(tr("7-Zip stopped before it finished listing the archive."));
        return;
    }
    if (!recordsSeen) {
        // A listing never began: not an archive, a missing file, or 7-Zip failed.
        if (!QFileInfo::exists(opts.path))
            fail(tr("The archive %1 does not exist.").arg(QFileInfo(opts.path).fileName()));
        else
            fail(tr("7-Zip could not list the archive (exit code %1).").arg(listerExitCode));
        return;
    }
    if (listerExitCode != 0 || sawErrors) {
        out.complete = false;
        out.error = tr("7-Zip reported errors: the list of entries may be incomplete.");
    }
    qCDebug(lcDir) << "[dir]"
                   << "listing ended";
    // The processes have ended; nothing of theirs may reach this listing any more.
    stopProcesses();
    // Sorts, sends the tree (onResult), then the icons; the parser deletes itself after.
    ArchiveDataParser* p = std::exchange(parser, nullptr);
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
