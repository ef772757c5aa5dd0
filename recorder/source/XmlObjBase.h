#pragma once
// The base of the capture-source records: each record reports its type name
// and carries an inner block that copies share (reserved for a text form of
// records, which this program never writes or reads).
#include <memory>

namespace xmlobj {

class XmlObjBase {
public:
    virtual const char* TypeName() const = 0;

protected:
    ~XmlObjBase() = default;
};

template <typename T>
class XmlObjBaseT : public XmlObjBase {
public:
    struct InternalData {};

    XmlObjBaseT() : m_data(new InternalData) {}
    XmlObjBaseT(const XmlObjBaseT&) = default;
    XmlObjBaseT& operator=(const XmlObjBaseT&) = default;
    virtual ~XmlObjBaseT() = default;

    const char* TypeName() const override { return T::kTypeName; }

    // Copies share one block; tests look at it to see that they do.
    const InternalData* SharedData() const { return m_data.get(); }

private:
    std::shared_ptr<InternalData> m_data;
};

}  // namespace xmlobj
