#include "viewers/dirs/nodes.h"

#include "platform/parallelparts.h"
#include "viewers/dirs/dirslog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

bool isFolderKind(NodeKind k)
{
    return k == NodeKind::ArchiveFolder || k == NodeKind::LocalFolder;
}

bool isFileKind(NodeKind k)
{
    return k == NodeKind::ArchiveFile || k == NodeKind::LocalFile;
}

const LocalTimes* localTimes(const Node* n)
{
    switch (n->kind()) {
    case NodeKind::LocalFile:
        return &static_cast<const LocalFileNode*>(n)->times;
    case NodeKind::LocalFolder:
        return &static_cast<const LocalFolderNode*>(n)->times;
    default:
        return nullptr;
    }
}

// -1: a first, 1: b first, 0: equal keys; 2: the column's rule does not apply to the pair.
int compareByColumn(const Node* a, NodeKind ka, const Node* b, NodeKind kb, TreeModelCol column)
{
    auto desc = [](auto x, auto y) { return x > y ? -1 : (x < y ? 1 : 0); };
    switch (column) {
    case TreeModelCol::Size:
        if (isFileKind(ka) && isFileKind(kb))
            return desc(static_cast<const FileNode*>(a)->size, static_cast<const FileNode*>(b)->size);
        return 2;
    case TreeModelCol::Packed:
        if (ka == NodeKind::ArchiveFile && kb == NodeKind::ArchiveFile) {
            // Entries without a size of their own go last.
            const auto* fa = static_cast<const ArchiveFileNode*>(a);
            const auto* fb = static_cast<const ArchiveFileNode*>(b);
            if (!fa->packedKnown || !fb->packedKnown)
                return fa->packedKnown == fb->packedKnown ? 0 : (fa->packedKnown ? -1 : 1);
            return desc(fa->packedSize, fb->packedSize);
        }
        return 2;
    case TreeModelCol::Ratio:
        if (ka == NodeKind::ArchiveFile && kb == NodeKind::ArchiveFile) {
            // By the number, not the text ("9.50%" is less than "45.20%"); entries without a ratio go last.
            const auto* fa = static_cast<const ArchiveFileNode*>(a);
            const auto* fb = static_cast<const ArchiveFileNode*>(b);
            const bool va = fa->packedKnown && fa->size != 0 && fa->packedSize != 0;
            const bool vb = fb->packedKnown && fb->size != 0 && fb->packedSize != 0;
            if (!va || !vb)
                return va == vb ? 0 : (va ? -1 : 1);
            using u128 = unsigned __int128;
            return desc(u128(fa->packedSize) * fb->size, u128(fb->packedSize) * fa->size);
        }
        return 2;
    case TreeModelCol::Modified:
        if (ka != kb)
            return 2;
        if (ka == NodeKind::ArchiveFile)
            return desc(static_cast<const ArchiveFileNode*>(a)->modifiedSecs,
                        static_cast<const ArchiveFileNode*>(b)->modifiedSecs);
        if (ka == NodeKind::LocalFile || ka == NodeKind::LocalFolder)
            return desc(localTimes(a)->modifiedSecs, localTimes(b)->modifiedSecs);
        return 2;
    case TreeModelCol::Type:
        if (ka == NodeKind::LocalFile && kb == NodeKind::LocalFile) {
            const int c = QString::compare(static_cast<const LocalFileNode*>(a)->typeName,
                                           static_cast<const LocalFileNode*>(b)->typeName, Qt::CaseInsensitive);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        return 2;
    case TreeModelCol::Created:
        if (ka == kb && (ka == NodeKind::LocalFile || ka == NodeKind::LocalFolder))
            return desc(localTimes(a)->createdSecs, localTimes(b)->createdSecs);
        return 2;
    default:
        return 2;
    }
}

// Appends the name's case-folded form (the same as QString::toCaseFolded()) to one buffer of the folder's names. An
// ASCII name, nearly every name in a folder, only has A-Z to fold: done here in one pass, where Qt's general folding
// looks up every character; and no text of its own for each name, which cost an allocation and a release per name of
// a 100,000-entry folder.
void appendFolded(std::vector<char16_t>& out, const QString& name)
{
    const auto* p = reinterpret_cast<const char16_t*>(name.constData());
    const qsizetype n = name.size();
    const size_t at = out.size();
    out.resize(at + size_t(n));
    char16_t* o = out.data() + at;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80) {
            out.resize(at);
            const QString folded = name.toCaseFolded();
            const auto* f = reinterpret_cast<const char16_t*>(folded.constData());
            out.insert(out.end(), f, f + folded.size());
            return;
        }
        o[i] = p[i] >= u'A' && p[i] <= u'Z' ? char16_t(p[i] + (u'a' - u'A')) : p[i];
    }
}

