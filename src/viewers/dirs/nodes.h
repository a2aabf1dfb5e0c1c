#pragma once
// The tree behind the folder and archive views: plain node structures, their enumerations, the helpers from a model
// index to a node and the stable recursive sort.

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QModelIndex>
#include <QSharedPointer>
#include <QString>

#include <memory>

enum class NodeKind : quint8 { PlaceHolder = 1, ArchiveFile = 2, ArchiveFolder = 3, LocalFolder = 4, LocalFile = 5 };

enum class FolderLoadState : quint8 { Unset = 0, Unread = 1, Read = 3 };

enum class GitStatus : quint8 { None = 0, Modified = 1, Added = 2, Untracked = 3, Renamed = 4, Deleted = 5 };

enum class TreeModelCol : quint8 { Name = 0, Size = 1, Packed = 2, Ratio = 3, Modified = 4, Type = 5, Created = 6 };
using DirSortOption = TreeModelCol;

struct FolderNode;

struct Node {
    virtual NodeKind kind() const = 0;
    virtual ~Node() = default;

    FolderNode* parent = nullptr;
    QString name;
    QString path;
    GitStatus gitStatus = GitStatus::None;
};

struct FileNode : Node {
    QIcon icon;
    quint64 size = 0;
};

struct FolderNode : Node {
    ~FolderNode() override;

    QList<Node*> children;
    FolderLoadState loadState = FolderLoadState::Unset;
};

struct LocalTimes {
    QString modifiedText;
    QString createdText;
    qint64 modifiedSecs = 0;
    qint64 createdSecs = 0;
    bool hidden = false;
};

struct LocalFileNode : FileNode {
    NodeKind kind() const override { return NodeKind::LocalFile; }
    LocalTimes times;
    QString typeName;
};

struct LocalFolderNode : FolderNode {
    NodeKind kind() const override { return NodeKind::LocalFolder; }
    LocalTimes times;
};

struct ArchiveFileNode : FileNode {
    NodeKind kind() const override { return NodeKind::ArchiveFile; }
    QString modifiedText;
    quint64 packedSize = 0;
    // False where 7-Zip gives no size of this entry alone (a solid block, a tar inside a compressor).
    bool packedKnown = true;
    qint64 modifiedSecs = 0;

    // The packed size in percent of the size ("42.50%"), empty without both: made when shown, not held by each of a
    // large listing's nodes.
    QString ratioText() const;
};

struct ArchiveFolderNode : FolderNode {
    NodeKind kind() const override { return NodeKind::ArchiveFolder; }
};

struct PlaceHolderNode : Node {
    PlaceHolderNode();
    NodeKind kind() const override { return NodeKind::PlaceHolder; }
};

using NodeFolderPtr = QSharedPointer<FolderNode>;

Q_DECLARE_METATYPE(NodeFolderPtr)
Q_DECLARE_METATYPE(TreeModelCol)

// Registers the two meta types that travel in queued signals; safe to call more than once.
void registerNodeMetaTypes();

bool isFolderNode(const Node* node);
QList<Node*> getNodeChain(Node* node);
void sortNodes(Node* root, TreeModelCol column);

// The order of large folders made while they fill: every run of children appended to a folder is read, sorted and
// merged into the folder's order so far on a thread of its own, so that sortTree, once nothing more comes, sorts only
// the children after the last run and merges them. The result is sortNodes' own. For the columns whose keys a node
// holds once it is appended (names, sizes, dates); a packed size may still change after.
class GrowingOrder {
public:
    explicit GrowingOrder(TreeModelCol column);
    ~GrowingOrder();
    GrowingOrder(const GrowingOrder&) = delete;
    GrowingOrder& operator=(const GrowingOrder&) = delete;

    static bool suits(TreeModelCol column);
    TreeModelCol column() const;
    // After each child appended to the folder, on the one thread that appends.
    void appended(FolderNode* folder)
    {
        if ((folder->children.size() & (kRun - 1)) == 0)
            handOver(folder);
    }
    // Sorts the tree as sortNodes does; once nothing more is appended.
    void sortTree(Node* root);

    static constexpr qsizetype kRun = 8192;

private:
    struct Impl;
    void handOver(FolderNode* folder);
    std::unique_ptr<Impl> d;
};
// Whether a goes before b in the order of the column (exposed for the tests of the order table).
bool nodeLessThan(const Node* a, const Node* b, TreeModelCol column);

QString getNodePath(const QModelIndex& index);
unsigned char getNodeStatus(const QModelIndex& index);
bool isNodeDirectory(const QModelIndex& index);
FileNode* getFileNode(const QModelIndex& index);
FolderNode* getFolderNode(const QModelIndex& index);
// The file or folder an index shows; none for an invalid index or the "Loading" row.
Node* getItemNode(const QModelIndex& index);
