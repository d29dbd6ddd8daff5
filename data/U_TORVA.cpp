/*
 * Fetches single facts from the database, such as a company's name or logo, the user or the server
 * date, and rewrites SQL text. Each look-up takes its own query from NovaQuery, reads one row at
 * most and frees the query on return, so the look-ups share only the database session. Errors pass
 * to the caller, except in LogotipoEmpresa, which turns them into nullptr. LeParametrosSessao also
 * changes data, since it deletes the rows it has read.
 */
#include "data/U_TORVA.h"

#include "platform/db/DBTables.h"
#include "platform/rtl/SysUtils.h"

#include <QImage>

namespace {

// A short-lived query on the library's database; freed when it goes out of scope, also on failure.
std::unique_ptr<db::TQuery> NovaQuery(const char* databaseName = "Data_Base") {
    auto q = std::make_unique<db::TQuery>();
    q->SetDatabaseName(databaseName);
    return q;
}

} // namespace

std::string NomeEmpresaPorCodigo(double codigo_empresa) {
    if (codigo_empresa <= 0) return "<Todas>";
    auto q = NovaQuery();
    q->SQL().Add("select RAZAO_SOCIAL NOME from TORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
    q->ParamByName("empresa").SetAsFloat(codigo_empresa);
    q->Open();
    if (q->IsEmpty()) return "";
    // Company names carry accented letters: upper-case them as the database would.
    return rtl::AnsiUpperCase(q->FieldByName("NOME")->AsString());
}

std::unique_ptr<QImage> LogotipoEmpresa() {
    try {
        auto q = NovaQuery();
        q->SQL().Add("SELECT LOGOTIPO FROM TORVA_FIS.EMPRESA");
        q->SQL().Add(" WHERE CODIGO_EMPRESA = TORVA.PKG_TORVA.GET_EMPRESA");
        q->Open();
        if (q->IsEmpty()) return nullptr;
        db::TField* f = q->FieldByName("LOGOTIPO");
        if (f->IsNull()) return nullptr;
        std::vector<unsigned char> bytes = f->AsBytes();
        auto img = std::make_unique<QImage>();
        // The empty test stands first, so loadFromData is not called without bytes; data that Qt
        // cannot decode as an image also ends as nullptr.
        if (bytes.empty() || !img->loadFromData(bytes.data(), static_cast<int>(bytes.size())) || img->isNull())
            return nullptr;
        return img;
    } catch (const std::exception&) {
        return nullptr; // no logo is not worth an error
    }
}

std::string UsuarioBanco() {
    auto q = NovaQuery();
    // USER is a reserved word in Oracle, so it can serve as an alias only in quotes.
    q->SQL().Add("select user \"USER\" from dual");
    q->Open();
    return q->FieldByName("USER")->AsString();
}

rtl::Variant BuscaDescricao(const std::string& tabela, const std::string& coluna, const std::string& chave,
                            const std::string& condicao, const rtl::Variant& valor) {
    auto q = NovaQuery();
    // Table, column and key names become part of the SQL text, as does condicao; only valor
    // travels as a parameter.
    q->SQL().Add("SELECT " + coluna + " FROM " + tabela + " WHERE " + chave + " = :1");
    // The parentheses keep an OR inside condicao from loosening the key test: A=1 OR B=2 becomes
    // AND (A=1 OR B=2).
    if (!condicao.empty()) q->SQL().Add("AND (" + condicao + ")");
    q->ParamByName("1").SetAsString(valor.IsNull() ? std::string() : valor.AsString(rtl::FormatSettings()));
    q->Open();
    if (q->IsEmpty()) return rtl::Variant::Null();
    return q->Fields(0)->AsVariant();
}

rtl::Variant EmpresaAtual() {
    auto q = NovaQuery();
    q->SQL().Add("select TORVA.PKG_TORVA.Get_Empresa EMPRESA from dual");
    q->Open();
    return rtl::Variant(q->FieldByName("EMPRESA")->AsInteger());
}

rtl::TDateTime DataServidor() {
    auto q = NovaQuery();
    q->SQL().Add("SELECT SYSDATE \"Data\" FROM DUAL");
    q->Open();
    return q->FieldByName("Data")->AsDateTime();
}

std::string SubstituiTexto(const std::string& texto, const std::string& procurado, const std::string& novo) {
    // An empty procurado would be found at the same position for ever, because from would not
    // advance.
    if (procurado.empty() || texto.empty()) return texto;
    std::string out;
    out.reserve(texto.size());
    std::size_t from = 0;
    for (;;) {
        std::size_t at = texto.find(procurado, from);
        if (at == std::string::npos) break;
        out.append(texto, from, at - from);
        out += novo;
        // Continues behind the match in the source text, so novo may contain procurado: replacing
        // "." by ".." in "a.b.c" gives "a..b..c".
        from = at + procurado.size();
    }
    out.append(texto, from, std::string::npos);
    return out;
}

void SubstituiNoSQL(db::TQuery& query, const std::string& procurado, const std::string& novo) {
    rtl::TStringList linhas = query.SQL();
    // Works line by line, so a procurado that is split over two SQL lines is not found.
    for (int i = 0; i < linhas.Count(); ++i)
        linhas.SetStrings(i, SubstituiTexto(linhas[i], procurado, novo));
    // One assignment: the query closes once and rebuilds its parameters from the new text.
    query.SQL() = linhas;
}

void LeParametrosSessao(std::string& parametros) {
    auto q = NovaQuery("data_base");
    // In LIKE the asterisks are ordinary characters and only the final % is a wildcard.
    q->SQL().Add("select * from torva.torva_session where name like '*BDE*%' order by n_value");
    q->Open();
    std::string texto;
    for (q->First(); !q->Eof(); q->Next()) {
        std::string nome = rtl::StringReplace(q->FieldByName("name")->AsString(), "*BDE*", "", true, false);
        texto += nome + "=" + q->FieldByName("c_value")->AsString() + "\r\n";
    }
    // The result is handed over only after the whole read has succeeded, and the rows are deleted
    // after that; a failure while reading leaves both parametros and the rows untouched.
    parametros = texto;
    q->SQL().Clear();
    q->SQL().Add("delete torva.torva_session where name like '*BDE*%'");
    q->ExecSQL();
}