// What the order looks at, read once per node: the kind (a virtual call) and the case-folded name, a view into its
// run's buffer.
// Plain data, left unset where it is made: each run's thread writes its part first (fresh pages of a large folder's
// keys cleared on the threads, not all on the one that asked).
struct SortItem {
    Node* node;
    const char16_t* folded;
    // The four code units of the folded name after the prefix all the folder's names share (zeros past its end), in
    // an order that compares as the units do: names alike but for a number are told apart without a loop over their
    // common start.
    quint64 key;
    quint32 foldedSize;
    NodeKind kind;
    bool folder;
};

// By UTF-16 code units, as QString's operator< orders.
bool foldedLess(const SortItem& a, const SortItem& b)
{
    if (a.key != b.key)
        return a.key < b.key;
    const quint32 n = std::min(a.foldedSize, b.foldedSize);
    for (quint32 i = 0; i < n; ++i) {
        if (a.folded[i] != b.folded[i])
            return a.folded[i] < b.folded[i];
    }
    return a.foldedSize < b.foldedSize;
}

// How many code units a and b have in common from the start, up to `limit`.
quint32 prefixOf(const SortItem& a, const SortItem& b, quint32 limit)
{
    const quint32 n = std::min({a.foldedSize, b.foldedSize, limit});
    quint32 i = 0;
    while (i < n && a.folded[i] == b.folded[i])
        ++i;
    return i;
}

template <class It> quint32 sharedPrefix(It first, It last)
{
    quint32 common = first->foldedSize;
    for (It it = first + 1; it != last && common > 0; ++it)
        common = prefixOf(*first, *it, common);
    return common;
}

quint64 keyAfter(const SortItem& item, quint32 from)
{
    quint64 key = 0;
    for (quint32 i = from; i < from + 4; ++i)
        key = (key << 16) | (i < item.foldedSize ? quint64(item.folded[i]) : 0);
    return key;
}

bool itemLess(const SortItem& a, const SortItem& b, TreeModelCol column)
{
    if (a.folder != b.folder)
        return a.folder;
    const int c = compareByColumn(a.node, a.kind, b.node, b.kind, column);
    if (c != 2)
        return c < 0;
    return foldedLess(a, b);
}

// A large folder's keys are read and its order made on a few threads: each sorts a run of its own, and the runs are
// merged left before right, so the order stays stable.
constexpr size_t kItemsPerSortThread = 16384;
constexpr size_t kMaxSortThreads = 8;
constexpr size_t kNodesAhead = 8;

// The keys of `count` nodes into `out`, their folded names into `buffer` (theirs alone); the prefix their names share.
quint32 readKeys(Node* const* nodes, size_t count, SortItem* out, std::vector<char16_t>& buffer)
{
    buffer.reserve(count * 24);
    for (size_t i = 0; i < count; ++i) {
        // The nodes and their names lie apart in memory: fetched a few nodes ahead, the name once its node has come.
        if (i + 2 * kNodesAhead < count)
            __builtin_prefetch(nodes[i + 2 * kNodesAhead]);
        if (i + kNodesAhead < count)
            __builtin_prefetch(nodes[i + kNodesAhead]->name.constData());
        Node* node = nodes[i];
        const NodeKind k = node->kind();
        const size_t before = buffer.size();
        appendFolded(buffer, node->name);
        out[i] = {node, nullptr, 0, quint32(buffer.size() - before), k, isFolderKind(k)};
    }
    // The views once the buffer no longer grows.
    const char16_t* at = buffer.data();
    for (size_t i = 0; i < count; ++i) {
        out[i].folded = at;
        at += out[i].foldedSize;
    }
    return count ? sharedPrefix(out, out + count) : 0;
}

