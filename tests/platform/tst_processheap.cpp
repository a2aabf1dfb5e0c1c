#include "platform/processheap.h"
#include "support/testsupport.h"

#include <QFile>
#include <QTest>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

struct Mapping {
    quintptr from = 0;
    quintptr to = 0;
    QByteArray name;
    bool hugePagesAllowed = false;
};

// The mapping of this process that holds address, from /proc/self/smaps.
Mapping mappingOf(const void* address)
{
    const auto a = reinterpret_cast<quintptr>(address);
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    Mapping found;
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        bool okFrom = false, okTo = false;
        if (dash > 0 && space > dash) {
            const quintptr from = line.left(dash).toULongLong(&okFrom, 16);
            const quintptr to = line.mid(dash + 1, space - dash - 1).toULongLong(&okTo, 16);
            if (okFrom && okTo) {
                if (inside)
                    break;
                inside = a >= from && a < to;
                if (inside)
                    found = {from, to, line.split(' ').last().trimmed(), false};
                continue;
            }
        }
        if (inside && line.startsWith("THPeligible:"))
            found.hugePagesAllowed = line.mid(12).trimmed() == "1";
    }
    return found;
}

// The share of the whole pages of [from, to) that are resident.
double residentShare(quintptr from, quintptr to)
{
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (to <= from)
        return -1;
    std::vector<unsigned char> pages((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, pages.data()) != 0)
        return -1;
    std::size_t resident = 0;
    for (const unsigned char p : pages)
        resident += p & 1;
    return double(resident) / double(pages.size());
}

bool hugePagesOnRequest()
{
    QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return f.open(QIODevice::ReadOnly) && !f.readAll().contains("[never]");
}

} // namespace

class TstProcessHeap : public QObject {
    Q_OBJECT
private slots:
    // A fresh process (one class per run): the defaults still hold when the test starts.
    void windowSizedBuffersComeFromTheHeap()
    {
        constexpr size_t kBuffer = 800 * 800 * 4; // a window's back buffer
        void* before = std::malloc(kBuffer);
        QVERIFY(before);
        QVERIFY2(mappingOf(before).name != "[heap]", "the defaults already serve this from the heap");
        std::free(before);

        glim::platform::prepareProcessHeap();
        glim::platform::prepareProcessHeap(); // a second call changes nothing

        char* buffer = static_cast<char*>(std::malloc(kBuffer));
        QVERIFY(buffer);
        std::memset(buffer, 1, kBuffer);
        const Mapping heap = mappingOf(buffer);
        QCOMPARE(heap.name, QByteArray("[heap]"));
        // Freed and asked for again, the buffer stays in the heap instead of going back to the system.
        std::free(buffer);
        buffer = static_cast<char*>(std::malloc(kBuffer));
        QVERIFY(buffer);
        QCOMPARE(mappingOf(buffer).name, QByteArray("[heap]"));
        // Growing well past the first step stays in the same heap.
        char* more = static_cast<char*>(std::malloc(6 << 20));
        QVERIFY(more);
        std::memset(more, 1, 6 << 20);
        QCOMPARE(mappingOf(more).name, QByteArray("[heap]"));
        std::free(more);
        std::free(buffer);

        // Very large requests still get their own mapping, returned whole when freed.
        void* large = std::malloc(64 << 20);
        QVERIFY(large);
        QVERIFY(mappingOf(large).name != "[heap]");
        std::free(large);
    }

    // A worker's own heap: grown at once, and open to huge pages, so a large listing built there doesn't fault and
    // grow 4 KiB at a time.
    void workerHeapGrowsAtOnce()
    {
        glim::platform::prepareProcessHeap();
        auto onWorker = [](bool prepare) {
            Mapping first, last;
            std::thread worker([&] {
                if (prepare)
                    glim::platform::prepareThreadHeap(std::size_t(24) << 20);
                std::vector<void*> blocks;
                for (int i = 0; i < 100000; ++i) // 100,000 entries of 160 bytes: 16 MB
                    blocks.push_back(std::malloc(160));
                first = mappingOf(blocks.front());
                last = mappingOf(blocks.back());
                for (void* b : blocks)
                    std::free(b);
            });
            worker.join();
            return std::pair(first, last);
        };
        const auto [plainFirst, plainLast] = onWorker(false);
        QVERIFY(plainFirst.name != "[heap]"); // a thread's heap, not the main one
        if (hugePagesOnRequest())
            QVERIFY2(!plainFirst.hugePagesAllowed, "the defaults already advise a worker's heap");

        const auto [first, last] = onWorker(true);
        QCOMPARE(first.from, last.from);
        QVERIFY2(first.to - first.from >= (std::size_t(16) << 20), "the heap grew in small steps");
        if (hugePagesOnRequest())
            QVERIFY2(first.hugePagesAllowed, "the worker's heap is not open to huge pages");
    }

