// Stands in for 7-Zip where a test needs an extraction that is still running: "l ... -- <archive> <entry>" lists the
// entry as a plain file; "e ... -- <archive> <entry>" writes the first bytes of the entry into the working folder and
// then waits until it is killed. Anything else ends with 2.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return 2;
    const std::string command = args.front() == "-y" && args.size() > 1 ? args[1] : args.front();
    const std::string entry = args.back();
    if (command == "l") {
        std::printf("\n----------\nPath = %s\nFolder = -\nSize = 1048576\nAttributes = A\n\n", entry.c_str());
        return 0;
    }
    if (command != "e")
        return 2;
    const size_t slash = entry.find_last_of('/');
    const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        const std::string part(4096, '\0');
        std::fwrite(part.data(), 1, part.size(), f);
        std::fclose(f);
    }
    std::printf("Extracting  %s\n", entry.c_str());
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
