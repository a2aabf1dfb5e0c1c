#pragma once
// The exports of the hook library, as its loader resolves them by name from libglimhookhelper64.so (and the hook host
// links them from libglimhookhelper32.so). The strings are the caller's std::wstring objects, so caller and library
// are built with the same compiler and standard library.

#include <string>

#if defined(GLIM_HOOK_LIBRARY)
#define GLIM_HOOK_EXPORT __attribute__((visibility("default")))
#else
#define GLIM_HOOK_EXPORT
#endif

extern "C" {
// The path of the item selected in the foreground file dialog (the folder it shows when nothing is selected).
GLIM_HOOK_EXPORT bool GetFileSelected(std::wstring& path);
// The full path of the first selected row of the file-search tool's result list.
GLIM_HOOK_EXPORT bool GetFileSelected4Everything(std::wstring& path);
// Starts the hook host beside the library; non-zero when it was started.
GLIM_HOOK_EXPORT int InitHelperProcess();
}

namespace glim_hook {
using GetFileSelectedFn = bool (*)(std::wstring&);
using GetFileSelected4EverythingFn = bool (*)(std::wstring&);
using InitHelperProcessFn = int (*)();

// UTF-16 and the platform's wide strings (UTF-32 here).
std::wstring wideFromUtf16(std::u16string_view s);
std::u16string utf16FromWide(std::wstring_view s);
} // namespace glim_hook
