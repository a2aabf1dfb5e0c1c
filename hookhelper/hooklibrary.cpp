// The hook library: reads the selection of file dialogs and of the file-search tool's result list from other
// programs. Built twice from this source (GLIM_HOOK_BITS 64 and 32); a build reads targets whose windows declare its
// own word size directly, by a request to the target's window that the target answers in this build's layouts, and
// asks the hook host for targets of the other word size.

#include "hookexports.h"
#include "hookprotocol.h"

#include "platform/core/mappedguard.h"
#include "platform/core/messagewindow.h"
#include "platform/core/processes.h"
#include "platform/core/programnames.h"
#include "platform/core/registerwindowmessage.h"
#include "platform/core/sharedmapping.h"
#include "platform/core/windowregistry.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef GLIM_HOOK_BITS
#error "GLIM_HOOK_BITS must be 64 or 32"
#endif

using namespace glim_hook;
using namespace glim::platform;

namespace {

constexpr BuildLayout kBuild = GLIM_HOOK_BITS == 64 ? kLayout64 : kLayout32;
static_assert(GLIM_HOOK_BITS == 64 || GLIM_HOOK_BITS == 32);

using HookField = std::conditional_t<GLIM_HOOK_BITS == 64, std::uint64_t, std::uint32_t>;
static_assert(sizeof(HookField) == kBuild.hookHandleSize);

// Mappings whose names carry this process's id: nobody else can serve them while it lives, so the empty lock object
// that marks a live server is removed with them instead of staying behind for every process that ever asked.
struct OwnMappingDeleter {
    void operator()(SharedMapping* m) const
    {
        const std::string lock = SharedMapping::serverLockName(m->name());
        delete m;
        ::shm_unlink(lock.c_str());
    }
};
using OwnMapping = std::unique_ptr<SharedMapping, OwnMappingDeleter>;

OwnMapping createOwnMapping(const std::string& name, std::size_t size, std::uint32_t* code, std::string* reason)
{
    return OwnMapping(SharedMapping::create(name, size, code, reason).release());
}

std::uint32_t g_messageId = 0; // "CUSTOM_HOOK_EXPLORER_MSG"
OwnMapping g_section;          // this process's hook data section, made on the first dialog query
HookField g_hookCounter = 0;
std::mutex g_queryMutex; // one query at a time; a nested call while one waits fails instead of deadlocking

void diag(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::atomic_ref<HookField> hookField()
{
    return std::atomic_ref<HookField>(*static_cast<HookField*>(g_section->data()));
}

unsigned char* sectionPath()
{
    return static_cast<unsigned char*>(g_section->data()) + kBuild.sectionPathOffset();
}

bool ensureMessageId()
{
    if (g_messageId == 0) {
        std::string error;
        g_messageId = registerWindowMessage(std::string(kHookMessageName), &error);
        if (g_messageId == 0)
            diag("RegisterWindowMessage failed: " + error);
    }
    return g_messageId != 0;
}

bool ensureSection()
{
    if (g_section)
        return true;
    std::uint32_t code = 0;
    std::string reason;
    g_section = createOwnMapping(kBuild.sectionName(::getpid()), kBuild.sectionSize(), &code, &reason);
    if (!g_section) {
        diag("hook data section: " + reason);
        return false;
    }
    auto* p = static_cast<unsigned char*>(g_section->data());
    for (int i = 0; i < 4; ++i)
        p[kBuild.sectionMessageIdOffset() + i] = static_cast<unsigned char>(g_messageId >> (8 * i));
    return true;
}

// The live windows of `className` (all when empty), the last activated first, then the last created. Read without
// the registry's clean-up: this library carries its own copy of the platform layer, which does not know the windows
// its host program registered and would take them for stale ones of a previous process with the same pid.
std::vector<WindowInfo> liveWindows(std::string_view className)
{
    std::vector<WindowInfo> out;
    const std::string dir = windowsDir();
    DIR* d = dir.empty() ? nullptr : ::opendir(dir.c_str());
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.' || name.size() <= 5 || name.compare(name.size() - 5, 5, ".json") != 0)
            continue;
        char* end = nullptr;
        const WindowHandle h = std::strtoull(name.c_str(), &end, 10);
        if (h == 0 || std::string_view(end) != ".json")
            continue;
        const std::optional<WindowInfo> info = readWindowInfo(h);
        if (!info || (!className.empty() && info->className != className))
            continue;
        if (info->pid != ::getpid() && !isOwnProcess(info->pid))
            continue;
        out.push_back(*info);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const WindowInfo& a, const WindowInfo& b) {
        if (a.activated != b.activated)
            return a.activated > b.activated;
        if (a.created != b.created)
            return a.created > b.created;
        return a.handle > b.handle;
    });
    return out;
}

