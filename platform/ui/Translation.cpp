/*
 * Switches texts between numbered languages while the program runs. A TsiLangDispatcher takes the
 * new number and passes it to Qt's own texts, the message-dialog texts and its linked TsiLang
 * objects, which write their table rows into the owner's components by property name. Dispatchers
 * stand in one process-wide list, newest last, used for lookup by name and for the current
 * language. TcxLocalizer works apart from them: it reads sections of key and text from a file, and
 * the active one answers LocalizedText.
 */
#include "platform/ui/Translation.h"
#include "platform/rtl/Unload.h"

#include "platform/rtl/SysUtils.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace ui {

namespace {
std::vector<TsiLangDispatcher*>& Dispatchers() {
    static auto& list = rtl::KeptToUnload<std::vector<TsiLangDispatcher*>>();
    return list;
}
TcxLocalizer* g_localizer = nullptr;
QPointer<QTranslator> g_qtTranslator;
// The language Qt's texts were last given, and the application they were given on.
int g_qtLanguage = 0;
// Becomes null when the application is destroyed, so a later application is not taken for this
// one, even at the same address.
QPointer<QCoreApplication> g_qtLanguageApp;
} // namespace

// The newest dispatcher still alive decides; with none the language is 1.
int ActiveLanguageNumber() {
    return Dispatchers().empty() ? 1 : Dispatchers().back()->ActiveLanguage();
}

// Forgetting the language makes the next SetQtLanguage do its full work. The translator leaves the
// application before it is deleted, and its QPointer then turns null, so a second call is
// harmless.
void RemoveQtLanguage() {
    g_qtLanguage = 0;
    g_qtLanguageApp = nullptr;
    if (!g_qtTranslator) return;
    if (QCoreApplication::instance()) QCoreApplication::removeTranslator(g_qtTranslator);
    delete g_qtTranslator.data();
}

void SetQtLanguage(int language) {
    if (language < 1 || language > 3 || !QCoreApplication::instance()) return;
    // already so: no reload, and no language-change event through every widget
    if (language == g_qtLanguage && g_qtLanguageApp == QCoreApplication::instance()) return;
    RemoveQtLanguage();
    // Noted before loading, so a missing translation file is not looked for again on repeated
    // calls with the same language.
    g_qtLanguage = language;
    g_qtLanguageApp = QCoreApplication::instance();
    if (language == 3) return; // Qt speaks English by itself
    auto* t = new QTranslator;
    const QString file = language == 1 ? "qtbase_pt_BR" : "qtbase_es";
    if (!t->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t; // without the translations package Qt's texts stay in English
        return;
    }
    QCoreApplication::installTranslator(t);
    g_qtTranslator = t;
}

// ---------------------------------------------------------------------------------------------------------
TsiLangDispatcher::TsiLangDispatcher(TComponent* AOwner) : TComponent(AOwner) {
    Dispatchers().push_back(this);
    SetQtLanguage(FActiveLanguage);
    MsgDlgTexts() = StandardMsgDlgTexts(FActiveLanguage);
}

// Leaves the list first, so the shared texts are reset only when the last dispatcher goes. Linked
// translators are told because their destructors call Unlink through FDispatcher; the loop walks
// FTranslators itself, so DispatcherGone must not change that list.
TsiLangDispatcher::~TsiLangDispatcher() {
    auto& l = Dispatchers();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
    if (l.empty()) {
        RemoveQtLanguage();
        MsgDlgTexts() = TMsgDlgTexts{};
    }
    for (TsiLang* t : FTranslators)
        t->DispatcherGone();
}

std::string TsiLangDispatcher::Path() const {
    return (Owner() ? Owner()->Name() + "." : std::string()) + Name();
}

