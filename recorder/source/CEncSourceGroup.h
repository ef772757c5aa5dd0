#pragma once
// A named group of capture sources, in the order they were appended.
#include <string>
#include <vector>

#include "recorder/source/CEncSource.h"

namespace morvu {

class CEncSourceGroup : public xmlobj::XmlObjBaseT<CEncSourceGroup> {
public:
    static constexpr const char* kTypeName = "CEncSourceGroup";
    std::wstring name;
    std::vector<CEncSource> source;
    CEncUserData user_data;
};

}  // namespace morvu
