/*
 * Keeps two in-memory tables, one of interfaces with their methods and parameters and one of
 * types, and a log of the calls that fill them. A registration changes its table under that
 * table's mutex, lets go of it, then records its arguments and whether it was applied. Entries are
 * found by the address of their description object, or by name or namespace, and are handed out as
 * copies. An interface or class has to be registered before details can be attached to it.
 * Attribute strings, which can stand in for a member's external name, are built and parsed here
 * too.
 */
#include "platform/soap/Registry.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace soap {

namespace {

// Guards the log alone. Record runs after a registry has released its own mutex, so the two are
// not held together; with several threads, the log order may therefore differ from the order in
// which the tables changed.
std::mutex g_logMutex;
// A function's static, so that a registration made while another source file's static objects are
// being constructed finds the log ready.
std::vector<TRegistrationCall>& Log() {
    static std::vector<TRegistrationCall> log;
    return log;
}

void Record(std::string op, std::vector<std::string> args, bool applied) {
    std::lock_guard lock(g_logMutex);
    Log().push_back({std::move(op), std::move(args), applied});
}

// The separator keeps different pairs apart: without it, "ab" with "c" and "a" with "bc" would
// give the same key.
std::string Key(std::string_view ns, std::string_view name) {
    std::string k;
    k.reserve(ns.size() + name.size() + 1);
    k.append(ns).push_back('\x1f');
    k.append(name);
    return k;
}

} // namespace

std::vector<TRegistrationCall> RegistrationLog() {
    std::lock_guard lock(g_logMutex);
    return Log();
}

size_t RegistrationCallCount() {
    std::lock_guard lock(g_logMutex);
    return Log().size();
}

// ---- attribute strings ------------------------------------------------------------------------------------------

std::string MakeAttributes(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // A single pair (ArrayItemName, row) gives [ArrayItemName="row"]. No pairs give "[]", which
    // ParseAttributes does not accept as an attribute string.
    std::string s = "[";
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i) s += ", ";
        s += pairs[i].first + "=\"" + pairs[i].second + "\"";
    }
    return s + "]";
}

