/*
 * Implements a list of strings that also serves as name=value pairs and as delimited text, and a
 * process-wide registry of classes with their named operations. The list's text forms are built
 * and parsed here, with line breaks and quoting handled by hand. The registry owns its entries and
 * hands out plain pointers and references to them, which last until the class is unregistered.
 * Each change to it raises a shared counter after the change is made, so callers can tell when
 * what they looked up may be stale.
 */
#include "platform/rtl/Classes.h"

#include <atomic>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/rtl/SafeFile.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

int TStringList::Add(std::string s) {
    items_.push_back(std::move(s));
    return (int)items_.size() - 1;
}
void TStringList::Insert(int index, std::string s) {
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count()) throw Exception(Format("List index out of bounds (%d)", index));
    items_.insert(items_.begin() + index, std::move(s));
}
void TStringList::Delete(int index) {
    if (index < 0 || index >= Count()) throw Exception(Format("List index out of bounds (%d)", index));
    items_.erase(items_.begin() + index);
}
int TStringList::IndexOf(std::string_view s) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(items_[i], s)) return i;
    return -1;
}
int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        // The first '=' ends the name, so a value may contain more of them. Lines without one are
        // passed over, and of several lines with the same name the first wins.
        size_t eq = items_[i].find('=');
        if (eq != std::string::npos && AnsiSameText(std::string_view(items_[i]).substr(0, eq), name)) return i;
    }
    return -1;
}
std::string TStringList::Names(int index) const {
    const std::string& s = items_.at(index);
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}
std::string TStringList::ValueFromIndex(int index) const {
    const std::string& s = items_.at(index);
    size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}
std::string TStringList::Values(std::string_view name) const {
    int i = IndexOfName(name);
    // A missing name and a name with nothing after its '=' both give an empty string; IndexOfName
    // tells them apart.
    return i < 0 ? std::string() : ValueFromIndex(i);
}
void TStringList::SetValue(std::string_view name, std::string_view value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    // An existing line keeps its position but takes the name as spelled in this call.
    std::string line = std::string(name) + "=" + std::string(value);
    if (i >= 0)
        items_[i] = line;
    else
        Add(line);
}

std::string TStringList::Text() const {
    std::string out;
    for (const auto& s : items_) {
        out += s;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    // The lines are dropped before the text is read, so the text must not be a view into this
    // list's own strings.
    items_.clear();
    std::string cur;
    size_t i = 0;
    // True while a line has begun without its break. "a\r\n\nb" gives "a", "" and "b", the last
    // one added after the loop; "a\r\n" gives just "a".
    bool pending = false;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            items_.push_back(cur);
            cur.clear();
            pending = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
            pending = true;
        }
        ++i;
    }
    if (pending) items_.push_back(cur);
}

std::string TStringList::CommaText() const {
    return DelimitedText(',');
}

std::string TStringList::DelimitedText(char delimiter) const {
    std::string out;
    for (size_t k = 0; k < items_.size(); ++k) {
        const std::string& s = items_[k];
        // Empty items are quoted too, so a list holding one empty string differs from an empty
        // list. The items a b, x"y and an empty one, joined with commas, become "a b","x""y","".
        bool quote = s.empty() || s.find_first_of(std::string(" \"") + delimiter) != std::string::npos;
        if (k) out += delimiter;
        if (quote) {
            out += '"';
            for (char c : s) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += s;
        }
    }
    return out;
}

void TStringList::SetCommaText(std::string_view text) {
    items_.clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (unsigned char)text[i] <= ' ')
            ++i;
    };
    skipBlanks();
    // Blanks separate items as commas do: a b,c gives three items. Each pass starts on a character
    // that isn't blank and takes at least that one, so the loop always moves on.
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    // Two quotes in a row stand for one inside the item, and a single one closes
                    // it. A quote that is never closed takes the rest of the text.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < text.size() && text[i] != ',' && (unsigned char)text[i] > ' ')
                item += text[i++];
        }
        items_.push_back(item);
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
            // A comma at the very end announces one more, empty item: "a," gives "a" and "". In
            // the middle, "a,,b" gets its empty item from the next pass of the loop.
            if (i >= text.size()) items_.emplace_back();
        }
    }
}

