#pragma once
// What the replay's cut needs of the recording copier: a copy of `source`
// into `destination` without the samples in [begin, end), later samples
// moved earlier by the range's length. A failed HRESULT means the
// destination is not a usable recording.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace morvu {

class IRecordingCopier {
public:
    virtual ~IRecordingCopier() = default;
    virtual HRESULT Copy(const wchar_t* source, const wchar_t* destination, std::uint64_t begin100ns,
                         std::uint64_t end100ns) = 0;
};

// Makes one copier per cut; empty when the program has none.
using RecordingCopierFactory = std::function<std::unique_ptr<IRecordingCopier>()>;

}  // namespace morvu
