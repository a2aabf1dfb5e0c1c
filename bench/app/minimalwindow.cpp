// The yardstick for the viewer's start-up: a minimal Qt window that shows a text file in a plain text view and
// appends "first frame" to the log file given after its first paint has gone out.
//   minimalwindow <file> <log file>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.setPlainText(QString::fromUtf8(file.readAll()));
    view.resize(800, 800);

    struct FirstPaint : QObject {
        QString log;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && !log.isEmpty()) {
                const QString path = std::exchange(log, QString());
                QMetaObject::invokeMethod(
                    this,
                    [path] {
                        QFile out(path);
                        if (out.open(QIODevice::Append))
                            out.write("first frame\n");
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }
    } probe;
    probe.log = QString::fromLocal8Bit(argv[2]);
    view.viewport()->installEventFilter(&probe);
    view.show();
    return app.exec();
}
