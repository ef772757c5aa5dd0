#pragma once
// The few things the update reader needs from the operating system. Windows
// plays the server's bell and sets thread priorities; elsewhere (the
// platform-neutral build for tests and fuzzing) they do nothing.

namespace morvu {

enum class UpdateThreadPriority { Highest, BelowNormal };

void SetCurrentUpdateThreadPriority(UpdateThreadPriority priority);
void PlayServerBell();

}  // namespace morvu
