// Return files: the component's LerRetorno and the reading of a return file's lines.
#include "billing/CobrancaRemessa.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace billing {

// What a return file sets on the component, kept aside while the file is read: a read that fails puts all of it
// back, so the component is the one it was or the one the whole file describes, never a mix.
struct TCobranca::TLeitura {
    // A reference, so the guard must not outlive the component; it lives on the stack of
    // TCobranca::LerRetorno.
    TCobranca& Cobranca;
    // Owns the previous batch during the read. If the read succeeds, the old titles are freed
    // together with this object.
    TTituloList Titulos;
    TLayoutArquivo LayoutArquivo;
    TTipoMovimento TipoMovimento;
    int32_t NumeroArquivo;
    TDateTime DataArquivo;
    // Stays false on every path that throws, so restoring is the default and only a reader that
    // returned true prevents it.
    bool Concluida = false;

    // Moves the titles out instead of copying them, so the bank's reader starts with an empty
    // batch.
    explicit TLeitura(TCobranca& c)
        : Cobranca(c), LayoutArquivo(c.LayoutArquivo), TipoMovimento(c.TipoMovimento), NumeroArquivo(c.NumeroArquivo),
          DataArquivo(c.DataArquivo) {
        Titulos.Absorver(c.FTitulos);
    }
    ~TLeitura() {
        if (Concluida) return;
        // A reader may have added titles before failing; without this Clear the old ones would be
        // appended after them.
        Cobranca.FTitulos.Clear();
        Cobranca.FTitulos.Absorver(Titulos);
        Cobranca.LayoutArquivo = LayoutArquivo;
        Cobranca.TipoMovimento = TipoMovimento;
        Cobranca.NumeroArquivo = NumeroArquivo;
        Cobranca.DataArquivo = DataArquivo;
    }
};

// Works in two stages: the file is loaded and its lines checked while the component is untouched,
// then the guard is set up and the layout, the bank's class and its reader are tried in turn.
// Refusals are thrown; false comes back only when the bank's reader itself returns false.
bool TCobranca::LerRetorno() {
    std::error_code erro;
    // With an error code passed, a path that cannot be examined gives false instead of a
    // filesystem exception, so it gets the same message as a missing file. A directory is refused
    // as well.
    if (NomeArquivo.empty() || !std::filesystem::is_regular_file(NomeArquivo, erro))
        throw rtl::Exception(rtl::Format("O arquivo %s não foi localizado", NomeArquivo));
    rtl::TStringList retorno;
    cnab::CarregarLinhas(NomeArquivo, retorno);
    // blank lines after the trailer carry nothing (an editor's final line break)
    auto& linhas = retorno.Items();
    // Only lines that are completely empty are dropped, and only at the end. Blank lines further
    // up are kept so that the check below can name their line number.
    while (!linhas.empty() && linhas.back().empty())
        linhas.pop_back();
    // a return holds a header, the titles and a trailer; with fewer lines there is nothing to read, and the user is
    // told so instead of getting nothing
    if (retorno.Count() == 0) throw rtl::Exception(rtl::Format("O retorno %s está vazio", NomeArquivo));
    if (retorno.Count() < 3)
        throw rtl::Exception(rtl::Format("O retorno %s não traz títulos: tem só %s", NomeArquivo,
                                         retorno.Count() == 1 ? "uma linha" : "o header e o trailer"));
    // Catches empty lines and lines made only of carriage returns, since find_first_not_of finds
    // nothing in either.
    for (int i = 0; i < retorno.Count(); ++i)
        if (retorno[i].find_first_not_of("\r") == std::string::npos)
            throw rtl::Exception(
                rtl::Format("Linha %d do retorno está em branco: um registro de retorno tem 240 ou 400 "
                            "caracteres",
                            i + 1));

    // From here on the component may be changed freely: its destructor undoes the changes on any
    // exception. It has to come before the first assignment to LayoutArquivo, or the old layout
    // would be lost.
    TLeitura leitura(*this);
    const std::string& primeira = retorno[0];
    std::string codigo;
    // The length in characters, not bytes, decides the layout: a 400-column header with one
    // accented letter takes 401 bytes in UTF-8 and must still count as 400.
    switch (cnab::TamanhoLinha(primeira)) {
    case 240: {
        LayoutArquivo = laCNAB240;
        cnab::TLinhaRetorno linha(primeira, 1);
        if (linha.Caractere(143) != '2')
            throw rtl::Exception(NomeArquivo + " não é um arquivo de retorno de cobrança com layout CNAB240");
        codigo = linha.Campo(1, 3);
        break;
    }
    case 400: {
        LayoutArquivo = laCNAB400;
        cnab::TLinhaRetorno linha(primeira, 1);
        if (linha.Campo(1, 19) != "02RETORNO01COBRANCA")
            throw rtl::Exception(NomeArquivo + " não é um arquivo de retorno de cobrança com layout CNAB400");
        codigo = linha.Campo(77, 3);
        break;
    }
    default:
        throw rtl::Exception(NomeArquivo + " não é um arquivo de retorno de cobrança com layout CNAB240 ou CNAB400");
    }
    TipoMovimento = tmRetorno;

    // the code as the file writes it, not reformatted
    auto* cls = rtl::GetClass("TBanco" + codigo);
    // The code is raw text from the file, so a damaged header also ends here, with a class name
    // that is not registered.
    if (!cls)
        throw rtl::Exception(
            rtl::Format("Processamento de arquivos remessa / retorno para o banco %s não está disponível", codigo));
    auto instancia = cls->Create();
    const TLerRetorno* ler = cls->Method<TLerRetorno>(ops::LerRetorno);
    // Covers both a class without the method and one whose registered function is empty; calling
    // an empty one would fail without naming the bank.
    if (!ler || !*ler)
        throw rtl::Exception(rtl::Format("O processamento de arquivo retorno do banco %s não está disponível", codigo));
    // what the bank's reader says: a bank that reads nothing, or a reader that fails, is no success, and leaves the
    // component as it was
    leitura.Concluida = (*ler)(*this, retorno);
    // The result is taken before leitura is destroyed, so a false is returned first and the old
    // state is then put back.
    return leitura.Concluida;
}

