#include "replay/dialog/WmCopierFactory.h"

#include "replay/copier/CWmFileCopier.h"

namespace morvu {

namespace {

class WmRecordingCopier : public IRecordingCopier {
public:
    HRESULT Copy(const wchar_t* source, const wchar_t* destination, std::uint64_t begin100ns,
                 std::uint64_t end100ns) override
    {
        return m_copier.Copy(source, destination, begin100ns, end100ns);
    }

private:
    CWmFileCopier m_copier;
};

}  // namespace

RecordingCopierFactory MakeWmCopierFactory()
{
    return [] { return std::make_unique<WmRecordingCopier>(); };
}

}  // namespace morvu
