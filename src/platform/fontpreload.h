#pragma once
// The system's font configuration, read ahead of the font database's first use.

namespace glim::platform {

// Starts reading the font configuration (fontconfig's files and caches: several milliseconds) on a thread of its own,
// so that the read overlaps the rest of start-up instead of delaying the first font. Call it early in main; later
// calls change nothing. The thread is joined at exit at the latest.
void preloadFontConfiguration();

// Returns once that read has ended, at once when none was started. Called on any thread before the font database's
// first use: a second read started meanwhile would do the whole work again.
void awaitFontConfiguration();

// Whether awaitFontConfiguration() would return at once: the read has ended, or none was started.
bool fontConfigurationReady();

} // namespace glim::platform
