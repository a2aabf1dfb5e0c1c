#pragma once
// The state of a plug-in installation run from the settings: busy from begin() to finish(). Cancelling is a
// request: the work stops at its next safe point and then calls finish(), so a cancel may take a while or, with a
// stuck step, never land; whoever waits for it must bound the wait.

#include <QObject>
#include <QString>

class SettingsInstallTask : public QObject {
    Q_OBJECT
public:
    explicit SettingsInstallTask(QObject* parent = nullptr) : QObject(parent) {}

    bool isBusy() const { return m_busy; }
    bool isCancelRequested() const { return m_cancelRequested; }
    QString path() const { return m_path; }

    bool begin(const QString& path);
    void requestCancel();
    void finish(bool ok);

signals:
    void sigActiveChanged(bool active);
    void sigCancelRequested();
    void sigFinished(bool ok);

private:
    bool m_busy = false;
    bool m_cancelRequested = false;
    QString m_path;
};
