// Fuzz target of the line index: any bytes as a text file. The first byte chooses the code unit (bits 0-2), the
// vector width (bits 3-4) and the view size (bits 5-7); the second whether the rest repeats up to 70,000 bytes (bit
// 0: lines longer than the table's short and wide distances), and whether three threads scan ranges (bit 1). The
// index and the kinds of break must be those of a plain reading of the rules.
#include "support/plainlineindex.h"
#include "viewers/text/lineindexbuilder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The bytes, a private copy per view, so that reading past a view shows under the sanitizers.
class Source : public glim_text::BlockSource {
public:
    explicit Source(const QByteArray& bytes) : bytes_(bytes) {}
    const uchar* mapBlock(qint64 offset, qint64 length) override
    {
        if (offset < 0 || length <= 0 || offset + length > bytes_.size())
            std::abort(); // the builder asks only for what the file holds
        view_ = bytes_.mid(offset, length);
        return reinterpret_cast<const uchar*>(view_.constData());
    }
    bool unmapBlock() override
    {
        view_.clear();
        return true;
    }
    QString errorString() const override { return {}; }

private:
    const QByteArray& bytes_;
    QByteArray view_;
};

struct Unit {
    const char* charset;
    int width;
    bool littleEndian;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const std::array<Unit, 8> units{{{"UTF-8", 1, false},
                                            {"UTF-16LE", 2, true},
                                            {"UTF-16BE", 2, false},
                                            {"UTF-32LE", 4, true},
                                            {"UTF-32BE", 4, false},
                                            {"windows-1252", 1, false},
                                            {"UTF-16", 2, false},
                                            {"UTF-32", 4, false}}};
    static const std::array<qint64, 8> viewSizes{4, 7, 64, 100, 256, 4096, 65536, qint64(1) << 20};
    const Unit& unit = units[data[0] & 7];
    const int vectorBytes = std::array<int, 4>{16, 32, 64, 64}[(data[0] >> 3) & 3];
    const qint64 viewSize = viewSizes[data[0] >> 5];
    QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    if ((data[1] & 1) && !bytes.isEmpty()) {
        constexpr qsizetype kLong = 70000;
        bytes = bytes.repeated(kLong / bytes.size() + 1).left(kLong);
    }
    const qint64 bom = unit.width > 1 ? std::min<qint64>(unit.width, bytes.size()) : 0;

    Source source(bytes);
    glim_text::LineIndexBuilder builder(source, bytes.size(), bom, QString::fromLatin1(unit.charset));
    builder.setBlockSize(viewSize);
    builder.setVectorBytes(vectorBytes);
    if (data[1] & 2)
        builder.setParallel(3, [&bytes] { return std::make_unique<Source>(bytes); }, 1);
    const glim_text::LineIndexResult result = builder.build();

    glim_text::LineEndingFlags flags;
    const std::vector<quint64> expected = glimtest::plainLineIndex(bytes, bom, unit.width, unit.littleEndian, &flags);
    if (result.status != glim_text::LineIndexResult::Done || result.index.size() != qsizetype(expected.size()) ||
        result.ending != glim_text::classifyLineEnding(flags))
        std::abort();
    for (size_t i = 0; i < expected.size(); ++i)
        if (result.index[qsizetype(i)] != expected[i])
            std::abort();
    return 0;
}
