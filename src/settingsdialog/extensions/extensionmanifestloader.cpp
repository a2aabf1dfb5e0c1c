/*
 * Loads manifests on a worker and takes the answers back on the loader's thread, where all the
 * bookkeeping stays. Each load takes a new ticket and writes it to its keys; when it finishes, it
 * stores only the answers whose key still carries that ticket.
 */
#include "settingsdialog/extensions/extensionmanifestloader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

ReferencedManifest& manifestReader()
{
    static ReferencedManifest reader;
    return reader;
}

} // namespace

ExtensionManifestLoader::ExtensionManifestLoader(QObject* parent) : QObject(parent) {}

void ExtensionManifestLoader::setReader(ReferencedManifest reader)
{
    manifestReader() = std::move(reader);
}

QString ExtensionManifestLoader::key(const ExtensionRegistryReference& ref)
{
    // The line break keeps the parts apart: without it, root "a" with path "bc" and root "ab" with
    // path "c" would share the key "abc".
    return ref.packageRoot + QLatin1Char('\n') + ref.manifestRelativePath;
}

void ExtensionManifestLoader::clear()
{
    // m_loads stays as it is, since running loads still finish and count down; their keys then
    // yield ticket 0, which load does not hand out.
    m_tickets.clear();
    m_loaded.clear();
}

void ExtensionManifestLoader::load(const QList<ExtensionRegistryReference>& refs)
{
    const quint64 ticket = ++m_lastTicket;
    QStringList keys;
    for (const ExtensionRegistryReference& ref : refs) {
        keys << key(ref);
        m_tickets.insert(keys.last(), ticket);
    }
    if (m_loads++ == 0)
        emit sigLoadingChanged(true);
    using Loaded = QList<std::optional<ExtensionRecord>>;
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher, keys, ticket] {
        watcher->deleteLater();
        const Loaded loaded = watcher->result();
        QStringList answered;
        for (qsizetype i = 0; i < keys.size() && i < loaded.size(); ++i) {
            // A newer request for the same manifest, or a cancel, has replaced this answer.
            if (m_tickets.value(keys.at(i)) != ticket)
                continue;
            // With the ticket gone, a key listed twice in one request is answered once: its second
            // entry finds 0.
            m_tickets.remove(keys.at(i));
            m_loaded.insert(keys.at(i), loaded.at(i));
            answered << keys.at(i);
        }
        if (!answered.isEmpty())
            emit sigLoaded(answered);
        if (--m_loads == 0)
            emit sigLoadingChanged(false);
    });
    // Copied on this thread, so the worker does not touch the shared reader, which setReader may
    // replace meanwhile.
    const ReferencedManifest reader = manifestReader() ? manifestReader() : ReferencedManifest(loadReferencedManifest);
    watcher->setFuture(QtConcurrent::run([refs, reader] {
        Loaded loaded;
        for (const ExtensionRegistryReference& ref : refs)
            loaded << reader(ref);
        return loaded;
    }));
}
