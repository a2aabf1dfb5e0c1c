#pragma once
// Icons of the programs custom actions run. Telling a program's file type reads the file, and icon themes are not
// thread-safe, so the picture is taken on a worker through the platform layer (its MIME lookup, with theme lookups
// behind its lock) and kept; the answer comes back on the user-interface thread. One cache for the process.

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class ProgramIcons : public QObject {
    Q_OBJECT
public:
    static ProgramIcons* shared();

    // The program's kept icon (a null icon: it has none); empty while it is not known yet, and the first ask starts
    // its read. An empty path has no icon.
    std::optional<QIcon> icon(const QString& path);

    // Where pictures come from (the platform's MIME icon at 32 pixels unless set; tests hold it). Called on a worker.
    static void setImageSource(std::function<QImage(const QString& path)> source);

signals:
    // A read ended; rows and editors that still show `path` take the icon.
    void iconReady(const QString& path, const QIcon& icon);

private:
    explicit ProgramIcons(QObject* parent);

    QHash<QString, QIcon> m_icons;
    QSet<QString> m_reads;
};