namespace cnab {

// ---- lines of a return file ----

namespace {

bool Ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t SequenciaUtf8(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return 0;
    // Lead bytes 0xC0 and 0xC1 could only encode values below 0x80, which already have a one-byte
    // form.
    if (n == 2 && c < 0xC2) return 0; // overlong
    return n;
}

bool Utf8Valido(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = SequenciaUtf8(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Each byte becomes one character, so column positions survive the conversion. Bytes from 0x80 up
// turn into two: 0xE7 gives 0xC3 (0xC0 | 3) and 0xA7 (0x80 | 0x27).
std::string Latin1ParaUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

int TamanhoLinha(std::string_view linha) {
    if (Ascii(linha)) return static_cast<int>(linha.size());
    return static_cast<int>(rtl::Utf8Length(linha));
}

// Keeps a reference to the line, so the string must outlive this object and stay unchanged. A
// plain ASCII line needs no offsets, and an empty FInicios is what tells Campo so.
TLinhaRetorno::TLinhaRetorno(const std::string& linha, int numero) : FLinha(linha), FNumero(numero) {
    if (Ascii(linha)) {
        FTamanho = static_cast<int>(linha.size());
        return;
    }
    for (size_t i = 0; i < linha.size();) {
        FInicios.push_back(i);
        const size_t n = SequenciaUtf8(linha, i);
        // An invalid byte counts as one character, which also guarantees that the loop advances.
        i += n == 0 ? 1 : n;
    }
    FTamanho = static_cast<int>(FInicios.size());
    // An extra entry marks the end, so that the last character has an upper bound too. For "aço"
    // the offsets are 0, 1, 3 and 4, and Campo(2, 1) takes bytes 1 to 2.
    FInicios.push_back(linha.size());
}

// Never throws for a place outside the line: a field starting past the end is empty and one
// crossing it is shortened. In a 400-character line, Campo(398, 6) returns three characters, so
// callers that need the full width must check it.
std::string TLinhaRetorno::Campo(int posicao, int largura) const {
    if (posicao < 1 || largura <= 0 || posicao > FTamanho) return {};
    const int fim = std::min(FTamanho, posicao - 1 + largura);
    if (FInicios.empty())
        return FLinha.substr(static_cast<size_t>(posicao - 1), static_cast<size_t>(fim - posicao + 1));
    const size_t a = FInicios[static_cast<size_t>(posicao - 1)], b = FInicios[static_cast<size_t>(fim)];
    return FLinha.substr(a, b - a);
}

char TLinhaRetorno::Caractere(int posicao) const {
    const std::string c = Campo(posicao, 1);
    if (c.empty()) return ' ';
    return c.size() == 1 ? c[0] : '?';
}

void TLinhaRetorno::Invalido(int posicao, int largura, const char* tipo) const {
    throw rtl::EConvertError(rtl::Format("Linha %d do retorno, posições %d a %d: \"%s\" não é %s", FNumero, posicao,
                                         posicao + largura - 1, Campo(posicao, largura), tipo));
}

int64_t TLinhaRetorno::Inteiro(int posicao, int largura) const {
    const std::string s = rtl::Trim(Campo(posicao, largura));
    // Eighteen digits always fit in an int64_t, so stoll cannot overflow. Leading zeros count
    // towards the limit.
    if (!rtl::IsDigits(s) || s.size() > 18) Invalido(posicao, largura, "um número válido");
    return std::stoll(s);
}

Currency TLinhaRetorno::Valor(int posicao, int largura) const {
    const std::string s = rtl::Trim(Campo(posicao, largura));
    // The limit is lower than in Inteiro because of the multiplication by 100 below: sixteen
    // digits still fit in 64 bits afterwards, seventeen might not.
    if (!rtl::IsDigits(s) || s.size() > 16) Invalido(posicao, largura, "um valor válido");
    // Cents are scaled to Currency units: "0000000012345" becomes 1234500 units, which is 123.45.
    return Currency::FromUnits(std::stoll(s) * 100);
}

namespace {

bool SemData(std::string_view s) {
    // Also true for an empty text, which is why the callers compare the size first; otherwise a
    // field missing from a short line would pass as an unset date.
    return s.find_first_not_of("0 ") == std::string_view::npos;
}

} // namespace

// Zeros or blanks are what a bank writes where an event has no date (a credit date before liquidation).
TDateTime TLinhaRetorno::Data6(int posicao) const {
    const std::string s = Campo(posicao, 6);
    if (s.size() == 6 && SemData(s)) return 0;
    TDateTime d;
    if (s.size() != 6 || !rtl::IsDigits(s)) Invalido(posicao, 6, "uma data válida");
    int ano = std::stoi(s.substr(4, 2));
    // 70 becomes 1970 and 69 becomes 2069.
    ano += ano > 69 ? 1900 : 2000;
    if (!rtl::TryEncodeDate(ano, std::stoi(s.substr(2, 2)), std::stoi(s.substr(0, 2)), d))
        Invalido(posicao, 6, "uma data válida");
    return d;
}

TDateTime TLinhaRetorno::Data8(int posicao) const {
    const std::string s = Campo(posicao, 8);
    if (s.size() == 8 && SemData(s)) return 0;
    TDateTime d;
    if (s.size() != 8 || !rtl::IsDigits(s) ||
        !rtl::TryEncodeDate(std::stoi(s.substr(4, 4)), std::stoi(s.substr(2, 2)), std::stoi(s.substr(0, 2)), d))
        Invalido(posicao, 8, "uma data válida");
    return d;
}

void CarregarLinhas(const std::string& arquivo, rtl::TStringList& linhas) {
    // Binary mode keeps the bytes as they are, so the encoding is judged on the real content.
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw rtl::Exception(rtl::Format("O arquivo %s não pode ser lido", arquivo));
    std::stringstream ss;
    ss << in.rdbuf();
    std::string texto = ss.str();
    // Must go before the lines are split: left in place, it would count as a character and shift
    // every position of the header by one.
    if (texto.rfind("\xEF\xBB\xBF", 0) == 0) texto.erase(0, 3);
    // Decided for the file as a whole: one invalid sequence anywhere makes all of it be read as
    // Latin-1.
    if (!Ascii(texto) && !Utf8Valido(texto)) texto = Latin1ParaUtf8(texto);
    linhas.SetText(texto);
}

// The trailer is checked first, so a truncated file is reported as incomplete before any detail is
// looked at. The header's type and length are left to the caller, and the list must not be empty.
void ChecarRegistros400(const rtl::TStringList& retorno) {
    const int n = retorno.Count();
    const TLinhaRetorno ultima(retorno[n - 1], n);
    if (n < 2 || ultima.Caractere(1) != '9')
        throw rtl::Exception(rtl::Format(
            "Linha %d do retorno: o arquivo termina sem o registro trailer (tipo 9); o arquivo está incompleto", n));
    if (ultima.Tamanho() != 400)
        throw rtl::Exception(
            rtl::Format("Linha %d do retorno tem %d caracteres; o registro tem 400", n, ultima.Tamanho()));
    for (int i = 1; i < n - 1; ++i) {
        const TLinhaRetorno d(retorno[i], i + 1);
        if (d.Caractere(1) != '1')
            throw rtl::Exception(rtl::Format(
                "Linha %d do retorno: registro de tipo \"%s\" desconhecido no layout CNAB400", i + 1, d.Campo(1, 1)));
        if (d.Tamanho() != 400)
            throw rtl::Exception(
                rtl::Format("Linha %d do retorno tem %d caracteres; o registro tem 400", i + 1, d.Tamanho()));
    }
}

} // namespace cnab

} // namespace billing
