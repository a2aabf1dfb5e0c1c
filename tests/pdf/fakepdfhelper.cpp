// A render helper that breaks the protocol, started by a render server in place of glimpdfhelper. It takes the same
// command line ("1", server name, document path, "-") and acts by the document's file name:
//   oversize: connects and announces a packet longer than any the server takes, then waits to be dropped;
//   dropthenfail: connects, closes its connection, and a moment later ends with a failure code (the server sees the
//   connection drop before the end).

#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4)
        return -1;
    const QString act = QFileInfo(args.at(3)).fileName();
    QLocalSocket socket;
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, &QCoreApplication::quit);
    socket.connectToServer(args.at(2));
    if (!socket.waitForConnected(10000))
        return -6;
    if (act == QLatin1String("oversize")) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << quint32(0xFFFFFFF0u) << quint8(2);
        socket.write(bytes);
        socket.flush();
    } else if (act == QLatin1String("dropthenfail")) {
        socket.disconnect(&app);
        socket.disconnectFromServer();
        QTimer::singleShot(500, &app, [] { QCoreApplication::exit(3); });
    }
    return QCoreApplication::exec();
}