// The window the user works in: the live window activated last.
std::optional<WindowInfo> foregroundWindow()
{
    const std::vector<WindowInfo> windows = liveWindows({});
    if (windows.empty() || windows.front().activated == 0)
        return std::nullopt;
    return windows.front();
}

std::optional<WindowInfo> topWindow(std::string_view className)
{
    const std::vector<WindowInfo> windows = liveWindows(className);
    if (windows.empty())
        return std::nullopt;
    return windows.front();
}

// A child window of `parent`'s program with the class `className`.
std::optional<WindowInfo> childWindow(const WindowInfo& parent, std::string_view className)
{
    for (const WindowInfo& w : liveWindows(className))
        if (w.pid == parent.pid)
            return w;
    return std::nullopt;
}

// Copies the answer out of a mapping that its owner may shrink meanwhile: a fault gives an empty string.
std::u16string copyAnswer(const void* src)
{
    unsigned char buffer[kAnswerBytes] = {};
    if (!mappedCopy(buffer, src, sizeof buffer))
        return {};
    return readUtf16(buffer, kAnswerUnits);
}

// Asks the hook host to run the query with its own word size; the answer is in `mappingName`.
bool askHost(std::uint64_t request, std::string_view mappingName, std::wstring& path)
{
    const std::optional<WindowInfo> host = topWindow(kHostClass);
    if (!host)
        return false;
    if (host->pid == ::getpid()) // the host's own query of a target of the other word size
        return false;
    const SendResult r = sendMessage(host->handle, WM_COPYDATA, 0, request, {}, kSendTimeoutMs);
    if (!r.ok()) {
        diag(std::string("host request failed: ") + sendErrorName(r.error));
        return false;
    }
    if (r.result != 1) // the host cleared the mapping and had no answer
        return false;
    std::uint32_t code = 0;
    std::string reason;
    auto mapping = SharedMapping::open(mappingName, kAnswerBytes, SharedMapping::Access::ReadOnly, &code, &reason);
    if (!mapping) {
        if (request == kRequestEverything)
            diag("err MapViewOfFile failed");
        return false;
    }
    const std::u16string text = copyAnswer(mapping->data());
    if (text.empty())
        return false;
    path = wideFromUtf16(text);
    return true;
}

// The text of one list-view cell of another program, through a block that the target fills: the item record at its
// start, the text after it.
void readRemoteListItemText(int row, int subItem, pid_t target, WindowHandle list, std::u16string& out)
{
    (void)target; // the target finds the block by the asking process, which the connection names
    std::uint32_t code = 0;
    std::string reason;
    OwnMapping block = createOwnMapping(kBuild.remoteBlockName(::getpid()), kBuild.remoteBlockSize(), &code, &reason);
    if (!block) {
        diag("virtualalloc failed " + std::to_string(code));
        return;
    }
    LvItem item;
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    item.iItem = row;
    item.iSubItem = subItem;
    item.stateMask = 0xFFFFFFFFu;
    item.pszText = kBuild.remoteTextOffset();
    item.cchTextMax = static_cast<std::int32_t>(kAnswerUnits);
    auto* base = static_cast<unsigned char*>(block->data());
    encodeLvItem(kBuild, item, base);
    const SendResult r = sendMessage(list, LVM_GETITEMW, 0, 0, {}, kSendTimeoutMs);
    if (!r.ok()) {
        diag(std::string("err ") + sendErrorName(r.error));
        return;
    }
    if (r.result == 0) {
        diag("err 0");
        return;
    }
    out = copyAnswer(base + kBuild.remoteTextOffset());
}

