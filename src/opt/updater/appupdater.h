#pragma once
// The update checker as the coordinator starts it. A first form: it records that a check was started and logs it;
// fetching the feeds, the update window and the download come with the updater's own work.

#include <QObject>
#include <QStringList>

#include <functional>

class AppUpdater : public QObject {
    Q_OBJECT
public:
    explicit AppUpdater(QObject* parent = nullptr);

    static void checkForUpdates(bool withWindow, const QString& runningVersion, const QStringList& feeds,
                                const QString& downloadDir, std::function<void(const QString&)> setSkipped,
                                std::function<bool(const QString&)> isSkipped);
};

// True once an AppUpdater has been created in this run.
bool isCheckedOnce();
