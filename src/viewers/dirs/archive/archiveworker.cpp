#include "viewers/dirs/archive/archiveworker.h"

#include "framework/resolvers/sevenzip.h"
#include "services/subtask.h"
#include "utilities/glimthread.h"
#include "utilities/startworkerthread.h"
#include "viewers/dirs/archive/archivedataparser.h"
#include "viewers/dirs/dirslog.h"

#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <new>

namespace {
constexpr int kStartWaitMs = 500;
constexpr int kDecompressorGraceMs = 500;
constexpr qsizetype kTail = 30;

QString addr(const void* p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}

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

ArchiveWorker::ArchiveWorker(QObject* parent) : AbstractWorker(parent)
{
    registerNodeMetaTypes();
}

ArchiveWorker::~ArchiveWorker()
{
    stopProcesses();
    dropParser();
}

void ArchiveWorker::fail(const QString& text)
{
    lastError = text;
    complete = false;
    stopProcesses();
    dropParser();
    finish(QVariant());
}

// The receiver may delete the viewer and this worker with it: the result goes out from the event loop, never from
// inside run() or a process's signal, where the callers go on using the worker and its processes.
void ArchiveWorker::finish(const QVariant& result)
{
    const quint64 gen = generation;
    QMetaObject::invokeMethod(
        this,
        [this, gen, result] {
            if (gen == generation)
                emit sigFinished(result);
        },
        Qt::QueuedConnection);
}

void ArchiveWorker::run()
{
    const QString program = programPath.isEmpty() ? sevenZipProgramPath() : programPath;
    const QString name = QFileInfo(program).fileName();
    if (!QFileInfo::exists(program)) {
        GLIM_ERROR(lcDir) << name + QStringLiteral(" not found.");
        lastError = tr("%1 not found.").arg(name);
        complete = false;
        finish(QVariant());
        return;
    }
    stopProcesses();
    dropParser();
    ++generation; // a parse still running for an earlier listing reports to nobody
    infoRows.clear();
    tail.clear();
    outputBytes = 0;
    recordsSeen = false;
    listerState = 0;
    decompState = 1;
    listerExitCode = 0;
    listerTimedOut = false;
    sawErrors = false;
    complete = true;
    lastError.clear();

    startParser();
    auto* proc = new SubTask("archive", true, this);
    lister = proc;
    connect(proc, &QProcess::readyReadStandardOutput, this, &ArchiveWorker::onProcReadyReadOutput);
    connect(proc, &QProcess::finished, this, &ArchiveWorker::onProcFinished);
    limitRunTime(proc, timeLimitMs);
    prepareSevenZipEnvironment(proc);

    if (isCompressedTarArchive(m_path)) {
        decompressor = startTarDecompressor(proc, program, m_path, QString());
        limitRunTime(decompressor, timeLimitMs);
        connect(decompressor, &QProcess::finished, this, &ArchiveWorker::onDecompFinished);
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
    closeStandardInput(proc);
    const QStringList args{QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-sccUTF-8"),
                           QStringLiteral("--"), m_path};
    proc->start(program, args, QIODevice::ReadWrite);
    if (!proc->waitForStarted(kStartWaitMs)) {
        GLIM_ERROR(lcDir) << "Can not run " + name << args;
        fail(tr("Can not run %1").arg(name));
    }
}

void ArchiveWorker::stopProcesses()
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

void ArchiveWorker::onProcReadyReadOutput()
{
    QObject* s = sender();
    if (!lister || !s || s != lister) {
        GLIM_ERROR(lcDir) << addr(s) << addr(lister.data());
        return;
    }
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
    if (outputBytes + chunk.size() > outputLimit) {
        GLIM_ERROR(lcDir) << "listing larger than" << outputLimit << "bytes";
        fail(tr("The archive's listing is too large to show."));
        return;
    }
    if (!recordsSeen)
        recordsSeen = ArchiveDataParser::hasRecords(outputBytes == 0 ? chunk : window);
    outputBytes += chunk.size();
    tail = window.right(kTail);
    // Parsed on the parser's thread while 7-Zip goes on writing.
    if (ArchiveDataParser* p = parser)
        QMetaObject::invokeMethod(
            p, [p, chunk] { p->feed(chunk); }, Qt::QueuedConnection);
}

void ArchiveWorker::onProcFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    QObject* s = sender();
    if (!lister || !s || s != lister) {
        GLIM_ERROR(lcDir) << addr(s) << addr(lister.data());
        return;
    }
    // The last bytes may arrive together with the end.
    if (lister->bytesAvailable() > 0) {
        onProcReadyReadOutput();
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

void ArchiveWorker::onDecompFinished(int exitCode, QProcess::ExitStatus exitStatus)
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

void ArchiveWorker::tryFinish()
{
    if (listerState == 0 || decompState == 0)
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
    if (!parser)
        return; // already handed over
    if (!recordsSeen) {
        // A listing never began: not an archive, a missing file, or 7-Zip failed.
        if (!QFileInfo::exists(m_path))
            fail(tr("The archive %1 does not exist.").arg(QFileInfo(m_path).fileName()));
        else
            fail(tr("7-Zip could not list the archive (exit code %1).").arg(listerExitCode));
        return;
    }
    if (listerExitCode != 0 || sawErrors) {
        complete = false;
        lastError = tr("7-Zip reported errors: the list of entries may be incomplete.");
    }
    qCDebug(lcDir) << "[dir]"
                   << "onProcFinished";
    // The processes have ended; nothing of theirs may reach this listing any more.
    stopProcesses();
    ArchiveDataParser* p = std::exchange(parser, nullptr);
    const TreeModelCol column = sortColumn;
    QMetaObject::invokeMethod(
        p, [p, column] { p->finishStream(column); }, Qt::QueuedConnection);
}

void ArchiveWorker::startParser()
{
    auto* thread = new GlimThread;
    auto* p = new ArchiveDataParser(nullptr);
    // A tar read from a decompressor lists the tar's blocks as packed sizes: nothing about the compression.
    p->entriesHavePackedSizes = !isCompressedTarArchive(m_path);
    p->iconsAfterRows = iconsAfterRows;
    const quint64 gen = generation;
    connect(p, &ArchiveDataParser::sigIcons, this, [this, gen](const QHash<QString, QIcon>& icons) {
        // Behind the tree, which goes out from the event loop too.
        QMetaObject::invokeMethod(
            this,
            [this, gen, icons] {
                if (gen == generation)
                    emit sigIcons(icons);
            },
            Qt::QueuedConnection);
    });
    connect(p, &ArchiveDataParser::sigResult, this, [this, gen](const NodeFolderPtr& node) {
        if (gen == generation)
            onResult(node);
    });
    connect(p, &ArchiveDataParser::sigInfo, this,
            [this, gen](const QString& d, const QString& s, const QString& c, const QString& f) {
                if (gen == generation)
                    onInfo(d, s, c, f);
            });
    startWorkerThread(thread, this, p, true);
    QMetaObject::invokeMethod(
        p, [p] { p->beginStream(); }, Qt::QueuedConnection);
    parser = p;
    parserThread = thread;
}

void ArchiveWorker::dropParser()
{
    if (ArchiveDataParser* p = std::exchange(parser, nullptr)) {
        disconnect(p, nullptr, this, nullptr);
        if (GlimThread* t = parserThread)
            t->requestInterruption();
        // Deleted on its own thread, which then ends.
        p->deleteLater();
    }
    parserThread = nullptr;
}

void ArchiveWorker::onInfo(const QString& last_datetime, const QString& size, const QString& compressed,
                           const QString& file_t)
{
    qCDebug(lcDir) << "[dir]"
                   << "onInfo";
    if (!size.isEmpty())
        infoRows.append({QStringLiteral("Size"), sizeRowText(size)});
    // The whole compressed file is what a compressed tar's entries take together.
    const QString packedText = isCompressedTarArchive(m_path) ? QString::number(QFileInfo(m_path).size()) : compressed;
    if (!packedText.isEmpty())
        infoRows.append({QStringLiteral("Compressed"), sizeRowText(packedText)});
    const quint64 total = size.toULongLong();
    const quint64 packed = packedText.toULongLong();
    if (total != 0 && packed != 0) {
        const double ratio = double(float(packed * 1.0 / total * 100));
        if (ratio <= 100)
            infoRows.append({QStringLiteral("Ratio"), QString::number(ratio, 'f', 2) + u'%'});
    }
    if (!file_t.isEmpty())
        infoRows.append({QStringLiteral("Count"), file_t});
    if (!last_datetime.isEmpty())
        infoRows.append({QStringLiteral("Date time"), last_datetime});
    if (!complete)
        infoRows.append({QStringLiteral("Warning"), lastError});
}

void ArchiveWorker::onResult(const NodeFolderPtr& node)
{
    qCDebug(lcDir) << "[dir]"
                   << "onResult" << addr(node.data());
    if (!node) {
        GLIM_ERROR(lcDir) << "null tree";
        lastError = tr("7-Zip could not list the archive.");
        complete = false;
        finish(QVariant());
        return;
    }
    finish(QVariant::fromValue(node));
}
