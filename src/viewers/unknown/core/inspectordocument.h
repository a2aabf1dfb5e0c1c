#pragma once
// The property document of one path: groups (one card each) of tagged children, the id scheme and the merge and
// order rules that let partial documents from several sources arrive in any order and land on the same records.

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace inspector {

enum class SectionKind : quint8 { Basic = 0, Extended = 1, Viewer = 2, Remarks = 3, Plugin = 4 };
enum class GroupChildKind : quint8 { Subgroup = 0, Row = 1, Chart = 2, Remark = 3 };
enum class ItemKind : quint8 {
    Plain = 0,
    Path = 1,
    Hash = 2,
    VersionInfo = 3,
    ExecutableDetail = 4,
    Plugin = 5,
    Remark = 6
};

// Mask bits of Row::setMask: take the incoming text even when it is empty.
enum RowSetBits : quint32 { SetValue = 1, SetExactValue = 2, SetLabel = 4, SetKey = 8 };

struct Row {
    QString id;
    QString label;
    QString value;
    QString exactValue;
    ItemKind kind = ItemKind::Plain;
    QString key;
    QImage image;
    qint32 order = 0;
    quint32 setMask = 0;

    Row() = default;
    Row(QString id, QString label, QString value, QString exactValue, ItemKind kind, QString key, QImage image = {})
        : id(std::move(id)), label(std::move(label)), value(std::move(value)), exactValue(std::move(exactValue)),
          kind(kind), key(std::move(key)), image(std::move(image))
    {
    }
};

struct Chart {
    QString id;
    QString title;
    ItemKind kind = ItemKind::Plain;
    QString key;
    QImage image;
    qint32 order = 0;

    Chart() = default;
    Chart(QString id, QString title, ItemKind kind, QString key, QImage image)
        : id(std::move(id)), title(std::move(title)), kind(kind), key(std::move(key)), image(std::move(image))
    {
    }
};

struct Subgroup {
    QString id;
    QString title;
    QString source;
    qint32 order = 0;
    QList<Row> rows;
    QList<Chart> charts;

    Subgroup() = default;
    Subgroup(QString id, QString title, QString source)
        : id(std::move(id)), title(std::move(title)), source(std::move(source))
    {
    }
};

struct Remark {
    QString id;
    QString path;
    QString text;
    bool readOnly = false;
    ItemKind kind = ItemKind::Remark;

    Remark() = default;
    Remark(QString id, QString path, QString text, bool readOnly, ItemKind kind = ItemKind::Remark)
        : id(std::move(id)), path(std::move(path)), text(std::move(text)), readOnly(readOnly), kind(kind)
    {
    }
};

// Tagged record: all payloads are present, the tag says which one is meant.
struct GroupChild {
    GroupChildKind kind = GroupChildKind::Row;
    Subgroup subgroup;
    Row row;
    Chart chart;
    Remark remark;

    GroupChild() = default;
    GroupChild(const Subgroup& s) : kind(GroupChildKind::Subgroup), subgroup(s) {}
    GroupChild(const Row& r) : kind(GroupChildKind::Row), row(r) {}
    GroupChild(const Chart& c) : kind(GroupChildKind::Chart), chart(c) {}
    GroupChild(const Remark& r) : kind(GroupChildKind::Remark), remark(r) {}
};

struct Group {
    QString id;
    QString title;
    SectionKind kind = SectionKind::Basic;
    QString source;
    QList<GroupChild> children;

    Group() = default;
    Group(QString id, QString title, SectionKind kind, QString source)
        : id(std::move(id)), title(std::move(title)), kind(kind), source(std::move(source))
    {
    }
};

struct InspectorDocument {
    QList<Group> groups;
};

QString makeItemId(const QString& name, const QString& parentId);
QString sectionId(SectionKind kind);
QString sectionTitle(SectionKind kind);

void mergeDocument(InspectorDocument& document, const InspectorDocument& incoming);
void mergeGroup(Group& dest, const Group& incoming);
void mergeGroupChild(GroupChild& dest, const GroupChild& incoming);
void mergeSubgroup(Subgroup& dest, const Subgroup& incoming);
void mergeRow(Row& dest, const Row& incoming);
void mergeChart(Chart& dest, const Chart& incoming);
void mergeRemark(Remark& dest, const Remark& incoming);
void sortGroupChildren(Group& group);
int inspectorOrderKey(const GroupChild& child);
int childOrder(const GroupChild& child);
QString childId(const GroupChild& child);
bool groupLess(const Group& a, const Group& b);
int groupIdRank(const QString& id);
void removePluginGroups(InspectorDocument& document);
std::optional<Remark> findRemarkRecord(const Group& group);
std::optional<Remark> findDocumentRemarkRecord(const InspectorDocument& document);

// The document as text: titles, then one "label: value" line per row (subgroup rows indented).
QString documentText(const InspectorDocument& document);
// The top-level rows of a group as (label, value) pairs; empty without that group.
QList<std::pair<QString, QString>> groupRows(const InspectorDocument& document, const QString& groupId);

// Registers the document type under "inspector::InspectorDocument" (idempotent).
void registerInspectorMetaTypes();

} // namespace inspector

// Every fixed text of the inspector goes through the one translation context "FilePropertyController".
QString trFileProperty(const char* sourceText, const char* disambiguation = nullptr);

Q_DECLARE_METATYPE(inspector::InspectorDocument)
