// Remittance and return files of bank 104: CNAB240 in Cob104.cpp, CNAB400 in Cob104Cnab400.cpp.
#pragma once

#include "billing/CobrancaRemessa.h"

namespace billing::cob104 {

inline constexpr const char* kCodigo = "104";
inline constexpr const char* kNome = "Caixa Econ. Federal";

// The batch in memory is replaced only once a file has been read whole; an empty file is refused first.
void RetornoVazio(TCobranca& ACobranca, const rtl::TStringList& Retorno);

bool GerarRemessaCNAB400(TCobranca& ACobranca, rtl::TStringList& Remessa);
bool LerRetornoCNAB400(TCobranca& ACobranca, rtl::TStringList& Retorno);

} // namespace billing::cob104
