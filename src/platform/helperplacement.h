#pragma once
// Start-up helpers kept off the processor of the thread that starts them.

namespace glim::platform {

// The processor the calling thread runs on now; -1 where the system can't tell.
int currentProcessor();

// Called first thing on a helper thread, with the processor its starter was on when it started it (currentProcessor()
// there). The scheduler may put a new thread on its starter's processor, where it runs in the starter's place while
// other processors idle: a start-up's user-interface thread was set aside for 3-5 ms so. The helper then moves to
// another processor; the processors it may use stay as they were. Nothing happens elsewhere, or with one processor.
void leaveProcessor(int starter);

} // namespace glim::platform
