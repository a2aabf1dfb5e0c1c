#pragma once
// The resident program's reload of the extension state: the settings values are copied here, the install root's scan
// and the manifests are read on a worker, and the result is applied to the state service back here. Only the latest
// reload's result is applied; every caller's continuation runs once it is, in the order the reloads were asked for.

#include <QObject>

#include <functional>
#include <vector>

class ExtensionStateService;
class QSettings;

class ExtensionReloader : public QObject {
    Q_OBJECT
public:
    // store: the main settings, read on this object's thread only; state outlives this object.
    ExtensionReloader(ExtensionStateService* state, QSettings* store, QObject* parent = nullptr);
    ~ExtensionReloader() override;

    // Starts a reload; then runs after the state took its result or a later reload's.
    void reload(std::function<void()> then);
    bool isPending() const { return !m_waiters.empty(); }

signals:
    // A reload's result came back: applied, or dropped since a later reload was asked for meanwhile.
    void sigResultArrived(quint64 generation, bool applied);

private:
    ExtensionStateService* m_state;
    QSettings* m_store;
    quint64 m_generation = 0;
    std::vector<std::function<void()>> m_waiters;
};
