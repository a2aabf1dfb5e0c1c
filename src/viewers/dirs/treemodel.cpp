/*
 * Serves a tree of Node objects through Qt's model interface. Every index it makes carries the
 * node's raw pointer, and the root node itself is never a row: the invalid index stands for it.
 * Search state lives in searchText, matchRanges (node to text ranges) and matchedNodes (the
 * ordered hits); data() reads the first two for dimming and highlights. Rows are moved by
 * reorder() and replaced by loadSubFolder(), which tell the views before and after. Because the
 * tables are keyed by node pointer, a node has to leave them when it is deleted.
 */
#include "viewers/dirs/treemodel.h"

#include "viewers/dirs/dirslog.h"
#include "viewers/dirs/dirtr.h"

#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QStringView>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Prefetch distance in rows. setFileIcons() fetches nodes at twice this distance, 16 rows on, so
// that a node has had time to arrive when its name is read 8 rows on.
constexpr qsizetype kRowsAhead = 8;

Node* nodeOf(const QModelIndex& index)
{
    return static_cast<Node*>(index.internalPointer());
}

QString addr(const void* p)
{
    return QStringLiteral("0x%1").arg(quintptr(p), 0, 16);
}
} // namespace

TreeModel::TreeModel(QObject* parent)
    : QAbstractItemModel(parent), folderIcon(QFileIconProvider().icon(QAbstractFileIconProvider::Folder)),
      fileIcon(QFileIconProvider().icon(QAbstractFileIconProvider::File)),
      folderTypeText(trDirViewer("Folder")), locale(QLocale::system())
{
    registerNodeMetaTypes();
    qCDebug(lcDir) << "[dir]" << this;
}

TreeModel::~TreeModel()
{
    qCDebug(lcDir) << "[dir]"
                   << "~" << addr(this);
}

// Announces no model reset, so it belongs before a view is attached to the model. The position of
// a pair in `cols` is the column number that the indexes use.
void TreeModel::setRootNode(const NodeFolderPtr& rootNode, const QList<std::pair<TreeModelCol, QString>>& cols)
{
    columns = cols;
    root = rootNode;
}

// Finds the row by searching the parent's children, so the cost grows with the folder's size. The
// root, a null node and a node missing from its parent's list give the invalid index; for the root
// that is just what the views expect as the parent of top-level rows.
QModelIndex TreeModel::indexOfNode(const Node* node, int column) const
{
    if (!node || node == root.data() || !node->parent)
        return {};
    const qsizetype row = node->parent->children.indexOf(const_cast<Node*>(node));
    if (row < 0)
        return {};
    return createIndex(int(row), column, const_cast<Node*>(node));
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex() checks row and column against rowCount() and columnCount(), so negative or too
    // large values stop here.
    if (!hasIndex(row, column, parent))
        return {};
    Node* p = parent.isValid() ? nodeOf(parent) : root.data();
    if (!p || !isFolderNode(p))
        return {};
    const auto* folder = static_cast<FolderNode*>(p);
    const qsizetype count = folder->children.size();
    if (row >= count)
        return {};
    // The views ask for the rows in order and read each one's kind (a large folder's lay-out, 100,000 rows): the
    // nodes lie apart in memory, so the ones a few rows on are fetched while this one is read.
    if (row + kRowsAhead < count)
        __builtin_prefetch(folder->children.at(row + kRowsAhead));
    return createIndex(row, column, folder->children.at(row));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    Node* n = nodeOf(child);
    FolderNode* p = n ? n->parent : nullptr;
    // A top-level row's parent is the root, which has no row of its own and so answers with the
    // invalid index.
    if (!p || p == root.data())
        return {};
    const int row = p->parent ? int(p->parent->children.indexOf(p)) : 0;
    // Parents sit in column 0, the only column for which rowCount() reports children. The
    // FolderNode pointer is read back as Node*, so Node has to stay at the start of FolderNode.
    return createIndex(row, 0, p);
}

QModelIndex TreeModel::sibling(int row, int column, const QModelIndex& index) const
{
    // The shortcut reuses the node pointer, which is right only within the same row; any other row
    // goes through the base class.
    if (!index.isValid() || row != index.row() || index.model() != this)
        return QAbstractItemModel::sibling(row, column, index);
    if (column < 0 || column >= columns.size())
        return {};
    return createIndex(row, column, index.internalPointer());
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() > 0)
        return 0;
    Node* p = parent.isValid() ? nodeOf(parent) : root.data();
    if (!p || !isFolderNode(p))
        return 0;
    return int(static_cast<FolderNode*>(p)->children.size());
}

