// The collection component: a batch of titles and the remittance / return file of one bank, plus the helpers the
// banks' file writers and readers share (fixed-width records, number, date and amount fields).
#pragma once

#include "billing/Cobranca.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <typeinfo>
#include <vector>

namespace billing {

// Owning list of titles: whatever leaves the list is freed.
class TTituloList {
public:
    TTituloList() = default;
    TTituloList(const TTituloList&) = delete;
    TTituloList& operator=(const TTituloList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    void Clear() { FItems.clear(); }

    // Appends a copy of the title (the caller keeps its own); returns the copy's index.
    int Add(const TTitulo& ATitulo);
    // Stores the title itself; the list owns it from now on.
    void Insert(int Index, std::unique_ptr<TTitulo> ATitulo);
    // Stores the title itself at Index, freeing the one that was there.
    void SetItem(int Index, std::unique_ptr<TTitulo> ATitulo);
    TTitulo& GetItem(int Index) const;
    TTitulo& operator[](int Index) const { return GetItem(Index); }
    TTitulo& Items(int Index) const { return GetItem(Index); }

    int IndexOf(const TTitulo* ATitulo) const;
    // Removes and frees that very title; its former index, or -1.
    int Remove(const TTitulo* ATitulo);

    // First index from AStartAt whose entry is a T (exactly, or T or a class derived from it), or -1.
    template <class T> int FindInstanceOf(bool AExact, int AStartAt = 0) const {
        for (int i = AStartAt < 0 ? 0 : AStartAt; i < Count(); ++i) {
            const TTitulo* p = FItems[static_cast<size_t>(i)].get();
            if (AExact ? typeid(*p) == typeid(T) : dynamic_cast<const T*>(p) != nullptr) return i;
        }
        return -1;
    }

    // Moves every title of `outra` to the end of this list.
    void Absorver(TTituloList& outra);

private:
    void ChecarIndice(int Index, bool fim = false) const;
    std::vector<std::unique_ptr<TTitulo>> FItems;
};

class TCobranca : public rtl::TObject {
public:
    explicit TCobranca(rtl::TObject* AOwner = nullptr);
    TCobranca(const TCobranca&) = delete;
    TCobranca& operator=(const TCobranca&) = delete;
    std::string ClassName() const override { return "TCobranca"; }

    rtl::TObject* Owner() const { return FOwner; }
    std::string Name;
    int64_t Tag = 0;

    std::string NomeArquivo;
    int32_t NumeroArquivo = 0;
    TDateTime DataArquivo = 0;
    TLayoutArquivo LayoutArquivo = laCNAB400;
    TTipoMovimento TipoMovimento = tmRetorno;

    TTituloList& Titulos() { return FTitulos; }
    const TTituloList& Titulos() const { return FTitulos; }

