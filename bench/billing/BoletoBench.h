/*
 * Builds a fixed sample title in memory and does one-time process setup, as two independent inline
 * functions; the slip and folder benchmarks run the setup first, then fill their titles.
 */
#pragma once
// What the slip benchmarks share: a bank 341 title to print, numbered by `i`, and the setup of a run (the bank
// classes and a Qt application).
#include "billing/BillingInit.h"
#include "billing/Cobranca.h"
#include "platform/report/PageModel.h"

#include <string>

namespace bench_boleto {

// Overwrites only the fields assigned here, so a caller can add or replace others afterwards.
inline void Titulo(billing::TTitulo& t, int i = 0) {
    auto& c = t.Cedente.ContaBancaria;
    c.Banco.SetCodigo("341");
    c.CodigoAgencia = "0057";
    c.NumeroConta = "12345";
    c.DigitoConta = "7";
    t.Cedente.CodigoCedente = "12345";
    t.Cedente.DigitoCodigoCedente = "7";
    t.Cedente.Nome = "Frigorífico Vale Verde Ltda";
    t.Cedente.TipoInscricao = billing::tiPessoaJuridica;
    t.Cedente.NumeroCPFCGC = "12345678000195";
    t.Sacado.Nome = "Açougue São João Ltda";
    t.Sacado.TipoInscricao = billing::tiPessoaJuridica;
    t.Sacado.NumeroCPFCGC = "98765432000110";
    t.Sacado.Endereco.Rua = "Rua das Flores";
    t.Sacado.Endereco.Numero = "120";
    t.Sacado.Endereco.Bairro = "Centro";
    t.Sacado.Endereco.Cidade = "Anápolis";
    t.Sacado.Endereco.SetEstado("GO");
    t.Sacado.Endereco.SetCEP("75000123");
    t.Carteira = "110";
    // Starting at 10000000 keeps eight digits for any realistic `i`: 49 gives "10000049".
    t.NossoNumero = std::to_string(10000000 + i);
    t.NumeroDocumento = std::to_string(4500 + i);
    t.SeuNumero = t.NumeroDocumento;
    t.DataDocumento = rtl::EncodeDate(2026, 12, 1);
    t.DataVencimento = rtl::EncodeDate(2026, 12, 31);
    // Each step of `i` adds one whole unit, so 49 gives 1283.56.
    t.ValorDocumento = billing::Currency(1234.56 + i);
}

inline void Preparar() {
    // The static's initializer runs once, on the first call; later calls skip it, so repeated
    // setup is harmless.
    static const bool pronto = [] {
        billing::Initialize();
        report::EnsureGuiApplication();
        return true;
    }();
    (void)pronto;
}

} // namespace bench_boleto
