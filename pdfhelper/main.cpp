// glimpdfhelper: renders pages and reads the outline of one PDF for a render server over a local socket (mode 1),
// or writes the indices of the annotated pages into a text file (mode 0). Exit codes: 0 done; -1 bad command line;
// -2 document not loaded (mode 1); -3 no annotated page; -4 output not writable; -5 document not loaded (mode 0);
// -6 the render server could not be reached (mode 1).
//
// A password is never taken from the command line, where other users can read it: "-" in its place makes the helper
// read it from standard input, up to the end of input.

#include "pdfhelper/pdfpageprovider.h"
#include "viewers/pdf/pdfium/qpdfium.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

namespace {

constexpr qint64 kMaxPasswordBytes = 64 * 1024;

// The password slot: exactly five entries with "-" at position 4 reads standard input; any other text there is
// refused, so a password put on the command line by mistake is never used.
bool takePassword(const QStringList& args, QString* password)
{
    password->clear();
    if (args.size() != 5)
        return true;
    if (args.at(4) != QLatin1String("-"))
        return false;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return true;
    const QByteArray bytes = in.read(kMaxPasswordBytes);
    *password = QString::fromUtf8(bytes);
    return true;
}

int writeAnnotatedPages(const QString& outputPath, const QString& pdfPath, const QString& password)
{
    QPdfium pdfium(QLatin1String("[helper]"));
    pdfium.prepare();
    if (pdfium.loadFile(pdfPath, password) != QPdfium::Success)
        return -5;
    QList<int> pages;
    pdfium.annotatedPages(pages);
    if (pages.isEmpty())
        return -3;
    QFile file(outputPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return -4;
    for (int page : pages) {
        file.write(QByteArray::number(page));
        file.write("\n");
    }
    file.close();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return -1;
    const int mode = args.at(1).toInt(nullptr, 10);
    if (mode != 0 && mode != 1)
        return -1;
    if (args.size() < 4)
        return -1;
    QString password;
    if (!takePassword(args, &password))
        return -1;
    if (mode == 0)
        return writeAnnotatedPages(args.at(2), args.at(3), password);

    // Lives until the process ends.
    auto* provider = new PDFPageProvider;
    const int started = provider->start(args.at(2), args.at(3), password);
    if (started < 0)
        return started;
    return QCoreApplication::exec();
}