int TreeModel::columnCount(const QModelIndex&) const
{
    return int(columns.size());
}

bool TreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return root && !root->children.isEmpty();
    Node* p = nodeOf(parent);
    return p && isFolderNode(p) && !static_cast<FolderNode*>(p)->children.isEmpty();
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Node* n = nodeOf(index);
    if (!n)
        return Qt::NoItemFlags;
    const NodeKind kind = n->kind();
    // A placeholder stands for no entry, so its row can be neither selected nor enabled.
    if (kind == NodeKind::PlaceHolder)
        return Qt::NoItemFlags;
    // A file's row is never asked for children, nor looked up among the expanded rows, when the tree lays out.
    const bool file = kind == NodeKind::LocalFile || kind == NodeKind::ArchiveFile;
    return file ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                : Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns.at(section).second;
    return {};
}

// Takes folders from a stack and changes icons in place, then sends one dataChanged per folder,
// spanning its first to its last changed row. With `wholeTree` false no sub-folder is pushed, so
// only the root's own files are touched.
void TreeModel::setFileIcons(const QHash<QString, QIcon>& bySuffix, bool wholeTree)
{
    if (!root || bySuffix.isEmpty())
        return;
    // The suffixes as the names spell them, each with its icon (or none): a large folder has few of them, and
    // looking them up so spares a lower-case copy of every name's suffix.
    constexpr size_t kSpellingsKept = 64;
    std::vector<std::pair<QString, const QIcon*>> spellings;
    const auto iconFor = [&](const QString& name) -> const QIcon* {
        // Only the part after the last dot counts: "a.tar.GZ" gives "GZ", looked up as "gz", and
        // "README" gives an empty suffix.
        const qsizetype dot = name.lastIndexOf(u'.');
        const QStringView spelled = dot < 0 ? QStringView() : QStringView(name).mid(dot + 1);
        for (const auto& [known, icon] : spellings) {
            if (spelled == known)
                return icon;
        }
        // A miss is remembered too, as a null pointer, and files of that suffix keep the icon they
        // have. A hit points into `bySuffix`, which has to stay unchanged during the call.
        const auto it = bySuffix.constFind(spelled.toString().toLower());
        const QIcon* icon = it == bySuffix.cend() ? nullptr : &*it;
        // The list is scanned from its start for each file, so its length is capped; spellings
        // past the 64th go to the hash every time.
        if (spellings.size() < kSpellingsKept)
            spellings.emplace_back(spelled.toString(), icon);
        return icon;
    };
    QList<FolderNode*> folders{root.data()};
    while (!folders.isEmpty()) {
        FolderNode* folder = folders.takeLast();
        int first = -1;
        int last = -1;
        const qsizetype count = folder->children.size();
        for (int i = 0; i < count; ++i) {
            // A folder's nodes and their names lie apart in memory: the nodes further on are fetched, and the names
            // of the nearer ones, while this one is read (a 100,000-file folder's pass: 16-28 ms without, 7-15 with).
            if (i + 2 * kRowsAhead < count)
                __builtin_prefetch(folder->children.at(i + 2 * kRowsAhead));
            if (i + kRowsAhead < count)
                __builtin_prefetch(folder->children.at(i + kRowsAhead)->name.constData());
            Node* n = folder->children.at(i);
            const NodeKind kind = n->kind();
            if (wholeTree && (kind == NodeKind::LocalFolder || kind == NodeKind::ArchiveFolder))
                folders.append(static_cast<FolderNode*>(n));
            if (kind != NodeKind::LocalFile && kind != NodeKind::ArchiveFile)
                continue;
            const QIcon* icon = iconFor(n->name);
            auto* file = static_cast<FileNode*>(n);
            if (!icon || icon->cacheKey() == file->icon.cacheKey())
                continue;
            // As data() showed it: an archive's file without an icon had the generic one.
            const QIcon& shown = kind == NodeKind::ArchiveFile && file->icon.isNull() ? fileIcon : file->icon;
            const auto samePair = [&](const std::pair<QIcon, QIcon>& p) {
                return p.first.cacheKey() == shown.cacheKey() && p.second.cacheKey() == icon->cacheKey();
            };
            if (std::none_of(replacedIcons.cbegin(), replacedIcons.cend(), samePair))
                replacedIcons.emplace_back(shown, *icon);
            // Assigned after the pair is stored, because `shown` can refer to this very field.
            file->icon = *icon;
            if (first < 0)
                first = i;
            last = i;
        }
        // The same icons again (no theme: the generic one) change nothing, not even a measurement.
        if (first >= 0)
            emit dataChanged(indexOfNode(folder->children.at(first), 0), indexOfNode(folder->children.at(last), 0),
                             {Qt::DecorationRole});
    }
    // The pairs gather over all folders and last until here, so that views can read them from
    // inside each dataChanged.
    replacedIcons.clear();
}

