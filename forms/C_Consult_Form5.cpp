/*
 * Adds the consultation buttons to the base window and re-sorts a grid when a column title is
 * clicked. CliqueTitulo takes a copy of the query's SQL, lets ReplaceOrderBy exchange its tail,
 * and reopens the query with the new text. The marker lines are SQL comments: the database ignores
 * them, but the next click uses them to find the old ordering.
 */
#include "forms/C_Consult_Form5.h"

#include "platform/rtl/SysUtils.h"

using namespace ui;

namespace {
const char* const kWhereMarker = "/* Clausula WHERE */";
const char* const kOrderMarker = "/* Clausula ORDER BY */";

// Doubles inner quotes, so a"b becomes "a""b". A quoted name must match the column's exact
// spelling, including case.
std::string QuoteIdentifier(const std::string& name) {
    return "\"" + rtl::StringReplace(name, "\"", "\"\"") + "\"";
}
} // namespace

void ReplaceOrderBy(rtl::TStringList& sql, const std::string& fieldName) {
    int found = -1;
    for (int i = 0; i < sql.Count(); ++i)
        if (sql[i].find(kOrderMarker) != std::string::npos) found = i;
    if (found > 0) {
        while (sql.Count() > found)
            sql.Delete(sql.Count() - 1);
    } else {
        sql.Add(kWhereMarker);
    }
    sql.Add(kOrderMarker);
    sql.Add("ORDER BY " + QuoteIdentifier(fieldName));
}

TF_Consult_Form5::TF_Consult_Form5(TComponent* AOwner) : TF_Single_Form5(AOwner) {
    SetName("F_Consult_Form5");
    SetBorderIcons(biSystemMenu | biMinimize | biMaximize);
    B_Sair->SetHint("Fechar a janela");

    ToolButton1 = new TToolButton(this);
    ToolButton1->SetName("ToolButton1");
    ToolButton1->SetParent(ToolBar1);
    ToolButton1->SetStyle(tbsDivider);
    // The large Left puts the divider behind the controls already on the bar when they are
    // aligned.
    ToolButton1->SetBounds(1000, 0, 8, 26);
    ToolBar1->AlignControls();

    B_Localiza = NewToolButton(this, ToolBar1, "B_Localiza", "&Localizar", "Localiza um registro");
    B_Localiza->OnClick = [this](TObject* s) { B_LocalizaClick(s); };
    b_detalhe = NewToolButton(this, ToolBar1, "b_detalhe", "&Detalhes", "Exibir detalhes do item selecionado");
    b_imprime = NewToolButton(this, ToolBar1, "b_imprime", "&Imprime", "Imprimir os dados da consulta");
    b_grafico = NewToolButton(this, ToolBar1, "b_grafico", "&Gráfico", "Exibir o gráfico da consulta");
    b_grafico->SetVisible(false);

    PrintDialog1 = new TPrintDialog(this);
    PrintDialog1->SetName("PrintDialog1");
}

void TF_Consult_Form5::B_LocalizaClick(TObject*) {
    // completes a pending edit: its exit handler runs before the search
    SetActiveControl(nullptr);
}

void TF_Consult_Form5::CliqueTitulo(TColumn* Column) {
    Screen->SetCursor(crHourGlass);
    try {
        std::string field = Column->FieldName;
        auto* query = dynamic_cast<db::TQuery*>(Column->Grid()->DataSet());
        // Thrown inside the try, so the handler below also resets the cursor in this case.
        if (!query) throw rtl::Exception("The grid's data set is not a query");
        rtl::TStringList sql = query->SQL();
        ReplaceOrderBy(sql, field);
        query->Close();
        query->SetSQLText(sql.Text());
        query->Open();
    } catch (...) {
        Screen->SetCursor(crDefault);
        throw;
    }
    Screen->SetCursor(crDefault);
}
