/*
 * Runs a modal search window over Query and hands the accepted row back to the caller. Open shows
 * the window, FormShow opens the query, and the search button reopens it with the typed text bound
 * to the WordSearch parameter. Accepting sets the modal result; Open then copies the row into
 * Results before it closes the query, so GetResults works without an open data set. A click on a
 * column title goes through AplicaFiltro, which reorders the query and returns to the old text if
 * the new one fails.
 */
#include "forms/C_PesquisaGlobal.h"

#include "forms/C_PesquisaGlobalModel.h"
#include "forms/C_PesquisaGlobalUi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"

using namespace ui;
using pesquisa::ui_util::Ampulheta;
using pesquisa::ui_util::Novo;
namespace util = pesquisa::ui_util;

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

namespace {

// Builds one of the match-mode buttons; only Left differs in their placing. They share Panel1 as
// parent, which makes them one exclusive group.
TRadioButton* Modo(TForm* owner, TWinControl* parent, const std::string& name, const std::string& caption,
                   const std::string& hint, int left) {
    auto* r = Novo<TRadioButton>(owner, parent, name);
    r->SetCaption(caption);
    r->SetHint(hint);
    r->SetShowHint(true);
    TFont f;
    f.Italic = true;
    r->SetFont(f);
    r->SetBounds(left, 8, 100, 17);
    return r;
}

// The parameters of a query with their values, to be put back after the text changes.
struct CopiaParametros {
    struct Item {
        std::string nome;
        db::TFieldType tipo;
        rtl::Variant valor;
    };
    std::vector<Item> itens;
    // Copies names, types and values, so the snapshot stays valid when the query's own parameter
    // list is rebuilt.
    explicit CopiaParametros(db::TQuery& q) {
        for (int i = 0; i < q.ParamCount(); ++i)
            itens.push_back({q.Params()[i].Name(), q.Params()[i].DataType(), q.Params()[i].Value()});
    }
    void Restaura(db::TQuery& q) const {
        // Matches by name and not by position, because the new text may order its parameters
        // differently; a name that is gone is skipped.
        for (const auto& it : itens)
            if (db::TParam* p = q.Params().FindParam(it.nome)) {
                p->SetValue(it.valor);
                // Set after the value, so that the saved type is the one that stands. An unknown
                // type is not written back.
                if (it.tipo != db::ftUnknown) p->SetDataType(it.tipo);
            }
    }
};

} // namespace

TF_PesquisaGlobal::TF_PesquisaGlobal(TComponent* AOwner) : TForm(AOwner) {
    SetName("F_PesquisaGlobal");
    SetCaption("Pesquisa ");
    SetClientSize(426, 336);
    SetPosition(poScreenCenter);

    // Query and DataSource1 must exist before the grid, which receives DataSource1 below.
    util::CriaConsulta(Query, DataSource1);

    util::CriaBarraPesquisar(this);

    // search strip: the match mode above, the text and the search button below
    Panel1 = Novo<TPanel>(this, this, "Panel1");
    Panel1->SetAlign(alTop);
    Panel1->SetHeight(62);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetCaption("");
    Label1 = Novo<TLabel>(this, Panel1, "Label1");
    Label1->SetCaption("Modo de Pesquisa:");
    Label1->SetBounds(8, 9, 95, 15);
    RadioButton1 =
        Modo(this, Panel1, "RadioButton1", "Conteúdo", "Considera o conteúdo do campo para executar a pesquisa", 106);
    RadioButton1->SetChecked(true);
    RadioButton2 =
        Modo(this, Panel1, "RadioButton2", "Iniciado por", "Considera o início do campo para executar a pesquisa", 210);
    RadioButton3 = Modo(this, Panel1, "RadioButton3", "Finalizado por",
                        "Considera o final do campo para executar a pesquisa", 314);
    Word_Search = Novo<TEdit>(this, Panel1, "Word_Search");
    Word_Search->SetBounds(8, 33, 311, 21);
    B_Pesquisa = Novo<TSpeedButton>(this, Panel1, "B_Pesquisa");
    B_Pesquisa->SetCaption("&Pesquisar");
    util::GlifoLupa(B_Pesquisa);
    B_Pesquisa->SetBounds(324, 31, 94, 25);

    DBGrid1 = util::CriaGrade(this, DataSource1.get());

    util::CriaMenus(this, "&Pesquisar", &TF_PesquisaGlobal::Pesquisar2, "Pesquisar2", "&Localizar",
                    &TF_PesquisaGlobal::Pesquisar2Click);
    DBGrid1->SetPopupMenu(PopupMenu1);
    Panel1->SetPopupMenu(PopupMenu2);

    B_Pesquisa->OnClick = [this](TObject* s) { B_PesquisaClick(s); };
    DBGrid1->OnDblClick = [this](TObject* s) { DBGrid1DblClick(s); };
    DBGrid1->OnTitleClick = [this](TColumn* c) { DBGrid1TitleClick(c); };
    OnShow = [this](TObject* s) { FormShow(s); };
}

// The grid lets go of the query before the owned controls are freed.
void TF_PesquisaGlobal::BeforeDestruction() {
    if (!Destroying()) util::SoltaGrade(DBGrid1);
    TForm::BeforeDestruction();
}

// Members such as DataSource1 are destroyed before the base class part of the form, so the chain
// from grid to data source to query is cut here first.
TF_PesquisaGlobal::~TF_PesquisaGlobal() {
    if (DBGrid1) DBGrid1->SetDataSource(nullptr);
    if (DataSource1) DataSource1->SetDataSet(nullptr);
}