// Walks the text pair by pair and gives up at the first departure from the form, so a plain name
// yields nullopt. In [A="x", B="y"] end is 13: the first pair has eq 2 and close 5, the separator
// at 6 moves i to 8, and the second pair closes at 12, leaving i at end.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseAttributes(std::string_view t) {
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 1, end = t.size() - 1;
    while (i < end) {
        size_t eq = t.find('=', i);
        // The bounds keep the match inside the brackets, and the quote must follow the equals sign
        // directly, with no space between.
        if (eq == std::string_view::npos || eq >= end || eq + 1 >= end || t[eq + 1] != '"') return std::nullopt;
        std::string key(t.substr(i, eq - i));
        if (key.empty()) return std::nullopt;
        size_t close = t.find('"', eq + 2);
        if (close == std::string_view::npos || close >= end) return std::nullopt;
        out.emplace_back(std::move(key), std::string(t.substr(eq + 2, close - eq - 2)));
        i = close + 1;
        if (i == end) break;
        if (t.substr(i, 2) != ", ") return std::nullopt;
        i += 2;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// The first matching key wins. A key with an empty value cannot be told from an absent one.
std::string AttributeValue(std::string_view attributes, std::string_view key) {
    auto pairs = ParseAttributes(attributes);
    if (!pairs) return {};
    for (const auto& [k, v] : *pairs)
        if (rtl::SameText(k, key)) return v;
    return {};
}

// ---- interface registry -----------------------------------------------------------------------------------------

const TParamEntry* TMethodEntry::FindParam(std::string_view n) const {
    // The pointer leads into params and is good only until that vector grows or its owner goes
    // away.
    for (const auto& p : params)
        if (rtl::SameText(p.name, n)) return &p;
    return nullptr;
}

const TMethodEntry* TInterfaceEntry::FindMethod(std::string_view n) const {
    for (const auto& m : methods)
        if (rtl::SameText(m.name, n)) return &m;
    return nullptr;
}

// Compares addresses, not names, so callers must pass the same TInterfaceInfo object each time and
// keep it alive. The caller holds mutex_, and the result is valid only until entries_ grows.
TInterfaceEntry* TInvokableClassRegistry::Entry(const TInterfaceInfo& intf) {
    for (auto& e : entries_)
        if (e.info == &intf) return &e;
    return nullptr;
}

// The first registration of an interface wins: a repeat with another namespace or encoding changes
// nothing and is logged as not applied. The other registrations for an interface are ignored until
// this one has been made.
void TInvokableClassRegistry::RegisterInterface(const TInterfaceInfo& intf, std::string_view ns,
                                                std::string_view encoding, std::string_view documentation,
                                                std::string_view externalName) {
    bool applied = false;
    {
        std::lock_guard lock(mutex_);
        if (!Entry(intf)) {
            TInterfaceEntry e;
            e.info = &intf;
            e.name = std::string(intf.name);
            e.ns = std::string(ns);
            e.encoding = std::string(encoding);
            e.documentation = std::string(documentation);
            e.externalName = std::string(externalName);
            entries_.push_back(std::move(e));
            applied = true;
        }
    }
    Record("RegisterInterface",
           {std::string(intf.name), std::string(ns), std::string(encoding), std::string(documentation),
            std::string(externalName)},
           applied);
}

// Here the last call wins: a new action replaces the one before.
void TInvokableClassRegistry::RegisterDefaultSOAPAction(const TInterfaceInfo& intf, std::string_view action) {
    bool applied = false;
    {
        std::lock_guard lock(mutex_);
        if (auto* e = Entry(intf)) {
            e->soapAction = std::string(action);
            applied = true;
        }
    }
    Record("RegisterDefaultSOAPAction", {std::string(intf.name), std::string(action)}, applied);
}

void TInvokableClassRegistry::RegisterInvokeOptions(const TInterfaceInfo& intf, TIntfInvokeOption option) {
    bool applied = false;
    {
        std::lock_guard lock(mutex_);
        if (auto* e = Entry(intf)) {
            // Keeps each option once, however often it is registered.
            if (std::find(e->options.begin(), e->options.end(), option) == e->options.end())
                e->options.push_back(option);
            applied = true;
        }
    }
    Record("RegisterInvokeOptions", {std::string(intf.name), std::to_string(static_cast<int>(option))}, applied);
}

void TInvokableClassRegistry::RegisterMethodInfo(const TInterfaceInfo& intf, std::string_view name,
                                                 std::string_view externalName, std::string_view attributes,
                                                 TXSFlags resultFlags) {
    bool applied = false;
    {
        std::lock_guard lock(mutex_);
        if (auto* e = Entry(intf)) {
            // Dropping const is allowed because the method belongs to the modifiable entry e; it
            // lets this call share the const look-up.
            auto* m = const_cast<TMethodEntry*>(e->FindMethod(name));
            if (!m) {
                e->methods.push_back({});
                m = &e->methods.back();
                m->name = std::string(name);
            }
            // A repeat overwrites these fields but leaves params alone, so parameters registered
            // earlier survive. The name keeps the spelling of the first call.
            m->externalName = std::string(externalName);
            m->attributes = std::string(attributes);
            m->resultFlags = resultFlags;
            applied = true;
        }
    }
    Record("RegisterMethodInfo",
           {std::string(intf.name), std::string(name), std::string(externalName), std::string(attributes),
            std::to_string(resultFlags)},
           applied);
}

void TInvokableClassRegistry::RegisterParamInfo(const TInterfaceInfo& intf, std::string_view method,
                                                std::string_view param, std::string_view externalParam,
                                                std::string_view attributes, TXSFlags flags) {
    bool applied = false;
    {
        std::lock_guard lock(mutex_);
        if (auto* e = Entry(intf)) {
            auto* m = const_cast<TMethodEntry*>(e->FindMethod(method));
            // A parameter may arrive before its method. The method is then created with no
            // external name, so ExternalName() gives its own name until RegisterMethodInfo fills
            // in the rest.
            if (!m) {
                e->methods.push_back({});
                m = &e->methods.back();
                m->name = std::string(method);
            }
            auto* p = const_cast<TParamEntry*>(m->FindParam(param));
            // Adding to params does not move the method itself, so m stays valid here.
            if (!p) {
                m->params.push_back({});
                p = &m->params.back();
                p->name = std::string(param);
            }
            p->externalName = std::string(externalParam);
            p->attributes = std::string(attributes);
            p->flags = flags;
            applied = true;
        }
    }
    Record("RegisterParamInfo",
           {std::string(intf.name), std::string(method), std::string(param), std::string(externalParam),
            std::string(attributes), std::to_string(flags)},
           applied);
}

std::optional<TInterfaceEntry> TInvokableClassRegistry::Find(const TInterfaceInfo& intf) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.info == &intf) return e;
    return std::nullopt;
}

