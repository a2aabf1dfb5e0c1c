/*
 * Keeps the remembered per-file state as one settings value. Changing it is a read-modify-write:
 * readList() loads, withEntry() works on a copy, and nothing is stored until writeList().
 */
#include "viewers/pdf/pdfrecentstate.h"

#include "settings/settingshelper.h"

#include <QVariantList>

#include <algorithm>

namespace glim_pdf::recent {

namespace {

// A damaged settings file could hold a huge list; only the first entries are ever looked at.
constexpr qsizetype kReadLimit = 4 * kMaxEntries;

// The typed list that writeList() stores is tried first; otherwise the value is read as a generic
// list, dropping items that are empty or not maps.
List toList(const QVariant& value)
{
    if (!value.isValid())
        return {};
    if (value.canConvert<List>()) {
        const List direct = value.value<List>();
        if (!direct.isEmpty())
            return direct.mid(0, kReadLimit);
    }
    List out;
    const QVariantList items = value.toList();
    for (const QVariant& item : items) {
        if (out.size() >= kReadLimit)
            break;
        if (item.canConvert<QVariantMap>()) {
            const QVariantMap m = item.toMap();
            if (!m.isEmpty())
                out.append(m);
        }
    }
    return out;
}

} // namespace

List readList()
{
    return toList(SettingsHelper::instance()->getIni("PDF/recent_list"));
}

void writeList(const List& list)
{
    SettingsHelper::instance()->setIni("PDF/recent_list", QVariant::fromValue(list));
}

Entry find(const List& list, const QString& path)
{
    for (const Entry& e : list) {
        if (e.value(QStringLiteral("path")).toString() == path)
            return e;
    }
    return {};
}

List withEntry(List list, const Entry& entry)
{
    const QString path = entry.value(QStringLiteral("path")).toString();
    // Removing first moves a known path to the front. A new path on a full list makes 65 entries,
    // and the oldest is cut.
    list.removeIf([&](const Entry& e) { return e.value(QStringLiteral("path")).toString() == path; });
    list.prepend(entry);
    if (list.size() > kMaxEntries)
        list.resize(kMaxEntries);
    return list;
}

bool entryHasZoom(const Entry& entry)
{
    // A missing zoom reads as 0.0 and so counts as none.
    return !entry.value(QStringLiteral("path")).toString().isEmpty() &&
           entry.value(QStringLiteral("zoom")).toDouble() > 0.0;
}

} // namespace glim_pdf::recent

int pdfRecentSelectedPage(const QString& path)
{
    // The store is checked here because readList() dereferences it unchecked.
    if (path.isEmpty() || !SettingsHelper::instance())
        return 0;
    const glim_pdf::recent::List list = glim_pdf::recent::readList();
    for (const glim_pdf::recent::Entry& e : list) {
        // Ignores case, unlike find(); the newest match wins.
        if (e.value(QStringLiteral("path")).toString().compare(path, Qt::CaseInsensitive) == 0)
            return std::max(0, e.value(QStringLiteral("index_selected")).toInt());
    }
    return 0;
}
