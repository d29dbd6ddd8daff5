/*
 * Loads a prepared statement into a closed query: the text first, then the sorter threads and
 * slices, then the parameter values, which are looked up by name in the query.
 */
#include "reports/ExpedicaoConsulta.h"

namespace expedicao {

namespace {

db::TFieldType TipoDb(TipoParametro t) {
    switch (t) {
    case TipoParametro::Float:
        return db::ftFloat;
    case TipoParametro::String:
        return db::ftString;
    // Types other than Float and String become date-time, matching the default branch in Aplica.
    default:
        return db::ftDateTime;
    }
}

} // namespace

void Aplica(db::TQuery& q, const Comando& c) {
    q.Close();
    rtl::TStringList& s = q.SQL();
    s.Clear();
    for (const auto& l : c.linhas)
        s.Add(l);
    q.SortThreads = c.threadsOrdenacao;
    // An empty key list assigns empty slices, so a reused query keeps none from its previous
    // statement.
    q.SetSlices(c.chavesFatia.empty() ? db::TQuery::TSlices{}
                                      : db::TQuery::TSlices{c.chavesFatia, c.textoFatia, "FATIA_INI", "FATIA_FIM"});
    for (const auto& p : c.parametros) {
        db::TParam& par = q.ParamByName(p.nome);
        par.SetDataType(TipoDb(p.tipo));
        switch (p.tipo) {
        case TipoParametro::Float:
            par.SetAsFloat(p.valor.AsFloat());
            break;
        case TipoParametro::String:
            par.SetAsString(p.valor.AsString());
            break;
        default:
            par.SetAsDateTime(p.valor.AsDateTime());
            break;
        }
    }
}

} // namespace expedicao
