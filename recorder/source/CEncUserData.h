#pragma once
// Named user values a source or group may carry: three sets ordered by name,
// at most one value per name (a second insert of a name changes nothing).
#include <cstdint>
#include <set>
#include <string>

#include "recorder/source/XmlObjBase.h"

namespace morvu {

class CEncUserBool : public xmlobj::XmlObjBaseT<CEncUserBool> {
public:
    static constexpr const char* kTypeName = "CEncUserBool";
    std::wstring name;
    bool value = false;
};

class CEncUserLong : public xmlobj::XmlObjBaseT<CEncUserLong> {
public:
    static constexpr const char* kTypeName = "CEncUserLong";
    std::wstring name;
    std::int32_t value = 0;
};

class CEncUserString : public xmlobj::XmlObjBaseT<CEncUserString> {
public:
    static constexpr const char* kTypeName = "CEncUserString";
    std::wstring name;
    std::wstring value;
};

// Orders user values by name, code unit by code unit; the value is ignored.
struct __UserDataComp {
    template <typename T>
    bool operator()(const T& a, const T& b) const
    {
        return a.name < b.name;
    }
};

class CEncUserData : public xmlobj::XmlObjBaseT<CEncUserData> {
public:
    static constexpr const char* kTypeName = "CEncUserData";
    std::set<CEncUserBool, __UserDataComp> data_bool;
    std::set<CEncUserLong, __UserDataComp> data_long;
    std::set<CEncUserString, __UserDataComp> data_string;
};

}  // namespace morvu
