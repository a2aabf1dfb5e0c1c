// Temporary entry point until the application core lands: shows the given path's name.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Glim"));
    label.show();
    return app.exec();
}
