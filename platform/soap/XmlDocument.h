// XML documents that contract members refer to. A member holds a counted reference: the contract releases its
// reference when it is destroyed and never frees a document someone else still holds.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace soap {

class IXMLDocument {
public:
    virtual ~IXMLDocument() = default;
    virtual std::string XML() const = 0;
    virtual void SetXML(std::string_view xml) = 0;
};

class TXMLDocument : public IXMLDocument {
public:
    explicit TXMLDocument(std::string_view xml = {}) : FXML(xml) {}
    std::string XML() const override { return FXML; }
    void SetXML(std::string_view xml) override { FXML = std::string(xml); }

private:
    std::string FXML;
};

inline std::shared_ptr<IXMLDocument> NewXMLDocument(std::string_view xml = {}) {
    return std::make_shared<TXMLDocument>(xml);
}

} // namespace soap
