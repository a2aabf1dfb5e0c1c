// Plays a desktop file manager on the session bus: registers org.freedesktop.FileManager1, prints "ready" once it
// owns the name, then prints each URI that ShowItems receives, one per line. With "--hold", ShowItems answers only
// once a line has come on standard input, as a file manager that is still starting would.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    bool hold = false;
public slots:
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        QTextStream out(stdout);
        for (const QString& u : uris)
            out << u << Qt::endl;
        if (hold) {
            char line[64];
            static_cast<void>(std::fgets(line, sizeof line, stdin));
        }
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FileManager fm;
    fm.hold = app.arguments().contains(QStringLiteral("--hold"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fm, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1")))
        return 1;
    QTextStream(stdout) << "ready" << Qt::endl;
    return app.exec();
}

#include "fakefilemanager.moc"
