// String lists, the object base and the class registry by name.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class TStringList {
public:
    TStringList() = default;
    explicit TStringList(std::string_view text) { SetText(text); }

    int Count() const { return (int)items_.size(); }
    const std::string& operator[](int i) const { return items_.at(i); }
    std::string& operator[](int i) { return items_.at(i); }
    const std::string& Strings(int i) const { return items_.at(i); }
    void SetStrings(int i, std::string s) { items_.at(i) = std::move(s); }
    int Add(std::string s);
    void Insert(int index, std::string s);
    void Delete(int index);
    void Clear() { items_.clear(); }
    bool IsEmpty() const { return items_.empty(); }
    int IndexOf(std::string_view s) const; // case-insensitive, as the platform's lists are by default
    int IndexOfName(std::string_view name) const;
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    std::string Values(std::string_view name) const;
    void SetValue(std::string_view name, std::string_view value); // an empty value deletes the line

    // Every line followed by CR LF.
    std::string Text() const;
    // Splits on CR LF, CR or LF; a final line break does not add an empty line.
    void SetText(std::string_view text);
    std::string CommaText() const;
    void SetCommaText(std::string_view text);
    std::string DelimitedText(char delimiter) const;

    void Sort();                                // case-insensitive
    void LoadFromFile(const std::string& path); // raises rtl::Exception when it can't be read
    void SaveToFile(const std::string& path) const;

    std::vector<std::string>& Items() { return items_; }
    const std::vector<std::string>& Items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    bool operator==(const TStringList& o) const { return items_ == o.items_; }

private:
    std::vector<std::string> items_;
};

class TObject {
public:
    virtual ~TObject() = default;
    virtual std::string ClassName() const { return "TObject"; }
};

// A class registered by name, with operations looked up by name. The stored operations are std::any holding a
// std::function of the caller's choice; callers agree on the signature.
class TClassInfo {
public:
    using Factory = std::function<std::unique_ptr<TObject>()>;
    TClassInfo(std::string name, Factory factory) : name_(std::move(name)), factory_(std::move(factory)) {}
    const std::string& ClassName() const { return name_; }
    std::unique_ptr<TObject> Create() const { return factory_ ? factory_() : nullptr; }
    void RegisterMethod(std::string name, std::any method);
    const std::any* MethodAddress(std::string_view name) const; // nullptr when absent
    template <class F> const F* Method(std::string_view name) const {
        const std::any* a = MethodAddress(name);
        return a ? std::any_cast<F>(a) : nullptr;
    }

private:
    struct Less {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::string name_;
    Factory factory_;
    std::map<std::string, std::any, Less> methods_;
};

// Registers a class; a second registration under the same name keeps the first. Returns the registered entry.
TClassInfo& RegisterClass(const std::string& name, TClassInfo::Factory factory);
// Lookups without regard to case; FindClass raises EClassNotFound ("Class %s not found"), GetClass returns nullptr.
TClassInfo* GetClass(std::string_view name);
TClassInfo& FindClass(std::string_view name);
void UnRegisterClass(std::string_view name);
std::vector<std::string> RegisteredClassNames();
// Grows whenever a class or an operation is registered or a class unregistered: lets callers keep what they looked
// up for as long as it stays the same.
uint64_t RegistryGeneration();

} // namespace rtl
