#include "explorers/accessiblefilemanager.h"

#include "explorers/explorerslog.h"
#include "platform/frontfilemanager.h"
#include "platform/previewerservice.h"
#include "services/serialexecutor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

namespace explorers {

namespace {

using glim::platform::FileManagerSelection;

// An answer read ahead longer ago is not taken: the mouse may have moved the selection since.
constexpr qint64 kReadAheadMs = 250;

// Whether the reading answered what is selected: one that ran out of time before it met a selected item did not.
bool answered(const std::optional<FileManagerSelection>& selection)
{
    return !selection || !selection->readInPart;
}

QString pathOf(const std::optional<FileManagerSelection>& selection)
{
    if (!selection || selection->readInPart)
        return {};
    if (selection->editing || selection->items.isEmpty()) {
        qCDebug(lcExplorersIpc) << "[explorers.ipc]"
                                << "file manager in front:" << selection->folder
                                << (selection->editing ? "a text field has the focus" : "nothing selected");
        return {};
    }
    return selection->items.first();
}

// Where the reader's answers come back to the user-interface thread: made there on the first question, never deleted
// (an answer may still be on its way at exit).
QObject* answerReceiver()
{
    static QObject* const receiver = new QObject;
    return receiver;
}

// Programs that open the item (or enter the folder) on Space in their item view, as Thunar 4.18, Caja 1.26 and
// PCManFM 1.3 do; PCManFM-Qt 1.2 types it into its filter bar. Dolphin leaves Space alone, Nautilus and Nemo call the
// previewer with it.
const QStringList& programsActingOnTheTrigger()
{
    static const QStringList programs{QStringLiteral("thunar"), QStringLiteral("caja"), QStringLiteral("pcmanfm"),
                                      QStringLiteral("pcmanfm-qt")};
    return programs;
}

// PCManFM-Qt 1.2 types Space into its filter bar where the key still reaches it, which selects the first name with a
// space; Dolphin 22.12 takes the item out of the selection on Ctrl+Space: the trigger previews what they showed
// before its press.
bool changesSelectionOnTheTrigger(const QString& program)
{
    static const QStringList programs{QStringLiteral("pcmanfm-qt"), QStringLiteral("dolphin")};
    return programs.contains(program);
}

// Dolphin 22.12 leaves Space without Ctrl alone: what it shows changing as such a chord goes down is the user's
// doing (a selection announced late on a loaded machine), never the key's, and its reading on the key holds.
bool leavesSelectionOnTheChord(const QString& program, bool ctrl)
{
    return !ctrl && program == QLatin1String("dolphin");
}

// Nautilus and Nemo call the desktop's previewer on Space: while a previewer (Glim or another) answers that call,
// their windows are left to it.
bool leftToItsOwnPreviewerCall(const QString& program)
{
    return glim::platform::previewerCallServes(program.toStdString());
}

} // namespace

// Shared with the readings still running.
struct AccessibleFileManager::State {
    FrontReading reading;
    // Keys seen so far, and the count when the last key that asks for the selection came.
    std::atomic<quint64> keys{0};
    std::atomic<quint64> triggerKey{0};
    // The last key down may move the focus, and nothing was let go since.
    std::atomic<bool> typedDown{false};
    // The answer read ahead while the key was held, for the key whose question it answers (0: none); the last key
    // whose question took its answer, after which a reading ahead that ends keeps nothing.
    std::mutex readAheadLock;
    quint64 readAheadKey = 0;
    FileManagerSelection readAhead;
    QElapsedTimer readAheadAge;
    quint64 takenKey = 0;
    // One reading ahead at a time, off the hook thread, on the pool the application waits for as it ends.
    SerialExecutor readings;