    // Writes the remittance of the batch to NomeArquivo through the bank of the first title; true when written.
    bool GerarRemessa();
    // Reads the return file NomeArquivo into Titulos; a file with fewer than 3 lines (no titles) or with a blank line
    // is refused with a message, and the titles stay as they were.
    bool LerRetorno();
    // Plain-text report of the file and of every title; a new list on every call.
    std::unique_ptr<rtl::TStringList> GerarRelatorio() const;
    std::unique_ptr<rtl::TStringList> Relatorio() const { return GerarRelatorio(); }

private:
    struct TLeitura;
    rtl::TObject* FOwner;
    TTituloList FTitulos;
};

// Text of an occurrence in the report ("Registrar o título no banco", ...).
std::string TextoOcorrencia(TTipoOcorrencia tipo);
// An occurrence as messages name it: the report's text, or the occurrence in words where the report has none.
std::string NomeOcorrencia(TTipoOcorrencia tipo);

// A bank's return occurrence codes: the codes from `De` to `Ate` stand for `Tipo`.
struct TCodigoOcorrencia {
    int64_t De, Ate;
    TTipoOcorrencia Tipo;
};
// The occurrence of a return code in a bank's table; a code the table lacks is toRetornoOutrasOcorrencias.
TTipoOcorrencia OcorrenciaDoCodigo(std::span<const TCodigoOcorrencia> tabela, int64_t codigo);

// Registers GerarRemessa / LerRetorno on the 28 bank classes: the three banks with files, the banks that refuse
// both with a message and the banks that produce and read nothing. Called once the classes are registered.
void RegistrarArquivosBancos();

// ---------------------------------------------------------------------------------------------------------------
// Fixed-width records

namespace cnab {

// A record built field by field, left to right; every field states where it starts, so a field of the wrong
// width or a missing one is caught where it happens instead of shifting the rest of the line. The fields are
// written straight into the line: a record costs one allocation, whatever its number of fields.
class TRegistro {
public:
    // `titulo`, when given, is named in the messages of a refused field.
    explicit TRegistro(int tamanho, const TTitulo* titulo = nullptr);
    // Every field names what it holds; the name goes into the messages of a refused value.
    // Appends a value that already has the field's width.
    TRegistro& Campo(int posicao, int largura, std::string_view valor, std::string_view nomeCampo) {
        if (static_cast<int>(valor.size()) != largura) LarguraErrada(posicao, largura, valor, nomeCampo);
        std::memcpy(Reservar(posicao, largura), valor.data(), valor.size());
        return *this;
    }
    TRegistro& Brancos(int posicao, int largura) { return Repetir(posicao, largura, ' '); }
    TRegistro& Zeros(int posicao, int largura) { return Repetir(posicao, largura, '0'); }
    // Text: left-aligned, blank-filled, cut on the right (cleaned as AjustarCampo cleans).
    TRegistro& A(int posicao, int largura, std::string_view texto, std::string_view nomeCampo);
    // Text made of parts joined by one blank ("street number complement").
    TRegistro& A(int posicao, int largura, std::initializer_list<std::string_view> partes, std::string_view nomeCampo);
    // Text aligned right, blank-filled, cut on the left.
    TRegistro& ADireita(int posicao, int largura, std::string_view texto, std::string_view nomeCampo);
    // Number: right-aligned, zero-filled; digits only (blanks around are dropped), and a value that does not fit
    // is refused (never cut silently).
    TRegistro& N(int posicao, int largura, std::string_view numero, std::string_view nomeCampo);
    TRegistro& N(int posicao, int largura, int64_t numero, std::string_view nomeCampo);
    // CPF / CNPJ: the digits, its punctuation ("12.345.678/0001-95") dropped.
    TRegistro& Inscricao(int posicao, int largura, std::string_view numero, std::string_view nomeCampo);
    // Postal code: eight digits, right-aligned and zero-filled, its punctuation dropped.
    TRegistro& CEP(int posicao, std::string_view cep, std::string_view nomeCampo);
    // Amount in whole cents, zero-filled; negative or too large amounts are refused.
    TRegistro& Valor(int posicao, int largura, Currency valor, std::string_view nomeCampo);
    // Dates: DDMMYY / DDMMYYYY, zeros when the date is not set; HHMMSS.
    TRegistro& Data6(int posicao, TDateTime data, std::string_view nomeCampo);
    TRegistro& Data8(int posicao, TDateTime data, std::string_view nomeCampo);
    TRegistro& Hora6(int posicao, TDateTime data, std::string_view nomeCampo);
    // The finished line; its length must be the record's.
    std::string Linha() &&;

private:
    TRegistro& Repetir(int posicao, int largura, char c) {
        std::memset(Reservar(posicao, largura), c, static_cast<size_t>(largura));
        return *this;
    }
    [[noreturn]] void LarguraErrada(int posicao, int largura, std::string_view valor, std::string_view nomeCampo) const;
    [[noreturn]] void ForaDoLugar(int posicao, int largura) const;
    // The field's place in the line, checked, and the cursor moved past it.
    char* Reservar(int posicao, int largura) {
        if (posicao != FPos + 1 || largura <= 0 || FPos + largura > FTamanho) ForaDoLugar(posicao, largura);
        char* p = FLinha.data() + FPos;
        FPos += largura;
        return p;
    }
    void Texto(char* destino, int largura, std::string_view texto, bool esquerda, std::string_view nomeCampo) const;
    // A text with bytes that are not UTF-8 is refused: what they stood for cannot be told, and a blank in its place
    // would reach the bank unnoticed.
    void ExigirUtf8(std::string_view texto, std::string_view nomeCampo) const;
    void Digitos(char* destino, int largura, std::string_view digitos, std::string_view original,
                 std::string_view nomeCampo);
    [[noreturn]] void SoDigitos(std::string_view valor, std::string_view nomeCampo) const;
    std::string FLinha; // the whole record, written left to right
    int FPos = 0;       // characters written so far
    int FTamanho;
    const TTitulo* FTitulo;
};

// One line of a return file, read by character positions (from 1). Line numbers (from 1) go into the messages.
class TLinhaRetorno {
public:
    TLinhaRetorno(const std::string& linha, int numero);
    int Tamanho() const { return FTamanho; }
    int Numero() const { return FNumero; }
    std::string Campo(int posicao, int largura) const;
    char Caractere(int posicao) const; // ' ' past the end (non-ASCII characters read as '?')
    // Digits read as an integer (blanks around are ignored); anything else is a conversion error.
    int64_t Inteiro(int posicao, int largura) const;
    // Cents read as an amount.
    Currency Valor(int posicao, int largura) const;
    // DDMMYY (years above 69 are 19xx) or DDMMYYYY; zeros or blanks leave the date unset (0).
    TDateTime Data6(int posicao) const;
    TDateTime Data8(int posicao) const;

private:
    [[noreturn]] void Invalido(int posicao, int largura, const char* tipo) const;
    const std::string& FLinha;
    std::vector<size_t> FInicios; // byte offset of each character, when the line is not plain ASCII
    int FTamanho;
    int FNumero;
};

// Number of characters of a line (UTF-8).
int TamanhoLinha(std::string_view linha);
// Lines of a file: UTF-8 as it is, anything else read as Latin-1; a leading signature is dropped.
void CarregarLinhas(const std::string& arquivo, rtl::TStringList& linhas);
// Writes the lines, each followed by CR LF, replacing the file only once everything is written.
void GravarLinhas(const rtl::TStringList& linhas, const std::string& arquivo);

// A CNAB400 return file is a header, details (record type "1") and a trailer (type "9") as its last line, every
// record 400 characters long: a file cut short or a record of another type is refused, naming its line.
void ChecarRegistros400(const rtl::TStringList& retorno);

// Registration-kind codes shared by the layouts.
inline const char* Inscricao2(TTipoInscricao t) {
    return t == tiPessoaFisica ? "01" : t == tiPessoaJuridica ? "02" : "03";
}
inline TTipoInscricao InscricaoDe(std::string_view codigo, std::string_view fisica, std::string_view juridica) {
    return codigo == fisica ? tiPessoaFisica : codigo == juridica ? tiPessoaJuridica : tiOutro;
}
// CPF / CNPJ as the file wants it: its punctuation ("12.345.678/0001-95") dropped.
std::string Inscricao(std::string_view numero);

// Asks the processor for what a record reads of the titles ahead (a title's text fields live apart from the title
// object), so that a batch writer formats one title while the next ones arrive from memory: the objects of the
// title two places ahead, the texts of the next one.
inline void AnteciparTitulos(const TTituloList& titulos, int i) {
    auto textos = [](const TTitulo& t) {
        const auto& c = t.Cedente.ContaBancaria;
        const auto& s = t.Sacado;
        const auto& e = s.Endereco;
        return std::array<const std::string*, 19>{&t.SeuNumero,
                                                  &t.NossoNumero,
                                                  &t.NumeroDocumento,
                                                  &t.Carteira,
                                                  &t.Cedente.NumeroCPFCGC,
                                                  &c.CodigoAgencia,
                                                  &c.NumeroConta,
                                                  &c.DigitoConta,
                                                  &c.Banco.Codigo(),
                                                  &t.Cedente.CodigoCedente,
                                                  &s.Nome,
                                                  &s.NumeroCPFCGC,
                                                  &e.Rua,
                                                  &e.Numero,
                                                  &e.Complemento,
                                                  &e.Bairro,
                                                  &e.Cidade,
                                                  &e.CEP(),
                                                  &e.Estado()};
    };
    if (i + 2 < titulos.Count()) {
        const TTitulo& t = titulos[i + 2];
        for (const std::string* c : textos(t))
            __builtin_prefetch(c);
        __builtin_prefetch(&t.TipoOcorrencia);
        __builtin_prefetch(&t.DataVencimento);
        __builtin_prefetch(&t.ValorDocumento);
        __builtin_prefetch(&t.ValorIOF);
    }
    if (i + 1 < titulos.Count())
        for (const std::string* c : textos(titulos[i + 1]))
            __builtin_prefetch(c->data());
}

// Bank code of a title made three wide.
std::string CodigoBancoTitulo(const TTitulo& t);

} // namespace cnab

// CNAB400 of banks 341 and 653, one format for both.
namespace cnab400 {
bool GerarRemessa(TCobranca& ACobranca, rtl::TStringList& Remessa, const char* codigo, const char* nome);
bool LerRetorno(TCobranca& ACobranca, rtl::TStringList& Retorno, const char* codigo, const char* nome);

// What every CNAB400 layout writes and reads alike.
// The payer of a detail record, positions 219 to 351: kind and number of registration, the name `larguraNome`
// wide (blanks after it up to position 274), address, district, postal code, city and state.
void Sacado(cnab::TRegistro& r, const TTitulo& t, int larguraNome);
// The trailer record after `titulos` details.
std::string Trailer(int titulos);
// The amounts of a return detail after the document's value: collection cost, IOF, rebate, discount, interest and
// other credits.
void LerDespesasECreditos(const cnab::TLinhaRetorno& d, TTitulo& t);
// What a return's header says of the file.
struct TCabecalho {
    std::string NomeCedente;
    TDateTime DataArquivo;
    int32_t NumeroArquivo;
};
// The header of a return of bank `codigo` (refused when it is another bank's), with the file number at
// `posicaoNumero`; every record of the file checked as whole.
TCabecalho LerCabecalho(const rtl::TStringList& retorno, const char* codigo, const char* nome, int posicaoNumero);
// The batch replaced by the titles read, with the file's date and number.
void Substituir(TCobranca& ACobranca, const TCabecalho& cabecalho, TTituloList& lidos);
} // namespace cnab400

} // namespace billing
