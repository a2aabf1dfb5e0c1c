// Runs a libFuzzer-style target without libFuzzer: every seed file as it is, then a fixed series of truncations
// and byte changes of each, so a plain build and CTest exercise the parser on damaged input too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

void runOne(const std::vector<uint8_t>& bytes)
{
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

void runVariants(const std::vector<uint8_t>& seed, unsigned rounds)
{
    runOne(seed);
    std::mt19937 rng(12345u + unsigned(seed.size()));
    for (size_t cut = 0; cut < seed.size(); cut += std::max<size_t>(1, seed.size() / 64))
        runOne(std::vector<uint8_t>(seed.begin(), seed.begin() + std::ptrdiff_t(cut)));
    for (unsigned i = 0; i < rounds && !seed.empty(); ++i) {
        std::vector<uint8_t> v = seed;
        const unsigned edits = 1 + rng() % 8;
        for (unsigned e = 0; e < edits; ++e) {
            const size_t pos = rng() % v.size();
            switch (rng() % 4) {
            case 0:
                v[pos] = uint8_t(rng());
                break;
            case 1:
                v[pos] = 0xff;
                break;
            case 2:
                v[pos] = 0;
                break;
            default:
                v.insert(v.begin() + std::ptrdiff_t(pos), uint8_t(rng()));
                break;
            }
        }
        runOne(v);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    unsigned files = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> paths;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i]))
                paths.push_back(e.path());
        } else {
            paths.push_back(argv[i]);
        }
        for (const auto& p : paths) {
            std::ifstream in(p, std::ios::binary);
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            runVariants(bytes, 300);
            ++files;
        }
    }
    std::printf("fuzz driver: %u seed files, each with truncations and 300 changed copies\n", files);
    return files > 0 ? 0 : 1;
}
