#include "explorers/accessiblefilemanager.h"

#include "explorers/explorerslog.h"
#include "platform/frontfilemanager.h"

#include <QElapsedTimer>
#include <QThreadPool>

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
// The last key whose answer the question of what to preview took: a reading ahead that ends after it keeps nothing.
quint64 g_takenKey = 0;
// A handler that runs this late after the first question reads again (the mouse may have moved the selection).
constexpr qint64 kKeptMs = 250;

std::optional<FileManagerSelection> readSelection(bool take)
{
    const quint64 key = g_keys.load(std::memory_order_acquire);
    const bool forKey = key != 0 && g_triggerKey.load(std::memory_order_acquire) == key;
    {
        std::lock_guard lock(g_keptLock);
        if (take && forKey)
            g_takenKey = key;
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

void NoteAccessibleFileManagerKey(bool trigger, bool pressed)
{
    if (pressed)
        glim::platform::noteFrontFileManagerKeyPress();
    const quint64 key = g_keys.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (trigger)
        g_triggerKey.store(key, std::memory_order_release);
}

std::shared_future<void> ReadAccessibleFileManagerAhead()
{
    glim::platform::holdFrontFileManagerSelection();
    // One reading at a time, off the hook thread; never deleted, so that a reading still running at exit has it.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    // The key going down; its release is the next key.
    const quint64 release = g_keys.load(std::memory_order_acquire) + 1;
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = done->get_future().share();
    pool->start([release, done] {
        const auto selection = glim::platform::frontFileManagerSelection();
        {
            std::lock_guard lock(g_keptLock);
            // Kept under the release's count, the answer serves only a question for the very next key. It is moot
            // when the release's questions have read their own answer already.
            const bool moot = g_takenKey == release || g_kept.key == release;
            if (selection && !moot) {
                g_kept.key = release;
                g_kept.selection = *selection;
                g_kept.age.start();
            }
        }
        done->set_value();
    });
    return ready;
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
