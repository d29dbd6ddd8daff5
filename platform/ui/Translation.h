// Translation: one dispatcher switches the language of every linked translator; each form carries a
// translator with its own table. Languages are numbered from 1 (1 Portuguese, 2 Spanish, 3 English).
// Also the component-library localizer loaded from an INI file.
#pragma once

#include "platform/ui/Component.h"
#include "platform/ui/Dialogs.h"

#include <map>
#include <string>
#include <vector>

namespace ui {

class TsiLang;

class TsiLangDispatcher : public TComponent {
public:
    explicit TsiLangDispatcher(TComponent* AOwner);
    ~TsiLangDispatcher() override;
    std::string ClassName() const override { return "TsiLangDispatcher"; }

    std::vector<std::string> LangNames = {"Portuguese", "Spanish", "English"};
    int NumOfLanguages() const { return static_cast<int>(LangNames.size()); }
    int ActiveLanguage() const { return FActiveLanguage; }
    // Switches every linked translator (any number is accepted; translators keep their texts for a
    // language they have no column for).
    void SetActiveLanguage(int language);

    // Dispatchers are found by their path "OwnerName.Name" (e.g. "DataModule_Library.siLangDispatcher_Main").
    static TsiLangDispatcher* Find(const std::string& path);
    std::string Path() const;

    // engine use
    void Link(TsiLang* t);
    void Unlink(TsiLang* t);

private:
    int FActiveLanguage = 1;
    std::vector<TsiLang*> FTranslators;
};

// A form's translator. Rows name a component of the translator's owner ("" or the owner's own name
// means the form) and a text property; each row holds one text per language, Portuguese first.
// A row translates its property only while the property shows the text the row put there (its Portuguese
// text before the first switch): a text that a descendant form or the code set since is theirs and stays.
class TsiLang : public TComponent {
public:
    explicit TsiLang(TComponent* AOwner);
    ~TsiLang() override;
    std::string ClassName() const override { return "TsiLang"; }

    void AddTranslation(const std::string& component, const std::string& property,
                        const std::vector<std::string>& texts);
    // Message-box captions and button texts for one language (1-based).
    void SetMessageTexts(int language, const TMsgDlgTexts& texts);

    // Links to a dispatcher (by object or by path; an unknown path leaves it unlinked) and takes its language.
    void SetDispatcher(TsiLangDispatcher* d);
    bool LinkTo(const std::string& dispatcherPath);
    TsiLangDispatcher* Dispatcher() const { return FDispatcher; }

    int ActiveLanguage() const { return FActiveLanguage; }
    // Applies the texts of a language to the owner's components (and the message texts, when it has them).
    void SetActiveLanguage(int language);
    // The text of a row in a language ("" when absent).
    std::string Text(const std::string& component, const std::string& property, int language) const;

    // engine use
    void DispatcherGone() { FDispatcher = nullptr; }

private:
    struct Row {
        std::string Component;
        std::string Property;
        std::vector<std::string> Texts;
        std::string Shown; // the text this row last put in the property
    };
    std::vector<Row> FRows;
    std::map<int, TMsgDlgTexts> FMessageTexts;
    TsiLangDispatcher* FDispatcher = nullptr;
    int FActiveLanguage = 1;
};

// The component library's localizer: an INI file with one section per language (section names in file
// order); LanguageIndex picks the section (0-based, clamped to the last one).
class TcxLocalizer : public TComponent {
public:
    explicit TcxLocalizer(TComponent* AOwner);
    ~TcxLocalizer() override;
    std::string ClassName() const override { return "TcxLocalizer"; }

    std::string FileName;
    // Reads FileName; raises rtl::Exception when it cannot be read or is not an INI file.
    void LoadFromFile();
    void LoadFromFile(const std::string& fileName);
    std::vector<std::string> Languages() const;
    int LanguageIndex() const { return FLanguageIndex; }
    void SetLanguageIndex(int index);
    bool Active() const { return FActive; }
    void SetActive(bool v);
    // The text of a key in the chosen language while active; otherwise the default.
    std::string Translate(const std::string& key, const std::string& defaultText) const;

private:
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> FSections;
    int FLanguageIndex = 0;
    bool FActive = false;
};

// Qt's own texts (standard buttons, edit menus, file and print dialogs) in a language of the dispatcher:
// 1 Portuguese of Brazil, 2 Spanish, 3 English (Qt's own); any other number leaves them as they are. The
// library installs its own translator on the host's Qt application and takes it out again at unload.
void SetQtLanguage(int language);
void RemoveQtLanguage();
// The language of the dispatcher made last (1 when there is none).
int ActiveLanguageNumber();

// The active localizer (the last one activated), nullptr when none; controls read their built-in texts
// through it.
TcxLocalizer* ActiveLocalizer();
std::string LocalizedText(const std::string& key, const std::string& defaultText);

} // namespace ui
