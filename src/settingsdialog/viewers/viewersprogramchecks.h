#pragma once
// Whether the program file of an older Viewers entry exists, looked up on a worker: a rebuild of the Local table
// never stats a possibly dead network mount. A file is assumed there until its answer comes.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class ViewersProgramChecks : public QObject {
    Q_OBJECT
public:
    explicit ViewersProgramChecks(QObject* parent = nullptr);

    // The last answer for the file; true (and a lookup started) while none has come.
    bool exists(const QString& file);

signals:
    // An answer differs from what was assumed or known before.
    void sigChanged();

private:
    void check(const QString& file);

    QHash<QString, bool> m_exists;
    QSet<QString> m_pending;
};