QString TreeModel::sizeText(quint64 value) const
{
    if (const auto it = sizeTexts.constFind(value); it != sizeTexts.cend())
        return *it;
    // A full cache is emptied as a whole, which bounds it at 16384 texts. The size alone is enough
    // as a key, because the locale and the format stay the same for the model's life.
    constexpr qsizetype kMaxSizeTexts = 16384;
    if (sizeTexts.size() >= kMaxSizeTexts)
        sizeTexts.clear();
    // With two decimals in IEC units, 1536 bytes reads "1.50 KiB" in an English locale.
    return *sizeTexts.insert(value, locale.formattedDataSize(qint64(value), 2, QLocale::DataSizeIecFormat));
}

// No value and an empty text differ for data(), which answers the former with an invalid QVariant;
// fitCell() takes both as empty. The kind is checked before each cast, since it alone tells which
// node type is behind the pointer.
std::optional<QString> TreeModel::displayText(const Node* n, TreeModelCol key) const
{
    const NodeKind kind = n->kind();
    switch (key) {
    case TreeModelCol::Name:
        return n->name;
    case TreeModelCol::Size:
        if (kind == NodeKind::LocalFile || kind == NodeKind::ArchiveFile)
            return sizeText(static_cast<const FileNode*>(n)->size);
        return std::nullopt;
    case TreeModelCol::Packed:
        if (kind == NodeKind::ArchiveFile && static_cast<const ArchiveFileNode*>(n)->packedKnown)
            return sizeText(static_cast<const ArchiveFileNode*>(n)->packedSize);
        return std::nullopt;
    case TreeModelCol::Ratio:
        if (kind == NodeKind::ArchiveFile)
            return static_cast<const ArchiveFileNode*>(n)->ratioText();
        return std::nullopt;
    case TreeModelCol::Modified:
        if (kind == NodeKind::LocalFile)
            return static_cast<const LocalFileNode*>(n)->times.modifiedText;
        if (kind == NodeKind::LocalFolder)
            return static_cast<const LocalFolderNode*>(n)->times.modifiedText;
        if (kind == NodeKind::ArchiveFile)
            return static_cast<const ArchiveFileNode*>(n)->modifiedText;
        return std::nullopt;
    case TreeModelCol::Type:
        if (kind == NodeKind::LocalFile)
            return static_cast<const LocalFileNode*>(n)->typeName;
        if (kind == NodeKind::LocalFolder || kind == NodeKind::ArchiveFolder)
            return folderTypeText;
        return std::nullopt;
    case TreeModelCol::Created:
        if (kind == NodeKind::LocalFile)
            return static_cast<const LocalFileNode*>(n)->times.createdText;
        if (kind == NodeKind::LocalFolder)
            return static_cast<const LocalFolderNode*>(n)->times.createdText;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Has to agree with data() on the text, the choice of icon and the git mark, or columns would be
// fitted to something other than what is drawn.
bool TreeModel::fitCell(const QModelIndex& index, FitCell& cell) const
{
    if (!index.isValid() || index.model() != this || index.column() >= columns.size())
        return false;
    const Node* n = nodeOf(index);
    if (!n || nodeFonts.contains(const_cast<Node*>(n)))
        return false;
    cell.text = displayText(n, columns.at(index.column()).first).value_or(QString());
    // Reset first, because the caller may pass a cell that was filled before.
    cell.iconKey = 0;
    cell.gitMark = 0;
    // Icon and git mark belong to the first column alone, as in data().
    if (index.column() != 0)
        return true;
    const NodeKind kind = n->kind();
    if (isFolderNode(n)) {
        cell.iconKey = folderIcon.cacheKey();
    } else if (kind == NodeKind::LocalFile) {
        cell.iconKey = static_cast<const FileNode*>(n)->icon.cacheKey();
    } else if (kind == NodeKind::ArchiveFile) {
        const QIcon& icon = static_cast<const FileNode*>(n)->icon;
        cell.iconKey = (icon.isNull() ? fileIcon : icon).cacheKey();
    }
    if (n->gitStatus != GitStatus::None)
        cell.gitMark = int(n->gitStatus);
    return true;
}

QVariant TreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= columns.size())
        return {};
    Node* n = nodeOf(index);
    if (!n)
        return {};
    const TreeModelCol key = columns.at(index.column()).first;
    const NodeKind kind = n->kind();
    const bool first = index.column() == 0;

    switch (role) {
    case Qt::DisplayRole: {
        const std::optional<QString> text = displayText(n, key);
        return text ? QVariant(*text) : QVariant();
    }
    case Qt::DecorationRole:
        if (!first)
            return {};
        if (isFolderNode(n))
            return folderIcon;
        if (kind == NodeKind::LocalFile)
            return static_cast<FileNode*>(n)->icon;
        // An archive listed before the program had its icon theme gives its files none until their icons come.
        if (kind == NodeKind::ArchiveFile) {
            const QIcon& icon = static_cast<FileNode*>(n)->icon;
            return icon.isNull() ? fileIcon : icon;
        }
        return {};
    case Qt::FontRole: {
        const auto it = nodeFonts.constFind(n);
        return it == nodeFonts.cend() ? QVariant() : QVariant(*it);
    }
    case Qt::TextAlignmentRole:
        if (key == TreeModelCol::Size || key == TreeModelCol::Packed || key == TreeModelCol::Ratio)
            return int(Qt::AlignRight);
        return int(Qt::AlignLeft);
    case TreeModelRole::Opacity: {
        if (kind == NodeKind::PlaceHolder)
            return {};
        // The lowest value wins: a hidden entry has 0.68, one that misses the search 0.4, and one
        // that is both has 0.4 as well. Fully opaque entries answer with no value. Nodes left
        // unchecked once kMaxMatches is reached are dimmed too, since they have no ranges.
        float opacity = 1.0f;
        if ((kind == NodeKind::LocalFile && static_cast<LocalFileNode*>(n)->times.hidden) ||
            (kind == NodeKind::LocalFolder && static_cast<LocalFolderNode*>(n)->times.hidden))
            opacity = 0.68f;
        if (!searchText.isEmpty() && !matchRanges.contains(n))
            opacity = std::min(opacity, 0.4f);
        return opacity < 1.0f ? QVariant(opacity) : QVariant();
    }
    case TreeModelRole::Highlights: {
        if (!first || searchText.isEmpty())
            return {};
        const auto it = matchRanges.constFind(n);
        return it == matchRanges.cend() ? QVariant() : QVariant::fromValue(*it);
    }
    case TreeModelRole::GitStatus:
        if (first && n->gitStatus != GitStatus::None)
            return int(n->gitStatus);
        return {};
    default:
        return {};
    }
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Node* n = index.isValid() ? nodeOf(index) : nullptr;
    if (role != Qt::FontRole || !n)
        return QAbstractItemModel::setData(index, value, role);
    // The font is kept per node, so data() gives it to every column of the row. A
    // default-constructed font means none and removes the entry, which lets fitCell() handle the
    // node again.
    const QFont font = value.value<QFont>();
    if (font == QFont())
        nodeFonts.remove(n);
    else
        nodeFonts.insert(n, font);
    emit dataChanged(index, index, {Qt::FontRole});
    return true;
}

