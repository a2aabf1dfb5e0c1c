// A keyboard of the test's own on a wlroots compositor (zwp_virtual_keyboard_v1), kept for the whole run and
// stamping every key with the real CLOCK_MONOTONIC time, as a person's keyboard does (wtype makes a new keyboard per
// call and stamps every key 0). Reads commands from standard input, one a line, and answers each on standard output:
//   key <name> <hold ms>   presses the key ("down <down ms>" once the compositor has it), holds it, lets it go:
//                          "done <down ms> <up ms>"
//   quit
// Names: space, right, left, up, down, escape. Prints "ready" once the compositor has the keymap.
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

wl_seat* g_seat = nullptr;
zwp_virtual_keyboard_manager_v1* g_manager = nullptr;

void onGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (!std::strcmp(interface, wl_seat_interface.name) && !g_seat)
        g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (!std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
        g_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

uint32_t nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000);
}

void sleepMs(long ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// Linux input event codes (the compositor adds 8 for XKB).
int keyCode(const std::string& name)
{
    if (name == "space")
        return 57;
    if (name == "escape")
        return 1;
    if (name == "up")
        return 103;
    if (name == "left")
        return 105;
    if (name == "right")
        return 106;
    if (name == "down")
        return 108;
    return -1;
}

bool uploadKeymap(zwp_virtual_keyboard_v1* keyboard)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return false;
    xkb_rule_names names{};
    names.layout = "us";
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    bool ok = false;
    if (text) {
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("glim-keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) == ssize_t(size)) {
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
            ok = true;
        }
        if (fd >= 0)
            close(fd);
        std::free(text);
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return ok;
}

} // namespace

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 2;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    wl_display_roundtrip(display);
    if (!g_seat || !g_manager) {
        std::fprintf(stderr, "the compositor offers no seat or no virtual keyboards\n");
        return 3;
    }
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_manager, g_seat);
    if (!uploadKeymap(keyboard)) {
        std::fprintf(stderr, "no keymap\n");
        return 4;
    }
    if (wl_display_roundtrip(display) < 0)
        return 5;
    std::printf("ready\n");
    std::fflush(stdout);

    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        char name[64] = {};
        long hold = 0;
        if (!std::strncmp(line, "quit", 4))
            break;
        if (std::sscanf(line, "key %63s %ld", name, &hold) != 2 || keyCode(name) < 0 || hold < 0 || hold > 10000) {
            std::printf("error %s", line);
            std::fflush(stdout);
            continue;
        }
        const uint32_t code = uint32_t(keyCode(name));
        const uint32_t down = nowMs();
        zwp_virtual_keyboard_v1_key(keyboard, down, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        wl_display_flush(display);
        std::printf("down %u\n", down);
        std::fflush(stdout);
        sleepMs(hold);
        const uint32_t up = nowMs();
        zwp_virtual_keyboard_v1_key(keyboard, up, code, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (wl_display_roundtrip(display) < 0)
            return 5;
        std::printf("done %u %u\n", down, up);
        std::fflush(stdout);
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
