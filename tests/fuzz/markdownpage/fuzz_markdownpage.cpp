// The Markdown page builder over arbitrary bytes: the raw block never holds an end tag or a comment opener, the
// escaping round-trips, the page keeps exactly one raw block, and the nesting count stays within its bound.
#include "viewers/web/markdownpage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray escaped = glim_web::escapeForScriptBlock(input);
    if (escaped.contains("</") || escaped.contains("<!") || glim_web::unescapeScriptBlock(escaped) != input)
        std::abort();
    glim_web::MarkdownPageInput in;
    in.templateHtml = "<head><style>/* __INJECTED_CSS__ */</style></head><body><script type=\"text/markdown\">"
                      "__MARKDOWN_RAW__</script><script>go('__MARKDOWN_BASE_URL__')</script></body>";
    in.css = input;
    in.markdown = input;
    const QByteArray page = glim_web::buildMarkdownPage(in);
    if (page.count("</script>") != 3 || page.count("</style>") != 1)
        std::abort();
    // The nesting count is bounded by the markers in the text and stops past its bound.
    const int depth = glim_web::markdownNestingDepth(input, 8);
    if (depth < 0 || depth > 9 || depth > input.size())
        std::abort();
    return 0;
}

#ifdef GLIM_FUZZ_DRIVER
// Feeds every file of the given folders (and a few derived inputs) through the target.
int main(int argc, char** argv)
{
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        const QDir dir(QString::fromLocal8Bit(argv[i]));
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.read(1 << 20);
            for (qsizetype cut = 0; cut <= bytes.size(); cut += qMax<qsizetype>(1, bytes.size() / 16)) {
                LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(cut));
                ++runs;
            }
        }
    }
    std::printf("fuzz_markdownpage: %d inputs\n", runs);
    return runs > 0 ? 0 : 1;
}
#endif
