// Translation dispatcher, per-form translators and the component-library localizer.
#include "UiTestUtil.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>

#include <fstream>

using namespace ui;

// The names set here matter: LinkTo finds the dispatcher by "data module name.component name", and
// table rows find their component by its name. The test then switches the language through the
// dispatcher alone and reads the texts back from the components.
TEST(Translation, DispatcherSwitchesEveryLinkedTranslator) {
    ScriptedMessageService messages;
    auto* dm = new TDataModule(nullptr);
    dm->SetName("DataModule_Library");
    auto* dispatcher = new TsiLangDispatcher(dm);
    dispatcher->SetName("siLangDispatcher_Main");

    auto* form = new TForm(nullptr);
    form->SetName("F_Print_Form5");
    form->SetCaption("Relatorio");
    auto* b = new TSpeedButton(form);
    b->SetName("B_Visualiza");
    b->SetCaption("&Visualiza");
    b->SetHint("Exibir o relatório em vídeo");
    auto* menu = new TPopupMenu(form);
    TMenuItem* item = menu->AddItem("Sair1", "&Sair");
    auto* lang = new TsiLang(form);
    // A row holds a component name, a property and one text per language, so language 1 is the
    // first text and language 3 the third. An empty component name means the form itself.
    lang->AddTranslation("", "Caption", {"Relatorio", "Reporte", "Report"});
    lang->AddTranslation("B_Visualiza", "Caption", {"&Visualiza", "&Ver", "&View"});
    lang->AddTranslation("B_Visualiza", "Hint",
                         {"Exibir o relatório em vídeo", "Vea el informe en video", "View the report on video"});
    lang->AddTranslation("Sair1", "Caption", {"&Sair", "&Salir", "E&xit"});
    // Language 2 replaces just two texts, the warning title and the Yes button. Languages 1 and 3
    // get empty sets, so switching to them must clear what language 2 put in place.
    TMsgDlgTexts es;
    es.Captions[mtWarning] = "Advertencia";
    es.Buttons[mbYes] = "&Sí";
    lang->SetMessageTexts(2, es);
    lang->SetMessageTexts(1, TMsgDlgTexts{});
    lang->SetMessageTexts(3, TMsgDlgTexts{});
    ASSERT_TRUE(lang->LinkTo("DataModule_Library.siLangDispatcher_Main"));

    dispatcher->SetActiveLanguage(3);
    EXPECT_EQ(form->Caption(), "Report");
    EXPECT_EQ(b->Caption(), "&View");
    EXPECT_EQ(b->Hint(), "View the report on video");
    EXPECT_EQ(item->Caption(), "E&xit");

    dispatcher->SetActiveLanguage(2);
    // ButtonTexts follows the order of the buttons passed in, so index 0 is mbYes, which has a
    // text of its own in language 2.
    MessageDlg("?", mtWarning, {mbYes, mbNo});
    EXPECT_EQ(messages.Shown.back().Caption, "Advertencia");
    EXPECT_EQ(messages.Shown.back().ButtonTexts[0], "&Sí");

    dispatcher->SetActiveLanguage(1);
    EXPECT_EQ(form->Caption(), "Relatorio");
    EXPECT_EQ(MsgDlgTexts(), TMsgDlgTexts{}) << "Portuguese keeps the platform's captions";

    dispatcher->SetActiveLanguage(7); // no column for it: texts stay
    EXPECT_EQ(form->Caption(), "Relatorio");

    // a translator linked later takes the dispatcher's language at once
    dispatcher->SetActiveLanguage(3);
    // The dispatcher already stands at language 3 when this translator joins, and no further
    // switch follows. The caption can therefore turn to "Report" only through SetDispatcher
    // itself.
    auto* form2 = new TForm(nullptr);
    form2->SetCaption("Relatorio");
    auto* lang2 = new TsiLang(form2);
    lang2->AddTranslation("", "Caption", {"Relatorio", "Reporte", "Report"});
    lang2->SetDispatcher(dispatcher);
    EXPECT_EQ(form2->Caption(), "Report");

    // The form owns its translator, so both go here while the dispatcher is still alive. That
    // leaves lang2 as the one translator still linked when the dispatcher is freed.
    Free(form);
    Free(dm); // the dispatcher goes first: the remaining translator forgets it
    EXPECT_EQ(lang2->Dispatcher(), nullptr);
    Free(form2);
    // MsgDlgTexts() gives access to texts shared by the whole process, so they are emptied here to
    // keep later tests independent of the language used last.
    MsgDlgTexts() = TMsgDlgTexts{};
}

