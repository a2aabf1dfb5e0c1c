// Runs a libFuzzer entry point over files: each argument is a file or a folder of files. Every input is also fed
// cut short, so truncated forms of the seeds are covered too.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int runFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    for (size_t cut = 1; cut < bytes.size() && cut < 64; ++cut)
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size() - cut);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    inputs += runFile(entry.path());
        } else {
            inputs += runFile(arg);
        }
    }
    std::printf("fuzz driver: %d inputs\n", inputs);
    return inputs > 0 ? 0 : 1;
}