// When several interfaces share a name, the one registered first is returned.
std::optional<TInterfaceEntry> TInvokableClassRegistry::FindByName(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (rtl::SameText(e.name, name)) return e;
    return std::nullopt;
}

// Unlike names, namespaces are compared exactly, case included. Interfaces that share one are
// represented by the first registered.
std::optional<TInterfaceEntry> TInvokableClassRegistry::FindByNamespace(std::string_view ns) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.ns == ns) return e;
    return std::nullopt;
}

// Searches entries_ itself instead of calling Find, which would copy the whole interface to obtain
// one method.
std::optional<TMethodEntry> TInvokableClassRegistry::FindMethod(const TInterfaceInfo& intf,
                                                                std::string_view method) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.info == &intf) {
            if (const auto* m = e.FindMethod(method)) return *m;
            return std::nullopt;
        }
    return std::nullopt;
}

std::optional<TParamEntry> TInvokableClassRegistry::FindParam(const TInterfaceInfo& intf, std::string_view method,
                                                              std::string_view param) const {
    auto m = FindMethod(intf, method);
    if (!m) return std::nullopt;
    // p points into the local copy m, so the parameter is copied out before m is destroyed.
    if (const auto* p = m->FindParam(param)) return *p;
    return std::nullopt;
}

// With the action "urn:calc#%operationName%" and a method Add whose external name is "Sum", the
// result is "urn:calc#Sum". A method that is not registered goes in under the name passed.
std::string TInvokableClassRegistry::SOAPAction(const TInterfaceInfo& intf, std::string_view method) const {
    auto e = Find(intf);
    if (!e || e->soapAction.empty()) return {};
    std::string op(method);
    if (const auto* m = e->FindMethod(method)) op = m->ExternalName();
    return rtl::StringReplace(e->soapAction, "%operationName%", op, true, false);
}

size_t TInvokableClassRegistry::InterfaceCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// ---- type registry ----------------------------------------------------------------------------------------------

std::optional<size_t> TRemotableTypeRegistry::IndexOf(const void* key) const {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return std::nullopt;
    // The first entry of a key is the one with the lowest index.
    size_t best = it->second;
    // An unordered_multimap promises no registration order among equal keys, so the whole range is
    // scanned: indices 7, 3 and 9 give 3.
    auto range = byKey_.equal_range(key);
    for (auto r = range.first; r != range.second; ++r)
        best = std::min(best, r->second);
    return best;
}

// The caller holds mutex_. Both maps store positions in entries_, which stay right because entries
// are only ever appended. try_emplace leaves an existing namespace and name with its first owner,
// while byKey_ gains a further position. The entry is moved last, since its names are read before
// that.
void TRemotableTypeRegistry::Add(TTypeEntry entry, const void* key) {
    size_t index = entries_.size();
    byURI_.try_emplace(Key(entry.ns, entry.XmlName()), index);
    byKey_.emplace(key, index);
    entries_.push_back(std::move(entry));
}

