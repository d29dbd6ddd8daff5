// The two process-wide registries: invokable interfaces with their operations and parameters, and remotable types
// (classes, enumerations and arrays) by XML namespace and name. Every registration call is recorded in order.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/soap/Invokable.h"
#include "platform/soap/Remotable.h"

namespace soap {

// Attribute strings: [Key="value", Key2="value2"].
std::string MakeAttributes(const std::vector<std::pair<std::string, std::string>>& pairs);
// Parses an attribute string; nullopt when it is not one.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseAttributes(std::string_view text);
// Value of a key (keys compared without regard to case), "" when absent or when the text is no attribute string.
std::string AttributeValue(std::string_view attributes, std::string_view key);

// One registration call, as made.
struct TRegistrationCall {
    std::string operation; // RegisterInterface, RegisterXSClass, ...
    std::vector<std::string> args;
    bool applied; // false when the call was ignored (repeated, or its interface or class unknown)
};
std::vector<TRegistrationCall> RegistrationLog();
size_t RegistrationCallCount();

enum TIntfInvokeOption { ioDefault, ioDocument, ioLiteral, ioHasDefaultSOAPAction, ioHasReturnParamNames };
enum TObjMultiOptions { ocDefault, ocMultiRef, ocNoMultiRef };

struct TParamEntry {
    std::string name;
    std::string externalName;
    std::string attributes;
    TXSFlags flags = 0;
    std::string ExternalName() const { return externalName.empty() ? name : externalName; }
};

struct TMethodEntry {
    std::string name;
    std::string externalName;
    std::string attributes;
    TXSFlags resultFlags = 0;
    std::vector<TParamEntry> params; // parameters and the result, in registration order
    std::string ExternalName() const { return externalName.empty() ? name : externalName; }
    const TParamEntry* FindParam(std::string_view name) const; // without regard to case
};

struct TInterfaceEntry {
    const TInterfaceInfo* info = nullptr;
    std::string name;
    std::string ns;
    std::string encoding;
    std::string documentation;
    std::string externalName;
    std::string soapAction;
    std::vector<TIntfInvokeOption> options;
    std::vector<TMethodEntry> methods;
    const TMethodEntry* FindMethod(std::string_view name) const; // without regard to case
};

class TInvokableClassRegistry {
public:
    void RegisterInterface(const TInterfaceInfo& intf, std::string_view ns, std::string_view encoding,
                           std::string_view documentation = "", std::string_view externalName = "");
    void RegisterDefaultSOAPAction(const TInterfaceInfo& intf, std::string_view action);
    void RegisterInvokeOptions(const TInterfaceInfo& intf, TIntfInvokeOption option);
    void RegisterMethodInfo(const TInterfaceInfo& intf, std::string_view name, std::string_view externalName,
                            std::string_view attributes, TXSFlags resultFlags = 0);
    void RegisterParamInfo(const TInterfaceInfo& intf, std::string_view method, std::string_view param,
                           std::string_view externalParam, std::string_view attributes, TXSFlags flags = 0);

    // Look-ups return copies, so a later registration cannot move what a caller holds.
    std::optional<TInterfaceEntry> Find(const TInterfaceInfo& intf) const;
    std::optional<TInterfaceEntry> FindByName(std::string_view name) const; // without regard to case
    std::optional<TInterfaceEntry> FindByNamespace(std::string_view ns) const;
    std::optional<TMethodEntry> FindMethod(const TInterfaceInfo& intf, std::string_view method) const;
    std::optional<TParamEntry> FindParam(const TInterfaceInfo& intf, std::string_view method,
                                         std::string_view param) const;
    // The template with %operationName% replaced by the operation's external name; "" when nothing is registered.
    std::string SOAPAction(const TInterfaceInfo& intf, std::string_view method) const;
    size_t InterfaceCount() const;

private:
    TInterfaceEntry* Entry(const TInterfaceInfo& intf);
    mutable std::mutex mutex_;
    std::vector<TInterfaceEntry> entries_;
};

struct TTypeEntry {
    const TRemotableClass* cls = nullptr; // a class entry
    const TTypeInfo* info = nullptr;      // an enumeration or array entry
    std::string ns;
    std::string name;
    std::string externalName;
    bool isScalar = false;
    TObjMultiOptions multiRef = ocDefault;
    std::vector<std::pair<std::string, std::string>> externalPropNames; // (member, external name) in call order
    const std::string& XmlName() const { return externalName.empty() ? name : externalName; }
};

class TRemotableTypeRegistry {
public:
    // name defaults to the class (type) name; the XML name is externalName when given, else name.
    void RegisterXSClass(const TRemotableClass& cls, std::string_view ns, std::string_view name = "",
                         std::string_view externalName = "", bool isScalar = false,
                         TObjMultiOptions multiRef = ocDefault);
    void RegisterXSInfo(const TTypeInfo& info, std::string_view ns, std::string_view name = "",
                        std::string_view externalName = "");
    void RegisterExternalPropName(const TRemotableClass& cls, std::string_view member, std::string_view externalName);

    std::optional<TTypeEntry> Find(const TRemotableClass& cls) const;
    std::optional<TTypeEntry> Find(const TTypeInfo& info) const;
    // Class to (namespace, XML name); false when the class has no entry.
    bool ClassToURI(const TRemotableClass& cls, std::string& ns, std::string& xmlName) const;
    bool InfoToURI(const TTypeInfo& info, std::string& ns, std::string& xmlName) const;
    // (namespace, XML name) to the first entry registered under them, compared exactly.
    std::optional<TTypeEntry> FindByURI(std::string_view ns, std::string_view xmlName) const;
    const TRemotableClass* URIToClass(std::string_view ns, std::string_view xmlName) const;
    const TTypeInfo* URIToInfo(std::string_view ns, std::string_view xmlName) const;
    // External name registered for a member of a class (or of a class it derives from); "" when none.
    std::string ExternalPropName(const TRemotableClass& cls, std::string_view member) const;
    // Item element name of an array member from its ArrayItemName registration; "" when none.
    std::string ItemName(const TRemotableClass& cls, std::string_view member) const;

    std::vector<TTypeEntry> Entries() const;
    size_t Count() const;

private:
    std::optional<size_t> IndexOf(const void* key) const;
    void Add(TTypeEntry entry, const void* key);
    mutable std::mutex mutex_;
    std::vector<TTypeEntry> entries_;
    std::unordered_multimap<const void*, size_t> byKey_;
    std::unordered_map<std::string, size_t> byURI_; // first entry wins
};

TInvokableClassRegistry& InvRegistry();
TRemotableTypeRegistry& RemClassRegistry();

} // namespace soap
