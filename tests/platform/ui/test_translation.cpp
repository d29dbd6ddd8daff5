// Translation dispatcher, per-form translators and the component-library localizer.
#include "UiTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ui;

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
    lang->AddTranslation("", "Caption", {"Relatorio", "Reporte", "Report"});
    lang->AddTranslation("B_Visualiza", "Caption", {"&Visualiza", "&Ver", "&View"});
    lang->AddTranslation("B_Visualiza", "Hint",
                         {"Exibir o relatório em vídeo", "Vea el informe en video", "View the report on video"});
    lang->AddTranslation("Sair1", "Caption", {"&Sair", "&Salir", "E&xit"});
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
    auto* form2 = new TForm(nullptr);
    form2->SetCaption("Relatorio");
    auto* lang2 = new TsiLang(form2);
    lang2->AddTranslation("", "Caption", {"Relatorio", "Reporte", "Report"});
    lang2->SetDispatcher(dispatcher);
    EXPECT_EQ(form2->Caption(), "Report");

    Free(form);
    Free(dm); // the dispatcher goes first: the remaining translator forgets it
    EXPECT_EQ(lang2->Dispatcher(), nullptr);
    Free(form2);
    MsgDlgTexts() = TMsgDlgTexts{};
}

TEST(Translation, LocalizerReadsOneSectionPerLanguage) {
    {
        std::ofstream out("traducao_ok.ini");
        out << "; texts of the grid\n[English]\nFooter=Total\n[Portuguese]\nFooter=Total geral\n";
    }
    TcxLocalizer loc(nullptr);
    loc.LoadFromFile("traducao_ok.ini");
    EXPECT_EQ(loc.Languages(), (std::vector<std::string>{"English", "Portuguese"}));
    loc.SetLanguageIndex(1);
    EXPECT_EQ(LocalizedText("Footer", "Total"), "Total") << "inactive: built-in texts";
    loc.SetActive(true);
    EXPECT_EQ(LocalizedText("Footer", "Total"), "Total geral");
    EXPECT_EQ(LocalizedText("Other", "x"), "x");
    loc.SetLanguageIndex(5);
    EXPECT_EQ(loc.LanguageIndex(), 1) << "clamped to the last language";

    {
        std::ofstream out("traducao_bad.ini");
        out << "Footer=no section\n";
    }
    TcxLocalizer bad(nullptr);
    EXPECT_THROW(bad.LoadFromFile("traducao_bad.ini"), rtl::Exception);
    EXPECT_THROW(bad.LoadFromFile("missing_file.ini"), rtl::Exception);
    EXPECT_FALSE(bad.Active());
}
