#pragma once
// The capture sources of a recording. Only the first group is ever
// consulted: the program always builds exactly one.
#include <string>
#include <vector>

#include "recorder/source/CEncSourceGroup.h"

namespace morvu {

class CEncSourceGroupList : public xmlobj::XmlObjBaseT<CEncSourceGroupList> {
public:
    static constexpr const char* kTypeName = "CEncSourceGroupList";
    std::vector<CEncSourceGroup> source_group;

    // The first source of the first group whose type is exactly `type`
    // (no case folding, no trimming); null when there is none.
    const CEncSource* FindSource(const std::wstring& type) const
    {
        if (source_group.empty())
            return nullptr;
        for (const CEncSource& s : source_group.front().source) {
            if (s.type == type)
                return &s;
        }
        return nullptr;
    }
};

}  // namespace morvu