// One class may have several entries under different names. A call is a repeat only when
// namespace, name and external name all match an earlier entry; isScalar and multiRef are not
// compared, so a repeat that differs just in those leaves the first values in place.
void TRemotableTypeRegistry::RegisterXSClass(const TRemotableClass& cls, std::string_view ns, std::string_view name,
                                             std::string_view externalName, bool isScalar, TObjMultiOptions multiRef) {
    TTypeEntry e;
    e.cls = &cls;
    e.ns = std::string(ns);
    e.name = name.empty() ? std::string(cls.name) : std::string(name);
    e.externalName = std::string(externalName);
    e.isScalar = isScalar;
    e.multiRef = multiRef;
    bool applied = false;
    {
        std::lock_guard lock(mutex_);
        bool same = false;
        auto range = byKey_.equal_range(&cls);
        for (auto r = range.first; r != range.second && !same; ++r) {
            const auto& old = entries_[r->second];
            same = old.ns == e.ns && old.name == e.name && old.externalName == e.externalName;
        }
        if (!same) {
            // Passes a copy, because the log record below still reads e.
            Add(e, &cls);
            applied = true;
        }
    }
    // Logs the name as it was passed, so a defaulted name appears as an empty argument.
    Record("RegisterXSClass",
           {cls.name, e.ns, std::string(name), e.externalName, isScalar ? "true" : "false",
            std::to_string(static_cast<int>(multiRef))},
           applied);
}

// Works as RegisterXSClass does, but sets info and leaves cls null, which is how the two kinds of
// entry are told apart.
void TRemotableTypeRegistry::RegisterXSInfo(const TTypeInfo& info, std::string_view ns, std::string_view name,
                                            std::string_view externalName) {
    TTypeEntry e;
    e.info = &info;
    e.ns = std::string(ns);
    e.name = name.empty() ? std::string(info.name) : std::string(name);
    e.externalName = std::string(externalName);
    bool applied = false;
    {
        std::lock_guard lock(mutex_);
        bool same = false;
        auto range = byKey_.equal_range(&info);
        for (auto r = range.first; r != range.second && !same; ++r) {
            const auto& old = entries_[r->second];
            same = old.ns == e.ns && old.name == e.name && old.externalName == e.externalName;
        }
        if (!same) {
            Add(e, &info);
            applied = true;
        }
    }
    Record("RegisterXSInfo", {info.name, e.ns, std::string(name), e.externalName}, applied);
}

// Names go to the class's first entry, the same one ExternalPropName reads, even when the class
// has several. Without an entry the call is ignored.
void TRemotableTypeRegistry::RegisterExternalPropName(const TRemotableClass& cls, std::string_view member,
                                                      std::string_view externalName) {
    bool applied = false;
    {
        std::lock_guard lock(mutex_);
        if (auto i = IndexOf(&cls)) {
            auto& props = entries_[*i].externalPropNames;
            std::pair<std::string, std::string> p{std::string(member), std::string(externalName)};
            // Only an identical pair counts as a repeat. A second name for the same member is
            // stored, but look-ups return the earlier one.
            if (std::find(props.begin(), props.end(), p) == props.end()) {
                props.push_back(std::move(p));
                applied = true;
            }
        }
    }
    Record("RegisterExternalPropName", {cls.name, std::string(member), std::string(externalName)}, applied);
}

// For a class registered more than once, this is its earliest entry.
std::optional<TTypeEntry> TRemotableTypeRegistry::Find(const TRemotableClass& cls) const {
    std::lock_guard lock(mutex_);
    if (auto i = IndexOf(&cls)) return entries_[*i];
    return std::nullopt;
}

std::optional<TTypeEntry> TRemotableTypeRegistry::Find(const TTypeInfo& info) const {
    std::lock_guard lock(mutex_);
    if (auto i = IndexOf(&info)) return entries_[*i];
    return std::nullopt;
}

