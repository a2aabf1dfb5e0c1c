/*
 * Turns application entries into desktop entry files, finds the MIME types to list in them, and
 * has the desktop reread the folder. Writing and removing check the id here, then leave the file
 * work to SharedPlaces; neither touches the cache, which takes a separate call to
 * refreshApplicationsCache.
 */
#include "platform/applicationentries.h"

#include "platform/glimentries.h"

#include "platform/platformlog.h"

#include <QDir>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

namespace glim::platform {

namespace {

// The id becomes a file name: a slash would lead into another folder, and a leading dot would make
// a hidden file.
bool validId(const QString& id)
{
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.startsWith(QLatin1Char('.'));
}

} // namespace

QString applicationEntryPath(const QString& id)
{
    return applicationsFolder() + QLatin1Char('/') + id + QStringLiteral(".desktop");
}

DesktopEntry applicationDesktopEntry(const ApplicationEntry& entry)
{
    GlimEntry out;
    out.purpose = GlimEntry::Purpose::Application;
    out.name = entry.name;
    out.comment = entry.comment;
    out.exec = entry.exec;
    out.mimeTypes = entry.mimeTypes;
    out.noDisplay = entry.noDisplay;
    out.installation = entry.installation;
    return glimDesktopEntry(out);
}

PlaceOutcome writeApplicationEntry(const ApplicationEntry& entry, const SharedPlaces& places)
{
    if (!validId(entry.id) || entry.exec.isEmpty() || entry.installation.isEmpty())
        return PlaceOutcome::failedAt(applicationEntryPath(entry.id), QStringLiteral("incomplete entry"));
    return places.writeGlimEntry(applicationEntryPath(entry.id), applicationDesktopEntry(entry));
}

PlaceOutcome removeApplicationEntry(const QString& id, const QString& installation, const SharedPlaces& places)
{
    if (!validId(id))
        return PlaceOutcome::failedAt(applicationEntryPath(id), QStringLiteral("bad id"));
    return places.removeGlimEntry(applicationEntryPath(id), installation);
}

QStringList mimeTypesForSuffixes(const QStringList& suffixes)
{
    const QMimeDatabase db;
    QSet<QString> types;
    for (QString suffix : suffixes) {
        if (suffix.startsWith(QLatin1Char('.')))
            suffix.remove(0, 1);
        if (suffix.isEmpty())
            continue;
        // The lookup goes by name alone, so no such file has to exist: ".txt" is asked for as
        // "x.txt". A suffix shared by several types adds them all.
        for (const QMimeType& t : db.mimeTypesForFileName(QStringLiteral("x.") + suffix)) {
            // The default type, application/octet-stream, says nothing about the suffix and would
            // tie the entry to arbitrary binary files.
            if (t.isValid() && !t.isDefault())
                types.insert(t.name());
        }
    }
    // A QSet has no fixed order; sorting gives the same list for the same suffixes.
    QStringList out(types.cbegin(), types.cend());
    std::sort(out.begin(), out.end());
    return out;
}

bool refreshApplicationsCache(int timeoutMs)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    const QString folder = applicationsFolder();
    // Nothing to refresh counts as success; false means the tool did not start, ran too long or
    // failed.
    if (tool.isEmpty() || !QDir(folder).exists())
        return true;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(tool, {QStringLiteral("-q"), folder});
    if (!p.waitForStarted(timeoutMs)) {
        qCInfo(lcPlatform) << "update-desktop-database did not start:" << p.errorString();
        return false;
    }
    // The start and the run each get timeoutMs, and a killed tool up to one more second to be
    // reaped.
    if (!p.waitForFinished(timeoutMs)) {
        qCInfo(lcPlatform) << "update-desktop-database did not end within" << timeoutMs << "ms";
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qCInfo(lcPlatform).noquote() << "update-desktop-database failed:" << QString::fromUtf8(p.readAll()).left(500);
        return false;
    }
    return true;
}

} // namespace glim::platform
