#pragma once
// The PDF viewer's per-file state, "PDF/recent_list": a list of maps, newest first, at most 64 entries, one per path.
// The folder preview pane reads the remembered selected page without a viewer.

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace glim_pdf::recent {

using Entry = QMap<QString, QVariant>;
using List = QList<Entry>;

inline constexpr int kMaxEntries = 64;

// The stored list; a missing or unreadable value gives an empty list, entries that are not maps are dropped.
List readList();
void writeList(const List& list);
// A copy of the first entry whose "path" equals path exactly; an empty map when none.
Entry find(const List& list, const QString& path);
// The list with every entry of entry's "path" removed and entry in front, cut to kMaxEntries.
List withEntry(List list, const Entry& entry);
// True when the entry has a path and a zoom greater than 0.
bool entryHasZoom(const Entry& entry);

} // namespace glim_pdf::recent

// The remembered selected page of path (paths compared ignoring case), at least 0; 0 when the path is empty, there is
// no settings store or no entry.
int pdfRecentSelectedPage(const QString& path);
