// The yardstick for the viewer's start-up: a minimal Qt window that shows a text file in a plain text view, or with
// --picture a picture scaled to fit in a label, and appends "first frame" to the log file given after its first paint
// has gone out. --size WxH gives the window another size (the viewer's own, so that both paint the same area).
//   minimalwindow [--picture] [--size WxH] <file> <log file>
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
    QSize size = picture ? QSize(1000, 750) : QSize(800, 800);
    if (const int i = args.indexOf(QStringLiteral("--size")); i >= 0 && i + 1 < args.size()) {
        const QStringList wh = args[i + 1].split(QLatin1Char('x'));
        if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0)
            size = QSize(wh[0].toInt(), wh[1].toInt());
        args.remove(i, 2);
    }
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
        label->setPixmap(QPixmap::fromImage(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        label->resize(size);
        painted = label.get();
        window = std::move(label);
    } else {
        QFile file(args[0]);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        auto view = std::make_unique<QPlainTextEdit>();
        view->setReadOnly(true);
        view->setPlainText(QString::fromUtf8(file.readAll()));
        view->resize(size);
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
