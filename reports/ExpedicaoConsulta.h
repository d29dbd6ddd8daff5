#pragma once
// A statement of the shipping report put into a query of the database layer.
#include "platform/db/DBTables.h"
#include "reports/ExpedicaoSQL.h"

namespace expedicao {

// Closes the query, gives it the statement's lines and sorter threads and binds each parameter by its type (the query
// is not opened).
void Aplica(db::TQuery& q, const Comando& c);

} // namespace expedicao
