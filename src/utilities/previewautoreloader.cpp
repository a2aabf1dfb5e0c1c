/*
 * Runs one decision per timer tick and emits sigReloadRequested when that decision says so. An
 * open m_dirWatch selects the folder rule, fed by poll(); without one the tick compares a fresh
 * snapshot with m_baseline. Both rules share m_changePending, so watchFile(), pause() and stop()
 * clear it. watchFile() and resume() prepare the watch and the baseline before updateTimer()
 * starts the ticks; pause() closes the watch but keeps the path, while stop() forgets the path
 * too.
 */
#include "utilities/previewautoreloader.h"

#include "platform/folderwatcher.h"
#include "utilities/utilitieslog.h"

#include <QFile>
#include <QFileInfo>

namespace {
}

PreviewAutoReloader::PreviewAutoReloader(QObject* parent, int intervalMs) : QObject(parent)
{
    // Owned and named, so a test can count the ticks every decision is made on.
    m_timer.setParent(this);
    m_timer.setObjectName(QStringLiteral("_reload_timer"));
    m_timer.setSingleShot(false);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PreviewAutoReloader::onTimeout);
}

PreviewAutoReloader::~PreviewAutoReloader()
{
    closeDirWatch();
}

bool PreviewAutoReloader::isFolderWatchOpen() const
{
    return m_dirWatch && m_dirWatch->isOpen();
}

// Disabling goes through stop(), which drops the path, so enabling again watches nothing until
// watchFile() names one.
void PreviewAutoReloader::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (enabled)
        updateTimer();
    else
        stop();
}

void PreviewAutoReloader::watchFile(const QString& path)
{
    closeDirWatch();
    m_path = path;
    m_changePending = false;
    m_candidate = FileStateSnapshot();
    if (canWatch(path)) {
        startDirWatch(path);
        m_baseline = takeSnapshot(path);
    } else {
        m_baseline = FileStateSnapshot();
    }
    updateTimer();
}

void PreviewAutoReloader::stop()
{
    closeDirWatch();
    m_path.clear();
    m_baseline = FileStateSnapshot();
    m_candidate = FileStateSnapshot();
    m_changePending = false;
    m_timer.stop();
}

void PreviewAutoReloader::pause()
{
    m_paused = true;
    m_timer.stop();
    closeDirWatch();
    m_changePending = false;
    m_candidate = FileStateSnapshot();
}

void PreviewAutoReloader::resume()
{
    m_paused = false;
    if (canWatch(m_path)) {
        startDirWatch(m_path);
        // A fresh baseline: what changed during the pause is not reported.
        m_baseline = takeSnapshot(m_path);
    }
    updateTimer();
}

// Gates only the start of watching. A file that vanishes while the timer runs is still polled, and
// its absence counts as a change.
bool PreviewAutoReloader::canWatch(const QString& path) const
{
    return m_enabled && !m_paused && !path.isEmpty() && QFileInfo::exists(path);
}

void PreviewAutoReloader::updateTimer()
{
    if (canWatch(m_path))
        m_timer.start();
    else
        m_timer.stop();
}

FileStateSnapshot PreviewAutoReloader::takeSnapshot(const QString& path)
{
    FileStateSnapshot s;
    s.path = path;
    const QFileInfo fi(path);
    s.exists = fi.exists();
    if (s.exists) {
        s.size = fi.size();
        s.modified = fi.lastModified();
    }
    return s;
}

void PreviewAutoReloader::startDirWatch(const QString& path)
{
    if (m_dirWatch)
        return;
    if (!QFileInfo(path).isDir())
        return;
    auto watch = std::make_unique<glim::platform::FolderChangeWatch>();
    int err = 0;
    // On failure m_dirWatch stays null, so the ticks fall back to comparing snapshots of the
    // folder itself.
    if (!watch->open(QFile::encodeName(path).toStdString(), &err)) {
        GLIM_ERROR(lcUtilities) << "dir watch failed" << path << unsigned(err);
        return;
    }
    m_dirWatch = std::move(watch);
}

void PreviewAutoReloader::closeDirWatch()
{
    m_dirWatch.reset();
}

// A report needs one quiet tick after the last notification: signalled, signalled, quiet answers
// false, false, true.
bool PreviewAutoReloader::settleDirChange(bool& changePending, bool signalled)
{
    if (!changePending) {
        changePending = signalled;
        return false;
    }
    if (signalled)
        return false;
    changePending = false;
    return true;
}

// Reports once two ticks in a row see the same new state. With a baseline of 10 bytes, ticks
// seeing 20, 30, 30 answer false, false, true, and 30 becomes the baseline; 20 followed by 10
// cancels the change.
bool PreviewAutoReloader::settleFileChange(FileStateSnapshot& baseline, FileStateSnapshot& candidate,
                                           bool& changePending, const FileStateSnapshot& current)
{
    if (!changePending) {
        if (current != baseline) {
            candidate = current;
            changePending = true;
        }
        return false;
    }
    if (current != baseline && current == candidate) {
        baseline = current;
        changePending = false;
        candidate = FileStateSnapshot();
        return true;
    }
    if (current == baseline) {
        changePending = false;
        candidate = FileStateSnapshot();
        return false;
    }
    candidate = current;
    return false;
}

void PreviewAutoReloader::onTimeout()
{
    if (m_path.isEmpty()) {
        stop();
        return;
    }
    if (!m_enabled || m_paused) {
        m_timer.stop();
        return;
    }
    if (m_dirWatch) {
        // A vanished folder is reported at once, without settling. With the watch closed, later
        // ticks take the snapshot branch below.
        if (!QFileInfo::exists(m_path)) {
            closeDirWatch();
            m_changePending = false;
            emit sigReloadRequested();
            return;
        }
        int err = 0;
        const auto state = m_dirWatch->poll(&err);
        if (state == glim::platform::FolderChangeWatch::Poll::Failed) {
            GLIM_ERROR(lcUtilities) << "dir watch wait failed" << m_path << unsigned(err);
            closeDirWatch();
            m_changePending = false;
            return;
        }
        // Draining the queue re-arms the notification, so there is no separate re-arm step that could fail.
        if (settleDirChange(m_changePending, state == glim::platform::FolderChangeWatch::Poll::Signalled))
            emit sigReloadRequested();
        return;
    }
    if (settleFileChange(m_baseline, m_candidate, m_changePending, takeSnapshot(m_path)))
        emit sigReloadRequested();
}
