// What the file tests share: a line built by positions (the expected records are written from the layouts' position
// tables, independently of the writers), a small batch of titles, and file helpers.
#pragma once

#include "billing/BillingInit.h"
#include "billing/CobrancaRemessa.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace remessa_teste {

using namespace billing;

struct Ambiente : ::testing::Environment {
    void SetUp() override { Initialize(); }
};

// A blank line of n characters with values put at 1-based positions.
struct Linha {
    std::string s;
    explicit Linha(int n) : s(static_cast<size_t>(n), ' ') {}
    Linha& em(int posicao, std::string_view valor) {
        s.replace(static_cast<size_t>(posicao - 1), valor.size(), valor);
        return *this;
    }
    Linha& zeros(int posicao, int n) { return em(posicao, std::string(static_cast<size_t>(n), '0')); }
    operator std::string() const { return s; }
};

// Compares two records and names the first position where they differ.
inline ::testing::AssertionResult MesmoRegistro(const std::string& obtido, const std::string& esperado) {
    if (obtido == esperado) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < obtido.size() && i < esperado.size() && obtido[i] == esperado[i])
        ++i;
    auto trecho = [i](const std::string& s) { return i < s.size() ? s.substr(i, 30) : std::string("(fim)"); };
    return ::testing::AssertionFailure() << "difere na posição " << i + 1 << " (tamanhos " << obtido.size() << " / "
                                         << esperado.size() << "): obtido \"" << trecho(obtido) << "\", esperado \""
                                         << trecho(esperado) << "\"";
}

inline std::string Mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "(nada levantado)";
}

inline std::string LerBytes(const std::string& arquivo) {
    std::ifstream in(arquivo, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void GravarBytes(const std::string& arquivo, const std::string& bytes) {
    std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lines joined with CR LF after every one, as the bank files are.
inline std::string Juntar(const std::vector<std::string>& linhas) {
    std::string s;
    for (const auto& l : linhas)
        s += l + "\r\n";
    return s;
}

// A fresh file name in the test program's folder (its current directory).
inline std::string Arquivo(const std::string& nome) {
    std::filesystem::remove(nome);
    std::filesystem::remove(nome + ".tmp");
    return nome;
}

inline TDateTime D(int a, int m, int d) {
    return rtl::EncodeDate(a, m, d);
}

// Beneficiary of bank `banco` and a payer; the fields every layout reads.
inline void Preencher(TTitulo& t, const char* banco) {
    auto& ced = t.Cedente;
    ced.TipoInscricao = tiPessoaJuridica;
    ced.NumeroCPFCGC = "12345678000195";
    ced.Nome = "Indústria Ltda";
    ced.CodigoCedente = "45678";
    auto& c = ced.ContaBancaria;
    c.Banco.SetCodigo(banco);
    c.CodigoAgencia = "0123";
    c.NumeroConta = "45678";
    c.DigitoConta = "9";
    auto& s = t.Sacado;
    s.TipoInscricao = tiPessoaFisica;
    s.NumeroCPFCGC = "12345678909";
    s.Nome = "José da Silva";
    s.Endereco.Rua = "Rua das Flores";
    s.Endereco.Numero = "12";
    s.Endereco.Complemento = "ap 3";
    s.Endereco.Bairro = "Centro";
    s.Endereco.SetCEP("01310100");
    s.Endereco.Cidade = "São Paulo";
    s.Endereco.SetEstado("SP");
    t.SeuNumero = "NF-1001";
    t.NossoNumero = "1234567";
    t.Carteira = "109";
    t.NumeroDocumento = "1001";
    t.DataVencimento = D(2026, 3, 10);
    t.DataDocumento = D(2026, 2, 10);
    t.ValorDocumento = Currency(1234.5);
    t.EspecieDocumento = edDuplicataMercantil;
    t.AceiteDocumento = adSim;
}

} // namespace remessa_teste
