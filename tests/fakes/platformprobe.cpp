// Plays the other process in the platform tests. One mode per run:
//   lock <name> <holdMs>          take the named mutex without waiting; "locked" (exit 0) or "busy" (exit 1)
//   lockwait <name> <timeoutMs>   wait for it; "locked" (exit 0) or "timeout" (exit 1)
//   mapcreate <name> <size> <ms>  serve a mapping filled with 0x5A for ms; "created" or "failed <code>" (exit 1)
//   regwrite <prefix> <count>     write values <prefix>0.. into HKCU\Software\Race, one operation each
//   tree <children> <grandchildren>  fork a tree of sleepers, print every pid, then "ready", then sleep
//   exit <code>                   exit with that code
//   env <file>                    write GLIM_EMU_ELEVATED, the working folder and the arguments to file, one a line
//   asuser <uid> <name>           switch to uid, create the shm object of this (original) user's name N, sleep
//   sleep <ms>
//   fontpreload                   read the font configuration ahead, wait for it from four threads; prints whether
//                                 fontconfig's caches were mapped at the start, after a wait with nothing started, and
//                                 after the waits: "fonts 0 0 1" when all went as meant
//   displayplugin [args...]       preload the X11 platform plug-in as a program started with args would; prints
//                                 "plugin <returned> <mapped>", mapped being whether libqxcb.so is in the process
#include "platform/core/namedmutex.h"
#include "platform/core/sharedmapping.h"
#include "platform/displaypluginpreload.h"
#include "platform/fontpreload.h"
#include "platform/registry.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void sleepMs(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void say(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Whether this process has mapped fontconfig's cache files, which reading the configuration does; asks fontconfig
// nothing, since any question would read the configuration itself.
bool libraryMapped(const char* name)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(name) != std::string::npos)
            return true;
    }
    return false;
}

bool fontCachesMapped()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("fontconfig") != std::string::npos && line.find(".cache-") != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace glim::platform;
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    const auto arg = [&](int i) { return i < argc ? std::string(argv[i]) : std::string(); };
    const auto num = [&](int i) { return std::strtol(arg(i).c_str(), nullptr, 10); };

    if (mode == "lock" || mode == "lockwait") {
        NamedMutex m(arg(2));
        const bool ok = mode == "lock" ? m.tryLock() : m.lock(static_cast<int>(num(3)));
        if (!ok) {
            say(mode == "lock" ? "busy" : "timeout");
            return 1;
        }
        say("locked");
        if (mode == "lock")
            sleepMs(num(3));
        return 0;
    }
    if (mode == "mapcreate") {
        std::uint32_t error = 0;
        auto m = SharedMapping::create(arg(2), static_cast<std::size_t>(num(3)), &error);
        if (!m) {
            say("failed " + std::to_string(error));
            return 1;
        }
        std::memset(m->data(), 0x5A, m->size());
        say("created");
        sleepMs(num(4));
        return 0;
    }
    if (mode == "regwrite") {
        const QString prefix = QString::fromStdString(arg(2));
        int failures = 0;
        for (long i = 0; i < num(3); ++i) {
            RegistryKey key = RegistryKey::create(RegistryRoot::HKCU, QStringLiteral("Software\\Race"));
            if (!key.isOpen() || key.setValue(prefix + QString::number(i), RegistryValue::dword(quint32(i))) != 0)
                ++failures;
        }
        say("failures " + std::to_string(failures));
        return failures == 0 ? 0 : 1;
    }
    if (mode == "tree") {
        const long children = num(2);
        const long grandchildren = num(3);
        int done[2];
        if (::pipe(done) != 0)
            return 1;
        for (long c = 0; c < children; ++c) {
            const pid_t child = ::fork();
            if (child == 0) {
                for (long g = 0; g < grandchildren; ++g) {
                    const pid_t grandchild = ::fork();
                    if (grandchild == 0) {
                        for (;;)
                            ::pause();
                    }
                    say(std::to_string(grandchild));
                }
                // Tell the root this branch has printed all its pids.
                const char one = 1;
                if (::write(done[1], &one, 1) != 1)
                    return 1;
                for (;;)
                    ::pause();
            }
            say(std::to_string(child));
        }
        for (long c = 0; c < children; ++c) {
            char one = 0;
            if (::read(done[0], &one, 1) != 1)
                return 1;
        }
        say("ready");
        for (;;)
            ::pause();
    }
    if (mode == "exit")
        return static_cast<int>(num(2));
    if (mode == "env") {
        FILE* f = std::fopen(arg(2).c_str(), "w");
        if (!f)
            return 1;
        const char* elevated = std::getenv("GLIM_EMU_ELEVATED");
        char cwd[4096] = {};
        if (!::getcwd(cwd, sizeof(cwd)))
            cwd[0] = '\0';
        std::fprintf(f, "%s\n%s\n", elevated ? elevated : "<unset>", cwd);
        for (int i = 3; i < argc; ++i)
            std::fprintf(f, "%s\n", argv[i]);
        std::fclose(f);
        return 0;
    }
    if (mode == "asuser") {
        const std::string object = SharedMapping::objectName(arg(3)); // named while still the original user
        if (::setresgid(static_cast<gid_t>(num(2)), static_cast<gid_t>(num(2)), static_cast<gid_t>(num(2))) != 0 ||
            ::setresuid(static_cast<uid_t>(num(2)), static_cast<uid_t>(num(2)), static_cast<uid_t>(num(2))) != 0) {
            say("setuid failed");
            return 1;
        }
        const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        if (fd < 0 || ::ftruncate(fd, 4096) != 0) {
            say("shm failed");
            return 1;
        }
        ::fchmod(fd, 0666);
        say("ready");
        sleepMs(num(4) > 0 ? num(4) : 30000);
        ::shm_unlink(object.c_str());
        return 0;
    }
    if (mode == "fontpreload") {
        const bool atStart = fontCachesMapped();
        const bool readyUnstarted = fontConfigurationReady();
        awaitFontConfiguration(); // nothing started: returns at once
        const bool unstarted = fontCachesMapped();
        preloadFontConfiguration();
        preloadFontConfiguration(); // a second call changes nothing
        std::vector<std::thread> waiters;
        for (int i = 0; i < 4; ++i)
            waiters.emplace_back([] { awaitFontConfiguration(); });
        for (std::thread& waiter : waiters)
            waiter.join();
        const bool after = fontCachesMapped();
        const bool readyAfter = fontConfigurationReady();
        awaitFontConfiguration(); // after the end too
        say(std::string("fonts ") + (atStart ? "1" : "0") + (unstarted ? " 1" : " 0") + (after ? " 1" : " 0") +
            " ready" + (readyUnstarted ? " 1" : " 0") + (readyAfter ? " 1" : " 0"));
        return 0;
    }
    if (mode == "displayplugin") {
        std::vector<char*> args{argv[0]};
        for (int i = 2; i < argc; ++i)
            args.push_back(argv[i]);
        const bool loaded = preloadDisplayPlugin(int(args.size()), args.data());
        say(std::string("plugin ") + (loaded ? "1" : "0") + (libraryMapped("libqxcb.so") ? " 1" : " 0"));
        return 0;
    }
    if (mode == "sleep") {
        sleepMs(num(2));
        return 0;
    }
    return 2;
}
