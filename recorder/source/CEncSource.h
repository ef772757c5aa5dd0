#pragma once
// One capture source: its kind ("audio" or "video"), how it is reached
// ("device") and the capture device's friendly name.
#include <string>

#include "recorder/source/CEncUserData.h"

namespace morvu {

class CEncSource : public xmlobj::XmlObjBaseT<CEncSource> {
public:
    static constexpr const char* kTypeName = "CEncSource";
    std::wstring type;
    std::wstring scheme;
    std::wstring input_source;
    CEncUserData user_data;
};

}  // namespace morvu
