/*
 * Keeps a most-recent-first list of distinct paths and steps through it by rotating the list
 * itself, so a successful step leaves the path it returns at the front.
 */
#include "utilities/invokedlist.h"

#include "utilities/utilitieslog.h"

namespace {
}

InvokedList::InvokedList() = default;

void InvokedList::add(const QString& path)
{
    if (path.isEmpty())
        return;
    m_list.removeAll(path);
    m_list.prepend(path);
}

QString InvokedList::next(const QString& current)
{
    if (m_list.size() < 2)
        return {};
    if (!m_list.contains(current)) {
        GLIM_ERROR(lcUtilities);
        add(current);
        return {};
    }
    // The oldest entry wraps to the front: [a, b, c] becomes [c, a, b] and c is returned.
    m_list.prepend(m_list.takeLast());
    return m_list.first();
}

QString InvokedList::prev(const QString& current)
{
    if (m_list.size() < 2)
        return {};
    const qsizetype i = m_list.indexOf(current);
    if (i < 0) {
        GLIM_ERROR(lcUtilities);
        add(current);
        return {};
    }
    // Everything up to and including current moves to the back in its order: [a, b, c] with a
    // becomes [b, c, a].
    const QStringList head = m_list.mid(0, i + 1);
    m_list.remove(0, i + 1);
    m_list.append(head);
    return m_list.first();
}

void InvokedList::clear()
{
    m_list.clear();
}