// A folder's order so far, made from the runs of its children handed over while it fills.
struct OrderSoFar {
    std::vector<SortItem> items; // sorted
    std::deque<std::vector<char16_t>> names; // each run's folded names, never grown once its views are taken
    quint32 common = UINT32_MAX; // the prefix all the items' names share
    qsizetype handed = 0; // how many children went into it (the appending thread's)
};

using OrdersSoFar = std::unordered_map<const FolderNode*, std::unique_ptr<OrderSoFar>>;

// Adds a run of nodes, which follow the order's in the folder, to the order.
void absorb(OrderSoFar& order, Node* const* nodes, size_t count, TreeModelCol column)
{
    std::vector<SortItem>& items = order.items;
    const size_t m = items.size();
    items.resize(m + count);
    const quint32 runShared = readKeys(nodes, count, items.data() + m, order.names.emplace_back());
    quint32 common = std::min(order.common, runShared);
    if (m > 0)
        common = std::min(common, prefixOf(items[0], items[m], common));
    // The keys say which code units follow the common prefix: all of them again when it grew shorter.
    for (size_t i = common == order.common ? m : 0; i < items.size(); ++i)
        items[i].key = keyAfter(items[i], common);
    order.common = common;
    const auto less = [column](const SortItem& a, const SortItem& b) { return itemLess(a, b, column); };
    std::stable_sort(items.begin() + qsizetype(m), items.end(), less);
    std::inplace_merge(items.begin(), items.begin() + qsizetype(m), items.end(), less);
}

void sortFolder(FolderNode* folder, TreeModelCol column, const OrdersSoFar* ready = nullptr)
{
    QList<Node*>& list = folder->children;
    if (ready) {
        const auto it = ready->find(folder);
        if (it != ready->end() && it->second->items.size() == size_t(list.size())) {
            std::vector<FolderNode*> subFolders;
            const std::vector<SortItem>& items = it->second->items;
            for (size_t i = 0; i < items.size(); ++i) {
                list[qsizetype(i)] = items[i].node;
                if (items[i].folder)
                    subFolders.push_back(static_cast<FolderNode*>(items[i].node));
            }
            for (FolderNode* child : subFolders)
                sortFolder(child, column, ready);
            return;
        }
    }
    // The folders among the children, from the kinds read for the order: after it the list no longer runs in the
    // order the nodes lie in memory, and another pass over a large folder's nodes would wait on the memory.
    std::vector<FolderNode*> subFolders;
    if (list.size() == 1 && isFolderNode(list.first()))
        subFolders.push_back(static_cast<FolderNode*>(list.first()));
    if (list.size() > 1) {
        const size_t n = size_t(list.size());
        const size_t parts = glim::platform::partsFor(n, kItemsPerSortThread, kMaxSortThreads);
        const size_t run = (n + parts - 1) / parts;
        const std::unique_ptr<SortItem[]> keys(new SortItem[n]);
        const std::span<SortItem> items(keys.get(), n);
        std::vector<std::vector<char16_t>> names(parts);
        std::vector<quint32> shared(parts, 0);
        glim::platform::runParts(parts, [&](size_t part) {
            const size_t from = part * run;
            const size_t to = std::min(n, (part + 1) * run);
            shared[part] = from < to ? readKeys(list.constData() + from, to - from, items.data() + from, names[part])
                                     : 0;
        });
        // The prefix of every name: each run's, no longer than what the run's first name shares with the first.
        quint32 common = shared[0];
        for (size_t part = 1; part < parts && part * run < n; ++part)
            common = std::min({common, shared[part], prefixOf(items[0], items[part * run], common)});
        glim::platform::runParts(parts, [&](size_t part) {
            for (size_t i = part * run; i < std::min(n, (part + 1) * run); ++i)
                items[i].key = keyAfter(items[i], common);
        });
        for (const SortItem& item : items) {
            if (item.folder)
                subFolders.push_back(static_cast<FolderNode*>(item.node));
        }
        auto less = [column](const SortItem& a, const SortItem& b) { return itemLess(a, b, column); };
        // A list already in order, or strictly reversed (the same column chosen again), costs one pass.
        bool ascending = true;
        bool strictlyDescending = true;
        for (size_t i = 1; i < items.size() && (ascending || strictlyDescending); ++i) {
            if (less(items[i], items[i - 1]))
                ascending = false;
            else
                strictlyDescending = false;
        }
        if (strictlyDescending)
            std::reverse(list.begin(), list.end());
        else if (!ascending) {
            const auto at = [&](size_t i) { return items.begin() + qsizetype(std::min(n, i)); };
            glim::platform::runParts(
                parts, [&](size_t part) { std::stable_sort(at(part * run), at((part + 1) * run), less); });
            // Pairs of neighbouring runs, then pairs of those, each merge on a thread of its own.
            for (size_t width = run; width < n; width *= 2) {
                const size_t merges = (n + 2 * width - 1) / (2 * width);
                glim::platform::runParts(merges, [&](size_t m) {
                    const size_t from = m * 2 * width;
                    if (from + width < n)
                        std::inplace_merge(at(from), at(from + width), at(from + 2 * width), less);
                });
            }
            for (size_t i = 0; i < n; ++i)
                list[qsizetype(i)] = items[i].node;
        }
    }
    for (FolderNode* child : subFolders)
        sortFolder(child, column, ready);
}