    // What start-up freed stays resident under the heap's pad, in the middle of the heap and at its top, until the
    // heap is trimmed: then it goes back to the system, and what is still in use stays as it was.
    void trimGivesFreedPagesBack()
    {
        glim::platform::prepareProcessHeap();
        constexpr std::size_t kBlock = 64 << 10;
        constexpr int kBlocks = 96; // 6 MiB, twice: below a block kept in use and above it
        std::vector<char*> low, high;
        for (int i = 0; i < kBlocks; ++i)
            low.push_back(static_cast<char*>(std::malloc(kBlock)));
        auto* kept = static_cast<char*>(std::malloc(kBlock));
        for (int i = 0; i < kBlocks; ++i)
            high.push_back(static_cast<char*>(std::malloc(kBlock)));
        QVERIFY(kept);
        std::memset(kept, 7, kBlock);
        for (auto* blocks : {&low, &high}) {
            for (char* b : *blocks) {
                QVERIFY(b);
                std::memset(b, 1, kBlock);
            }
        }
        const auto range = [](const std::vector<char*>& blocks) {
            const auto [first, last] = std::minmax_element(blocks.begin(), blocks.end());
            return std::pair(reinterpret_cast<quintptr>(*first), reinterpret_cast<quintptr>(*last) + kBlock);
        };
        const auto [lowFrom, lowTo] = range(low);
        const auto [highFrom, highTo] = range(high);
        QCOMPARE(mappingOf(low.front()).name, QByteArray("[heap]"));
        for (auto* blocks : {&low, &high}) {
            for (char* b : *blocks)
                std::free(b);
        }
        QVERIFY2(residentShare(lowFrom, lowTo) > 0.9, "freed pages in the heap's middle went back without a trim");
        QVERIFY2(residentShare(highFrom, highTo) > 0.9, "freed pages at the heap's top went back without a trim");

        QVERIFY(glim::platform::trimProcessHeap());
        QCOMPARE_LT(residentShare(lowFrom, lowTo), 0.1);
        QCOMPARE_LT(residentShare(highFrom, highTo), 0.1);
        bool intact = true;
        for (std::size_t i = 0; i < kBlock; ++i)
            intact = intact && kept[i] == 7;
        QVERIFY(intact);
        std::free(kept);
    }

    // Faulting a large buffer's pages in ahead of a writer changes nothing it holds, also while the writer is filling
    // it from the other end: what the writer put there and the zeros past it are what is read back.
    void prefaultKeepsWhatTheBufferHolds()
    {
        constexpr std::size_t kBytes = std::size_t(24) << 20;
        auto* buffer = static_cast<unsigned char*>(glim::platform::allocateLargeBuffer(kBytes));
        QVERIFY(buffer);
        const auto pattern = [](std::size_t i) { return static_cast<unsigned char>((i * 131 + 7) % 251 + 1); };
        constexpr std::size_t kWritten = kBytes * 3 / 4;
        std::thread writer([&] {
            for (std::size_t i = 0; i < kWritten; ++i)
                buffer[i] = pattern(i);
        });
        // From the end back, as the decoders use it, in steps smaller than the buffer.
        bool supported = true;
        for (std::size_t end = kBytes; end > 0 && supported; end -= std::size_t(3) << 20)
            supported =
                glim::platform::prefaultLargeBuffer(buffer + end - (std::size_t(3) << 20), std::size_t(3) << 20);
        writer.join();
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < kBytes; ++i)
            wrong += buffer[i] != (i < kWritten ? pattern(i) : 0) ? 1 : 0;
        glim::platform::freeLargeBuffer(buffer, kBytes);
        QCOMPARE(wrong, std::size_t(0));
        if (!supported)
            QSKIP("this kernel cannot fault pages in without writing them");
    }
};

GLIM_TEST_CLASS(TstProcessHeap)
#include "tst_processheap.moc"
