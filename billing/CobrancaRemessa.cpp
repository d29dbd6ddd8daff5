// Remittance files: the component's GerarRemessa and the fixed-width records the banks' writers build.
#include "billing/CobrancaRemessa.h"

#include "platform/rtl/SafeFile.h"

#include <charconv>
#include <cstring>
#include <type_traits>

namespace billing {

// Generates a remittance file and supplies the record builder its lines are made with. The bank of
// the first title selects the writer, which fills a list of lines, and the list goes to disk only
// if the dispatch reports success. A record starts as blanks, and each field call reserves its
// place, checks and cleans the value and writes it there; the finished line is taken out once its
// full length is reserved. Bad title data raises rtl::Exception, while a wrong record layout
// raises std::logic_error.
bool TCobranca::GerarRemessa() {
    if (FTitulos.Count() == 0)
        throw rtl::Exception("Não há títulos para gerar arquivo remessa. A coleção de títulos está vazia");
    rtl::TStringList remessa;
    // Anything but a remittance or a test remittance becomes a plain remittance. This changes the
    // component itself, so the new type is still there after the call.
    if (TipoMovimento != tmRemessa && TipoMovimento != tmRemessaTeste) TipoMovimento = tmRemessa;
    // The first title speaks for the whole batch: the banks of the others are not compared with
    // it.
    const std::string codigo = cnab::CodigoBancoTitulo(FTitulos[0]);
    const bool gravar = DespacharBanco<TGerarRemessa>(
        codigo, ops::GerarRemessa, "Processamento de arquivos remessa / retorno para o banco %s não está disponível",
        "A geração de arquivo remessa para o banco %s não está disponível", "", *this, remessa);
    // When the writer answers false no file is touched, and the caller gets that same false.
    if (gravar) cnab::GravarLinhas(remessa, NomeArquivo);
    return gravar;
}

// ---------------------------------------------------------------------------------------------------------------
// Record helpers

namespace cnab {

namespace {

// What AjustarCampo makes of each ASCII character: letters upper-cased, the accepted punctuation kept, anything
// else a blank.
struct TabelaAscii {
    char c[128];
    constexpr TabelaAscii() : c() {
        // The blank is in the list. The question mark is not, so it becomes a blank like any
        // control character.
        constexpr std::string_view aceitos = "`~'\"!@#$%^&*()_-+=|/\\{}[]:;,.<> ";
        for (int i = 0; i < 128; ++i) {
            char ch = static_cast<char>(i);
            if (ch >= 'a' && ch <= 'z')
                c[i] = static_cast<char>(ch - 'a' + 'A');
            else if ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || aceitos.find(ch) != std::string_view::npos)
                c[i] = ch;
            else
                c[i] = ' ';
        }
    }
};
constexpr TabelaAscii kAscii;

// The same for the Latin-1 letters (U+0080 to U+00FF, two bytes in UTF-8): upper-cased, the accented vowels, Ç and
// Ñ folded to their plain letters, anything else a blank.
struct TabelaLatin {
    char c[128];
    constexpr TabelaLatin() : c() {
        for (int i = 0; i < 128; ++i) {
            int cp = 0x80 + i;
            // Lower case lies 0x20 above upper case in this block, so one set of ranges below
            // serves both: ã is 0xE3, becomes 0xC3 and gives A. 0xF7 is the division sign, not a
            // letter, and 0xFF has no capital in this block; both stay put and end as blanks.
            if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) cp -= 0x20;
            char letra = ' ';
            if (cp >= 0xC0 && cp <= 0xC4) letra = 'A';
            if (cp == 0xC7) letra = 'C';
            if (cp >= 0xC8 && cp <= 0xCB) letra = 'E';
            if (cp >= 0xCC && cp <= 0xCF) letra = 'I';
            if (cp == 0xD1) letra = 'N';
            if (cp >= 0xD2 && cp <= 0xD6) letra = 'O';
            if (cp >= 0xD9 && cp <= 0xDC) letra = 'U';
            c[i] = letra;
        }
    }
};
constexpr TabelaLatin kLatin;

bool SoAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Blanks and control characters cut from both ends.
std::string_view Aparado(std::string_view s) {
    // The result is a view into the caller's text, not a copy. The casts to unsigned matter where
    // char is signed: the bytes of an accented letter would otherwise be negative and be cut as if
    // they were blanks.
    size_t ini = 0, fim = s.size();
    while (ini < fim && static_cast<unsigned char>(s[ini]) <= ' ')
        ++ini;
    while (fim > ini && static_cast<unsigned char>(s[fim - 1]) <= ' ')
        --fim;
    return s.substr(ini, fim - ini);
}

// True for an empty text, which is how a blank number gets as far as Digitos and is written as
// zeros.
bool SoDigitosAscii(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The digits of a text typed with punctuation (CPF, CNPJ, CEP) into `digitos` (room for `n`), or nothing when it
// holds anything else; how many digits there are (they may be more than `n`: the excess is not kept).
bool DigitosSemPontuacao(std::string_view texto, char* digitos, size_t n, size_t& quantos) {
    quantos = 0;
    for (char c : Aparado(texto)) {
        if (c >= '0' && c <= '9') {
            // Counting goes on after the buffer is full, so the caller can tell from `quantos`
            // that digits were left out.
            if (quantos < n) digitos[quantos] = c;
            ++quantos;
        } else if (c != '.' && c != '/' && c != '-' && c != ' ') {
            return false;
        }
    }
    return true;
}

// A number written from the right end of its field, zeros on the left; false when its digits do not fit.
bool DaDireita(char* destino, int largura, uint64_t v) {
    // For 1234 in a width of 6 the loop writes 4, 3, 2, 1 from the right and leaves i at 2, and
    // two zeros fill the front: "001234". For 1234567 the six places run out with 1 still in v, so
    // the result is false, with the field already overwritten. Zero skips the loop and gives all
    // zeros.
    int i = largura;
    for (; i > 0 && v != 0; v /= 10)
        destino[--i] = static_cast<char>('0' + v % 10);
    std::memset(destino, '0', static_cast<size_t>(i));
    return v == 0;
}

std::string Identificacao(const TTitulo* t) {
    return t ? rtl::Format(" (Nosso número: %s / Seu número: %s)", t->NossoNumero, t->SeuNumero) : std::string();
}

} // namespace

// Blanks everywhere, so a reserved field that is left unwritten is blank. `titulo` may be null: it
// only serves to identify the title in error messages. It is kept as a pointer, so the title must
// outlive the record.
TRegistro::TRegistro(int tamanho, const TTitulo* titulo)
    : FLinha(static_cast<size_t>(tamanho), ' '), FTamanho(tamanho), FTitulo(titulo) {}

void TRegistro::ForaDoLugar(int posicao, int largura) const {
    throw std::logic_error(
        rtl::Format("campo na posição %d (largura %d) fora do lugar: o registro vai até %d", posicao, largura, FPos));
}

void TRegistro::LarguraErrada(int posicao, int largura, std::string_view valor, std::string_view nomeCampo) const {
    throw std::logic_error(rtl::Format("campo %s na posição %d: \"%s\" não tem %d caracteres", std::string(nomeCampo),
                                       posicao, std::string(valor), largura));
}

// Returns quietly for valid text and throws otherwise, with each bad byte spelled in hexadecimal
// so that the message itself stays readable.
void TRegistro::ExigirUtf8(std::string_view texto, std::string_view nomeCampo) const {
    std::string legivel;
    bool valido = true;
    for (size_t i = 0; i < texto.size();) {
        const size_t em = i;
        // U+FFFD is what the decoder gives for bad bytes, but it is also a character that can
        // really be in the text; its three bytes tell the two apart. After a bad byte the scan
        // resumes at the very next one, so a good character right behind it is not lost.
        if (rtl::Utf8Next(texto, i) == 0xFFFD && texto.substr(em, 3) != "\xEF\xBF\xBD") {
            valido = false;
            i = em + 1;
            legivel += rtl::Format("\\x%02X", static_cast<unsigned char>(texto[em]));
        } else {
            legivel.append(texto.substr(em, i - em));
        }
    }
    if (!valido)
        throw rtl::Exception(rtl::Format("O campo %s tem bytes que não são texto UTF-8: \"%s\"%s",
                                         std::string(nomeCampo), legivel, Identificacao(FTitulo)));
}

// Cleans a text and fits it to its field. Left alignment keeps the beginning and pads after it;
// right alignment keeps the end and pads before it. The first three paths write one byte per
// character through the tables, and text they cannot handle goes to AjustarCampo.
void TRegistro::Texto(char* destino, int largura, std::string_view texto, bool esquerda,
                      std::string_view nomeCampo) const {
    const size_t w = static_cast<size_t>(largura);
    // trimmed by bytes: blanks and control characters are ASCII, and a multi-byte sequence never holds them
    const std::string_view t = Aparado(texto);
    // Portuguese text: ASCII and two-byte Latin letters, one character each once cleaned.
    char limpo[512];
    if (esquerda && t.size() <= sizeof limpo) {
        // aligned left: cleaned in one pass straight into the record, the rest of the text read only to see that it
        // needs no general cleaning
        const auto* p = reinterpret_cast<const unsigned char*>(t.data());
        const auto* const fim = p + t.size();
        size_t n = 0;
        while (p < fim) {
            const unsigned char c = *p;
            char letra;
            if (c < 0x80) {
                letra = kAscii.c[c];
                ++p;
            } else if ((c == 0xC2 || c == 0xC3) && p + 1 < fim && (p[1] & 0xC0) == 0x80) {
                // The two lead bytes accepted cover U+0080 to U+00FF, so the index stays within 0
                // to 127. For ã, bytes C3 A3, 3 << 6 | 0x23 is 0xE3, and less 0x80 that is entry
                // 0x63.
                letra = kLatin.c[((c & 0x1F) << 6 | (p[1] & 0x3F)) - 0x80];
                p += 2;
            } else {
                // Starts again from the original text and overwrites whatever this loop has
                // already put in the field. The copy takes w bytes, so AjustarCampo has to return
                // at least that many.
                ExigirUtf8(texto, nomeCampo);
                const std::string ajustado = AjustarCampo(texto, largura, esquerda, ' ');
                std::memcpy(destino, ajustado.data(), w);
                return;
            }
            // n goes on counting past the width while nothing more is written, so an invalid byte
            // in the part cut off is still found.
            if (n < w) destino[n] = letra;
            ++n;
        }
        if (n < w) std::memset(destino + n, ' ', w - n);
        return;
    }
    // Reached by right-aligned text and by text longer than the buffer. In pure ASCII a byte is a
    // character, so the part to keep can be picked before cleaning: "12345" in a width of 3 gives
    // "123" on the left and "345" on the right.
    if (SoAscii(t)) {
        const size_t n = std::min(t.size(), w);
        const char* origem = esquerda ? t.data() : t.data() + (t.size() - n);
        char* alvo = esquerda ? destino : destino + (w - n);
        for (size_t i = 0; i < n; ++i)
            alvo[i] = kAscii.c[static_cast<unsigned char>(origem[i])];
        std::memset(esquerda ? destino + n : destino, ' ', w - n);
        return;
    }
    size_t n = 0;
    bool geral = false;
    for (size_t i = 0; i < t.size() && !geral; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        // Tested before each write, as both branches below store one character. Text that cleans
        // to more than 512 characters goes to the general path.
        if (n == sizeof limpo) {
            geral = true;
        } else if (c < 0x80) {
            limpo[n++] = kAscii.c[c];
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < t.size() &&
                   (static_cast<unsigned char>(t[i + 1]) & 0xC0) == 0x80) {
            limpo[n++] = kLatin.c[((c & 0x1F) << 6 | (static_cast<unsigned char>(t[i + 1]) & 0x3F)) - 0x80];
            ++i;
        } else {
            geral = true; // anything else: the general cleaning
        }
    }
    if (geral) {
        ExigirUtf8(texto, nomeCampo);
        const std::string ajustado = AjustarCampo(texto, largura, esquerda, ' ');
        std::memcpy(destino, ajustado.data(), w);
        return;
    }
    // The cut is made after cleaning, when each character is one byte, so it cannot split an
    // accented letter.
    const size_t k = std::min(n, w);
    std::memcpy(esquerda ? destino : destino + (w - k), esquerda ? limpo : limpo + (n - k), k);
    std::memset(esquerda ? destino + k : destino, ' ', w - k);
}

TRegistro& TRegistro::A(int posicao, int largura, std::string_view texto, std::string_view nomeCampo) {
    Texto(Reservar(posicao, largura), largura, texto, true, nomeCampo);
    return *this;
}

TRegistro& TRegistro::A(int posicao, int largura, std::initializer_list<std::string_view> partes,
                        std::string_view nomeCampo) {
    // Joins the parts with one blank between them, then writes them as a single text. An empty
    // part still brings its blank: "A", "" and "B" give two blanks in the middle.
    char junto[512];
    size_t n = 0;
    bool primeira = true;
    for (auto p : partes) {
        // The extra 1 is room for the separator. Nothing has been reserved yet, so starting over
        // on the heap does not take the field twice.
        if (n + p.size() + 1 > sizeof junto) {
            // a text too long for the buffer: joined on the heap
            std::string longo;
            bool inicio = true;
            for (auto q : partes) {
                if (!inicio) longo += ' ';
                longo += q;
                inicio = false;
            }
            return A(posicao, largura, std::string_view(longo), nomeCampo);
        }
        if (!primeira) junto[n++] = ' ';
        std::memcpy(junto + n, p.data(), p.size());
        n += p.size();
        primeira = false;
    }
    return A(posicao, largura, std::string_view(junto, n), nomeCampo);
}

TRegistro& TRegistro::ADireita(int posicao, int largura, std::string_view texto, std::string_view nomeCampo) {
    Texto(Reservar(posicao, largura), largura, texto, false, nomeCampo);
    return *this;
}

// Always throws. The callers depend on that, since they go straight on to write the digits.
void TRegistro::SoDigitos(std::string_view valor, std::string_view nomeCampo) const {
    throw rtl::Exception(rtl::Format("O campo %s só aceita dígitos: \"%s\"%s", std::string(nomeCampo),
                                     std::string(valor), Identificacao(FTitulo)));
}

void TRegistro::Digitos(char* destino, int largura, std::string_view digitos, std::string_view original,
                        std::string_view nomeCampo) {
    const size_t w = static_cast<size_t>(largura);
    // Only zeros may be cut from the front: "000123" in a width of 4 becomes "0123", while
    // "100123" would lose "10" and is refused. `original` is the value as it was given, for the
    // message.
    if (digitos.size() > w) {
        const std::string_view cortado = digitos.substr(0, digitos.size() - w);
        if (cortado.find_first_not_of('0') != std::string_view::npos) throw CampoNaoCabe(nomeCampo, original, largura);
        std::memcpy(destino, digitos.data() + (digitos.size() - w), w);
        return;
    }
    // Zeros go on the left, so "123" in a width of 5 is "00123" and an empty value is all zeros.
    std::memset(destino, '0', w - digitos.size());
    std::memcpy(destino + (w - digitos.size()), digitos.data(), digitos.size());
}

// For digits held as text. Blanks around them are dropped, but punctuation or a blank inside is an
// error; Inscricao is the one that accepts those.
TRegistro& TRegistro::N(int posicao, int largura, std::string_view numero, std::string_view nomeCampo) {
    char* destino = Reservar(posicao, largura);
    const std::string_view digitos = Aparado(numero);
    if (!SoDigitosAscii(digitos)) SoDigitos(numero, nomeCampo);
    Digitos(destino, largura, digitos, numero, nomeCampo);
    return *this;
}

TRegistro& TRegistro::N(int posicao, int largura, int64_t numero, std::string_view nomeCampo) {
    // a minus sign would land inside the digits ("0000-5")
    if (numero < 0)
        throw rtl::Exception(rtl::Format("O campo %s (%s) não pode ser negativo no arquivo", std::string(nomeCampo),
                                         rtl::IntToStr(numero)));
    if (!DaDireita(Reservar(posicao, largura), largura, static_cast<uint64_t>(numero))) {
        const std::string digitos = std::to_string(numero);
        throw CampoNaoCabe(nomeCampo, digitos, largura);
    }
    return *this;
}

// A registration number may come with its punctuation: "12.3-4" in a width of 6 is written
// "001234". Letters are refused.
TRegistro& TRegistro::Inscricao(int posicao, int largura, std::string_view numero, std::string_view nomeCampo) {
    char* destino = Reservar(posicao, largura);
    char digitos[64];
    size_t n;
    if (!DigitosSemPontuacao(numero, digitos, sizeof digitos, n)) SoDigitos(numero, nomeCampo);
    // The buffer has only the first 64 digits, while Digitos aligns from the right and needs the
    // last ones, so they are all collected again from the text.
    if (n > sizeof digitos) {
        std::string todos;
        for (char c : numero)
            if (c >= '0' && c <= '9') todos += c;
        Digitos(destino, largura, todos, numero, nomeCampo);
    } else {
        Digitos(destino, largura, std::string_view(digitos, n), numero, nomeCampo);
    }
    return *this;
}

TRegistro& TRegistro::CEP(int posicao, std::string_view cep, std::string_view nomeCampo) {
    char* destino = Reservar(posicao, 8);
    char digitos[8];
    size_t n;
    if (!DigitosSemPontuacao(cep, digitos, sizeof digitos, n)) SoDigitos(cep, nomeCampo);
    // Must come before the view below, which would otherwise reach past the eight digits stored.
    // Here extra zeros in front are refused too, not dropped as in N. A shorter code is filled on
    // the left: "1310-100" gives "01310100".
    if (n > 8)
        throw rtl::Exception(rtl::Format("O campo %s tem mais de 8 dígitos: \"%s\"%s", std::string(nomeCampo),
                                         std::string(cep), Identificacao(FTitulo)));
    Digitos(destino, 8, std::string_view(digitos, n), cep, nomeCampo);
    return *this;
}

TRegistro& TRegistro::Valor(int posicao, int largura, Currency valor, std::string_view nomeCampo) {
    // The field holds cents with no decimal mark: 1.234,56 in a width of 13 is "0000000123456".
    const int64_t centavos = valor.Cents();
    char* destino = Reservar(posicao, largura);
    // The sign is tested first, because a negative amount cast to unsigned would turn into a huge
    // number.
    if (centavos < 0 || !DaDireita(destino, largura, static_cast<uint64_t>(centavos)))
        throw rtl::Exception(rtl::Format("O valor %s (%s) não cabe no campo de %d dígitos do arquivo",
                                         rtl::FormatFloat("#,##0.00", valor.AsDouble()), std::string(nomeCampo),
                                         largura));
    return *this;
}

namespace {

// Day, month and year of a date; a batch repeats its few dates, so the last ones are remembered.
void DiaMesAno(TDateTime data, int& a, int& m, int& d) {
    // One slot of the cache. It starts at -1 so that a fresh slot is not taken for date 0.
    struct Lembrada {
        TDateTime data = -1;
        int a = 0, m = 0, d = 0;
    };
    // Each thread has its own slots, so no lock is needed.
    thread_local std::array<Lembrada, 64> lembradas;
    static_assert(std::is_trivially_destructible_v<decltype(lembradas)>); // nothing for the thread's end to destroy
    // The whole day number picks the slot: days 45000 and 45064 both fall in slot 8, and the later
    // one replaces the earlier. The full value is compared next, so a shared slot costs a new
    // decode but never gives a wrong date.
    Lembrada& l = lembradas[static_cast<size_t>(static_cast<int64_t>(data)) % lembradas.size()];
    if (l.data != data) {
        rtl::DecodeDate(data, l.a, l.m, l.d);
        l.data = data;
    }
    a = l.a;
    m = l.m;
    d = l.d;
}

// Writes the last two decimal digits of v, 7 as "07", and returns the place after them so that
// calls can be nested; the innermost call writes first.
char* Dois(char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

} // namespace

// An unset date (0) is written as zeros: the date 0 stands for is no date of any title.
TRegistro& TRegistro::Data6(int posicao, TDateTime data, std::string_view) {
    if (data == 0) return Zeros(posicao, 6);
    char* p = Reservar(posicao, 6);
    int a, m, d;
    DiaMesAno(data, a, m, d);
    // Day, month, then the year without its century: 5 March 2024 is "050324".
    Dois(Dois(Dois(p, d), m), a % 100);
    return *this;
}

TRegistro& TRegistro::Data8(int posicao, TDateTime data, std::string_view nomeCampo) {
    if (data == 0) return Zeros(posicao, 8);
    int a, m, d;
    DiaMesAno(data, a, m, d);
    // Dois keeps just two digits of the century, so without this check the year 10000 would be
    // written as "0000".
    if (a < 1 || a > 9999)
        throw rtl::Exception(
            rtl::Format("Data fora do intervalo do arquivo: %s (%s)", rtl::DateToStr(data), std::string(nomeCampo)));
    char* p = Reservar(posicao, 8);
    // 2024 is split into 20 and 24, which makes 5 March 2024 "05032024".
    Dois(Dois(Dois(Dois(p, d), m), a / 100), a % 100);
    return *this;
}

// Hour, minute and second, with the fraction dropped: 14:05:09 is "140509". Zero is not a special
// case as it is for dates, since it is midnight.
TRegistro& TRegistro::Hora6(int posicao, TDateTime data, std::string_view) {
    char* p = Reservar(posicao, 6);
    int h, n, s, z;
    rtl::DecodeTime(data, h, n, s, z);
    Dois(Dois(Dois(p, h), n), s);
    return *this;
}

// Callable only on a record being given up, because the text is moved out of it. The reserved
// fields must reach the exact size: a record of 240 filled up to 230 throws, although the blanks
// already make it the right length.
std::string TRegistro::Linha() && {
    if (FPos != FTamanho)
        throw std::logic_error(rtl::Format("registro com %d caracteres, esperados %d", FPos, FTamanho));
    return std::move(FLinha);
}

void GravarLinhas(const rtl::TStringList& linhas, const std::string& arquivo) {
    if (rtl::Trim(arquivo).empty()) throw rtl::Exception("Informe o nome do arquivo remessa");
    // whole or nothing: the old file stays until the new one is complete
    rtl::TSafeFile saida(arquivo);
    // Every line ends in CR LF, the last one included.
    for (const auto& l : linhas) {
        saida.Write(l);
        saida.Write("\r\n", 2);
    }
    saida.Commit();
}

// Removes just these four characters and checks nothing, so letters pass through, unlike in
// TRegistro::Inscricao.
std::string Inscricao(std::string_view numero) {
    std::string s;
    s.reserve(numero.size());
    for (char c : numero)
        if (c != '.' && c != '/' && c != '-' && c != ' ') s += c;
    return s;
}

std::string CodigoBancoTitulo(const TTitulo& t) {
    return CodigoBanco3(t.Cedente.ContaBancaria.Banco.Codigo());
}

} // namespace cnab

} // namespace billing