std::string libraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&InitHelperProcess), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        const auto slash = path.rfind('/');
        if (slash != std::string::npos)
            return path.substr(0, slash);
    }
    return programFolder();
}

// Runs when the library is loaded, like a DLL's process attach.
__attribute__((constructor)) void hookDllMain()
{
    ensureMessageId();
}

} // namespace

extern "C" bool GetFileSelected(std::wstring& path)
{
    std::unique_lock lock(g_queryMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    const std::optional<WindowInfo> target = foregroundWindow();
    if (!target || target->pid == ::getpid())
        return false;
    if (target->bits != kBuild.bits)
        return askHost(kRequestFileDialog, kMappingPath, path);

    if (!ensureMessageId() || !ensureSection())
        return false;
    std::memset(sectionPath(), 0, kAnswerBytes);
    // The "hook" of this query: a fresh token the target takes when it answers. Whatever is still set belongs to a
    // query that never got its answer and is simply replaced.
    if (++g_hookCounter == 0)
        ++g_hookCounter;
    hookField().store(g_hookCounter);
    const SendResult r = sendMessage(target->handle, g_messageId, 0, 0, {}, kSendTimeoutMs);
    const HookField left = hookField().exchange(0);
    if (!r.ok()) {
        diag(std::string("file dialog request failed: ") + sendErrorName(r.error));
        return false;
    }
    if (left != 0 || r.result != 1) // the target did not answer this query
        return false;
    const std::u16string text = readUtf16(sectionPath(), kAnswerUnits);
    if (text.empty())
        return false;
    path = wideFromUtf16(text);
    return true;
}

extern "C" bool GetFileSelected4Everything(std::wstring& path)
{
    std::unique_lock lock(g_queryMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    const std::optional<WindowInfo> toolInfo = topWindow(kEverythingClass);
    if (!toolInfo)
        return false;
    const std::optional<WindowInfo> list = childWindow(*toolInfo, kListViewClass);
    // A program does not read its own windows this way: its thread is the one that would have to answer.
    if (!list || toolInfo->pid == ::getpid())
        return false;
    if (toolInfo->bits != kBuild.bits)
        return askHost(kRequestEverything, kMappingPathEverything, path);

    const SendResult next =
        sendMessage(list->handle, LVM_GETNEXTITEM, static_cast<std::uint64_t>(-1), LVNI_SELECTED, {}, kSendTimeoutMs);
    if (!next.ok() || next.result < 0 || next.result > INT32_MAX)
        return false;
    const int row = static_cast<int>(next.result);
    std::u16string folder;
    readRemoteListItemText(row, 1, toolInfo->pid, list->handle, folder);
    if (folder.empty())
        return false;
    std::u16string name;
    readRemoteListItemText(row, 0, toolInfo->pid, list->handle, name);
    if (name.empty())
        return false;
    if (folder.back() != u'/')
        folder.push_back(u'/');
    path = wideFromUtf16(folder + name);
    return true;
}

extern "C" int InitHelperProcess()
{
    const std::string program = libraryFolder() + "/" + std::string(kHostProgram);
    if (::access(program.c_str(), X_OK) != 0)
        return 0;
    // Everything the children need is prepared before fork: after it, only async-signal-safe calls.
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return 0;
    // Started through an intermediate child that exits at once, so that the host is nobody's child here and never
    // lingers as a zombie of the caller, whether it runs on or ends at once because another host runs.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return 0;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        const pid_t host = ::fork();
        if (host == 0) {
            ::execv(argv[0], argv);
            const int err = errno;
            [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &err, sizeof err);
            ::_exit(127);
        }
        ::_exit(host < 0 ? 1 : 0);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without data once the host program runs; an exec failure sends its errno.
    int execError = 0;
    ssize_t n;
    while ((n = ::read(pipeFds[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(pipeFds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || n > 0)
        return 0;
    return 1;
}
