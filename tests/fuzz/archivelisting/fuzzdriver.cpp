// Stands in for libFuzzer where it is missing: feeds every file of the given folders (or the given files) once.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    // Has to run before the first input, since the target's icons need the application object
    // created here.
    LLVMFuzzerInitialize(&argc, &argv);
    int fed = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        QStringList files;
        if (QFileInfo(arg).isDir()) {
            // Descends into nested folders; hidden files are skipped because the filter lacks
            // QDir::Hidden.
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else {
            files << arg;
        }
        for (const QString& f : files) {
            QFile file(f);
            // A mistyped path is no folder, so it lands here as a file and ends the whole run.
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(f));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
            ++fed;
        }
    }
    std::printf("fed %d inputs\n", fed);
    // Empty folders or no arguments leave the count at 0 and fail, so a run that tested nothing
    // can't pass.
    return fed > 0 ? 0 : 1;
}
