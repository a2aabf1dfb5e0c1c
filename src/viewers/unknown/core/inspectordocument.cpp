#include "viewers/unknown/core/inspectordocument.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

QString trFileProperty(const char* sourceText, const char* disambiguation)
{
    return QCoreApplication::translate("FilePropertyController", sourceText, disambiguation, -1);
}

namespace inspector {

QString makeItemId(const QString& name, const QString& parentId)
{
    QString slug;
    slug.reserve(name.size());
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            slug += c.toLower();
        else if (c.isSpace() || c == u'-' || c == u'_')
            slug += u'-';
        else
            slug += u'%' + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    }
    return parentId.isEmpty() ? slug : parentId + u'/' + slug;
}

QString sectionId(SectionKind kind)
{
    switch (kind) {
    case SectionKind::Basic:
        return QStringLiteral("basic");
    case SectionKind::Extended:
        return QStringLiteral("extended");
    case SectionKind::Viewer:
        return QStringLiteral("viewer");
    case SectionKind::Remarks:
        return QStringLiteral("remarks");
    case SectionKind::Plugin:
        return QStringLiteral("plugin");
    }
    return QStringLiteral("unknown");
}

QString sectionTitle(SectionKind kind)
{
    switch (kind) {
    case SectionKind::Basic:
        return trFileProperty("Basic");
    case SectionKind::Extended:
        return trFileProperty("Extended");
    case SectionKind::Viewer:
        return trFileProperty("Viewer");
    case SectionKind::Remarks:
        return trFileProperty("Remarks & Notes");
    case SectionKind::Plugin:
        return trFileProperty("Plugins");
    }
    return trFileProperty("More");
}

void mergeDocument(InspectorDocument& document, const InspectorDocument& incoming)
{
    for (const Group& g : incoming.groups) {
        auto it =
            std::find_if(document.groups.begin(), document.groups.end(), [&](const Group& e) { return e.id == g.id; });
        if (it != document.groups.end()) {
            mergeGroup(*it, g);
            continue;
        }
        Group copy = g;
        sortGroupChildren(copy);
        auto pos = std::find_if(document.groups.begin(), document.groups.end(),
                                [&](const Group& e) { return groupLess(copy, e); });
        document.groups.insert(pos, copy);
    }
    std::stable_sort(document.groups.begin(), document.groups.end(), groupLess);
}

void mergeGroup(Group& dest, const Group& incoming)
{
    if (!incoming.title.isEmpty())
        dest.title = incoming.title;
    dest.kind = incoming.kind;
    if (!incoming.source.isEmpty())
        dest.source = incoming.source;
    for (const GroupChild& c : incoming.children) {
        const QString id = childId(c);
        auto it = std::find_if(dest.children.begin(), dest.children.end(),
                               [&](const GroupChild& d) { return d.kind == c.kind && childId(d) == id; });
        if (it != dest.children.end())
            mergeGroupChild(*it, c);
        else
            dest.children.append(c);
    }
    sortGroupChildren(dest);
}

void mergeGroupChild(GroupChild& dest, const GroupChild& incoming)
{
    if (dest.kind != incoming.kind)
        qFatal("Kind mismatch in mergeGroupChild: dest.kind=%d, incoming.kind=%d", int(dest.kind), int(incoming.kind));
    switch (incoming.kind) {
    case GroupChildKind::Subgroup:
        mergeSubgroup(dest.subgroup, incoming.subgroup);
        break;
    case GroupChildKind::Row:
        mergeRow(dest.row, incoming.row);
        break;
    case GroupChildKind::Chart:
        mergeChart(dest.chart, incoming.chart);
        break;
    case GroupChildKind::Remark:
        mergeRemark(dest.remark, incoming.remark);
        break;
    }
}

void mergeSubgroup(Subgroup& dest, const Subgroup& incoming)
{
    if (!incoming.title.isEmpty())
        dest.title = incoming.title;
    if (!incoming.source.isEmpty())
        dest.source = incoming.source;
    dest.order = incoming.order;
    for (const Row& r : incoming.rows) {
        auto it = std::find_if(dest.rows.begin(), dest.rows.end(), [&](const Row& d) { return d.id == r.id; });
        if (it != dest.rows.end())
            mergeRow(*it, r);
        else
            dest.rows.append(r);
    }
    for (const Chart& c : incoming.charts) {
        auto it = std::find_if(dest.charts.begin(), dest.charts.end(), [&](const Chart& d) { return d.id == c.id; });
        if (it != dest.charts.end())
            mergeChart(*it, c);
        else
            dest.charts.append(c);
    }
}

void mergeRow(Row& dest, const Row& incoming)
{
    const quint32 mask = incoming.setMask;
    if (!incoming.label.isEmpty() || (mask & SetLabel))
        dest.label = incoming.label;
    if (!incoming.value.isEmpty() || (mask & SetValue))
        dest.value = incoming.value;
    if (!incoming.exactValue.isEmpty() || (mask & SetExactValue))
        dest.exactValue = incoming.exactValue;
    if (!incoming.key.isEmpty() || (mask & SetKey))
        dest.key = incoming.key;
    if (incoming.kind != ItemKind::Plain || dest.kind == ItemKind::Plain)
        dest.kind = incoming.kind;
    if (!incoming.image.isNull())
        dest.image = incoming.image;
    dest.order = incoming.order;
}

