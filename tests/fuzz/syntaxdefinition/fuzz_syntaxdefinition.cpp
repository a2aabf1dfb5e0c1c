// Fuzz target of a package's syntax definition: any bytes as one definition file beside the built-in ones, the
// repository reloaded, and every definition read from that file run over a few lines (among them the input's own
// first lines). Nothing may crash; rules that include each other, empty matches and wild patterns must still end
// each line; work that grows faster than the file shows as a time-out.
#include "syntax/abstracthighlighter.h"
#include "syntax/definition.h"
#include "syntax/repository.h"
#include "syntax/state.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class Sink : public glim_syntax::AbstractHighlighter {
public:
    int covered = 0;
    int lineLength = 0;
    glim_syntax::State run(QStringView line, const glim_syntax::State& state)
    {
        covered = 0;
        lineLength = int(line.size());
        return highlightLine(line, state);
    }

protected:
    void applyFormat(int offset, int length, const glim_syntax::Format&) override
    {
        // A run lies inside the line.
        if (offset < 0 || length < 0 || offset + length > lineLength)
            std::abort();
        covered += length;
    }
};

struct Fixture {
    QTemporaryDir root;
    QString file;
    glim_syntax::Repository repository;
    Fixture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        file = root.filePath(QStringLiteral("syntax/fuzz.xml"));
        if (!root.isValid() || !QDir(root.path()).mkpath(QStringLiteral("syntax")))
            std::abort();
        repository.addCustomSearchPath(root.path());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile out(f.file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            std::abort();
    }
    f.repository.reload();
    QStringList lines{QStringLiteral("int main() { return 0; } // done"), QStringLiteral("  \"text\" 'c' 0x1F 1.5e3"),
                      QString(), QStringLiteral("<tag attr=\"v\">&amp;</tag> /* open"),
                      // a run that backtracking rules try hard on, and lone surrogates
                      QStringLiteral("b") + QString(64, u'a') + QStringLiteral("cb"),
                      QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00) + QChar(0xD83D)};
    lines += QString::fromUtf8(bytes.left(512)).split(u'\n').mid(0, 4);
    for (const glim_syntax::Definition& def : f.repository.definitions()) {
        if (def.filePath() != f.file)
            continue;
        Sink sink;
        sink.setDefinition(def);
        glim_syntax::State state;
        for (const QString& line : lines)
            state = sink.run(line, state);
    }
    return 0;
}