void TStringList::Sort() {
    // The stable sort leaves strings that differ only in case in the order they had.
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::string& a, const std::string& b) { return AnsiUpperCase(a) < AnsiUpperCase(b); });
}

void TStringList::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Cannot open file \"" + path + "\"");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Drops the UTF-8 byte order mark, which would otherwise become part of the first line and
    // spoil a comparison or name look-up on it.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    SetText(text);
}

void TStringList::SaveToFile(const std::string& path) const {
    WriteFileWhole(path, Text());
}

bool TClassInfo::Less::operator()(const std::string& a, const std::string& b) const {
    // Names that CompareText finds equal share one entry in methods_, so registering such a name
    // again replaces the operation.
    return CompareText(a, b) < 0;
}

namespace {
// Starts at 1, so a caller can keep 0 to mean that it has looked nothing up yet.
std::atomic<uint64_t> geracaoRegistro{1};
} // namespace

uint64_t RegistryGeneration() {
    return geracaoRegistro.load(std::memory_order_acquire);
}

void TClassInfo::RegisterMethod(std::string name, std::any method) {
    methods_[std::move(name)] = std::move(method);
    // Replacing an operation counts as well: the old std::function is destroyed inside its
    // std::any, and a pointer got from Method() must be looked up again.
    geracaoRegistro.fetch_add(1, std::memory_order_acq_rel);
}

const std::any* TClassInfo::MethodAddress(std::string_view name) const {
    auto it = methods_.find(std::string(name));
    return it == methods_.end() ? nullptr : &it->second;
}

namespace {
// Classes in registration order, and an index by the upper-cased name for the look-ups.
struct Registry {
    // Held by pointer so that an entry stays at its address as the vector grows; byName and the
    // references given out by RegisterClass rely on this.
    std::vector<std::unique_ptr<TClassInfo>> classes;
    std::unordered_map<std::string, TClassInfo*> byName;
};
Registry& TheRegistry() {
    // Created at first use, so classes can be registered from static initialisers in other source
    // files, whatever order those run in.
    static Registry r;
    return r;
}
} // namespace

TClassInfo& RegisterClass(const std::string& name, TClassInfo::Factory factory) {
    // The factory passed in is dropped when the name is taken, and the counter stays as it is.
    if (TClassInfo* existing = GetClass(name)) return *existing;
    auto& r = TheRegistry();
    r.classes.push_back(std::make_unique<TClassInfo>(name, std::move(factory)));
    r.byName[UpperCase(name)] = r.classes.back().get();
    geracaoRegistro.fetch_add(1, std::memory_order_acq_rel);
    return *r.classes.back();
}

TClassInfo* GetClass(std::string_view name) {
    auto& idx = TheRegistry().byName;
    auto it = idx.find(UpperCase(name));
    return it == idx.end() ? nullptr : it->second;
}

TClassInfo& FindClass(std::string_view name) {
    TClassInfo* c = GetClass(name);
    if (!c) throw Exception("Class " + std::string(name) + " not found");
    return *c;
}

void UnRegisterClass(std::string_view name) {
    auto& r = TheRegistry();
    // The class must leave both containers: byName doesn't own it and would keep a pointer to a
    // destroyed entry. Pointers and references that callers hold end here too.
    r.byName.erase(UpperCase(name));
    auto& v = r.classes;
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto& c) { return SameText(c->ClassName(), name); }), v.end());
    geracaoRegistro.fetch_add(1, std::memory_order_acq_rel);
}

std::vector<std::string> RegisteredClassNames() {
    std::vector<std::string> names;
    for (auto& c : TheRegistry().classes)
        names.push_back(c->ClassName());
    return names;
}

} // namespace rtl
