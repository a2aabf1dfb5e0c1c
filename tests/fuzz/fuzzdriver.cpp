// Runs a libFuzzer-style target without libFuzzer: every file given (or every file in a folder given) once, and
// each again with a few deterministic mutations, so a plain compiler build still exercises the target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void runOne(const std::vector<uint8_t>& input, std::mt19937& rng, int mutations)
{
    LLVMFuzzerTestOneInput(input.data(), input.size());
    for (int i = 0; i < mutations && !input.empty(); ++i) {
        std::vector<uint8_t> m = input;
        const int flips = 1 + int(rng() % 8);
        for (int f = 0; f < flips; ++f)
            m[rng() % m.size()] = uint8_t(rng());
        if (rng() % 4 == 0)
            m.resize(rng() % m.size());
        LLVMFuzzerTestOneInput(m.data(), m.size());
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::mt19937 rng(20261217);
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> paths;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto& e : std::filesystem::directory_iterator(argv[i]))
                if (e.is_regular_file())
                    paths.push_back(e.path());
        } else {
            paths.push_back(argv[i]);
        }
        for (const auto& p : paths) {
            std::ifstream in(p, std::ios::binary);
            const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            runOne(data, rng, 2000);
            ++files;
        }
    }
    std::printf("ran %d inputs\n", files);
    return files > 0 ? 0 : 1;
}
