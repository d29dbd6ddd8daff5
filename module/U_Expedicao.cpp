#include "module/U_Expedicao.h"

#include "data/U_Datamodule_Library.h"
#include "data/U_TORVA.h"
#include "forms/U_Erro.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Services.h"
#include "platform/ui/Translation.h"

#include "forms/C_PesquisaGlobal5.h"
#include "reports/U_RExpedicaoV2.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>

ui::TForm* F_RExpedicaoV2 = nullptr;

namespace {

bool g_inicializada = false;
expedicao::TReportFormFactory g_factory;
std::vector<ui::TForm*> g_naoModais;

// A dialog owned by the application (not created through CreateForm, so it never becomes the main form).
template <class T> T* CriaDialogo(const std::string& nome) {
    T* f = new T(ui::Application.get());
    if (f->Name().empty()) f->SetName(nome);
    f->AfterConstruction();
    return f;
}

bool AindaViva(ui::TForm* f) {
    ui::TApplication* app = ui::Application.get();
    for (int i = 0; i < app->ComponentCount(); ++i)
        if (app->Components(i) == f) return true;
    return false;
}

} // namespace

namespace expedicao {

void IniciaBiblioteca() {
    g_inicializada = true; // the component library's deferred initialization
    F_PesquisaGlobal = CriaDialogo<TF_PesquisaGlobal>("F_PesquisaGlobal");
    F_PesquisaGlobal2 = CriaDialogo<TF_PesquisaGlobal2>("F_PesquisaGlobal2");
    F_PesquisaGlobal5 = CriaDialogo<TF_PesquisaGlobal5>("F_PesquisaGlobal5");
    F_PesquisaGlobal5Report = CriaDialogo<TF_PesquisaGlobal5Report>("F_PesquisaGlobal5Report");
    F_Erro = ui::Create<TF_Erro>(ui::Application.get());
    DataModule_Library = ui::Create<TDataModule_Library>(ui::Application.get());
    rtl::FormatSettings().ShortDateFormat = "dd/mm/yyyy";
}

void Sincroniza(db::hDBIDb handle) {
    ui::Application->HandleNeeded();
    ui::Application->OnException = [](ui::TObject* sender, const std::exception& e) {
        if (F_Erro)
            F_Erro->Translate(sender, e);
        else
            ui::Application->ShowException(e);
    };
    db::TDatabase* database = DataModule_Library->Database1;
    database->CloseDataSets();
    database->Close();
    database->SetHandle(handle);
    std::string parametros;
    LeParametrosSessao(parametros);
    database->SetHandle(nullptr);
    database->SetParamsText(parametros);
    database->SetHandle(handle);
    const int idioma = rtl::StrToIntDef(rtl::Trim(database->Params().Values("LANGUAGE")), 1);
    DataModule_Library->siLangDispatcher_Main->SetActiveLanguage(idioma);
}

bool RelogioForaDoLimite(rtl::TDateTime servidor, rtl::TDateTime local) {
    // Compared in whole milliseconds, so that exactly three hours is not lost to rounding.
    const std::int64_t diferenca = std::llround((servidor - local) * 86400000.0);
    const std::int64_t limite = 3LL * 3600 * 1000;
    return diferenca > limite || diferenca < -limite;
}

void MostraForm(ui::TForm* form, bool modal) {
    const rtl::TDateTime servidor = DataServidor();
    const rtl::TDateTime local = ui::LocalNow();
    if (!modal) {
        g_naoModais.push_back(form);
        form->Show();
        return;
    }
    struct Libera {
        ui::TForm* f;
        ~Libera() { ui::Free(f); }
    } libera{form};
    if (RelogioForaDoLimite(servidor, local))
        ui::MessageDlg("Data/hora do servidor é muito diferente do computador local.", ui::mtWarning, {ui::mbOK});
    else
        form->ShowModal();
}

void SetReportFormFactory(TReportFormFactory factory) {
    g_factory = std::move(factory);
}

ui::TForm* CriaFormRelatorio() {
    ui::TForm* f = g_factory ? g_factory() : CriaRExpedicaoV2();
    F_RExpedicaoV2 = f;
    return f;
}

namespace {
// A host without a screen asks, through its session parameters, for the report as a PDF file instead of the
// form: "PDF FILE" names the file, "PDF OPTIONS" holds the filters as NAME=VALUE items separated by ';'.
bool GeraPdfPedidoPeloHost() {
    const rtl::TStringList& p = DataModule_Library->Database1->Params();
    const std::string arquivo = rtl::Trim(p.Values("PDF FILE"));
    if (arquivo.empty()) return false;
    std::vector<std::string> opcoes;
    std::string item;
    for (char c : p.Values("PDF OPTIONS") + ";") {
        if (c != ';') {
            item += c;
            continue;
        }
        if (!rtl::Trim(item).empty()) opcoes.push_back(rtl::Trim(item));
        item.clear();
    }
    std::vector<std::string> mensagens = GeraRelatorioPdf(opcoes, arquivo);
    if (!mensagens.empty()) {
        std::string texto;
        for (const auto& m : mensagens)
            texto += (texto.empty() ? "" : "\n") + m;
        throw rtl::Exception(texto);
    }
    return true;
}
} // namespace

void AbreRelatorioExpedicao(bool modal) {
    if (DataModule_Library && GeraPdfPedidoPeloHost()) return;
    ui::TForm* form = CriaFormRelatorio();
    MostraForm(form, modal);
}

std::vector<ui::TForm*> FormsRelatorioAbertos() {
    std::vector<ui::TForm*> vivas;
    for (ui::TForm* f : g_naoModais)
        if (AindaViva(f) && std::find(vivas.begin(), vivas.end(), f) == vivas.end()) vivas.push_back(f);
    g_naoModais = vivas;
    return vivas;
}

void FinalizaBiblioteca() {
    // A host may destroy its Qt application before it calls LibExit. Windows cannot be destroyed after that (Qt
    // has taken down what they stand on): the forms are only forgotten, and go with the process.
    const bool janelas = QCoreApplication::instance() != nullptr;
    auto libera = [janelas](auto*& form) {
        if (janelas)
            ui::FreeAndNil(form);
        else
            form = nullptr;
    };
    // Report forms still open would keep using the data module and the error dialog freed below.
    for (ui::TForm* f : FormsRelatorioAbertos()) {
        if (F_RExpedicaoV2 == f) F_RExpedicaoV2 = nullptr;
        if (!janelas) continue;
        f->Hide();
        ui::Free(f);
    }
    g_naoModais.clear();

    libera(F_PesquisaGlobal);
    libera(F_PesquisaGlobal2);
    libera(F_PesquisaGlobal5);
    libera(F_PesquisaGlobal5Report);
    libera(F_Erro);
    ui::FreeAndNil(DataModule_Library);
    g_inicializada = false; // dxFinalize
}

bool Finalizada() {
    return !g_inicializada;
}

} // namespace expedicao
