#pragma once
// The history of previewed paths, read as a ring: the first entry is the current item, then the ones before it,
// newest first.

#include <QStringList>

class InvokedList {
public:
    InvokedList();
    void add(const QString& path);
    QString next(const QString& current);
    QString prev(const QString& current);
    void clear();
    // The entries, current first.
    QStringList entries() const { return m_list; }

private:
    QStringList m_list;
};
