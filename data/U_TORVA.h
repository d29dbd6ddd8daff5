// Short database look-ups and SQL text helpers shared by the library's forms and reports.
// Every database routine runs one statement on a temporary query over "Data_Base".
#pragma once

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Variant.h"

#include <memory>
#include <string>

class QImage;
namespace db {
class TQuery;
}

// Name of a company in upper case; "<Todas>" for a code of 0 or less (no database access), "" when unknown.
std::string NomeEmpresaPorCodigo(double codigo_empresa);

// Logo of the session's current company, owned by the caller; nullptr when there is none or it cannot be
// read (this routine never fails).
std::unique_ptr<QImage> LogotipoEmpresa();

// The database user of the session, as the database spells it.
std::string UsuarioBanco();

// First column of "SELECT coluna FROM tabela WHERE chave = :1 [AND (condicao)]", Null when no row matches.
// The key value is bound as text.
rtl::Variant BuscaDescricao(const std::string& tabela, const std::string& coluna, const std::string& chave,
                            const std::string& condicao, const rtl::Variant& valor);

// The session's current company (a null company reads as 0).
rtl::Variant EmpresaAtual();

// The database server's clock.
rtl::TDateTime DataServidor();

// Replaces every occurrence, left to right, case-sensitive; replaced text is not searched again.
std::string SubstituiTexto(const std::string& texto, const std::string& procurado, const std::string& novo);

// SubstituiTexto on each line of the query's SQL (changing the SQL closes the query).
void SubstituiNoSQL(db::TQuery& query, const std::string& procurado, const std::string& novo);

// Reads the host's session-parameter rows ("*BDE*NAME") as lines NAME=value, each followed by CR LF, and
// deletes them.
void LeParametrosSessao(std::string& parametros);
