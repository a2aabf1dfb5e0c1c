#include "explorers/accessiblefilemanager.h"

#include "explorers/explorerslog.h"
#include "platform/frontfilemanager.h"

#include <QElapsedTimer>

#include <atomic>
#include <mutex>

namespace explorers {

namespace {

using glim::platform::FileManagerSelection;

// Keys seen so far, and the count when the last key that asks for the selection came.
std::atomic<quint64> g_keys{0};
std::atomic<quint64> g_triggerKey{0};

// The answer read for that key: its first question keeps it, the question of what to preview takes it.
std::mutex g_keptLock;
struct Kept {
    quint64 key = 0; // 0: nothing kept
    FileManagerSelection selection;
    QElapsedTimer age;
} g_kept;
// A handler that runs this late after the first question reads again (the mouse may have moved the selection).
constexpr qint64 kKeptMs = 250;

std::optional<FileManagerSelection> readSelection(bool take)
{
    const quint64 key = g_keys.load(std::memory_order_acquire);
    const bool forKey = key != 0 && g_triggerKey.load(std::memory_order_acquire) == key;
    {
        std::lock_guard lock(g_keptLock);
        if (forKey && g_kept.key == key && g_kept.age.elapsed() <= kKeptMs) {
            const FileManagerSelection kept = g_kept.selection;
            if (take)
                g_kept.key = 0;
            return kept;
        }
        g_kept.key = 0;
    }
    auto selection = glim::platform::frontFileManagerSelection();
    // Only an answer is kept: a file manager late to answer gets the second question's wait too.
    if (forKey && !take && selection) {
        std::lock_guard lock(g_keptLock);
        g_kept.key = key;
        g_kept.selection = *selection;
        g_kept.age.start();
    }
    return selection;
}

} // namespace

QString GetPathAccessibleFileManager()
{
    const auto selection = readSelection(true);
    if (!selection)
        return {};
    if (selection->editing || selection->items.isEmpty()) {
        qCDebug(lcExplorersIpc) << "[explorers.ipc]"
                                << "file manager in front:" << selection->folder
                                << (selection->editing ? "a text field has the focus" : "nothing selected");
        return {};
    }
    return selection->items.first();
}

bool IsAccessibleFileManagerInFront()
{
    return glim::platform::frontFileManagerSelection().has_value();
}

bool IsAccessibleFileManagerEditing()
{
    const auto selection = readSelection(false);
    return selection && selection->editing;
}

void NoteAccessibleFileManagerKey(bool trigger)
{
    const quint64 key = g_keys.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (trigger)
        g_triggerKey.store(key, std::memory_order_release);
}

void StartAccessibleFileManagerReader()
{
    glim::platform::startFrontFileManagerReader();
}

void StopAccessibleFileManagerReader()
{
    glim::platform::stopFrontFileManagerReader();
}

} // namespace explorers
