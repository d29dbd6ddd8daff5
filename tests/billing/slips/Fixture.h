// A title ready to print for each of the slip layouts, and the clock the fills read.
#pragma once

#include "billing/BillingInit.h"
#include "billing/Cobranca.h"
#include "tests/common/PastaDoTeste.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace slips_teste {

using namespace billing;

// Gives the slip tests a fixed moment and a title with known contents. Ambiente, once registered
// with gtest, prepares billing and makes the rtl clock answer kAgora for the whole run.
// PrepararTitulo fills a title owned by the caller in two steps, common values first and then the
// ones the chosen bank replaces, so the bank blocks must stay last. The title is dated 1 December
// 2026 and falls due on the 31st, so at kAgora, the 12th, it is issued and not yet overdue.
inline const rtl::TDateTime kAgora = rtl::EncodeDateTime(2026, 12, 12, 10, 30, 45);

// The test program's own folder (tests/common/PastaDoTeste.h) and a path in it.
using testes::NaPasta;
using testes::PastaDoTeste;

struct Ambiente : ::testing::Environment {
    void SetUp() override {
        Initialize();
        // The lambda captures nothing and reads a namespace constant, so it can outlive this call.
        rtl::SetClock([] { return kAgora; });
    }
    void TearDown() override { rtl::SetClock({}); }
};

// A fully filled title; `banco` picks the bank and the numbering that bank reads.
inline void PrepararTitulo(TTitulo& t, const std::string& banco) {
    // A reference into the title: the bank blocks below change the account in place through it.
    auto& c = t.Cedente.ContaBancaria;
    c.Banco.SetCodigo(banco);
    c.CodigoAgencia = "1234";
    c.DigitoAgencia = "5";
    c.NumeroConta = "67890";
    c.DigitoConta = "1";
    c.CIP = "865";
    t.Cedente.CodigoCedente = "2468";
    t.Cedente.DigitoCodigoCedente = "3";
    t.Cedente.CodigoConvenio = "1357924";
    t.Cedente.Nome = "Frigorífico Vale Verde Ltda";
    t.Cedente.RazaoSocial = "Frigorífico Vale Verde Ltda";
    t.Cedente.NumeroCPFCGC = "12345678000195";
    t.Cedente.EnderecoCedente = "Rod. GO-060, km 12 - Zona Rural - Trindade/GO - CEP 75380-000";
    t.Cedente.Endereco.Rua = "Rod. GO-060";
    t.Cedente.Endereco.Numero = "km 12";
    t.Cedente.Endereco.Bairro = "Zona Rural";
    t.Cedente.Endereco.Cidade = "Trindade";
    t.Cedente.Endereco.SetEstado("GO");
    t.Cedente.Endereco.SetCEP("75380000");
    t.Sacado.Nome = "Açougue São João Ltda";
    t.Sacado.TipoInscricao = tiPessoaJuridica;
    t.Sacado.NumeroCPFCGC = "98765432000110";
    t.Sacado.Endereco.Rua = "Rua das Flores";
    t.Sacado.Endereco.Numero = "120";
    t.Sacado.Endereco.Complemento = "sala 2";
    t.Sacado.Endereco.Bairro = "Centro";
    t.Sacado.Endereco.Cidade = "Anápolis";
    t.Sacado.Endereco.SetEstado("GO");
    t.Sacado.Endereco.SetCEP("75000123");
    t.NossoNumero = "98765";
    t.Carteira = "9";
    t.NumeroDocumento = "4512-1";
    t.DataDocumento = rtl::EncodeDate(2026, 12, 1);
    t.DataVencimento = rtl::EncodeDate(2026, 12, 31);
    t.ValorDocumento = Currency(1234.56);
    t.AceiteDocumento = adNao;
    // Adds to the list where the other lines overwrite, so preparing the same title twice leaves
    // this instruction in it twice.
    t.Instrucoes().Add("Não receber após 30 dias do vencimento.");
    // A code without a block here, such as 237, keeps the common values: number 98765 and wallet
    // 9. Every field a block replaces is also set above, so preparing a title again for another
    // bank carries nothing over from the first.
    if (banco == "341") {
        c.CodigoAgencia = "0057";
        c.NumeroConta = "12345";
        t.Carteira = "110";
        // The command test recognises the temporary slip by a file name starting with Tit12345678,
        // so this number and that prefix must change together.
        t.NossoNumero = "12345678";
        t.Cedente.CodigoCedente = "12345";
        t.Cedente.DigitoCodigoCedente = "8";
    } else if (banco == "021") {
        t.NossoNumero = "12345678";
        c.NumeroConta = "1234567890";
    } else if (banco == "104") {
        // Beneficiary code, digit, number and wallet are the ones the command test passes for
        // TBoleto104.
        t.Cedente.CodigoCedente = "123456";
        t.Cedente.DigitoCodigoCedente = "7";
        t.NossoNumero = "14000000000000012";
        t.Carteira = "RG";
    } else if (banco == "399") {
        t.NossoNumero = "1234567890";
        c.NumeroConta = "12345";
        t.Cedente.CodigoCedente = "1234567";
    } else if (banco == "033") {
        t.NossoNumero = "1234567";
        t.Cedente.CodigoCedente = "1234567";
        t.Carteira = "101";
    } else if (banco == "001") {
        // The only block that replaces the agreement: six digits instead of the seven of 1357924,
        // with a six-digit number beside it.
        t.Cedente.CodigoConvenio = "123456";
        t.NossoNumero = "123456";
        t.Carteira = "18";
    }
}

} // namespace slips_teste
