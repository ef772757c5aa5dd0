#pragma once
// The failure half of the main dialog's command guard: every exception a
// command handler lets out becomes one CApException with a string-table code
// and a detail text (ToApException), which the dialog then shows in the error
// box. Platform-neutral, so that the mapping is checked natively.
#include <cstdint>

#include "board/stream/CApException.h"
#include "recorder/controller/RecordingFailure.h"

// The board-file and import commands show "Invalid Board File format." where
// the reader reports a wrong tag.
enum class GuardCodes { AsThrown = 1, BoardFile = 2 };

// The code the error box shows for `failure` under `codes`.
int32_t ShownErrorCode(const CApException& failure, GuardCodes codes);
