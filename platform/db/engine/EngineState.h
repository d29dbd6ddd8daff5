// What the engine's sessions and databases (Engine.cpp) share with its queries (Query.cpp).
#pragma once

#include "platform/db/DBTables.h"
#include "platform/db/dialect/OracleInternal.h"
#include "platform/db/engine/Backend.h"
#include "platform/db/engine/StatementLog.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace db::detail {

// The process's statement hook (SetStatementHook); empty when none.
std::function<void(const LoggedStatement&)>& HookFn();
// A bind variable's name as the translation keys it.
std::string UpperAscii(std::string s);
// The translation of `sql` for `target`, kept for the next statement of the same text and parameter types.
std::shared_ptr<const Translation> Translate(const std::string& sql,
                                             const std::vector<std::pair<std::string, TFieldType>>& types,
                                             SqlTarget target);
// `text` with every occurrence of `secret` hidden.
std::string Mask(const std::string& text, const std::string& secret);
// The connection each open database uses.
std::map<const TDatabase*, std::shared_ptr<backend::Connection>>& Held();

} // namespace db::detail