Node* indexNode(const QModelIndex& index)
{
    return static_cast<Node*>(index.internalPointer());
}

} // namespace

FolderNode::~FolderNode()
{
    qDeleteAll(children);
}

PlaceHolderNode::PlaceHolderNode()
{
    name = QCoreApplication::translate("QObject", "Loading");
}

void registerNodeMetaTypes()
{
    qRegisterMetaType<NodeFolderPtr>("QSharedPointer<FolderNode>");
    qRegisterMetaType<TreeModelCol>("TreeModelCol");
}

QString ArchiveFileNode::ratioText() const
{
    if (!packedKnown || size == 0 || packedSize == 0)
        return {};
    return QString::number(double(packedSize) * 100.0 / double(size), 'f', 2) + u'%';
}

bool isFolderNode(const Node* node)
{
    return isFolderKind(node->kind());
}

QList<Node*> getNodeChain(Node* node)
{
    QList<Node*> chain;
    for (Node* n = node; n; n = n->parent)
        chain.append(n);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

bool nodeLessThan(const Node* a, const Node* b, TreeModelCol column)
{
    const bool fa = isFolderNode(a);
    const bool fb = isFolderNode(b);
    if (fa != fb)
        return fa;
    const int c = compareByColumn(a, a->kind(), b, b->kind(), column);
    if (c != 2)
        return c < 0;
    return QString::compare(a->name, b->name, Qt::CaseInsensitive) < 0;
}

void sortNodes(Node* root, TreeModelCol column)
{
    if (!root)
        return;
    qCDebug(lcDir) << "[dir]"
                   << "sortNodes" << int(column);
    QElapsedTimer timer;
    timer.start();
    if (isFolderNode(root))
        sortFolder(static_cast<FolderNode*>(root), column);
    qCDebug(lcDir) << "[dir]"
                   << "sortNodes completed in" << timer.elapsed() << "ms";
}

Node* getItemNode(const QModelIndex& index)
{
    Node* node = index.isValid() ? indexNode(index) : nullptr;
    return node && node->kind() != NodeKind::PlaceHolder ? node : nullptr;
}

QString getNodePath(const QModelIndex& index)
{
    if (!index.isValid()) {
        GLIM_ERROR(lcDir);
        return {};
    }
    return indexNode(index)->path;
}

unsigned char getNodeStatus(const QModelIndex& index)
{
    if (!index.isValid()) {
        GLIM_ERROR(lcDir);
        return 0;
    }
    const Node* n = indexNode(index);
    return isFolderNode(n) ? static_cast<unsigned char>(static_cast<const FolderNode*>(n)->loadState) : 0;
}

bool isNodeDirectory(const QModelIndex& index)
{
    if (!index.isValid()) {
        GLIM_ERROR(lcDir);
        return false;
    }
    return isFolderNode(indexNode(index));
}

FileNode* getFileNode(const QModelIndex& index)
{
    if (!index.isValid()) {
        GLIM_ERROR(lcDir);
        return nullptr;
    }
    Node* n = indexNode(index);
    // A placeholder has no file fields: it is not a file node.
    return isFileKind(n->kind()) ? static_cast<FileNode*>(n) : nullptr;
}

FolderNode* getFolderNode(const QModelIndex& index)
{
    if (!index.isValid()) {
        GLIM_ERROR(lcDir);
        return nullptr;
    }
    Node* n = indexNode(index);
    return isFolderNode(n) ? static_cast<FolderNode*>(n) : nullptr;
}

struct GrowingOrder::Impl {
    struct Run {
        OrderSoFar* order;
        std::vector<Node*> nodes;
    };

    explicit Impl(TreeModelCol c) : column(c) {}

    ~Impl()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !runs.empty(); });
            if (stopping)
                return;
            Run run = std::move(runs.front());
            runs.pop_front();
            lock.unlock();
            absorb(*run.order, run.nodes.data(), run.nodes.size(), column);
            lock.lock();
            if (runs.empty()) {
                idle = true;
                drained.notify_all();
            }
        }
    }

    const TreeModelCol column;
    OrdersSoFar orders; // the appending thread's, then sortTree's
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<Run> runs;
    bool idle = true;
    bool stopping = false;
    bool noWorker = false; // no thread could be started: the runs are absorbed where they are handed over
    std::thread worker;
};

