#pragma once
// The manifests the check before a commit and the commit need but nobody kept, loaded on a worker so that neither
// reads a file on this thread. Answers are kept by package root and manifest path (empty: it did not load); a later
// request for the same manifest replaces the earlier one's answer.

#include "settingsdialog/extensions/effectivepreviewrecords.h"

#include "plugins/extensionrecord.h"
#include "plugins/extensionregistryreference.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class ExtensionManifestLoader : public QObject {
    Q_OBJECT
public:
    explicit ExtensionManifestLoader(QObject* parent = nullptr);

    // What the workers read manifests with (loadReferencedManifest unless set; tests hold it). Called on a worker.
    static void setReader(ReferencedManifest reader);
    static QString key(const ExtensionRegistryReference& ref);

    void load(const QList<ExtensionRegistryReference>& refs);
    bool isLoading() const { return m_loads > 0; }
    // An answer is kept for the key, or a load for it is under way.
    bool isKnown(const QString& key) const { return m_loaded.contains(key) || m_tickets.contains(key); }
    // The kept answer; empty when none came yet or it did not load.
    std::optional<ExtensionRecord> value(const QString& key) const { return m_loaded.value(key); }
    void forget(const QString& key) { m_loaded.remove(key); }
    // Drops every answer; loads still running answer nobody now.
    void clear();

signals:
    // Answers came for these keys (those no newer request replaced).
    void sigLoaded(const QStringList& keys);
    // Loads began (true) or all have ended (false).
    void sigLoadingChanged(bool loading);

private:
    QHash<QString, std::optional<ExtensionRecord>> m_loaded;
    // The load each pending manifest waits for.
    QHash<QString, quint64> m_tickets;
    quint64 m_lastTicket = 0;
    int m_loads = 0;
};
