// Plays an installed program (Glim, glimhelper, glimhookhelper) in the installer's tests: it prints "ready" and waits
// until it is ended. "-kill" (the hook host's quit request) ends at once with 1; "--ignore-term" makes it deaf to
// SIGTERM, so only a kill ends it.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-kill") == 0)
            return 1;
        if (std::strcmp(argv[i], "--ignore-term") == 0)
            std::signal(SIGTERM, SIG_IGN);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