void mergeChart(Chart& dest, const Chart& incoming)
{
    dest.title = incoming.title;
    dest.kind = incoming.kind;
    dest.key = incoming.key;
    dest.image = incoming.image;
    dest.order = incoming.order;
}

void mergeRemark(Remark& dest, const Remark& incoming)
{
    if (!incoming.path.isEmpty())
        dest.path = incoming.path;
    dest.text = incoming.text;
    dest.readOnly = incoming.readOnly;
    dest.kind = incoming.kind;
}

void sortGroupChildren(Group& group)
{
    if (group.kind == SectionKind::Extended)
        std::stable_sort(group.children.begin(), group.children.end(), [](const GroupChild& a, const GroupChild& b) {
            return inspectorOrderKey(a) < inspectorOrderKey(b);
        });
    else if (group.kind == SectionKind::Plugin)
        std::stable_sort(group.children.begin(), group.children.end(),
                         [](const GroupChild& a, const GroupChild& b) { return childOrder(a) < childOrder(b); });
}

int inspectorOrderKey(const GroupChild& child)
{
    switch (child.kind) {
    case GroupChildKind::Row: {
        if (child.row.kind != ItemKind::Hash)
            return 40;
        QString label = child.row.label.toLower();
        label.remove(u'-');
        label.remove(u' ');
        if (label.contains(QLatin1String("md5")))
            return 10;
        if (label.contains(QLatin1String("sha1")))
            return 20;
        return 30;
    }
    case GroupChildKind::Subgroup: {
        const QString details = trFileProperty("Details");
        if (child.subgroup.title == details)
            return 50;
        if (child.subgroup.title == details + u'+')
            return 60;
        return 70;
    }
    case GroupChildKind::Chart:
        return 80;
    case GroupChildKind::Remark:
        return 85;
    }
    return 90;
}

int childOrder(const GroupChild& child)
{
    switch (child.kind) {
    case GroupChildKind::Subgroup:
        return child.subgroup.order;
    case GroupChildKind::Row:
        return child.row.order;
    case GroupChildKind::Chart:
        return child.chart.order;
    default:
        return 0;
    }
}

QString childId(const GroupChild& child)
{
    switch (child.kind) {
    case GroupChildKind::Subgroup:
        return child.subgroup.id;
    case GroupChildKind::Row:
        return child.row.id;
    case GroupChildKind::Chart:
        return child.chart.id;
    case GroupChildKind::Remark:
        return child.remark.id;
    }
    return {};
}

int groupIdRank(const QString& id)
{
    if (id == QLatin1String("basic"))
        return 0;
    if (id == QLatin1String("remarks"))
        return 1;
    return 2;
}

bool groupLess(const Group& a, const Group& b)
{
    if (a.kind != b.kind)
        return quint8(a.kind) < quint8(b.kind);
    return groupIdRank(a.id) < groupIdRank(b.id);
}

void removePluginGroups(InspectorDocument& document)
{
    document.groups.removeIf([](const Group& g) { return g.kind == SectionKind::Plugin; });
}

std::optional<Remark> findRemarkRecord(const Group& group)
{
    for (const GroupChild& c : group.children)
        if (c.kind == GroupChildKind::Remark)
            return c.remark;
    return std::nullopt;
}

std::optional<Remark> findDocumentRemarkRecord(const InspectorDocument& document)
{
    for (const Group& g : document.groups)
        if (g.id == QLatin1String("remarks"))
            return findRemarkRecord(g);
    return std::nullopt;
}

QString documentText(const InspectorDocument& document)
{
    QStringList lines;
    for (const Group& g : document.groups) {
        lines << g.title;
        for (const GroupChild& c : g.children) {
            if (c.kind == GroupChildKind::Row)
                lines << c.row.label + QStringLiteral(": ") + c.row.value;
            else if (c.kind == GroupChildKind::Remark)
                lines << c.remark.text;
            else if (c.kind == GroupChildKind::Subgroup) {
                lines << c.subgroup.title;
                for (const Row& r : c.subgroup.rows)
                    lines << QStringLiteral("  ") + r.label + QStringLiteral(": ") + r.value;
            }
        }
    }
    return lines.join(u'\n');
}

QList<std::pair<QString, QString>> groupRows(const InspectorDocument& document, const QString& groupId)
{
    QList<std::pair<QString, QString>> rows;
    for (const Group& g : document.groups)
        if (g.id == groupId)
            for (const GroupChild& c : g.children)
                if (c.kind == GroupChildKind::Row)
                    rows.append({c.row.label, c.row.value});
    return rows;
}

void registerInspectorMetaTypes()
{
    qRegisterMetaType<InspectorDocument>("inspector::InspectorDocument");
}

} // namespace inspector
