#pragma once
// The per-user directory of message windows: R/windows/H.json describes window H, R/windows/H.sock is where it listens.
// Finding, listing and describing windows, and removing those whose process is gone. Plain C++, no Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace glim::platform {

using WindowHandle = std::uint64_t;

struct WindowInfo {
    WindowHandle handle = 0;
    std::string className;
    std::string title;
    pid_t pid = 0;
    std::int64_t created = 0;   // ms since the epoch
    std::int64_t activated = 0; // ms since the epoch; 0 when never activated
    bool visible = false;
    int bits = 64;
};

// R/windows, created private on first use. Empty on failure, with the reason in *error.
std::string windowsDir(std::string* error = nullptr);

// Paths of window H's two files inside `dir`.
std::string windowSocketPath(const std::string& dir, WindowHandle h);
std::string windowInfoPath(const std::string& dir, WindowHandle h);

// The description of window H as written, without checking that it is alive.
std::optional<WindowInfo> readWindowInfo(WindowHandle h);

// The description of window H when it is alive; a stale window's files are removed.
std::optional<WindowInfo> liveWindowInfo(WindowHandle h);

// Live windows of `className` (any class when empty) and, when given, of exactly that title; the last activated
// first, then the last created. Stale windows met on the way are removed.
std::vector<WindowInfo> enumWindows(const std::string& className = {},
                                    const std::optional<std::string>& title = std::nullopt);

// The first window enumWindows would list, or 0.
WindowHandle findWindow(const std::string& className, const std::optional<std::string>& title = std::nullopt);

bool isWindow(WindowHandle h);
std::string className(WindowHandle h); // empty when H is no window
pid_t windowPid(WindowHandle h);       // 0 when H is no window

// --- used by the owning side (MessageWindow) ---

// A fresh handle, unique among the user's windows (a counter under a lock, skipping any number whose files exist).
// 0 on failure.
WindowHandle allocateWindowHandle(const std::string& dir, std::string* error = nullptr);

// Writes `info` to its .json file atomically (temporary file, then rename).
bool writeWindowInfo(const std::string& dir, const WindowInfo& info, std::string* error = nullptr);

// Removes window H's two files (missing ones are fine).
void removeWindowFiles(const std::string& dir, WindowHandle h);

// The JSON text of `info` (one object, the fields of the wire format) and its parser; the parser accepts any valid
// JSON object, ignores unknown fields and fails on missing handle/class/pid.
std::string windowInfoToJson(const WindowInfo& info);
std::optional<WindowInfo> windowInfoFromJson(const std::string& text);

// Milliseconds since the epoch.
std::int64_t currentTimeMs();

} // namespace glim::platform