// Takes "Owner.Name" or the bare name, ignoring case. The search runs from the newest, so of two
// forms with equal names the later one is found.
TsiLangDispatcher* TsiLangDispatcher::Find(const std::string& path) {
    for (auto it = Dispatchers().rbegin(); it != Dispatchers().rend(); ++it)
        if (rtl::SameText((*it)->Path(), path) || rtl::SameText((*it)->Name(), path)) return *it;
    return nullptr;
}

void TsiLangDispatcher::SetActiveLanguage(int language) {
    FActiveLanguage = language;
    SetQtLanguage(language);
    if (language >= 1 && language <= 3) MsgDlgTexts() = StandardMsgDlgTexts(language); // translators may differ
    // Writing texts can run event handlers, such as an edit's OnChange, and these may link or
    // unlink translators; the copy keeps the loop valid.
    std::vector<TsiLang*> list = FTranslators;
    for (TsiLang* t : list)
        t->SetActiveLanguage(language);
}

void TsiLangDispatcher::Link(TsiLang* t) {
    if (std::find(FTranslators.begin(), FTranslators.end(), t) == FTranslators.end()) FTranslators.push_back(t);
}

void TsiLangDispatcher::Unlink(TsiLang* t) {
    FTranslators.erase(std::remove(FTranslators.begin(), FTranslators.end(), t), FTranslators.end());
}

// ---------------------------------------------------------------------------------------------------------
TsiLang::TsiLang(TComponent* AOwner) : TComponent(AOwner) {}

TsiLang::~TsiLang() {
    if (FDispatcher) FDispatcher->Unlink(this);
}

void TsiLang::AddTranslation(const std::string& component, const std::string& property,
                             const std::vector<std::string>& texts) {
    // a later row for the same property (a descendant's table) takes the place of the earlier one
    for (Row& r : FRows)
        if (rtl::SameText(r.Component, component) && rtl::SameText(r.Property, property)) {
            r.Texts = texts;
            // The first text belongs to language 1 and is taken as what the component shows now.
            // SetActiveLanguage compares against it before the first switch.
            r.Shown = texts.empty() ? std::string() : texts.front();
            return;
        }
    FRows.push_back(Row{component, property, texts, texts.empty() ? std::string() : texts.front()});
}

void TsiLang::SetMessageTexts(int language, const TMsgDlgTexts& texts) {
    FMessageTexts[language] = texts;
}

// Leaves the old dispatcher before joining the new one and translates at once if the languages
// differ. With null it just unlinks, and the texts stay as they are.
void TsiLang::SetDispatcher(TsiLangDispatcher* d) {
    if (FDispatcher) FDispatcher->Unlink(this);
    FDispatcher = d;
    if (d) {
        d->Link(this);
        if (d->ActiveLanguage() != FActiveLanguage) SetActiveLanguage(d->ActiveLanguage());
    }
}

bool TsiLang::LinkTo(const std::string& dispatcherPath) {
    TsiLangDispatcher* d = TsiLangDispatcher::Find(dispatcherPath);
    if (!d) return false;
    SetDispatcher(d);
    return true;
}

void TsiLang::SetActiveLanguage(int language) {
    FActiveLanguage = language;
    TComponent* owner = Owner();
    if (owner) {
        for (Row& r : FRows) {
            // A row without a text for this language keeps what it shows: with two texts, language
            // 3 skips it.
            if (language < 1 || language > static_cast<int>(r.Texts.size())) continue;
            TComponent* target =
                (r.Component.empty() || rtl::SameText(r.Component, owner->Name()) || rtl::SameText(r.Component, "Self"))
                    ? owner
                    : owner->FindComponent(r.Component);
            if (!target) continue;
            std::string current;
            // A value other than the one last written here was set by the program and is kept. If
            // the row wrote "Total" and the caption is now "Total: 5", it is left alone. A
            // property that cannot be read is written without this check.
            if (target->GetTextProperty(r.Property, current) && current != r.Shown) continue;
            const std::string& text = r.Texts[static_cast<size_t>(language - 1)];
            if (target->SetTextProperty(r.Property, text)) r.Shown = text;
        }
    }
    // Runs even without an owner. When several translators hold message texts for the language,
    // the last one switched wins.
    auto it = FMessageTexts.find(language);
    if (it != FMessageTexts.end()) MsgDlgTexts() = it->second;
}