// The new caption matches none of the three texts in the base's row, and that row must then leave
// it alone. B_Sair still holds a text from its own row and keeps being translated.
TEST(Translation, DescendantsOwnTextsOutliveTheBaseTable) {
    auto* dm = new TDataModule(nullptr);
    auto* dispatcher = new TsiLangDispatcher(dm);
    // the base form's constructor: its caption and its table
    auto* form = new TForm(nullptr);
    form->SetCaption("Relatorio");
    auto* sair = new TSpeedButton(form);
    sair->SetName("B_Sair");
    sair->SetCaption("&Sair");
    auto* lang = new TsiLang(form);
    lang->AddTranslation("", "Caption", {"Relatorio", "Reporte", "Report"});
    lang->AddTranslation("B_Sair", "Caption", {"&Sair", "&Salir", "E&xit"});
    lang->SetDispatcher(dispatcher);
    // the descendant's constructor gives the window its own caption
    form->SetCaption("Relatório de Expedição");
    // The order covers a return to language 1, where the base row would put "Relatorio" back, and
    // ends at 3, which the "E&xit" check after the loop relies on.
    for (int language : {3, 2, 1, 3}) {
        dispatcher->SetActiveLanguage(language);
        EXPECT_EQ(form->Caption(), "Relatório de Expedição") << language;
        // The Qt window is checked as well as the property, since a translator writing to one of
        // them alone would otherwise go unnoticed.
        EXPECT_EQ(form->Widget()->windowTitle(), QString("Relatório de Expedição")) << language;
    }
    EXPECT_EQ(sair->Caption(), "E&xit") << "what the descendant left alone still follows the language";
    // a descendant's own row for the same property takes the place of the base's
    lang->AddTranslation("", "Caption", {"Relatório de Expedição", "Informe de Expedición", "Shipping Report"});
    // The caption now equals the first text of the new row, so it follows the language again: 2
    // gives "Informe de Expedición", not the base row's "Reporte".
    dispatcher->SetActiveLanguage(1);
    dispatcher->SetActiveLanguage(2);
    EXPECT_EQ(form->Caption(), "Informe de Expedición");
    Free(form);
    Free(dm);
}

// Qt's own texts follow the dispatcher: an edit's standard menu and a standard button.
TEST(Translation, QtTextsFollowTheActiveLanguage) {
    // No translator is created in this test. The dispatcher alone has to change the texts that Qt
    // supplies.
    auto* dm = new TDataModule(nullptr);
    auto* dispatcher = new TsiLangDispatcher(dm);
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 200, 80);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetText("texto");
    uitest::ShowActive(form);
    struct Caso {
        int language;
        QString selectAll, paste, cancel;
    };
    // Language 1 comes twice, at the start and after English, so the last pass also proves that
    // Qt's texts can be switched back.
    const Caso casos[] = {
        {1, "Selecionar tudo", "C&olar", "Cancelar"},
        {2, "Seleccionar todo", "&Pegar", "Cancelar"},
        {3, "Select All", "&Paste", "Cancel"},
        {1, "Selecionar tudo", "C&olar", "Cancelar"},
    };
    for (const Caso& c : casos) {
        dispatcher->SetActiveLanguage(c.language);
        QStringList menu;
        // The callback has to be in place before the click that opens the menu. If no menu
        // appears, the list stays empty and both counts below fail.
        uitest::OnNextMenu([&](QMenu* m) { menu = uitest::MenuTexts(m); });
        uitest::RightClick(edit->Widget());
        // The filter matches part of an entry, so the entry may carry more text, but exactly one
        // may contain the wanted words.
        EXPECT_TRUE(menu.filter(c.selectAll).size() == 1) << c.language << " " << menu.join("|").toStdString();
        EXPECT_TRUE(menu.filter(c.paste).size() == 1) << c.language << " " << menu.join("|").toStdString();
        // The box is built after the switch, in each pass anew, so its button takes its text from
        // the language just set.
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), c.cancel) << c.language;
    }
    Free(form);
    Free(dm); // the last dispatcher gone: Qt speaks English again
    // The last pass left "Cancelar" on this button, so plain "Cancel" shows that freeing the
    // dispatcher had an effect.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "Cancel");
}

TEST(Translation, LocalizerReadsOneSectionPerLanguage) {
    {
        // The inner block closes the stream, which puts the text on disk before the localizer
        // reads it. Sections become languages in file order: English is index 0 and Portuguese
        // index 1.
        std::ofstream out("traducao_ok.ini");
        out << "; texts of the grid\n[English]\nFooter=Total\n[Portuguese]\nFooter=Total geral\n";
    }
    TcxLocalizer loc(nullptr);
    loc.LoadFromFile("traducao_ok.ini");
    EXPECT_EQ(loc.Languages(), (std::vector<std::string>{"English", "Portuguese"}));
    loc.SetLanguageIndex(1);
    // Choosing a language is not enough: until SetActive(true), LocalizedText returns the default
    // passed as its second argument. It does the same for a key the section lacks, such as "Other"
    // below.
    EXPECT_EQ(LocalizedText("Footer", "Total"), "Total") << "inactive: built-in texts";
    loc.SetActive(true);
    EXPECT_EQ(LocalizedText("Footer", "Total"), "Total geral");
    EXPECT_EQ(LocalizedText("Other", "x"), "x");
    loc.SetLanguageIndex(5);
    EXPECT_EQ(loc.LanguageIndex(), 1) << "clamped to the last language";

    {
        // A key before the first section belongs to no language, so loading must throw. A file
        // that does not exist raises the same exception type, and neither failure may leave the
        // localizer active.
        std::ofstream out("traducao_bad.ini");
        out << "Footer=no section\n";
    }
    TcxLocalizer bad(nullptr);
    EXPECT_THROW(bad.LoadFromFile("traducao_bad.ini"), rtl::Exception);
    EXPECT_THROW(bad.LoadFromFile("missing_file.ini"), rtl::Exception);
    EXPECT_FALSE(bad.Active());
}