// ---- Name search ---------------------------------------------------------------------------------------------------

void TreeModel::matchNode(Node* node, const QString& text, Qt::CaseSensitivity cs, QList<FolderNode*>& queue)
{
    if (!node || node->kind() == NodeKind::PlaceHolder)
        return;
    QList<app_theme::TextRange> ranges;
    // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2, in "aaa" only at 0. The minimum
    // of 1 keeps the loop moving even for an empty text.
    const qsizetype step = std::max<qsizetype>(text.size(), 1);
    qsizetype pos = 0;
    while (pos < node->name.size()) {
        const qsizetype found = node->name.indexOf(text, pos, cs);
        if (found < 0)
            break;
        ranges.append({int(found), int(text.size())});
        pos = found + step;
    }
    if (!ranges.isEmpty())
        matchRanges.insert(node, ranges);
    // Queued whether or not its own name matched, so that hits deeper down are found.
    if (isFolderNode(node))
        queue.append(static_cast<FolderNode*>(node));
}

// `top` itself is not matched. The cap counts matchRanges as a whole, so hits already kept from
// other parts of the tree use up part of it.
void TreeModel::matchBelow(FolderNode* top)
{
    const Qt::CaseSensitivity sens = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QList<FolderNode*> queue{top};
    for (qsizetype q = 0; q < queue.size() && matchRanges.size() < kMaxMatches; ++q) {
        const QList<Node*> children = queue.at(q)->children;
        for (Node* child : children) {
            if (matchRanges.size() >= kMaxMatches)
                break;
            matchNode(child, searchText, sens, queue);
        }
    }
    rebuildMatchList();
}