// Returns the column chosen by ResultField, or an unset Variant when the user cancels, no row is
// there, or ResultField is out of range.
rtl::Variant TF_PesquisaGlobal::Open() {
    rtl::Variant result;
    try {
        SetModalResult(mrNone);
        if (ShowModal() == mrOk) {
            std::vector<rtl::Variant> linha;
            // Accepting with no row still fills Results with one unset value per field.
            const bool temLinha = Query->Active() && !Query->IsEmpty();
            for (int i = 0; i < Query->FieldCount(); ++i)
                linha.push_back(temLinha ? Query->Fields(i)->AsVariant() : rtl::Variant());
            // ResultField counts from 1: the value 1 picks linha[0], and 0 selects no column.
            if (temLinha && ResultField >= 1 && ResultField <= Query->FieldCount())
                result = linha[static_cast<size_t>(ResultField - 1)];
            // The move empties linha, so result has to be taken before it.
            Results = std::move(linha);
            FAceito = true;
        }
    } catch (...) {
        Query->Close();
        throw;
    }
    // Closed on the normal path as on the failing one; the returned values are copies and outlast
    // it.
    Query->Close();
    return result;
}

// Columns count from 1: after a row with three fields, 1 to 3 are valid and 3 reads Results[2].
// Asking before any row was accepted throws, as does an index outside the range.
rtl::Variant TF_PesquisaGlobal::GetResults(int index) const {
    if (!FAceito) throw rtl::Exception("Nenhum registro foi aceito na pesquisa.");
    if (index < 1 || index > static_cast<int>(Results.size()))
        throw rtl::Exception(
            rtl::Format("Coluna %d fora do resultado da pesquisa (1 a %d).", index, static_cast<int>(Results.size())));
    return Results[static_cast<size_t>(index - 1)];
}

// A modal result other than mrNone ends ShowModal, and Open takes the row only for mrOk.
void TF_PesquisaGlobal::B_OKClick(TObject*) {
    SetModalResult(mrOk);
}
void TF_PesquisaGlobal::B_CancelaClick(TObject*) {
    SetModalResult(mrCancel);
}
// Goes through the button, so a double click and the OK button share one way of accepting.
void TF_PesquisaGlobal::DBGrid1DblClick(TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobal::DBGrid3D1DblClick(TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobal::OK1Click(TObject*) {
    B_OK->Click();
}
void TF_PesquisaGlobal::Cancela1Click(TObject*) {
    B_Cancela->Click();
}
void TF_PesquisaGlobal::Pesquisar1Click(TObject*) {
    B_Pesquisa->Click();
}
void TF_PesquisaGlobal::Pesquisar2Click(TObject*) {
    B_Pesquisa->Click();
    // Moves on to the grid after the search, so the user can pick a row by keyboard. The test is
    // needed because a hidden or disabled control cannot take the focus.
    if (DBGrid1->CanFocus()) DBGrid1->SetFocus();
}

// The value is bound to the caller's parameter; a statement without it fails with the database's error.
void TF_PesquisaGlobal::PreencheWordSearch() {
    // Falls back to the content mode when neither of the other two buttons is checked, so
    // RadioButton1 itself is not asked.
    pesquisa::ModoBusca modo = RadioButton2->Checked()   ? pesquisa::ModoBusca::IniciadoPor
                               : RadioButton3->Checked() ? pesquisa::ModoBusca::FinalizadoPor
                                                         : pesquisa::ModoBusca::Conteudo;
    Query->ParamByName("WordSearch").SetAsString(pesquisa::ValorWordSearch(Word_Search->Text(), modo));
}

void TF_PesquisaGlobal::B_PesquisaClick(TObject*) {
    // The value is bound before the reopening, since Open runs the statement with the parameters
    // it has at that moment.
    PreencheWordSearch();
    Query->Close();
    Query->Open();
}

void TF_PesquisaGlobal::FormShow(TObject*) {
    Pesquisar1->SetEnabled(WordSearch);
    Word_Search->SetText("");
    // Without WordSearch the parameter is not touched, so a statement that lacks it can be used.
    // With it, the panel is shown before the focus is set, and the parameter is bound for the text
    // just cleared.
    if (WordSearch) {
        Panel1->SetVisible(true);
        if (Word_Search->CanFocus()) Word_Search->SetFocus();
        PreencheWordSearch();
    } else {
        Panel1->SetVisible(false);
    }
    Query->Close();
    Query->Open();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(TColumn* Column) {
    AplicaFiltro(DBGrid1, Column);
}

// Reorders the query behind a grid; without a query or a column it does nothing. Text and
// parameters are saved first, and the new text is worked out before the query is closed, so an
// error up to that point leaves the query as it was.
void AplicaFiltro(TDBGrid* Grid, TColumn* Column) {
    Ampulheta a;
    auto* q = Grid ? dynamic_cast<db::TQuery*>(Grid->DataSet()) : nullptr;
    if (!q || !Column) return;
    const std::string anterior = q->SQLText();
    const CopiaParametros parametros(*q);
    const std::string novo = pesquisa::OrdenaPorTitulo(anterior, Column->FieldName);

    q->Close();
    q->SQL().Clear();
    q->SQL().Add(novo);
    // The values are put back before opening, because replacing the SQL rebuilds the parameters.
    parametros.Restaura(*q);
    try {
        q->Close();
        q->Open();
    } catch (const rtl::EAbort&) {
        // An abort is the silent kind of exception, so it passes on without the message box.
        throw;
    } catch (const std::exception&) {
        MessageDlg("Erro no filtro!", mtError, {mbOK});
        // Brings back the old text, then its parameter values, and reopens, so the grid shows its
        // earlier order again.
        q->SetSQLText(anterior);
        parametros.Restaura(*q);
        q->Close();
        q->Open();
        // Ends the user's action without a second message, and code after the call does not run as
        // if the sort had worked.
        rtl::Abort();
    }
}
