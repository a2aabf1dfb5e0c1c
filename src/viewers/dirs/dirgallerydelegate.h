#pragma once
// Paints the cells of the gallery strip (thumbnail, git badge, one or two name lines with search fills), shows the
// cell tooltip and keeps the cell pictures in a cache bounded to 32 MiB. Pictures are made by at most two cell
// tasks at a time, with at most 48 requests waiting; files of one plain type share one picture.

#include "viewers/dirs/dirgallerycell.h"

#include <QCache>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <array>
#include <memory>
#include <vector>

class QAbstractItemView;
struct Node;

// Answers whether names are wider than a limit in one font as QFontMetrics::horizontalAdvance would, without shaping
// most of them: a name of Latin-1 characters is estimated from cached advances of its characters and of its
// neighbouring pairs (kerning, ligatures of two), and shaped whole only when the estimate lies within a pixel of the
// limit or a run of three characters could shape as one (two adjusted pairs in a row). Other scripts are shaped whole.
class NameWidthScan {
public:
    NameWidthScan(const QFont& font, int limit);
    bool exceeds(const QString& name);
    // The name's width from the cached advances, unrounded; negative for a name that must be shaped whole.
    float estimate(const QString& name);
    // Names that were shaped whole, for the tests and the benchmarks.
    int shapedNames() const { return m_shaped; }

private:
    bool shapeWhole(const QString& name);
    float advance(char16_t c);
    float pairDelta(char16_t a, char16_t b);

    QFontMetrics m_fm;
    QFontMetricsF m_fmf;
    int m_limit;
    std::array<float, 256> m_advance;
    // 256 × 256, a row of 256 made with the first pair starting with its character (a whole table cost a quarter
    // of a megabyte's first touch for the few rows a listing's names use).
    std::array<std::unique_ptr<float[]>, 256> m_pair;
    int m_shaped = 0;
};

class DirGalleryDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kMaxRunning = 2;
    static constexpr int kMaxQueued = 48;
    static constexpr int kCacheKiB = 32768;

    DirGalleryDelegate(QAbstractItemView* view, QObject* parent);
    ~DirGalleryDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    void updateDPR(double dpr);
    void resetCells();
    void updateNameLineCount(const QModelIndex& parent);
    int nameLineCount() const { return m_name_lines; }

    static QString cellCacheKey(const Node* node, bool perFile);
    bool wantsThumbnail(const Node* node) const;
    bool isImageViewerSuffix(const QString& suffix) const;
    // The name in at most maxLines lines; starts receives each line's index in the name, -1 for a shortened line.
    static QStringList wrapCellName(const QFontMetrics& fm, const QString& name, int width, int maxLines,
                                    QList<int>& starts);

    // Book-keeping, for the tests and the benchmarks.
    int runningWorkers() const { return m_running_workers; }
    int queuedRequests() const { return int(m_queue.size()); }
    bool isPending(const QString& key) const { return m_pending_keys.contains(key); }
    bool isCached(const QString& key) const { return m_cache.contains(key); }
    bool hasFailed(const QString& path) const { return m_failed_paths.contains(path); }
    int cacheCostKiB() const { return int(m_cache.totalCost()); }
    int cacheMaxCostKiB() const { return int(m_cache.maxCost()); }
    void requestCellImage(const QString& key, const QString& path, bool allowThumbnail) const;
    void onCellImageReady(const QString& key, const QString& path, const QImage& image, bool cancelled);

private:
    struct CellRequest {
        QString key;
        QString path;
        bool allowThumbnail = false;
    };

    void startCellWorker(const QString& key, const QString& path, bool allowThumbnail) const;
    void repaintView() const;

    QPointer<QAbstractItemView> m_view;
    double m_dpr = 1.0;
    int m_name_lines = 1;
    mutable QCache<QString, QPixmap> m_cache;
    mutable QSet<QString> m_pending_keys;
    mutable QSet<QString> m_failed_paths;
    mutable QList<CellRequest> m_queue;
    mutable QHash<QString, bool> m_image_suffix_memo;
    mutable int m_running_workers = 0;
    CellCancelFlag m_cancel;
};