void TreeModel::search(const QString& text, bool cs)
{
    if (text.isEmpty()) {
        clearSearch();
        return;
    }
    // The text has to be in place before matchBelow(), which reads it, and before
    // refreshSearchRoles(), after which the views ask data() again.
    searchText = text;
    caseSensitive = cs;
    matchedNodes.clear();
    matchRanges.clear();
    if (!root) {
        emit sigSearchResultChanged(0);
        return;
    }
    // First the list, then the rows, then the count: a listener of the signal finds matchedNode()
    // already in step with the number it is given.
    matchBelow(root.data());
    refreshSearchRoles();
    emit sigSearchResultChanged(int(matchedNodes.size()));
}

// matchRanges is a hash without an order, and a later sub-folder search adds hits in the middle of
// the tree. So the list is made anew by a breadth-first walk: with matching folders A and B that
// hold matching x and y, it reads A, B, x, y.
void TreeModel::rebuildMatchList()
{
    matchedNodes.clear();
    if (searchText.isEmpty() || !root)
        return;
    QList<FolderNode*> queue{root.data()};
    for (qsizetype q = 0; q < queue.size() && matchedNodes.size() < kMaxMatches; ++q) {
        for (Node* child : std::as_const(queue.at(q)->children)) {
            if (!child || child->kind() == NodeKind::PlaceHolder)
                continue;
            if (matchRanges.contains(child)) {
                matchedNodes.append(child);
                if (matchedNodes.size() >= kMaxMatches)
                    break;
            }
            if (isFolderNode(child))
                queue.append(static_cast<FolderNode*>(child));
        }
    }
}

// Every row is announced, not just the hits, because a search also changes the opacity of the
// misses. Each folder needs its own signal, as a dataChanged range lies under one parent.
void TreeModel::refreshSearchRoles(FolderNode* from)
{
    if (!root)
        return;
    QList<FolderNode*> queue{from ? from : root.data()};
    const int lastColumn = columnCount() - 1;
    for (qsizetype q = 0; q < queue.size(); ++q) {
        FolderNode* folder = queue.at(q);
        if (!folder->children.isEmpty() && lastColumn >= 0) {
            const QModelIndex p = folder == root.data() ? QModelIndex() : indexOfNode(folder, 0);
            emit dataChanged(index(0, 0, p), index(int(folder->children.size()) - 1, lastColumn, p),
                             {TreeModelRole::Opacity, TreeModelRole::Highlights});
        }
        for (Node* child : std::as_const(folder->children)) {
            if (isFolderNode(child))
                queue.append(static_cast<FolderNode*>(child));
        }
    }
}

void TreeModel::clearSearch()
{
    // With nothing to undo, neither the views nor the listeners are told.
    if (searchText.isEmpty() && matchedNodes.isEmpty())
        return;
    searchText.clear();
    caseSensitive = false;
    matchedNodes.clear();
    matchRanges.clear();
    // Comes after the clearing, so that data() already answers without dimming or highlights when
    // the views ask again.
    refreshSearchRoles();
    emit sigSearchResultChanged(0);
}

Node* TreeModel::matchedNode(int i) const
{
    if (i < 0 || i >= matchedNodes.size())
        return nullptr;
    return matchedNodes.at(i);
}

// ---- Re-sorting and splicing ---------------------------------------------------------------------------------------