GrowingOrder::GrowingOrder(TreeModelCol column) : d(std::make_unique<Impl>(column)) {}

GrowingOrder::~GrowingOrder() = default;

bool GrowingOrder::suits(TreeModelCol column)
{
    return column == TreeModelCol::Name || column == TreeModelCol::Size || column == TreeModelCol::Modified;
}

TreeModelCol GrowingOrder::column() const
{
    return d->column;
}

void GrowingOrder::handOver(FolderNode* folder)
{
    std::unique_ptr<OrderSoFar>& slot = d->orders[folder];
    if (!slot)
        slot = std::make_unique<OrderSoFar>();
    OrderSoFar* order = slot.get();
    const qsizetype from = order->handed;
    const qsizetype to = folder->children.size();
    order->handed = to;
    std::vector<Node*> nodes(folder->children.constData() + from, folder->children.constData() + to);
    if (!d->worker.joinable() && !d->noWorker) {
        try {
            d->worker = std::thread([impl = d.get()] { impl->work(); });
        } catch (const std::system_error&) {
            d->noWorker = true;
        }
    }
    if (d->noWorker) {
        absorb(*order, nodes.data(), nodes.size(), d->column);
        return;
    }
    {
        const std::lock_guard lock(d->mutex);
        d->runs.push_back({order, std::move(nodes)});
        d->idle = false;
    }
    d->wake.notify_one();
}

void GrowingOrder::sortTree(Node* root)
{
    if (!root || !isFolderNode(root))
        return;
    {
        std::unique_lock lock(d->mutex);
        d->drained.wait(lock, [this] { return d->idle; });
    }
    // The children after each folder's last run, here: the thread that waits would otherwise only hand them on.
    for (auto& [folder, order] : d->orders) {
        const qsizetype size = folder->children.size();
        if (size > order->handed) {
            absorb(*order, folder->children.constData() + order->handed, size_t(size - order->handed), d->column);
            order->handed = size;
        }
    }
    QElapsedTimer timer;
    timer.start();
    sortFolder(static_cast<FolderNode*>(root), d->column, &d->orders);
    qCDebug(lcDir) << "[dir]"
                   << "sortTree completed in" << timer.elapsed() << "ms," << d->orders.size() << "folders ordered ahead";
}
