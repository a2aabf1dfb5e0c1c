// The yardstick for the viewer's start-up: a minimal Qt window that shows a text file in a plain text view, or with
// --picture a picture scaled to fit in a label, and appends "first frame" to the log file given after its first paint
// has gone out.
//   minimalwindow [--picture] <file> <log file>
#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool picture = args.removeAll(QStringLiteral("--picture")) > 0;
    if (args.size() < 2)
        return 2;
    std::unique_ptr<QWidget> window;
    QWidget* painted = nullptr;
    if (picture) {
        QImageReader reader(args[0]);
        const QImage image = reader.read();
        if (image.isNull())
            return 1;
        auto label = std::make_unique<QLabel>();
        label->setAlignment(Qt::AlignCenter);
        label->setPixmap(QPixmap::fromImage(image.scaled(1000, 750, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        label->resize(1000, 750);
        painted = label.get();
        window = std::move(label);
    } else {
        QFile file(args[0]);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        auto view = std::make_unique<QPlainTextEdit>();
        view->setReadOnly(true);
        view->setPlainText(QString::fromUtf8(file.readAll()));
        view->resize(800, 800);
        painted = view->viewport();
        window = std::move(view);
    }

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
    probe.log = args[1];
    painted->installEventFilter(&probe);
    window->show();
    return app.exec();
}
