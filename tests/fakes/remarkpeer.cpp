// Plays the other program (GlimViewer) against the remarks library:
//   remarkpeer <library> <data folder> read <path>            prints the remark, exit 0; exit 1 when there is none
//   remarkpeer <library> <data folder> write <path> <text>    exit 0 when stored
//   remarkpeer <library> <data folder> writemany <prefix> <n>  stores n remarks "<prefix><i>", exit 0 when all stored
//   remarkpeer <library> <data folder> fill <prefix>          stores remarks until the store is full; prints how many
//   remarkpeer <library> <data folder> initwrite <path> <text> prints the result of Init, and of the write when Init
//                                                             succeeded
//   remarkpeer <library> <data folder> writecode <path> <text> prints the result of the write
//   remarkpeer <library> <data folder> surrogates              prints the results of writing, reading and probing
//                                                             with a lone surrogate in the path or the text
//   remarkpeer <library> <data folder> waitread <path>        prints whether the path has a remark, then, once a line
//                                                             comes on standard input, the remark read (its text, or
//                                                             the read's code)
// "--uid <n>" before the command runs it as that user (started as root).
#include <QCoreApplication>
#include <QLibrary>
#include <QTextStream>

#include <cstdint>
#include <unistd.h>

using InitFn = int (*)(const char16_t*);
using ReadFn = int (*)(const char16_t*, char16_t*, std::uint32_t, std::uint32_t*, std::uint64_t*);
using WriteFn = int (*)(const char16_t*, const char16_t*);
using HasFn = int (*)(const char16_t*);

static const char16_t* u16(const QString& s)
{
    return reinterpret_cast<const char16_t*>(s.utf16());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() > 4 && args.at(3) == QLatin1String("--uid")) {
        const uid_t uid = args.at(4).toUInt();
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            return 8;
        args.remove(3, 2);
    }
    if (args.size() < 4)
        return 2;
    QLibrary lib(args.at(1));
    if (!lib.load())
        return 3;
    auto init = reinterpret_cast<InitFn>(lib.resolve("Glim_RemarksInit"));
    auto read = reinterpret_cast<ReadFn>(lib.resolve("Glim_ReadRemark"));
    auto write = reinterpret_cast<WriteFn>(lib.resolve("Glim_WriteRemark"));
    auto has = reinterpret_cast<HasFn>(lib.resolve("Glim_HasRemark"));
    if (!init || !read || !write || !has)
        return 4;
    const QString cmd = args.at(3);
    const int initResult = init(u16(args.at(2)));
    if (cmd == QLatin1String("initwrite") && args.size() >= 6) {
        QTextStream(stdout) << initResult;
        if (initResult == 1)
            QTextStream(stdout) << ' ' << write(u16(args.at(4)), u16(args.at(5)));
        return 0;
    }
    if (initResult != 1)
        return 4;
    if (cmd == QLatin1String("writecode") && args.size() >= 6) {
        QTextStream(stdout) << write(u16(args.at(4)), u16(args.at(5)));
        return 0;
    }
    if (cmd == QLatin1String("surrogates")) {
        const char16_t lonePath[] = {u'/', u'f', u'/', 0xDC00, u'x', u'.', u't', u'x', u't', 0};
        const char16_t loneText[] = {u'a', 0xD800, 0};
        const char16_t highAtEnd[] = {u'/', u'g', 0xD801, 0};
        char16_t buf[64] = {};
        std::uint32_t needed = 0;
        QTextStream(stdout) << write(lonePath, u"x") << ' ' << write(u"/f/ok.txt", loneText) << ' '
                            << write(highAtEnd, u"x") << ' ' << read(lonePath, buf, 64, &needed, nullptr) << ' '
                            << has(lonePath) << ' ' << has(u"/f/ok.txt");
        return 0;
    }
    if (cmd == QLatin1String("read") && args.size() >= 5) {
        char16_t buf[4096] = {};
        std::uint32_t needed = 0;
        std::uint64_t stamp = 0;
        const int r = read(u16(args.at(4)), buf, 4096, &needed, &stamp);
        if (r != 1)
            return 1;
        QTextStream(stdout) << QString::fromUtf16(buf);
        return 0;
    }
    if (cmd == QLatin1String("waitread") && args.size() >= 5) {
        QTextStream out(stdout);
        out << has(u16(args.at(4))) << Qt::endl;
        QTextStream(stdin).readLine();
        char16_t buf[4096] = {};
        std::uint32_t needed = 0;
        const int r = read(u16(args.at(4)), buf, 4096, &needed, nullptr);
        out << (r == 1 ? QString::fromUtf16(buf) : QString::number(r)) << Qt::endl;
        return 0;
    }
    if (cmd == QLatin1String("write") && args.size() >= 6)
        return write(u16(args.at(4)), u16(args.at(5))) == 1 ? 0 : 5;
    if (cmd == QLatin1String("writemany") && args.size() >= 6) {
        const int n = args.at(5).toInt();
        for (int i = 0; i < n; ++i) {
            const QString path = args.at(4) + QString::number(i);
            if (write(u16(path), u16(QStringLiteral("peer %1").arg(i))) != 1)
                return 6;
        }
        return 0;
    }
    if (cmd == QLatin1String("fill") && args.size() >= 5) {
        for (int i = 0; i < 100000; ++i) {
            const int r = write(u16(args.at(4) + QString::number(i)), u"full");
            if (r == -6) {
                QTextStream(stdout) << i;
                return 0;
            }
            if (r != 1)
                return 6;
        }
        return 7;
    }
    return 2;
}
