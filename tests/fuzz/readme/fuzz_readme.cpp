// Fuzz target of a plug-in's README: any bytes as the "README.md" of a package folder, read as the detail panel
// reads it and, when shown, rendered. A first byte of 0 repeats the rest up to the largest README read (1 MiB), so
// work that grows faster than the text shows as a time-out. Only what passes the check is shown, as the text it
// decodes to; the HTML has no picture, no element from the text and no link but to a web address.
#include "settingsdialog/capability/readmecontent.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void ensureApplication()
{
    // Fonts need the application object; made once and never destroyed (the fuzzer leaves through exit()).
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_readme";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    Q_UNUSED(app);
}

// The elements a rendered document is made of; anything else came from the text.
bool onlyDocumentElements(const QString& html)
{
    static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*([A-Za-z][A-Za-z0-9]*)"));
    static const QStringList allowed = {
        QStringLiteral("html"),  QStringLiteral("head"),   QStringLiteral("meta"), QStringLiteral("style"),
        QStringLiteral("body"),  QStringLiteral("p"),      QStringLiteral("span"), QStringLiteral("a"),
        QStringLiteral("br"),    QStringLiteral("ul"),     QStringLiteral("ol"),   QStringLiteral("li"),
        QStringLiteral("h1"),    QStringLiteral("h2"),     QStringLiteral("h3"),   QStringLiteral("h4"),
        QStringLiteral("h5"),    QStringLiteral("h6"),     QStringLiteral("pre"),  QStringLiteral("table"),
        QStringLiteral("tr"),    QStringLiteral("td"),     QStringLiteral("th"),   QStringLiteral("thead"),
        QStringLiteral("tbody"), QStringLiteral("hr"),     QStringLiteral("div"),  QStringLiteral("blockquote"),
        QStringLiteral("code"),  QStringLiteral("strong"), QStringLiteral("em"),   QStringLiteral("b"),
        QStringLiteral("i"),     QStringLiteral("u"),      QStringLiteral("s"),    QStringLiteral("sub"),
        QStringLiteral("sup"),   QStringLiteral("tt"),     QStringLiteral("font"), QStringLiteral("dl"),
        QStringLiteral("dt"),    QStringLiteral("dd"),     QStringLiteral("title")};
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QString name = it.next().captured(1).toLower();
        if (!allowed.contains(name))
            return false;
    }
    return true;
}

bool onlyWebLinks(const QString& html)
{
    static const QRegularExpression href(QStringLiteral("\\bhref\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    auto it = href.globalMatch(html);
    while (it.hasNext()) {
        const QString url = it.next().captured(1);
        if (!url.startsWith(QLatin1String("https://")) && !url.startsWith(QLatin1String("http://")))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ensureApplication();
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] == 0 && !bytes.isEmpty()) {
        const qsizetype copies = kReadmeMaxBytes / bytes.size();
        bytes = bytes.repeated(copies > 0 ? copies : 1).left(kReadmeMaxBytes);
    }
    static QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("README.md")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();
    const ReadmeFile readme = readReadmeFile(dir.path());
    // The decoder drops a byte order mark at the start.
    const QByteArray unmarked = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    if (readme.ok != isDisplayableReadme(bytes) ||
        (readme.ok && (readme.bytes != bytes || readme.text.toUtf8() != unmarked)))
        std::abort();
    if (!readme.ok)
        return 0;
    const QString html = renderReadmeHtml(readme.text, readme.baseUrl, QFont(), QColor(0x0969da));
    if (html.contains(QLatin1String("<img"), Qt::CaseInsensitive) || !onlyDocumentElements(html) || !onlyWebLinks(html))
        std::abort();
    return 0;
}
