#pragma once
// 7-Zip's technical listing of a plug-in ZIP, read as it streams: each entry is checked as soon as its block ends, so
// that a refused archive stops the listing early and an accepted one needs only the rules over the whole inventory
// (one manifest, one package root) once the listing ends. Bytes may come split anywhere; the outcome is the same as
// for the whole listing at once (PluginZipReader::parseInventory).

#include "plugins/pluginzipreader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace glim_plugin {

class ZipListingParser {
public:
    // How much of the listing's beginning is kept for head().
    static constexpr qsizetype kHeadBytes = 64 * 1024;

    // The next bytes of the listing; false once it is refused (error() says why), after which nothing more is read.
    bool feed(QByteArrayView bytes);
    // The end of the listing: its last entry, then the rules over the whole inventory. On refusal `inventory` is left
    // empty.
    bool finish(ZipInventory* inventory);
    const QString& error() const { return m_error; }
    // The listing's first bytes, where 7-Zip names a damaged archive's fault.
    const QByteArray& head() const { return m_head; }
    // Bytes fed so far.
    qint64 size() const { return m_size; }

private:
    struct Pending {
        QString path;
        quint64 size = 0;
        bool sizeValid = false;
        bool folder = false;
        std::optional<quint32> crc;
    };

    bool takeLines(QByteArrayView lines);
    bool takeLine(QByteArrayView line);
    bool takeValue(std::string_view key, QByteArrayView line, qsizetype space);
    template <class Char>
    bool takeValueText(std::string_view key, std::basic_string_view<Char> value);
    bool commit();
    bool refuse(const QString& text);

    QByteArray m_partial; // the bytes after the last line feed
    bool m_sawLine = false;
    QByteArray m_head;
    qint64 m_size = 0;
    bool m_started = false;
    bool m_refused = false;
    QString m_error;
    Pending m_pending;
    ZipInventory m_out;
    // The destinations so far, as the hashes of their case-folded paths with the entry's index; a path is folded
    // again only where two hashes meet, so that no key is kept per entry.
    std::vector<std::pair<size_t, qsizetype>> m_folded; // open addressing, a power of two long; index -1: empty
    qsizetype m_foldedCount = 0;
    // False when `relative` (entry `index`'s, not listed yet) folds to an earlier entry's destination.
    bool insertDestination(const QString& relative, qsizetype index);
    quint64 m_total = 0;
    // For the rules over the whole inventory: the first manifest's index and whether another came; the first entry's
    // first segment, whether every entry shares it, and whether a file lies at the top level.
    qsizetype m_manifest = -1;
    bool m_secondManifest = false;
    QString m_firstSegment;
    bool m_oneFirstSegment = true;
    bool m_topLevelFile = false;
};

} // namespace glim_plugin
