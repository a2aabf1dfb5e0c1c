#pragma once
// Every place of the desktop's shared folders Glim writes to (autostart, both "Open with" entries, both menu entries,
// the icon, the desktop launcher, ~/.local/bin/glim), under a given home, filled with what a user might keep there
// instead: a file of their own, or a link to a file elsewhere. check() says which place or link target changed.

#include "support/testsupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace glimtest {

class UserPlaces {
public:
    enum class Kind { OwnFile, Link };

    // The places for a home and its XDG folders (the defaults below the home when not given).
    UserPlaces(const QString& home, const QString& dataHome, const QString& configHome, const QString& elsewhere)
        : m_elsewhere(elsewhere)
    {
        const QString apps = dataHome + QStringLiteral("/applications/");
        m_places = {configHome + QStringLiteral("/autostart/glim.desktop"),
                    apps + QStringLiteral("GlimViewer.desktop"),
                    apps + QStringLiteral("GlimPreview.desktop"),
                    apps + QStringLiteral("tovak-glim.desktop"),
                    apps + QStringLiteral("tovak-glim-uninstall.desktop"),
                    dataHome + QStringLiteral("/icons/hicolor/256x256/apps/tovak-glim.png"),
                    home + QStringLiteral("/Desktop/Glim.desktop"),
                    home + QStringLiteral("/.local/bin/glim")};
    }

    const QStringList& places() const { return m_places; }

    // What a user keeps at a place: an entry of their own (switched off, as a desktop's start-up settings leave it),
    // a picture, a script.
    static QByteArray ownContent(const QString& place, int index)
    {
        if (place.endsWith(QLatin1String(".desktop")))
            return "[Desktop Entry]\nType=Application\nName=Mine " + QByteArray::number(index) +
                   "\nExec=/bin/true\nHidden=true\nX-GNOME-Autostart-enabled=false\n";
        if (place.endsWith(QLatin1String(".png")))
            return "my own picture";
        return "#!/bin/sh\necho my own command\n";
    }

    bool plant(Kind kind)
    {
        m_kind = kind;
        for (int i = 0; i < m_places.size(); ++i) {
            const QString place = m_places.at(i);
            if (!QDir().mkpath(QFileInfo(place).path()))
                return false;
            QFile::remove(place);
            const QString file = kind == Kind::OwnFile ? place : target(i);
            if (!QDir().mkpath(QFileInfo(file).path()) || !write(file, ownContent(place, i)) ||
                !QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner))
                return false;
            if (kind == Kind::Link && !QFile::link(file, place))
                return false;
        }
        return true;
    }

    // The places (and link targets) that are not as planted; empty when all are.
    QStringList changed() const
    {
        QStringList out;
        for (int i = 0; i < m_places.size(); ++i) {
            const QString place = m_places.at(i);
            const QFileInfo info(place);
            const QString file = m_kind == Kind::OwnFile ? place : target(i);
            if (m_kind == Kind::Link && (!info.isSymLink() || info.symLinkTarget() != file))
                out << place + QStringLiteral(" (no longer the link)");
            if (m_kind == Kind::OwnFile && info.isSymLink())
                out << place + QStringLiteral(" (a link now)");
            if (read(file) != ownContent(place, i))
                out << file + QStringLiteral(" (content)");
            struct stat st {};
            if (::lstat(QFile::encodeName(file).constData(), &st) != 0 || (st.st_mode & 0777) != 0600)
                out << file + QStringLiteral(" (mode)");
        }
        return out;
    }

private:
    QString target(int i) const
    {
        return m_elsewhere + QStringLiteral("/target-%1-").arg(i) + QFileInfo(m_places.at(i)).fileName();
    }
    static bool write(const QString& path, const QByteArray& bytes) { return !writeTestFile(path, bytes).isEmpty(); }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }

    QString m_elsewhere;
    QStringList m_places;
    Kind m_kind = Kind::OwnFile;
};

} // namespace glimtest
