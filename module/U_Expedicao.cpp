#include "module/U_Expedicao.h"

#include "data/U_Datamodule_Library.h"
#include "data/U_TORVA.h"
#include "forms/U_Erro.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Dispatch.h"
#include "platform/ui/Services.h"
#include "platform/ui/Translation.h"

#include "forms/C_PesquisaGlobal5.h"
#include "reports/U_RExpedicaoV2.h"

#include <QCoreApplication>
#include <QTimer>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

ui::TForm* F_RExpedicaoV2 = nullptr;

namespace {

bool g_inicializada = false;
expedicao::TReportFormFactory g_factory;
std::vector<ui::TForm*> g_naoModais;
// LibExit came while the library's own code ran below it: the windows are closed and the objects go once that
// code has returned.
bool g_saidaPendente = false;
// Work without a window under way (DBSync, a PDF run) and the thread of the last one, for an exit() that another
// thread of the host calls meanwhile; once the exit has begun, such work started or reaching its next page waits
// there for the process's end.
std::atomic<int> g_pdfsEmCurso{0};
std::atomic<pthread_t> g_threadDoPdf{};
std::atomic<bool> g_processoSaindo{false}, g_parado{false};

[[noreturn]] void EsperaOFim() {
    g_parado = true;
    for (;;)
        sleep(3600);
}

struct TrabalhoSemJanela {
    TrabalhoSemJanela() {
        g_threadDoPdf = pthread_self();
        ++g_pdfsEmCurso;
        if (g_processoSaindo) EsperaOFim();
    }
    ~TrabalhoSemJanela() { --g_pdfsEmCurso; }
    TrabalhoSemJanela(const TrabalhoSemJanela&) = delete;
    TrabalhoSemJanela& operator=(const TrabalhoSemJanela&) = delete;
};
QObject* g_contextoSaida = nullptr; // of the deferred end: gone with the library, so nothing runs after unload

void ConcluiSaidaPendente() {
    if (g_saidaPendente && ui::LibraryCallDepth() == 0) expedicao::FinalizaBiblioteca();
}

// The outermost of the library's calls has returned: a handler of a window's event, where the widget that got the
// event is still in use above it, so the end waits for the host's event loop.
void AoSairDaBiblioteca() {
    if (!g_saidaPendente || !QCoreApplication::instance()) return;
    if (!g_contextoSaida) g_contextoSaida = new QObject;
    QTimer::singleShot(0, g_contextoSaida, [] {
        try {
            ConcluiSaidaPendente();
        } catch (const std::exception&) {
            // nothing may reach Qt; a later LibExit or the unload tries again
        }
    });
}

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
    g_saidaPendente = false;
    ui::SetClosing(false);
    ui::SetOnLibraryLeft(&AoSairDaBiblioteca);
    F_PesquisaGlobal = CriaDialogo<TF_PesquisaGlobal>("F_PesquisaGlobal");
    F_PesquisaGlobal2 = CriaDialogo<TF_PesquisaGlobal2>("F_PesquisaGlobal2");
    F_PesquisaGlobal5 = CriaDialogo<TF_PesquisaGlobal5>("F_PesquisaGlobal5");
    F_PesquisaGlobal5Report = CriaDialogo<TF_PesquisaGlobal5Report>("F_PesquisaGlobal5Report");
    F_Erro = ui::Create<TF_Erro>(ui::Application.get());
    DataModule_Library = ui::Create<TDataModule_Library>(ui::Application.get());
    rtl::FormatSettings().ShortDateFormat = "dd/mm/yyyy";
    if (!g_factory) PreparaPrimeiroRelatorio();
}

void Sincroniza(db::hDBIDb handle) {
    TrabalhoSemJanela trabalho;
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
    if (g_saidaPendente) {
        // LibExit came while the form was made: it is not shown
        ui::Free(form);
        return;
    }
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
    if (DataModule_Library && !rtl::Trim(DataModule_Library->Database1->Params().Values("PDF FILE")).empty()) {
        TrabalhoSemJanela trabalho;
        if (GeraPdfPedidoPeloHost()) return;
    }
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
    if (!g_inicializada) return;
    // Called from inside the library's own work (a host's timer that runs in a preview's or a dialog's loop, or
    // while a form is made): what that work uses stays until it has returned. Its windows close now, which stops
    // the work and ends their loops.
    if (ui::LibraryCallDepth() > 0) {
        g_saidaPendente = true;
        ui::CloseWindows();
        return;
    }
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
    // forms released by the work that ran below a deferred end (a preview) go now, with their threads
    if (janelas) ui::Application->FreeReleased();
    g_inicializada = false; // dxFinalize
    g_saidaPendente = false;
    ui::SetClosing(false);
}

bool Finalizada() {
    return !g_inicializada || g_saidaPendente;
}

void EsperaPdfEmCurso() {
    // only for a run on another thread: on this one it is below the exit, and waits for it
    g_processoSaindo = true;
    if (g_pdfsEmCurso == 0 || pthread_equal(g_threadDoPdf.load(), pthread_self())) return;
    ParaGeracoesPdf();
    for (int i = 0; i < 3000 && g_pdfsEmCurso > 0 && !GeracaoPdfParada() && !g_parado; ++i)
        usleep(10000);
}

void ConcluiFinalizacao() {
    ConcluiSaidaPendente();
}

void EsqueceContextoDaSaida() {
    delete g_contextoSaida;
    g_contextoSaida = nullptr;
}

} // namespace expedicao
