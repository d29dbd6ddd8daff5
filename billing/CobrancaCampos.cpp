// Field formatting, check digits and the due-date factor.
#include "billing/Cobranca.h"

#include <cctype>
#include <cmath>
#include <deque>
#include <mutex>
#include <string>

namespace billing {

namespace {

// Number fields that held something other than digits, the latest last: when a digit function meets such a
// character, its message names the field and the value instead of the bare character.
struct CampoNaoNumerico {
    // limpo is the cleaned text that ValorDigito searches for the offending character; valor keeps
    // the text as it was passed in, so the message quotes what the caller wrote.
    std::string campo, valor, limpo;
};
// One list shared by all threads. AnotarCampo writes it and ValorDigito reads it, and both hold
// trava for the whole access; any new use of lista must do the same.
struct CamposNaoNumericos {
    std::mutex trava;
    std::deque<CampoNaoNumerico> lista;
};
// The static is built on the first call, and the language makes that construction thread-safe;
// only the contents need the mutex.
CamposNaoNumericos& NaoNumericos() {
    static CamposNaoNumericos c; // freed with the library, like every other static
    return c;
}

// Notes the field only if its cleaned text holds a non-digit. An empty limpo also returns here,
// because the search finds nothing in it.
void AnotarCampo(std::string_view campo, std::string_view valor, const std::string& limpo) {
    if (limpo.find_first_not_of("0123456789") == std::string::npos) return;
    auto& c = NaoNumericos();
    std::lock_guard<std::mutex> trava(c.trava);
    // The oldest entry leaves before the new one enters, so the list stays at 16 entries at most
    // however many bad fields come in.
    if (c.lista.size() >= 16) c.lista.pop_front();
    c.lista.push_back({std::string(campo), std::string(valor), limpo});
}

} // namespace

// Value of one digit character; anything else gets the run time's conversion error.
int ValorDigito(char c) {
    // Digits return before the lock is taken, so the usual case costs no synchronisation.
    if (c >= '0' && c <= '9') return c - '0';
    {
        auto& campos = NaoNumericos();
        std::lock_guard<std::mutex> trava(campos.trava);
        // Searched from the newest entry back: the match rests on the character alone, so among
        // several noted fields holding it the latest one is named.
        for (auto it = campos.lista.rbegin(); it != campos.lista.rend(); ++it)
            if (it->limpo.find(c) != std::string::npos)
                throw rtl::EConvertError(rtl::Format("O campo %s (\"%s\") não é um número", it->campo, it->valor));
    }
    throw rtl::EConvertError(rtl::Format("'%s' is not a valid integer value", std::string(1, c)));
}

namespace {

// Sum of the modulo-11 products with weights 2..base from the right.
int SomaMod11(std::string_view digits, int base) {
    int soma = 0;
    int peso = 2;
    // The test runs before the decrement, so i goes from size - 1 down to 0 without wrapping, and
    // an empty text gives a sum of 0.
    for (size_t i = digits.size(); i-- > 0;) {
        soma += ValorDigito(digits[i]) * peso;
        // After the weight base the cycle restarts at 2. For "123" with base 9 the sum is 3*2 +
        // 2*3 + 1*4 = 16.
        peso = peso >= base ? 2 : peso + 1;
    }
    return soma;
}

// Works as a whitelist of ASCII characters. Whatever is not listed, the question mark for one,
// ends up as a blank in LimparCampo.
bool CaractereAceito(char32_t c) {
    if (c == U' ' || (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
    static constexpr std::u32string_view pontuacao = U"`~'\"!@#$%^&*()_-+=|/\\{}[]:;,.<>";
    return pontuacao.find(c) != std::u32string_view::npos;
}

// Knows capitals only, so the text must be upper-cased before it gets here. A character without a
// case becomes one blank, which keeps the positions after it in place.
char32_t SemAcento(char32_t c) {
    switch (c) {
    case U'À':
    case U'Á':
    case U'Â':
    case U'Ã':
    case U'Ä':
        return U'A';
    case U'Ç':
        return U'C';
    case U'È':
    case U'É':
    case U'Ê':
    case U'Ë':
        return U'E';
    case U'Ì':
    case U'Í':
    case U'Î':
    case U'Ï':
        return U'I';
    case U'Ñ':
        return U'N';
    case U'Ò':
    case U'Ó':
    case U'Ô':
    case U'Õ':
    case U'Ö':
        return U'O';
    case U'Ù':
    case U'Ú':
    case U'Û':
    case U'Ü':
        return U'U';
    default:
        return U' ';
    }
}

// Combining marks left over once the text is composed: an accent with no letter of its own to fold into.
bool MarcaCombinante(char32_t c) {
    return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool EhControleOuBranco(char32_t c) {
    return c <= U' ';
}

// Upper-cased, trimmed and folded to the accepted characters (always ASCII afterwards).
std::string LimparCampo(std::string_view texto) {
    // most fields are plain ASCII digits: no decoding needed
    bool ascii = true;
    // A single byte of 0x80 or more sends the whole text down the decoding path below.
    for (char ch : texto)
        ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii) {
        size_t ini = 0;
        size_t fim = texto.size();
        // Trims control characters as well as blanks, by the same rule as EhControleOuBranco on
        // the decoded path.
        while (ini < fim && static_cast<unsigned char>(texto[ini]) <= ' ')
            ++ini;
        while (fim > ini && static_cast<unsigned char>(texto[fim - 1]) <= ' ')
            --fim;
        std::string out(texto.substr(ini, fim - ini));
        // Replaces one for one: a tab or line break inside the text turns into a blank and the
        // length does not change.
        for (char& ch : out) {
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
            else if (!CaractereAceito(static_cast<char32_t>(ch)))
                ch = ' ';
        }
        return out;
    }
    // composed first, so that an accent stored apart from its letter folds with it ("Ace\u0301m" is "ACEM")
    std::u32string s = rtl::Utf8Decode(texto);
    rtl::ComposeNfc(s);
    // Must come before the folding loop, since SemAcento has no cases for small accented letters
    // and would blank them.
    for (char32_t& c : s)
        c = rtl::UnicodeUpper(c);
    size_t ini = 0;
    size_t fim = s.size();
    while (ini < fim && EhControleOuBranco(s[ini]))
        ++ini;
    while (fim > ini && EhControleOuBranco(s[fim - 1]))
        --fim;
    std::string out;
    out.reserve(fim - ini);
    for (size_t i = ini; i < fim; ++i) {
        char32_t c = s[i];
        // Dropped rather than blanked, so a stray accent takes up no position in a fixed-width
        // field.
        if (MarcaCombinante(c)) continue;
        if (!CaractereAceito(c)) c = SemAcento(c);
        // By now c is an accepted ASCII character or a result of SemAcento, so it fits in one
        // byte.
        out += static_cast<char>(c);
    }
    return out;
}

} // namespace

// Weights 2 and 1 alternate from the right, and a two-digit product adds its two digits. For "18":
// 8*2 = 16 adds 7, 1*1 adds 1, the sum is 8 and the digit is 2.
std::string DigitoMod10(std::string_view digits) {
    int soma = 0;
    int peso = 2;
    for (size_t i = digits.size(); i-- > 0;) {
        int p = ValorDigito(digits[i]) * peso;
        soma += p / 10 + p % 10;
        peso = peso == 2 ? 1 : 2;
    }
    // A sum that is a multiple of 10, including the 0 of an empty text, gives 10 here and is
    // written as "0" to stay one character long.
    int d = 10 - soma % 10;
    return std::string(1, static_cast<char>('0' + (d == 10 ? 0 : d)));
}

// With resto the bare remainder comes back, which runs from 0 to 10 and so can be two characters
// long. Otherwise the digit is 11 minus the remainder: "123" with base 9 sums to 16, leaves 5 and
// gives "6".
std::string DigitoMod11(std::string_view digits, int base, bool resto) {
    int r = SomaMod11(digits, base) % 11;
    if (resto) return rtl::IntToStr(r);
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit; both become "0".
    int d = 11 - r;
    return std::string(1, static_cast<char>('0' + (d > 9 ? 0 : d)));
}

std::string DigitoMod11Base9(std::string_view digits) {
    return DigitoMod11(digits, 9, false);
}

// Differs from DigitoMod11 only in the case of remainder 0, which gives "1" here instead of "0".
// Remainders 2 to 10 give 9 down to 1.
std::string DigitoMod11ZeroUm(std::string_view digits, int base, bool resto) {
    int r = SomaMod11(digits, base) % 11;
    if (resto) return rtl::IntToStr(r);
    if (r == 0) return "1";
    if (r == 1) return "0";
    return rtl::IntToStr(11 - r);
}

// The weights are matched from the left, so a shorter text uses the first ones. The first weight
// is 0: that character does not change the result but must still be a digit. For "012" the sum is
// 0 + 1*1 + 2*9 = 19 and the result is "9".
std::string DigitoPesos1973(std::string_view digits) {
    static constexpr std::string_view pesos = "019731973197319731973";
    // Checked first because the loop below indexes pesos by the position in digits.
    if (digits.size() > pesos.size())
        throw rtl::Exception(
            rtl::Format("O texto \"%s\" tem mais de %d dígitos", std::string(digits), static_cast<int>(pesos.size())));
    int soma = 0;
    for (size_t i = 0; i < digits.size(); ++i)
        soma += ValorDigito(digits[i]) * (pesos[i] - '0');
    return rtl::IntToStr(soma % 10);
}

int DigitoAsbaceMod10(std::string_view digits) {
    int soma = 0;
    int peso = 2;
    for (size_t i = digits.size(); i-- > 0;) {
        int p = ValorDigito(digits[i]) * peso;
        // For products up to 18, taking off 9 equals adding the two digits: 16 gives 7 either way.
        // The result matches DigitoMod10, but as a number.
        soma += p > 9 ? p - 9 : p;
        peso = peso == 2 ? 1 : 2;
    }
    int r = soma % 10;
    return r == 0 ? 0 : 10 - r;
}

// primeiroDigito is both input and output: remainder 1 would need the digit 10, so the first digit
// is raised and the sum redone. For "70" with first digit 3 the sum is 3*2 + 0*3 + 7*4 = 34,
// remainder 1; with 4 it is 36, remainder 3, and the result is 8.
int DigitoAsbaceMod11(std::string_view digits, int& primeiroDigito) {
    // Ten values of the first digit give ten different remainders, so this ends within two passes.
    for (int passo = 0; passo < 11; ++passo) {
        std::string t(digits);
        t += rtl::IntToStr(primeiroDigito);
        // Relies on the resto form of DigitoMod11, with weights 2 to 7; the appended first digit
        // gets weight 2.
        int r = rtl::StrToInt(DigitoMod11(t, 7, true));
        if (r == 1) {
            primeiroDigito = primeiroDigito + 1 > 9 ? 0 : primeiroDigito + 1;
            continue;
        }
        return r == 0 ? 0 : 11 - r;
    }
    return 0; // not reached
}

// d1 is turned into text only after the second call, which may have changed it. "70" starts with
// d1 = 3 and ends as "48".
std::string DuploDigitoAsbace(std::string_view digits) {
    int d1 = DigitoAsbaceMod10(digits);
    int d2 = DigitoAsbaceMod11(digits, d1);
    return rtl::IntToStr(d1) + rtl::IntToStr(d2);
}

namespace {

// Aligns, cuts and pads a text that is already cleaned.
std::string AjustarLimpo(std::string s, int largura, bool esquerda, char preenchimento) {
    // Must precede the conversion to size_t, where a negative width would become a huge one.
    if (largura <= 0) return {};
    const size_t w = static_cast<size_t>(largura);
    // Left alignment keeps the start of a long text and right alignment keeps the end: "ABCDE" in
    // 3 positions gives "ABC" or "CDE".
    if (s.size() >= w) {
        if (esquerda)
            s.resize(w);
        else
            s.erase(0, s.size() - w);
        return s;
    }
    if (esquerda)
        s.append(w - s.size(), preenchimento);
    else
        s.insert(0, w - s.size(), preenchimento);
    return s;
}

} // namespace

std::string AjustarCampo(std::string_view texto, int largura, bool esquerda, char preenchimento) {
    // Only letters and digits are taken as padding; any other character pads with blanks. The cast
    // keeps negative char values out of isalnum, which is not defined for them.
    if (!std::isalnum(static_cast<unsigned char>(preenchimento)))
        preenchimento = ' ';
    else if (preenchimento >= 'a' && preenchimento <= 'z')
        preenchimento = static_cast<char>(preenchimento - 'a' + 'A'); // the cleaned text is upper-case already
    if (largura <= 0) return {};
    return AjustarLimpo(LimparCampo(texto), largura, esquerda, preenchimento);
}

rtl::Exception CampoNaoCabe(std::string_view campo, std::string_view valor, int largura) {
    return rtl::Exception(rtl::Format("O campo %s (\"%s\") não cabe em %d %s", std::string(campo), std::string(valor),
                                      largura, largura == 1 ? "posição" : "posições"));
}

// Right-aligns with zeros and refuses to lose significant characters. In 4 positions "12" gives
// "0012", "000123" gives "0123", and "12345" throws because the "1" would be cut.
std::string AjustarNumero(std::string_view texto, int largura, std::string_view campo) {
    // plain digits need no cleaning
    bool digitos = true;
    for (char c : texto)
        digitos = digitos && c >= '0' && c <= '9';
    std::string s = digitos ? std::string(texto) : LimparCampo(texto);
    // A field with other characters is not rejected here; it is noted so that ValorDigito can name
    // it if a check digit is later taken over it.
    if (!digitos) AnotarCampo(campo, texto, s);
    // A negative width skips this check and comes out of AjustarLimpo as an empty text.
    if (largura >= 0 && s.size() > static_cast<size_t>(largura)) {
        std::string_view cortado = std::string_view(s).substr(0, s.size() - largura);
        if (cortado.find_first_not_of('0') != std::string_view::npos)
            throw CampoNaoCabe(campo, texto, largura);
    }
    return AjustarLimpo(std::move(s), largura, false, '0');
}

// Starts at the first minus sign or nonzero digit and skips whatever precedes it, not just zeros:
// "00-5" gives "-5". A text of zeros gives an empty one.
std::string SemZerosEsquerda(std::string_view texto) {
    for (size_t i = 0; i < texto.size(); ++i) {
        char c = texto[i];
        if (c == '-' || (c >= '1' && c <= '9')) return std::string(texto.substr(i));
    }
    return {};
}

// Counts whole days, dropping the time of day. 2025-02-21 is day 9999 from the first base; the
// next day the count restarts at 1000, which keeps the factor at four digits.
std::string FatorVencimentoBoleto(TDateTime data) {
    static const TDateTime reinicio = rtl::EncodeDate(2025, 2, 22);
    static const TDateTime base = rtl::EncodeDate(1997, 10, 7);
    long long fator;
    if (data >= reinicio)
        fator = static_cast<long long>(std::trunc(data - reinicio)) + 1000;
    else
        fator = static_cast<long long>(std::trunc(data - base));
    return rtl::IntToStr(fator);
}

// ---- edit masks ----

namespace {

enum class Posicao { Literal, Digito, DigitoOuSinal, Letra, Alfanumerico, Qualquer };

// literal matters only for the type Literal, and caixa only for the positions that take a
// character from the value.
struct ItemMascara {
    Posicao tipo;
    char32_t literal = 0;
    int caixa = 0; // 1 upper, -1 lower
};

bool Aceita(Posicao tipo, char32_t c) {
    auto digito = c >= U'0' && c <= U'9';
    auto letra = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c >= 0xC0;
    switch (tipo) {
    case Posicao::Digito:
        return digito;
    case Posicao::DigitoOuSinal:
        return digito || c == U'+' || c == U'-' || c == U' ';
    case Posicao::Letra:
        return letra;
    case Posicao::Alfanumerico:
        return letra || digito;
    default:
        return true;
    }
}

} // namespace

std::string AplicarMascara(std::string_view mascara, std::string_view valor) {
    // Fields: the mask, then the "save literals" flag and the blank character, split at unescaped ';'.
    std::vector<std::string> campos(1);
    for (size_t i = 0; i < mascara.size(); ++i) {
        if (mascara[i] == '\\' && i + 1 < mascara.size()) {
            // The backslash is kept with its character, because the second pass over the mask
            // needs it to treat that character as a literal.
            campos.back() += mascara[i];
            campos.back() += mascara[++i];
        } else if (mascara[i] == ';') {
            campos.emplace_back();
        } else {
            campos.back() += mascara[i];
        }
    }
    // Literals count as saved unless the second field is exactly "0"; a mask without that field
    // expects them in the value.
    const bool salvaLiterais = !(campos.size() > 1 && campos[1] == "0");
    char32_t branco = U'_';
    if (campos.size() > 2 && !campos[2].empty()) branco = rtl::Utf8Decode(campos[2])[0];

    const std::u32string m = rtl::Utf8Decode(campos[0]);
    std::vector<ItemMascara> itens;
    bool alinharDireita = false;
    int caixa = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        char32_t c = m[i];
        switch (c) {
        case U'!':
            alinharDireita = true;
            continue;
        case U'>':
            if (i + 1 < m.size() && m[i + 1] == U'<') {
                caixa = 0;
                ++i;
            } else {
                caixa = 1;
            }
            continue;
        case U'<':
            caixa = -1;
            continue;
        case U'\\':
            if (i + 1 < m.size()) itens.push_back({Posicao::Literal, m[++i]});
            continue;
        case U'0':
        // Both digit codes give the same item, as do the upper and lower case forms of the letter
        // codes below: required and optional positions are not told apart.
        case U'9':
            itens.push_back({Posicao::Digito, 0, caixa});
            continue;
        case U'#':
            itens.push_back({Posicao::DigitoOuSinal, 0, caixa});
            continue;
        case U'L':
        case U'l':
            itens.push_back({Posicao::Letra, 0, caixa});
            continue;
        case U'A':
        case U'a':
            itens.push_back({Posicao::Alfanumerico, 0, caixa});
            continue;
        case U'C':
        case U'c':
            itens.push_back({Posicao::Qualquer, 0, caixa});
            continue;
        case U':':
            // Separators come from the current format settings, so the same mask can give
            // different text under other settings.
            itens.push_back({Posicao::Literal, static_cast<char32_t>(rtl::FormatSettings().TimeSeparator)});
            continue;
        case U'/':
            itens.push_back({Posicao::Literal, static_cast<char32_t>(rtl::FormatSettings().DateSeparator)});
            continue;
        case U'_':
            itens.push_back({Posicao::Literal, U' '});
            continue;
        default:
            itens.push_back({Posicao::Literal, c});
        }
    }

    std::u32string dados = rtl::Utf8Decode(valor);
    // Without literals, the value is cut or padded to exactly one character per position. With
    // "000;0;_" the value "5" becomes "5__", and with "!000;0;_" it becomes "__5".
    if (!salvaLiterais) {
        size_t posicoes = 0;
        for (auto& it : itens)
            posicoes += it.tipo != Posicao::Literal;
        if (dados.size() > posicoes) // a reversed mask ("!") fills from the right and drops what is left over
            dados = alinharDireita ? dados.substr(dados.size() - posicoes) : dados.substr(0, posicoes);
        if (dados.size() < posicoes) {
            std::u32string brancos(posicoes - dados.size(), branco);
            dados = alinharDireita ? brancos + dados : dados + brancos;
        }
    }

    std::u32string out;
    size_t j = 0;
    for (auto& it : itens) {
        if (it.tipo == Posicao::Literal) {
            // A literal in the value is skipped only where it matches the mask; otherwise the
            // character is left for the next position.
            if (salvaLiterais && j < dados.size() && dados[j] == it.literal) ++j;
            out += it.literal;
            continue;
        }
        // A rejected character is used up and shown as the blank, so the ones after it keep their
        // places. With "00.000-000;0;_" the value "01310100" gives "01.310-100".
        char32_t c = j < dados.size() ? dados[j++] : branco;
        if (c != branco && !Aceita(it.tipo, c)) c = branco;
        if (it.caixa > 0)
            c = rtl::UnicodeUpper(c);
        else if (it.caixa < 0)
            c = rtl::UnicodeLower(c);
        out += c;
    }
    return rtl::Utf8Encode(out);
}

} // namespace billing
