/*
 * Keeps the last answer for each file path: a path without one starts a check, whose completion
 * stores the result and signals if it matters.
 */
#include "settingsdialog/viewers/viewersprogramchecks.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

ViewersProgramChecks::ViewersProgramChecks(QObject* parent) : QObject(parent) {}

bool ViewersProgramChecks::exists(const QString& file)
{
    if (const auto known = m_exists.constFind(file); known != m_exists.cend())
        return *known;
    check(file);
    return true;
}

void ViewersProgramChecks::check(const QString& file)
{
    // Repeated questions during a rebuild share the one lookup already running.
    if (m_pending.contains(file))
        return;
    m_pending.insert(file);
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, file] {
        watcher->deleteLater();
        m_pending.remove(file);
        const bool exists = watcher->result();
        const auto known = m_exists.constFind(file);
        // An unknown file was reported as present, so a first answer of true changes nothing and
        // only false is signalled.
        const bool changed = known == m_exists.cend() ? !exists : *known != exists;
        // Stored before the signal, so a slot calling exists() gets the new answer.
        m_exists.insert(file, exists);
        if (changed)
            emit sigChanged();
    });
    watcher->setFuture(QtConcurrent::run([file] { return QFileInfo(file).isFile(); }));
}
