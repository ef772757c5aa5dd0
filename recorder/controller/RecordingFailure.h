#pragma once
// What the program's commands show for a failure: the program's exception as
// it is; the recording kernel's and the screen client's with their own code
// and text; a standard exception as 26000 with its text; anything else, or no
// failure at all, as 26000 "General failure". Platform-neutral.
#include <exception>

#include "board/stream/CApException.h"

CApException ToApException(std::exception_ptr failure);