// ns and xmlName are left untouched when the result is false.
bool TRemotableTypeRegistry::ClassToURI(const TRemotableClass& cls, std::string& ns, std::string& xmlName) const {
    auto e = Find(cls);
    if (!e) return false;
    ns = e->ns;
    xmlName = e->XmlName();
    return true;
}

bool TRemotableTypeRegistry::InfoToURI(const TTypeInfo& info, std::string& ns, std::string& xmlName) const {
    auto e = Find(info);
    if (!e) return false;
    ns = e->ns;
    xmlName = e->XmlName();
    return true;
}

std::optional<TTypeEntry> TRemotableTypeRegistry::FindByURI(std::string_view ns, std::string_view xmlName) const {
    std::lock_guard lock(mutex_);
    auto it = byURI_.find(Key(ns, xmlName));
    if (it == byURI_.end()) return std::nullopt;
    return entries_[it->second];
}

// Null has two meanings: nothing is registered under the name, or the entry found is an
// enumeration or array.
const TRemotableClass* TRemotableTypeRegistry::URIToClass(std::string_view ns, std::string_view xmlName) const {
    auto e = FindByURI(ns, xmlName);
    return e ? e->cls : nullptr;
}

const TTypeInfo* TRemotableTypeRegistry::URIToInfo(std::string_view ns, std::string_view xmlName) const {
    auto e = FindByURI(ns, xmlName);
    return e ? e->info : nullptr;
}

std::string TRemotableTypeRegistry::ExternalPropName(const TRemotableClass& cls, std::string_view member) const {
    // Held for the whole climb. IndexOf does not lock, whereas calling Find here would lock the
    // same non-recursive mutex twice.
    std::lock_guard lock(mutex_);
    // Climbs from the class towards its root, so a name registered on a derived class hides one on
    // its base. A class without an entry is passed over and the climb goes on.
    for (const TRemotableClass* c = &cls; c; c = c->parent ? &c->parent() : nullptr) {
        if (auto i = IndexOf(c)) {
            for (const auto& [m, ext] : entries_[*i].externalPropNames)
                if (m == member) return ext;
        }
    }
    return {};
}

std::string TRemotableTypeRegistry::ItemName(const TRemotableClass& cls, std::string_view member) const {
    // A plain external name is no attribute string and so gives "".
    return AttributeValue(ExternalPropName(cls, member), "ArrayItemName");
}

std::vector<TTypeEntry> TRemotableTypeRegistry::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

size_t TRemotableTypeRegistry::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// Constructed at the first call, which makes it usable from static initialisers in any order.
TInvokableClassRegistry& InvRegistry() {
    static TInvokableClassRegistry registry;
    return registry;
}

TRemotableTypeRegistry& RemClassRegistry() {
    static TRemotableTypeRegistry registry;
    return registry;
}

// Names the walker uses for a member: its element name (a plain external name registered for it, else the member
// name) and, for an array, the item element name (the registered ArrayItemName, else the array type's own).
void MemberNamesFor(const TRemotableClass& cls, const TMemberInfo& m, std::string& element, std::string& item) {
    // The registered text serves one of two purposes. For an array member rows,
    // [ArrayItemName="row"] gives element "rows" and item "row"; a plain "Lines" gives element
    // "Lines" and leaves the item name to the array type.
    std::string external = RemClassRegistry().ExternalPropName(cls, m.name);
    bool attributes = ParseAttributes(external).has_value();
    element = !external.empty() && !attributes ? external : std::string(m.name);
    // Clears what the caller's string held before, so a member that is not an array ends with an
    // empty item name.
    item.clear();
    if (m.kind == TMemberKind::Array) {
        if (attributes) item = AttributeValue(external, "ArrayItemName");
        // typeInfo is a function that may be unset, so it is tested before the call; without it
        // the item name stays empty.
        if (item.empty() && m.typeInfo) item = m.typeInfo().itemName;
    }
}

} // namespace soap