    // The answer read ahead for the key being handled, if it is there; the key's question takes it either way.
    std::optional<FileManagerSelection> takeReadAhead()
    {
        const quint64 key = keys.load(std::memory_order_acquire);
        const bool forKey = key != 0 && triggerKey.load(std::memory_order_acquire) == key;
        std::lock_guard lock(readAheadLock);
        if (forKey)
            takenKey = key;
        std::optional<FileManagerSelection> ahead;
        if (forKey && readAheadKey == key && readAheadAge.elapsed() <= kReadAheadMs)
            ahead = readAhead;
        readAheadKey = 0;
        return ahead;
    }
};

FrontReading platformFrontReading()
{
    return {[] { return glim::platform::frontFileManagerSelection(); }, &glim::platform::readFrontFileManager};
}

AccessibleFileManager::AccessibleFileManager(FrontReading reading) : m_state(std::make_shared<State>())
{
    m_state->reading = std::move(reading);
}

AccessibleFileManager::~AccessibleFileManager() = default;

AccessibleFileManager& AccessibleFileManager::program()
{
    // Never deleted: a reading ahead may still run at exit.
    static AccessibleFileManager* const manager = new AccessibleFileManager(platformFrontReading());
    return *manager;
}

void AccessibleFileManager::readPath(QObject* context, std::function<void(const QString& path)> done)
{
    if (auto ahead = m_state->takeReadAhead()) {
        done(pathOf(ahead));
        return;
    }
    // The first of the answer and the end of the wait counts; the reader may answer before the call returns.
    struct Question {
        std::atomic<bool> settled{false};
        std::atomic<bool> inCall{true};
        std::thread::id caller = std::this_thread::get_id();
        std::optional<std::optional<FileManagerSelection>> answerInCall;
    };
    const auto question = std::make_shared<Question>();
    const QPointer<QObject> guard(context);
    QObject* receiver = answerReceiver();
    constexpr int waitMs = glim::platform::kFrontFileManagerWaitMs;
    m_state->reading.read([question, guard, done, receiver](const std::optional<FileManagerSelection>& s) {
        if (question->inCall && std::this_thread::get_id() == question->caller) {
            question->answerInCall = s;
            return;
        }
        QMetaObject::invokeMethod(
            receiver,
            [question, guard, done, s] {
                if (question->settled.exchange(true))
                    return;
                glim::platform::noteFrontFileManagerAnswer(answered(s), waitMs);
                if (guard)
                    done(pathOf(s));
            },
            Qt::QueuedConnection);
    });
    question->inCall = false;
    if (question->answerInCall) {
        question->settled = true;
        if (!answered(*question->answerInCall))
            glim::platform::noteFrontFileManagerAnswer(false, waitMs);
        done(pathOf(*question->answerInCall));
        return;
    }
    QTimer::singleShot(waitMs, receiver, [question, guard, done] {
        if (question->settled.exchange(true))
            return;
        glim::platform::noteFrontFileManagerAnswer(false, waitMs);
        if (guard)
            done({});
    });
}

bool IsAccessibleFileManagerInFront()
{
    return glim::platform::frontFocus().readable;
}

bool IsAccessibleFileManagerEditing()
{
    return glim::platform::frontFocus().kind == glim::platform::FrontFocus::Kind::TextField ||
           glim::platform::frontFileManagerTyping();
}

bool TakesTriggerFrom(const QString& program)
{
    return programsActingOnTheTrigger().contains(program);
}

bool HasTriggerAnswerAtHand(const glim::platform::FrontFocus& focus, int untold)
{
    // Where the selection is kept current (the Qt file managers), the kept reading answers, unless a key the hook has
    // not counted yet came before this one; elsewhere the window is read as the key comes up, which a GTK program
    // answers in a few milliseconds.
    return !changesSelectionOnTheTrigger(focus.program) ||
           (untold <= 1 && glim::platform::frontSelectionAtHand(focus, untold == 0));
}

void AccessibleFileManager::noteKey(bool trigger, bool pressed, bool movesFocus)
{
    if (pressed)
        glim::platform::noteFrontFileManagerKeyPress(movesFocus);
    // Typed: such a key let go before the next went down (a letter); a modifier held for a chord is none.
    if (pressed)
        m_state->typedDown.store(movesFocus, std::memory_order_relaxed);
    else if (m_state->typedDown.exchange(false, std::memory_order_relaxed))
        glim::platform::noteFrontFileManagerTyping();
    const quint64 key = m_state->keys.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (trigger)
        m_state->triggerKey.store(key, std::memory_order_release);
}

std::shared_future<void> AccessibleFileManager::readAhead(bool ctrl, bool taken)
{
    glim::platform::noteFrontTriggerPress();
    if (taken || leavesSelectionOnTheChord(glim::platform::frontFocus().program, ctrl))
        glim::platform::releaseFrontFileManagerHold();
    else
        glim::platform::holdFrontFileManagerSelection();
    // The key going down; its release is the next key.
    const quint64 release = m_state->keys.load(std::memory_order_acquire) + 1;
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = done->get_future().share();
    m_state->readings.post([state = m_state, release, done] {
        const auto selection = state->reading.wait();
        {
            std::lock_guard lock(state->readAheadLock);
            // For the release's question alone, and only while that has not been asked.
            const bool late = state->takenKey == release || state->readAheadKey == release;
            // A reading that ran out before it met the selection is not kept: the release reads again.
            if (selection && answered(selection) && !late) {
                state->readAheadKey = release;
                state->readAhead = *selection;
                state->readAheadAge.start();
            }
        }
        done->set_value();
    });
    return ready;
}

void ReadPathAccessibleFileManager(QObject* context, std::function<void(const QString& path)> done)
{
    AccessibleFileManager::program().readPath(context, std::move(done));
}

void NoteAccessibleFileManagerKey(bool trigger, bool pressed, bool movesFocus)
{
    AccessibleFileManager::program().noteKey(trigger, pressed, movesFocus);
}

std::shared_future<void> ReadAccessibleFileManagerAhead(bool ctrl, bool taken)
{
    return AccessibleFileManager::program().readAhead(ctrl, taken);
}

void StartAccessibleFileManagerReader()
{
    glim::platform::startFrontFileManagerReader({&changesSelectionOnTheTrigger, &leftToItsOwnPreviewerCall});
}

void StopAccessibleFileManagerReader()
{
    glim::platform::stopFrontFileManagerReader();
}

} // namespace explorers
