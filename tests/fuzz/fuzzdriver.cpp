// Runs a libFuzzer entry point over files and folders of seeds, and over every truncation and single-byte change of
// each seed, without libFuzzer (g++ has none).
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
void feed(const QByteArray& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}
} // namespace

int main(int argc, char** argv)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        QStringList paths;
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                paths << it.next();
        } else {
            paths << arg;
        }
        for (const QString& p : paths) {
            QFile f(p);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray seed = f.read(1 << 20);
            ++files;
            feed(seed);
            for (qsizetype cut = 0; cut < seed.size(); ++cut)
                feed(seed.left(cut));
            for (qsizetype at = 0; at < seed.size() && at < 4096; ++at) {
                for (const char v : {char(0), char(0x7f), char(0xff)}) {
                    QByteArray changed = seed;
                    changed[at] = v;
                    feed(changed);
                }
            }
        }
    }
    std::printf("fed %d seed files\n", files);
    return files > 0 ? 0 : 1;
}
