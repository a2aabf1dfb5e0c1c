// A process plug-in for the runtime tests. Steps run in the order given:
//   --write PATH TEXT     write TEXT to PATH       --copy FROM TO     copy a file
//   --argv-out PATH       write every argument, one per line
//   --stderr-lines N      N lines on standard error
//   --stderr TEXT         TEXT and a line end on standard error
//   --flood BYTES         that many bytes on standard output
//   --read-stdin          read standard input to its end
//   --tree N PIDFILE      start N descendants (a chain of children and grandchildren) that sleep, pids to PIDFILE
//   --sleep MS            sleep               --exit CODE        exit with CODE
//   --pid-out PATH        write its own pid    --wait-for PATH    wait (at most a minute) until PATH exists
// Plain C++, no Qt: it starts fast and behaves the same under any environment.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void startTree(int n, const std::string& pidFile)
{
    // Each child starts the next one, so the tree holds grandchildren, and every pid is appended to the file.
    for (int i = 0; i < n; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0)
            return;
        if (pid > 0) {
            std::ofstream(pidFile, std::ios::app) << pid << "\n";
            if (i == 0)
                return; // the plug-in itself goes on; the first child carries the chain
            ::pause();
            std::_Exit(0);
        }
        // child: the next round forks a grandchild, then this one pauses
    }
    ::pause();
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--write") {
            const std::string path = next();
            const std::string text = next();
            std::ofstream(path, std::ios::binary) << text;
        } else if (a == "--copy") {
            const std::string from = next();
            const std::string to = next();
            std::ifstream in(from, std::ios::binary);
            std::ofstream(to, std::ios::binary) << in.rdbuf();
        } else if (a == "--argv-out") {
            std::ofstream out(next(), std::ios::binary);
            for (int k = 0; k < argc; ++k)
                out << argv[k] << "\n";
        } else if (a == "--stderr") {
            const std::string text = next();
            std::fprintf(stderr, "%s\n", text.c_str());
        } else if (a == "--stderr-lines") {
            const int n = std::atoi(next().c_str());
            for (int k = 1; k <= n; ++k)
                std::fprintf(stderr, "line %d\n", k);
        } else if (a == "--flood") {
            long n = std::atol(next().c_str());
            std::string chunk(4096, 'x');
            while (n > 0) {
                const long len = n < 4096 ? n : 4096;
                std::fwrite(chunk.data(), 1, size_t(len), stdout);
                n -= len;
            }
            std::fflush(stdout);
        } else if (a == "--read-stdin") {
            char buf[4096];
            while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
            }
        } else if (a == "--tree") {
            const int n = std::atoi(next().c_str());
            startTree(n, next());
        } else if (a == "--pid-out") {
            std::ofstream(next()) << ::getpid() << "\n";
        } else if (a == "--wait-for") {
            const std::string path = next();
            for (int k = 0; k < 3000 && ::access(path.c_str(), F_OK) != 0; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (a == "--sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(next().c_str())));
        } else if (a == "--exit") {
            std::fflush(stdout);
            return std::atoi(next().c_str());
        }
    }
    return 0;
}