void TreeModel::reorder(TreeModelCol column)
{
    if (!root || !isFolderNode(root.data())) {
        GLIM_ERROR(lcDir) << "reorder failed, root is not a directory or is null";
        return;
    }
    // Listeners make their persistent indexes while the layout change is announced: take the list afterwards.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList oldList = persistentIndexList();
    // Sorting moves rows but keeps the nodes, so each persistent index is noted as node and
    // column, and its row is looked up again afterwards.
    QList<std::pair<Node*, int>> recorded;
    recorded.reserve(oldList.size());
    for (const QModelIndex& i : oldList)
        recorded.append({nodeOf(i), i.column()});
    sortNodes(root.data(), column);
    QModelIndexList newList;
    newList.reserve(recorded.size());
    for (const auto& [node, col] : recorded)
        newList.append(indexOfNode(node, col));
    // The two lists pair up by position, so newList needs an entry for each old one, even if it is
    // an invalid index.
    changePersistentIndexList(oldList, newList);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Takes the node itself and everything below it; the recursion goes as deep as the folders are
// nested.
void TreeModel::collectSubtree(Node* node, QSet<Node*>& out)
{
    out.insert(node);
    if (isFolderNode(node)) {
        for (Node* child : std::as_const(static_cast<FolderNode*>(node)->children))
            collectSubtree(child, out);
    }
}

// Finds the folder with the same path by a breadth-first walk and replaces its children by those
// of `subFolder`, which ends up empty. The rows outside that folder stay as they are.
void TreeModel::loadSubFolder(const NodeFolderPtr& subFolder)
{
    if (!subFolder) {
        GLIM_ERROR(lcDir);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    qCDebug(lcDir) << "[dir]"
                   << "adding sub folder data to tree model" << subFolder->path;

    FolderNode* target = nullptr;
    if (root) {
        QList<FolderNode*> queue{root.data()};
        for (qsizetype q = 0; q < queue.size() && !target; ++q) {
            FolderNode* n = queue.at(q);
            if (n->path == subFolder->path) {
                target = n;
                break;
            }
            for (Node* child : std::as_const(n->children)) {
                if (isFolderNode(child))
                    queue.append(static_cast<FolderNode*>(child));
            }
        }
    }
    if (!target) {
        GLIM_ERROR(lcDir) << subFolder->path;
        return;
    }
    qCDebug(lcDir) << "[dir]"
                   << "found node" << addr(target) << ", costs" << timer.elapsed() << "ms," << target->children.size()
                   << "=>" << subFolder->children.size();

    // For the root this is the invalid index, the right parent for top-level rows. It stays usable
    // below, because only rows under the target change.
    const QModelIndex p = indexOfNode(target, 0);
    QList<Node*> removed;
    if (!target->children.isEmpty()) {
        beginRemoveRows(p, 0, int(target->children.size()) - 1);
        // The old nodes leave the tree here but are deleted further down, after the views have
        // dropped their rows and the subtree has been walked.
        removed = std::move(target->children);
        target->children.clear();
        endRemoveRows();
    }
    // Set before the rows come in, and for an empty result too, so a folder without entries also
    // counts as read.
    target->loadState = FolderLoadState::Read;

    QList<Node*> added = std::move(subFolder->children);
    subFolder->children.clear();
    // Done before the insertion is announced, as views may then ask parent() for the new rows.
    for (Node* child : std::as_const(added))
        child->parent = target;
    // An empty list is not announced, since its last row would be -1.
    if (!added.isEmpty()) {
        beginInsertRows(p, 0, int(added.size()) - 1);
        target->children = std::move(added);
        endInsertRows();
    }

    // Collected while the nodes still live, since the walk reads their children. After the
    // deletion these pointers serve only as hash keys and must not be followed.
    QSet<Node*> gone;
    for (Node* n : std::as_const(removed))
        collectSubtree(n, gone);
    for (Node* n : std::as_const(gone))
        nodeFonts.remove(n);
    qDeleteAll(removed);
    if (!searchText.isEmpty())
        searchSubtree(target, gone);
    else {
        // Not searched, but the tables must never keep a deleted node.
        for (Node* n : std::as_const(gone))
            matchRanges.remove(n);
    }
}

void TreeModel::searchSubtree(FolderNode* folder, const QSet<Node*>& removed)
{
    if (!folder || searchText.isEmpty())
        return;
    // Dropping the old hits first frees their share of kMaxMatches for the new names.
    for (Node* n : removed)
        matchRanges.remove(n);
    matchBelow(folder);
    refreshSearchRoles(folder);
    // The count is for the whole tree, not for this folder alone.
    emit sigSearchResultChanged(int(matchedNodes.size()));
}