// Looks in the table, not at the component. A row too short for the language counts as not found.
std::string TsiLang::Text(const std::string& component, const std::string& property, int language) const {
    for (const Row& r : FRows)
        if (rtl::SameText(r.Component, component) && rtl::SameText(r.Property, property) && language >= 1 &&
            language <= static_cast<int>(r.Texts.size()))
            return r.Texts[static_cast<size_t>(language - 1)];
    return "";
}

// ---------------------------------------------------------------------------------------------------------
TcxLocalizer::TcxLocalizer(TComponent* AOwner) : TComponent(AOwner) {}

TcxLocalizer::~TcxLocalizer() {
    if (g_localizer == this) g_localizer = nullptr;
}

void TcxLocalizer::LoadFromFile() {
    LoadFromFile(FileName);
}

void TcxLocalizer::LoadFromFile(const std::string& fileName) {
    FileName = fileName;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw rtl::Exception("Cannot open file \"" + fileName + "\"");
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw rtl::Exception("Cannot read file \"" + fileName + "\"");
    // Parsing fills a local list, so an error part way leaves the sections loaded earlier in use,
    // though FileName already names the new file.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> sections;
    std::string line;
    int lineNo = 0;
    std::istringstream text(ss.str());
    while (std::getline(text, line)) {
        ++lineNo;
        // A UTF-8 byte order mark would hide the "[" of a header on the first line.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        std::string t = rtl::Trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[') {
            if (t.back() != ']')
                throw rtl::Exception("Invalid translation file \"" + fileName + "\" at line " + std::to_string(lineNo));
            sections.emplace_back(rtl::Trim(t.substr(1, t.size() - 2)), std::map<std::string, std::string>{});
            continue;
        }
        auto eq = t.find('=');
        if (eq == std::string::npos || sections.empty())
            throw rtl::Exception("Invalid translation file \"" + fileName + "\" at line " + std::to_string(lineNo));
        // The first "=" splits, and only the key is trimmed: "Key = a=b" gives "Key" and " a=b". A
        // repeated key in a section replaces the earlier text.
        sections.back().second[rtl::Trim(t.substr(0, eq))] = t.substr(eq + 1);
    }
    FSections = std::move(sections);
    // The new file may have fewer languages, so the index is fitted again.
    SetLanguageIndex(FLanguageIndex);
}

std::vector<std::string> TcxLocalizer::Languages() const {
    std::vector<std::string> out;
    for (const auto& s : FSections)
        out.push_back(s.first);
    return out;
}

// Clamps to the loaded sections: with three, 5 becomes 2. With none it ends at 0, so Translate
// tests for an empty list before indexing.
void TcxLocalizer::SetLanguageIndex(int index) {
    int n = static_cast<int>(FSections.size());
    if (index >= n) index = n - 1;
    if (index < 0) index = 0;
    FLanguageIndex = index;
}

// One localizer is active at a time, the last one switched on. Switching off one already replaced
// leaves the current one in place.
void TcxLocalizer::SetActive(bool v) {
    FActive = v;
    if (v)
        g_localizer = this;
    else if (g_localizer == this)
        g_localizer = nullptr;
}

std::string TcxLocalizer::Translate(const std::string& key, const std::string& defaultText) const {
    if (!FActive || FSections.empty()) return defaultText;
    const auto& m = FSections[static_cast<size_t>(FLanguageIndex)].second;
    auto it = m.find(key);
    return it == m.end() ? defaultText : it->second;
}

TcxLocalizer* ActiveLocalizer() {
    return g_localizer;
}

std::string LocalizedText(const std::string& key, const std::string& defaultText) {
    return g_localizer ? g_localizer->Translate(key, defaultText) : defaultText;
}

} // namespace ui
