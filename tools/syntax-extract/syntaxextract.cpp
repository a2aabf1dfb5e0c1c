// Copies the syntax definitions and colour themes that Debian's KF5 syntax-highlighting library carries in its
// Qt resources into plain files, so the Qt 6 engine can use them without linking Qt 5.
//
// Usage: glim-syntax-extract <library path> <output folder>
// Writes <output>/syntax/*.xml and <output>/themes/*.theme, and <output>/syntax/headers.index: the attributes of each
// definition's <language> element, so that start-up needs no XML parsing. Exits 0 on success, 1 on any failure.

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <QXmlStreamReader>

#include <dlfcn.h>

static int copyTree(const QString& from, const QString& to, const QStringList& filters)
{
    if (!QDir().mkpath(to)) {
        QTextStream(stderr) << "cannot create " << to << "\n";
        return -1;
    }
    int count = 0;
    QDirIterator it(from, filters, QDir::Files);
    while (it.hasNext()) {
        const QString src = it.next();
        QFile in(src);
        if (!in.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read " << src << "\n";
            return -1;
        }
        const QByteArray data = in.readAll();
        const QString dst = to + QLatin1Char('/') + QFileInfo(src).fileName();
        QFile old(dst);
        if (old.open(QIODevice::ReadOnly) && old.readAll() == data)
            {
                ++count;
                continue; // unchanged: keep the time stamp so dependants don't rebuild
            }
        old.close();
        QSaveFile out(dst);
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
            QTextStream(stderr) << "cannot write " << dst << "\n";
            return -1;
        }
        ++count;
    }
    return count;
}

// A value of the index, with the characters that separate fields and lines escaped.
static QString escaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One line per definition whose first element is <language>: the file name, then name and value of each of its
// attributes, all separated by tabs. Files without that element are left out (the engine reads and refuses them).
static bool writeHeaderIndex(const QString& dir)
{
    QString index;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile in(dir + QLatin1Char('/') + name);
        if (!in.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read " << in.fileName() << "\n";
            return false;
        }
        QXmlStreamReader xml(&in);
        while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
        }
        if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("language"))
            continue;
        index += escaped(name);
        for (const QXmlStreamAttribute& attr : xml.attributes()) {
            index += QLatin1Char('\t') + escaped(attr.qualifiedName()) + QLatin1Char('\t') + escaped(attr.value());
        }
        index += QLatin1Char('\n');
    }
    const QByteArray data = index.toUtf8();
    const QString path = dir + QStringLiteral("/headers.index");
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == data)
        return true; // unchanged: keep the time stamp
    old.close();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit()) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: glim-syntax-extract <library> <output folder>\n";
        return 1;
    }
    // Loading the library runs its static initialisers, which register its resources.
    void* handle = dlopen(QFile::encodeName(args.at(1)).constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        QTextStream(stderr) << "cannot load " << args.at(1) << ": " << dlerror() << "\n";
        return 1;
    }
    const QString out = args.at(2);
    const int defs = copyTree(QStringLiteral(":/org.kde.syntax-highlighting/syntax"), out + QStringLiteral("/syntax"),
                              {QStringLiteral("*.xml")});
    const int themes = copyTree(QStringLiteral(":/org.kde.syntax-highlighting/themes"),
                                out + QStringLiteral("/themes"), {QStringLiteral("*.theme")});
    if (defs <= 0 || themes <= 0) {
        QTextStream(stderr) << "no definitions or themes found in " << args.at(1) << "\n";
        return 1;
    }
    if (!writeHeaderIndex(out + QStringLiteral("/syntax")))
        return 1;
    QTextStream(stdout) << "extracted " << defs << " definitions and " << themes << " themes\n";
    return 0;
}
