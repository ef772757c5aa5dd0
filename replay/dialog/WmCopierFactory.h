#pragma once
// The cut's copier on the Windows Media reader and writer (CWmFileCopier),
// one per cut.
#include "replay/dialog/IRecordingCopier.h"

namespace morvu {

RecordingCopierFactory MakeWmCopierFactory();

}  // namespace morvu
