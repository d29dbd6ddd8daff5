/*
 * Turns a command line into the printed fields, bar code and typed line of a bank slip, and hands
 * the title on when a slip itself is wanted. RunBoletoCommand gathers the options as text in a
 * map, ConferirBeneficiario checks and completes that map, and only then do the setters of Opcoes
 * copy it into a TTitulo. ContaDe decides which option each bank's bar code reads, and the checks,
 * the digit test and the help text rest on it. Misuse is thrown as UsoInvalido and ends in exit
 * code 2, while a std::exception ends in 1.
 */
#include "billing/BoletoCli.h"

#include "billing/BillingInit.h"
#include "billing/Cobranca.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <ostream>

namespace billing {

namespace {

// Has no base class, so a handler for std::exception does not take it. That keeps misuse apart
// from the errors of the library.
struct UsoInvalido {
    std::string mensagem;
};

// An empty value gives 0 and no error. Otherwise the date format is tried first and ISO second, so
// a text that both could read is taken as the former.
TDateTime LerData(const std::string& opcao, const std::string& valor) {
    if (valor.empty()) return 0;
    TDateTime d;
    if (!rtl::TryStrToDate(valor, d) && !rtl::TryIsoToDateTime(valor, d))
        throw UsoInvalido{"Data inválida em --" + opcao + ": \"" + valor + "\" (use dd/mm/aaaa)"};
    return d;
}

// Accepts "1.234,56", "1234,56" and "1234.56": an amount in reais and centavos, so at most two decimals.
double LerValor(const std::string& opcao, const std::string& valor) {
    // With a comma present a dot can only separate thousands and goes: "1.234,56" becomes
    // "1234,56". Without one the dot is taken as the decimal mark: "1234.56" becomes "1234,56".
    std::string v = valor;
    if (v.find(',') != std::string::npos)
        v = rtl::StringReplace(v, ".", "");
    else
        v = rtl::StringReplace(v, ".", ",");
    if (const auto virgula = v.rfind(','); virgula != std::string::npos) {
        // "1.234" without a comma has become "1,234" by now, so its three decimals are refused
        // here instead of being read as one real and a fraction. A longer tail that is not all
        // digits is left to the parse below.
        const std::string decimais = rtl::Trim(v.substr(virgula + 1));
        if (decimais.size() > 2 && rtl::IsDigits(decimais))
            throw UsoInvalido{"Valor com mais de duas casas decimais em --" + opcao + ": \"" + valor +
                              "\" (o boleto cobra reais e centavos)"};
    }
    double d;
    if (!rtl::TryStrToFloat(v, d)) throw UsoInvalido{"Valor inválido em --" + opcao + ": \"" + valor + "\""};
    return d;
}

// Sets no range: the callers decide what a number means. The option's name serves the message
// only.
int LerInteiro(const std::string& opcao, const std::string& valor) {
    int i;
    if (!rtl::TryStrToInt(valor, i)) throw UsoInvalido{"Número inválido em --" + opcao + ": \"" + valor + "\""};
    return i;
}

// 0 or 1: what a title registered or not reads from its account differs, so nothing else may stand for either.
int LerRegistrada(const std::string& valor) {
    // The same check serves the command, before the account rules are chosen, and the setter,
    // which stores the number.
    const int i = LerInteiro("registrada", valor);
    if (i != 0 && i != 1)
        throw UsoInvalido{"--registrada aceita 1 (cobrança registrada) ou 0 (sem registro), não \"" + valor + "\""};
    return i;
}

// Where a text stops being UTF-8 (npos: it is UTF-8 throughout). U+FFFD written as such is text like any other.
size_t ForaDeUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        // Utf8Next moves i past what it read, so the start is kept to look at the bytes again. It
        // gives 0xFFFD both for a malformed sequence and for a real U+FFFD, and only the three
        // bytes EF BF BD tell the second from the first.
        const size_t em = i;
        if (rtl::Utf8Next(s, i) == 0xFFFD && s.substr(em, 3) != "\xEF\xBF\xBD") return em;
    }
    return std::string_view::npos;
}

// A text as a message may show it: the bytes that are not UTF-8 as \xHH.
std::string Legivel(std::string_view s) {
    std::string r;
    for (size_t i = 0; i < s.size();) {
        const size_t em = i;
        if (rtl::Utf8Next(s, i) == 0xFFFD && s.substr(em, 3) != "\xEF\xBF\xBD") {
            // Goes on from the very next byte, however far Utf8Next had moved, so that one bad
            // byte costs one escape and the text after it is still read.
            i = em + 1;
            // A lone byte E7 comes out as the four characters \xE7. The cast keeps bytes above 127
            // from turning negative where char is signed.
            r += rtl::Format("\\x%02X", static_cast<unsigned char>(s[em]));
        } else {
            r.append(s.substr(em, i - em));
        }
    }
    return r;
}

// The name is tried as typed and then with "ed" in front, so "DuplicataMercantil" and
// "edDuplicataMercantil" give the same kind.
TEspecieDocumento LerEspecie(const std::string& valor) {
    if (auto o = EnumOrdinal(TEspecieDocumentoNames, valor)) return static_cast<TEspecieDocumento>(*o);
    if (auto o = EnumOrdinal(TEspecieDocumentoNames, "ed" + valor)) return static_cast<TEspecieDocumento>(*o);
    throw UsoInvalido{"Espécie de documento desconhecida: \"" + valor + "\" (por exemplo DuplicataMercantil)"};
}

// The digits of a document or postal code typed with its punctuation ("12.345.678/0001-95", "01310-100").
std::string Digitos(const std::string& opcao, const std::string& valor) {
    // Drops only blanks, dots, hyphens and slashes, and refuses other characters. An empty value
    // gives an empty result, so the callers have to check the length.
    std::string d;
    for (char c : valor) {
        if (c >= '0' && c <= '9')
            d += c;
        else if (std::string_view(" .-/").find(c) == std::string_view::npos)
            throw UsoInvalido{"Caractere inválido em --" + opcao + ": \"" + valor + "\""};
    }
    return d;
}

// Options that take no value: what to do with the slip.
constexpr const char* kSaidas[][2] = {
    {"visualizar", "mostra o boleto na janela de visualização"},
    {"imprimir", "imprime o boleto na impressora padrão"},
    {"imprimir-dialogo", "imprime o boleto escolhendo a impressora na caixa de impressão"}};

using Setter = std::function<void(TTitulo&, const std::string&)>;

// The name is written without its dashes and is also the key of the option in the map of values. A
// setter may throw UsoInvalido when the text does not fit its field.
struct Opcao {
    const char* nome;
    const char* ajuda;
    Setter aplicar;
};

// The order of this list is both the order of the help and the order in which the setters run,
// whatever the order on the command line. An option added here is parsed, listed and applied with
// no further change.
const std::vector<Opcao>& Opcoes() {
    static const std::vector<Opcao> opcoes = {
        {"banco", "código do banco (001, 237, 341 ...)",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.Banco.SetCodigo(v); }},
        {"agencia", "código da agência",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.CodigoAgencia = v; }},
        {"digito-agencia", "dígito da agência",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.DigitoAgencia = v; }},
        {"posto", "posto da agência",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.PostoAgencia = v; }},
        {"conta", "número da conta", [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.NumeroConta = v; }},
        {"digito-conta", "dígito da conta",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.DigitoConta = v; }},
        {"correspondente", "banco correspondente",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.BancoCorrespondente = v; }},
        {"agencia-correspondente", "agência do correspondente",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.CodigoAgenciaCorrespondente = v; }},
        {"uso-banco", "texto do campo uso do banco",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.UsoBanco = v; }},
        {"tipo-conta", "tipo da conta",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.TipoConta = v; }},
        {"tipo-contrato", "tipo do contrato",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.TipoContrato = v; }},
        {"numero-contrato", "número do contrato",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.NumeroContrato = v; }},
        {"digito-contrato", "dígito do contrato",
         [](TTitulo& t, const std::string& v) { t.Cedente.ContaBancaria.DigitoContrato = v; }},
        {"imprimir-digito", "1: o nosso número impresso leva o dígito",
         [](TTitulo& t, const std::string& v) {
             // CamposImpressos adds the digit for exactly 1, so another number behaves like 0
             // there.
             t.Cedente.ContaBancaria.ImprimirDigitoBoleto = LerInteiro("imprimir-digito", v);
         }},
        {"regra-padrao", "1: nosso número pela regra padrão (banco 237)",
         [](TTitulo& t, const std::string& v) {
             t.Cedente.ContaBancaria.NossoNumeroRegraPadrao = LerInteiro("regra-padrao", v);
         }},
        {"cedente", "código do cedente", [](TTitulo& t, const std::string& v) { t.Cedente.CodigoCedente = v; }},
        {"digito-cedente", "dígito do código do cedente",
         [](TTitulo& t, const std::string& v) { t.Cedente.DigitoCodigoCedente = v; }},
        {"convenio", "código do convênio", [](TTitulo& t, const std::string& v) { t.Cedente.CodigoConvenio = v; }},
        {"codigo-empresa", "código da empresa no banco",
         [](TTitulo& t, const std::string& v) { t.Cedente.CodigoEmpresaBanco = v; }},
        {"cedente7", "1: código do cedente de 7 posições (banco 104)",
         [](TTitulo& t, const std::string& v) { t.Cedente.Cedente7posicoes = LerInteiro("cedente7", v) != 0; }},
        {"carteira", "carteira", [](TTitulo& t, const std::string& v) { t.Carteira = v; }},
        {"nosso-numero", "nosso número", [](TTitulo& t, const std::string& v) { t.NossoNumero = v; }},
        {"documento", "número do documento", [](TTitulo& t, const std::string& v) { t.NumeroDocumento = v; }},
        {"vencimento", "data de vencimento (dd/mm/aaaa)",
         [](TTitulo& t, const std::string& v) { t.DataVencimento = LerData("vencimento", v); }},
        {"data-documento", "data do documento",
         [](TTitulo& t, const std::string& v) { t.DataDocumento = LerData("data-documento", v); }},
        {"data-processamento", "data de processamento",
         [](TTitulo& t, const std::string& v) { t.DataProcessamento = LerData("data-processamento", v); }},
        {"valor", "valor do documento (1.234,56)",
         [](TTitulo& t, const std::string& v) { t.ValorDocumento = Currency(LerValor("valor", v)); }},
        {"parcela", "parcela", [](TTitulo& t, const std::string& v) { t.Parcela = v; }},
        {"especie", "espécie do documento (DuplicataMercantil, Recibo ...)",
         [](TTitulo& t, const std::string& v) { t.EspecieDocumento = LerEspecie(v); }},
        {"registrada", "1: cobrança registrada, 0: sem registro",
         [](TTitulo& t, const std::string& v) { t.CobrancaRegistrada = LerRegistrada(v); }},
        {"data-juliana", "data juliana (DDDA) da cobrança sem registro do banco 399",
         [](TTitulo& t, const std::string& v) { t.DataJuliana = v; }},
        {"beneficiario", "nome do beneficiário (cedente) impresso no boleto",
         [](TTitulo& t, const std::string& v) { t.Cedente.Nome = v; }},
        {"pagador", "nome do pagador (sacado)", [](TTitulo& t, const std::string& v) { t.Sacado.Nome = v; }},
        {"pagador-documento", "CPF (11 dígitos) ou CNPJ (14) do pagador",
         [](TTitulo& t, const std::string& v) {
             // The punctuation is left out for counting only. "12.345.678/0001-95" has 14 digits
             // and so makes the payer a company, while 11 digits make a person.
             const std::string d = Digitos("pagador-documento", v);
             if (d.size() != 11 && d.size() != 14)
                 throw UsoInvalido{"CPF/CNPJ inválido em --pagador-documento: \"" + v + "\" (11 ou 14 dígitos)"};
             // Stored as typed, punctuation included, unlike the postal code below.
             t.Sacado.NumeroCPFCGC = v;
             t.Sacado.TipoInscricao = d.size() == 11 ? tiPessoaFisica : tiPessoaJuridica;
         }},
        {"pagador-rua", "endereço do pagador: rua", [](TTitulo& t, const std::string& v) { t.Sacado.Endereco.Rua = v; }},
        {"pagador-numero", "endereço do pagador: número",
         [](TTitulo& t, const std::string& v) { t.Sacado.Endereco.Numero = v; }},
        {"pagador-complemento", "endereço do pagador: complemento",
         [](TTitulo& t, const std::string& v) { t.Sacado.Endereco.Complemento = v; }},
        {"pagador-bairro", "endereço do pagador: bairro",
         [](TTitulo& t, const std::string& v) { t.Sacado.Endereco.Bairro = v; }},
        {"pagador-cidade", "endereço do pagador: cidade",
         [](TTitulo& t, const std::string& v) { t.Sacado.Endereco.Cidade = v; }},
        {"pagador-estado", "endereço do pagador: UF (2 letras)",
         [](TTitulo& t, const std::string& v) {
             const std::string uf = rtl::Trim(v);
             // The casts are needed because isalpha is undefined for a negative char other than
             // EOF, which a byte above 127 can be.
             if (uf.size() != 2 || !std::isalpha(static_cast<unsigned char>(uf[0])) ||
                 !std::isalpha(static_cast<unsigned char>(uf[1])))
                 throw UsoInvalido{"UF inválida em --pagador-estado: \"" + v + "\" (duas letras, por exemplo SP)"};
             t.Sacado.Endereco.SetEstado(uf);
         }},
        {"pagador-cep", "endereço do pagador: CEP (8 dígitos)",
         [](TTitulo& t, const std::string& v) {
             // The field receives the bare digits: "01310-100" is stored as "01310100".
             const std::string d = Digitos("pagador-cep", v);
             if (d.size() != 8) throw UsoInvalido{"CEP inválido em --pagador-cep: \"" + v + "\" (8 dígitos)"};
             t.Sacado.Endereco.SetCEP(d);
         }},
    };
    return opcoes;
}

// The banks that --banco accepts, as three-digit text, in the order the messages and the help show
// them. A bank added here without a rule in ContaDe gets the last one there, which reads and
// prints the beneficiary code.
constexpr const char* kBancos[] = {"001", "004", "021", "033", "094", "104", "212", "224", "237", "246",
                                   "275", "329", "341", "347", "356", "399", "409", "422", "453", "457",
                                   "479", "604", "643", "653", "707", "745", "748", "756"};

std::string BancosConhecidos() {
    std::string r;
    for (const char* b : kBancos)
        r += (r.empty() ? "" : " ") + std::string(b);
    return r;
}

// What the option holds, for the messages: "a conta", "o código do cedente" ...
struct NomeOpcao {
    const char* opcao;
    // Also serves as the ending of an adjective, as in "vazi" + "a" or "inválid" + "o", and as the
    // pronoun in "o banco 004 a lê".
    const char* artigo; // "a" or "o"
    const char* nome;
};
// Options that ContaDe can return or that a check can ask for need an entry here, or their
// messages would name the wrong thing.
constexpr NomeOpcao kNomes[] = {{"agencia", "a", "agência"},
                                {"conta", "a", "conta"},
                                {"cedente", "o", "código do cedente"},
                                {"convenio", "o", "convênio"},
                                {"codigo-empresa", "o", "código da empresa no banco"},
                                {"numero-contrato", "o", "número do contrato"},
                                {"nosso-numero", "o", "nosso número"},
                                {"digito-conta", "o", "dígito da conta"},
                                {"digito-cedente", "o", "dígito do código do cedente"},
                                {"digito-agencia", "o", "dígito da agência"},
                                {"tipo-conta", "o", "tipo da conta"},
                                {"tipo-contrato", "o", "tipo do contrato"},
                                {"digito-contrato", "o", "dígito do contrato"}};

// A name that is not in the table gives the first entry, the agency, so the reference returned is
// valid in either case.
const NomeOpcao& Nome(std::string_view opcao) {
    for (const auto& n : kNomes)
        if (opcao == n.opcao) return n;
    return kNomes[0];
}

// A number as the bank reads it: blanks around and zeros in front do not count.
std::string SemZeros(const std::string& v) {
    // " 00123 " gives "123". Blank text and text made of zeros both give an empty string, which
    // the callers take as no usable number.
    std::string t = rtl::Trim(v);
    const auto i = t.find_first_not_of('0');
    return i == std::string::npos ? std::string() : t.substr(i);
}

// Where each bank's bar code takes the beneficiary's account from, and the field its printed slip shows as the
// beneficiary. Where the two differ the command fills the printed one from the bar code's, so that the slip names
// the account it pays; a different value given for it is refused.
struct ContaDoBanco {
    // The members hold names of options, that is keys into the map of values, and not the values
    // themselves.
    std::string lida;              // option the bar code reads ("": the bar code carries no account)
    std::string impressa;          // option the printed beneficiary reads
    std::string digitoLido;        // option of the digit that goes with the account read ("": none)
    std::string digitoImpresso;    // option of the printed digit
    // The empty defaults from here on let most rows of ContaDe stop after the first four members.
    std::string tipoLido = {};     // option of the account kind the bar code carries beside it ("": none)
    std::string tipoImpresso = {}; // option of the printed account kind
    // options the bar code carries that a title must give, zeros included (a digit may be 0)
    std::vector<std::string> dados = {};
};

// The first rule that matches wins. The result depends on the bank alone except for three of them:
// 237 looks at the correspondent, 399 at the registration and 748 at the beneficiary code. An
// option left out and an empty one look the same to these rules.
ContaDoBanco ContaDe(const std::string& banco, const std::map<std::string, std::string>& valores) {
    auto valor = [&](const char* nome) {
        auto it = valores.find(nome);
        return it == valores.end() ? std::string() : it->second;
    };
    const std::string b = AjustarCampo(banco, 3);
    if (b == "004" || b == "021") return {"conta", "cedente", "digito-conta", "digito-cedente"};
    // The agreement is read and the beneficiary code is printed, so ConferirBeneficiario fills the
    // second from the first. No digit goes with either.
    if (b == "707" || b == "246" || b == "212" || b == "643" || b == "604" || b == "224")
        return {"convenio", "cedente", "", ""};
    if (b == "237") {
        const std::string corr = rtl::Trim(valor("correspondente"));
        // Through these two correspondents the bar code reads the beneficiary code itself, so
        // there is nothing to copy and --conta is not asked for.
        if (corr == "229" || corr == "707") return {"cedente", "cedente", "", ""};
        return {"conta", "cedente", "digito-conta", "digito-cedente"};
    }
    // the account's digit is printed beside it (341 works its digit out)
    if (b == "329" || b == "457") return {"conta", "cedente", "digito-conta", "digito-cedente"};
    if (b == "341") return {"conta", "cedente", "", ""};
    // The account goes to the printed beneficiary, but the digit is read and printed from the same
    // option, so acompanhar has nothing to copy for it.
    if (b == "422") return {"conta", "cedente", "digito-cedente", "digito-cedente"};
    if (b == "275" || b == "356") return {"conta", "conta", "digito-conta", "digito-conta"};
    if (b == "399") {
        const std::string reg = rtl::Trim(valor("registrada"));
        // An option left out or blank counts as registered. Only zeros, such as "0" or "00", leave
        // SemZeros empty and lead to the beneficiary code below.
        if (reg.empty() || SemZeros(reg) != "") return {"conta", "conta", "digito-conta", "digito-conta"};
        return {"cedente", "cedente", "", ""};
    }
    // 409's bar code carries the agency and its digit, and no account
    if (b == "409") return {"", "cedente", "", "", "", "", {"digito-agencia"}};
    // 453's bar code carries the contract, which the slip prints as the beneficiary's account
    if (b == "453")
        return {"numero-contrato",
                "conta",
                "digito-contrato",
                "digito-conta",
                "tipo-contrato",
                "tipo-conta",
                {"tipo-contrato", "digito-contrato"}};
    if (b == "653") return {"codigo-empresa", "cedente", "", ""};
    if (b == "745") return {"convenio", "convenio", "", ""};
    // The account stands in when no beneficiary code was given. Once ConferirBeneficiario has
    // copied it into "cedente", a second call with the same map names "cedente" as the option
    // read.
    if (b == "748") return {SemZeros(valor("cedente")).empty() ? "conta" : "cedente", "cedente", "", ""};
    // 001, 033, 094, 104, 347, 479, 756: the beneficiary code, printed and in the bar code
    return {"cedente", "cedente", "digito-cedente", "digito-cedente"};
}

// Check digit of agency and account that bank 341 prints beside the account and carries in the bar code.
std::string DigitoContaItau(const std::map<std::string, std::string>& valores) {
    // Agency and account are joined before the digit is taken: 0057 and 12345 give "005712345".
    // Since at() throws for a missing key, both options must have been required before this is
    // called.
    return DigitoMod10(AjustarNumero(valores.at("agencia"), 4, "código da agência") +
                       AjustarNumero(valores.at("conta"), 5, "número da conta"));
}

// The title has what its bank's bar code needs, and the slip prints the beneficiary the bar code pays.
// `copias` receives each option filled from another (printed, read) for the messages of the library.
void ConferirBeneficiario(std::map<std::string, std::string>& valores,
                          std::vector<std::pair<std::string, std::string>>& copias) {
    // a value typed as zeros was given, and is named as invalid; an empty one is named as empty
    auto informado = [&](const std::string& nome) {
        // True only if something other than blanks and zeros was given: "0012" passes, while
        // "000", an empty text and a missing option do not.
        auto it = valores.find(nome);
        return it != valores.end() && !SemZeros(it->second).empty();
    };
    // a value the bar code carries beside the account, such as a digit, may be 0 but must be given
    auto exigirDado = [&](const std::string& nome, const std::string& porque) {
        // A missing option and a blank one get different messages, and only the first carries the
        // reason in `porque`.
        const auto& n = Nome(nome);
        auto it = valores.find(nome);
        if (it == valores.end())
            throw UsoInvalido{rtl::Format("Informe %s %s: --%s%s", n.artigo, n.nome, nome, porque)};
        if (rtl::Trim(it->second).empty())
            throw UsoInvalido{rtl::Format("Informe %s %s: --%s está vazi%s", n.artigo, n.nome, nome, n.artigo)};
    };
    // For values that must be a real number. It relies on exigirDado for the missing and the blank
    // case and words only the case of zeros itself.
    auto exigir = [&](const std::string& nome, const std::string& porque) {
        if (informado(nome)) return;
        // Throws for a missing or blank value, so the lines below are reached only with one made
        // of zeros, as in "Conta 000 inválida: --conta".
        exigirDado(nome, porque);
        const auto& n = Nome(nome);
        std::string rotulo = n.nome;
        // Changing one byte is enough because the names in kNomes all begin with an ASCII letter.
        // An accented first letter would take two bytes in UTF-8.
        rotulo[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(rotulo[0])));
        throw UsoInvalido{rtl::Format("%s %s inválid%s: --%s", rotulo, valores[nome], n.artigo, nome)};
    };
    // the printed companion of an account field (its digit, its kind) is the one the bar code carries
    auto acompanhar = [&](const std::string& banco, const std::string& lido, const std::string& impresso) {
        // Nothing to do when the bar code reads no such field, or when it is read and printed from
        // the same option.
        if (lido.empty() || lido == impresso) return;
        auto it = valores.find(lido);
        // An option left out counts as empty text, so a printed companion that was given conflicts
        // with it, while a blank one does not.
        const std::string valor = it == valores.end() ? std::string() : it->second;
        const auto& n = Nome(lido);
        // Compared as text without outer blanks, not as numbers: "01" and "1" are different here,
        // although SemZeros makes them equal for the account itself.
        if (valores.count(impresso) && rtl::Trim(valores[impresso]) != rtl::Trim(valor)) {
            // Tells the user to move the value to the option that is read. When both options were
            // given and differ, the message below shows the two values instead.
            if (it == valores.end())
                throw UsoInvalido{rtl::Format("O banco %s lê %s %s de --%s: informe --%s em vez de --%s %s", banco,
                                              n.artigo, n.nome, lido, lido, impresso, valores[impresso])};
            throw UsoInvalido{rtl::Format("O banco %s lê %s %s de --%s (%s): --%s %s é outro", banco, n.artigo, n.nome,
                                          lido, valor, impresso, valores[impresso])};
        }
        // Copied only if the read option was typed. A digit left out on both sides stays out, and
        // ExigirDigitosImpressos asks for it later if the slip would print it.
        if (it != valores.end()) {
            valores[impresso] = valor;
            copias.emplace_back(impresso, lido);
        }
    };
    // The caller has already made sure that the bank was given and is one of kBancos.
    const std::string banco = AjustarCampo(valores["banco"], 3);
    auto porque = [&](const std::string& nome, const char* como) {
        // For --conta and bank 004 this gives " (o banco 004 a lê no código de barras)", to be put
        // behind the name of the option.
        return rtl::Format(" (o banco %s %s %s)", banco, Nome(nome).artigo, como);
    };
    exigir("agencia", "");
    // Taken before the map is filled in, because for bank 748 the answer depends on whether the
    // beneficiary code was typed.
    const ContaDoBanco c = ContaDe(banco, valores);
    if (!c.lida.empty()) exigir(c.lida, porque(c.lida, "lê no código de barras"));
    for (const auto& dado : c.dados)
        exigirDado(dado, porque(dado, "lê no código de barras"));
    // When one option is both read and printed, the check above has already covered it.
    if (c.impressa != c.lida) {
        if (c.lida.empty()) {
            // With no account in the bar code there is nothing to fill the printed field from, so
            // the user has to give it.
            exigir(c.impressa, porque(c.impressa, "imprime como beneficiário"));
        } else {
            // the printed beneficiary is the account the bar code pays
            if (informado(c.impressa) && SemZeros(valores[c.impressa]) != SemZeros(valores[c.lida]))
                throw UsoInvalido{rtl::Format("O banco %s lê %s %s de --%s (%s) e %s imprime como beneficiário: "
                                              "--%s %s é outra conta",
                                              banco, Nome(c.lida).artigo, Nome(c.lida).nome, c.lida, valores[c.lida],
                                              Nome(c.lida).artigo, c.impressa, valores[c.impressa])};
            // Overwrites even a value that differs only in zeros, so the slip shows the account as
            // typed for the bar code: with --conta 0012345 and --cedente 12345 the beneficiary
            // becomes 0012345.
            valores[c.impressa] = valores[c.lida];
            // Recorded so that NaOpcaoDigitada can lead an error about the filled field back to
            // the option the user typed.
            copias.emplace_back(c.impressa, c.lida);
            acompanhar(banco, c.digitoLido, c.digitoImpresso);
            acompanhar(banco, c.tipoLido, c.tipoImpresso);
        }
    }
    if (banco == "341") {
        // the agency and account digit is worked out; one given is checked against it
        const std::string dac = DigitoContaItau(valores);
        // Either option may carry the digit, and each one given has to match. The mismatch is not
        // thrown as UsoInvalido, so the hint to use --help does not follow it.
        for (const char* opcao : {"digito-cedente", "digito-conta"})
            if (auto it = valores.find(opcao); it != valores.end() && rtl::Trim(it->second) != dac)
                throw rtl::Exception(rtl::Format("O dígito da agência/conta %s/%s informado em --%s (%s) não confere: "
                                                 "o dígito calculado é %s",
                                                 valores["agencia"], valores["conta"], opcao, it->second, dac));
        // Goes in as the digit of the beneficiary code. The setters run after this, so the title
        // receives the calculated digit even when none was typed.
        valores["digito-cedente"] = dac;
    }
    // Comes last, so a problem with the agency or the account is reported before one with this
    // number.
    if (!informado("nosso-numero")) exigir("nosso-numero", "");
}

// The fields of the slip that the bank formats.
struct Impressos {
    std::string agenciaCodigo, nossoNumero, carteira, especie, uso;
};

// Builds the plain texts and then lets the bank's own rules rewrite them. ExigirDigitosImpressos
// calls it again for its trials, so the same title and digit have to give the same texts.
Impressos CamposImpressos(const TTitulo& titulo, const std::string& digito) {
    const auto& conta = titulo.Cedente.ContaBancaria;
    Impressos i;
    // Bank 399 starts from the beneficiary code alone, the others from agency and code, as in
    // "1234/56789".
    i.agenciaCodigo = conta.Banco.Codigo() == "399" ? titulo.Cedente.CodigoCedente
                                                    : conta.CodigoAgencia + "/" + titulo.Cedente.CodigoCedente;
    i.nossoNumero = conta.ImprimirDigitoBoleto == 1 ? titulo.NossoNumero + "-" + digito : titulo.NossoNumero;
    i.carteira = titulo.Carteira;
    // The texts set above are only starting values here. The kind and the bank-use text have none
    // and come from this call.
    FormatarBoletoDoBanco(titulo, i.agenciaCodigo, i.nossoNumero, i.carteira, i.especie, i.uso);
    return i;
}

// The digits a bank may print beside the agency and the account.
struct DigitoImpresso {
    const char* opcao;
    // Gives access to the field of a title for reading and writing. The lambdas capture nothing,
    // so they convert to plain function pointers and the table can be constexpr.
    std::string& (*campo)(TTitulo&);
};
// The order decides which digit is asked for first when several are missing.
constexpr DigitoImpresso kDigitosImpressos[] = {
    {"digito-agencia", [](TTitulo& t) -> std::string& { return t.Cedente.ContaBancaria.DigitoAgencia; }},
    {"digito-conta", [](TTitulo& t) -> std::string& { return t.Cedente.ContaBancaria.DigitoConta; }},
    {"digito-cedente", [](TTitulo& t) -> std::string& { return t.Cedente.DigitoCodigoCedente; }}};

// A digit the slip prints beside the agency or the account is given: one left out would print as a bare dash. A digit
// counts as printed when giving it changes the printed field; the option named is the one the digit is read from.
void ExigirDigitosImpressos(TTitulo& titulo, const std::string& digito, const std::string& impresso,
                            const std::map<std::string, std::string>& valores) {
    // Finds out what is printed by trial instead of keeping a list per bank: each blank digit is
    // set to "0" for a moment and the agency and code are formatted again. `impresso` must be that
    // text for the title as it stands, or the comparison means nothing.
    const std::string banco = AjustarCampo(titulo.Cedente.ContaBancaria.Banco.Codigo(), 3);
    const ContaDoBanco conta = ContaDe(banco, valores);
    for (const auto& d : kDigitosImpressos) {
        std::string& campo = d.campo(titulo);
        if (!rtl::Trim(campo).empty()) continue;
        const std::string antes = campo;
        campo = "0";
        bool muda = false;
        // A refusal leaves `muda` false and does not leave the loop, so the field is put back
        // below in either case.
        try {
            muda = CamposImpressos(titulo, digito).agenciaCodigo != impresso;
        } catch (const std::exception&) {
            // a digit the bank refuses is one it checks, and so not one it prints as given
        }
        // Has to happen before the next digit is tried, which would otherwise be compared with two
        // changes at once, and before the throw below.
        campo = antes;
        if (!muda) continue;
        // If ConferirBeneficiario fills the printed digit from another option, that other one is
        // named. For bank 004 a missing beneficiary digit is asked for as --digito-conta.
        const std::string opcao =
            d.opcao == conta.digitoImpresso && !conta.digitoLido.empty() ? conta.digitoLido : std::string(d.opcao);
        const auto& n = Nome(opcao);
        throw UsoInvalido{rtl::Format("Informe %s %s: --%s (o banco %s %s imprime no boleto)", n.artigo, n.nome, opcao,
                                      banco, n.artigo)};
    }
}

// The title's options and the output flags come from their tables, so new entries appear by
// themselves. The lines for --pdf, --language, --codigo-barras and --help are written by hand and
// must follow the parser.
void Ajuda(std::ostream& out) {
    out << "Uso: boleto --banco CODIGO --agencia A --conta C --nosso-numero N [opções]\n"
           "     boleto --codigo-barras CODIGO44\n"
           "Preenche um título e mostra os campos impressos do banco, o nosso número com o dígito,\n"
           "o código de barras e a linha digitável. Com --pdf, --visualizar, --imprimir ou\n"
           "--imprimir-dialogo gera também o boleto (o leiaute é o do banco).\n\nOpções:\n";
    for (const auto& o : Opcoes()) {
        std::string nome = std::string("--") + o.nome + " V";
        // Fills the name up to 28 columns, with at least one blank if it is longer: "--banco V"
        // has 9 characters and is followed by 19.
        out << "  " << nome << std::string(nome.size() < 28 ? 28 - nome.size() : 1, ' ') << o.ajuda << "\n";
    }
    out << "  --pdf ARQUIVO                grava o boleto em PDF\n";
    out << "  --language 1|2|3             idioma das mensagens e da caixa de impressão: 1 português (padrão),\n"
           "                               2 espanhol, 3 inglês (o boleto, documento do banco, sai em português)\n";
    for (const auto& [nome, ajuda] : kSaidas) {
        std::string n = std::string("--") + nome;
        out << "  " << n << std::string(n.size() < 28 ? 28 - n.size() : 1, ' ') << ajuda << "\n";
    }
    out << "\nA conta do beneficiário que o código de barras leva, e que o boleto imprime, vem de:\n";
    // Groups the banks by the option their bar code reads. The map sorts the lines by option name,
    // while the banks in a line keep the order of kBancos.
    std::map<std::string, std::string> porOpcao;
    // With a beneficiary code given, bank 748 is listed under --cedente. Banks 237 and 399 show
    // their rule for no correspondent and for registered billing.
    const std::map<std::string, std::string> comCedente = {{"cedente", "1"}};
    for (const char* banco : kBancos) {
        const std::string lida = ContaDe(banco, comCedente).lida;
        // A bank whose bar code carries no account, such as 409, falls under the empty key, which
        // the loop below leaves out.
        auto& lista = porOpcao[lida.empty() ? std::string() : "--" + lida];
        lista += (lista.empty() ? "" : " ") + std::string(banco);
    }
    for (const auto& [opcao, bancos] : porOpcao)
        if (!opcao.empty())
            out << "  " << opcao << std::string(opcao.size() < 19 ? 19 - opcao.size() : 1, ' ') << bancos << "\n";
    // These exceptions are fixed text, so a change to the rules in ContaDe has to be carried over
    // here by hand.
    out << "  (237 com --correspondente 229 ou 707 e 399 com --registrada 0: --cedente; 748: --conta quando não há\n"
           "   --cedente; 409: só a agência e --digito-agencia; 453: o contrato, com --tipo-contrato e\n"
           "   --digito-contrato, impresso como a conta)\n\n";
    out << "  --codigo-barras CODIGO44      mostra a linha digitável de um código de barras\n"
           "  --help                       esta ajuda\n";
}

// The library names the fields of the title: one the command filled from another option is named as that option,
// the one typed ("O campo conta (\"…\") não cabe …: --conta", not the printed beneficiary's code).
std::string NaOpcaoDigitada(std::string mensagem, const std::vector<std::pair<std::string, std::string>>& copias,
                            const std::map<std::string, std::string>& valores) {
    // Only the first copy whose value is quoted in the message is used. A message that quotes none
    // of them comes back unchanged.
    for (const auto& [impressa, lida] : copias) {
        const auto it = valores.find(lida);
        if (it == valores.end()) continue;
        // Looks for the quoted value first and then backwards for the nearest "O campo " before
        // it, so that the text between the two is the field's name. Not finding the value carries
        // npos into the next line and skips the copy.
        const size_t valor = mensagem.find(" (\"" + it->second + "\")");
        const size_t campo = valor == std::string::npos ? valor : mensagem.rfind("O campo ", valor);
        if (campo == std::string::npos) continue;
        // The 8 is the length of "O campo ". With "cedente" filled from "conta", 'O campo código
        // do cedente ("123")' becomes 'O campo conta ("123")', and ": --conta" is added at the end
        // of the message.
        mensagem.replace(campo + 8, valor - campo - 8, Nome(lida).nome);
        return mensagem + ": --" + lida;
    }
    return mensagem;
}

void Linha(std::ostream& out, const char* rotulo, const std::string& valor) {
    out << rotulo << valor << "\n";
}

} // namespace

// Returns 0 for success or help, 2 for misuse and 1 for an error of the library. `saida` may be an
// empty function, in which case the options that make a slip are refused.
int RunBoletoCommand(int argc, char** argv, std::ostream& out, std::ostream& err, const TSaidaSlip& saida) {
    Initialize();
    // Both stand outside the try block because the last handler needs them to reword the message.
    std::map<std::string, std::string> valores;
    std::vector<std::pair<std::string, std::string>> copias;
    try {
        std::vector<std::string> ordem;
        std::string codigoBarras;
        bool temCodigoBarras = false;
        TPedidoSlip pedido;
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            // Takes effect where it stands: a wrong argument before it is reported first, and
            // whatever follows it is not looked at.
            if (arg == "--help" || arg == "-h") {
                Ajuda(out);
                return 0;
            }
            // Catches "-x" as an unknown option. A lone "-" passes on to the next check and is
            // called an unexpected argument.
            if (arg.size() > 1 && arg[0] == '-' && arg.rfind("--", 0) != 0)
                throw UsoInvalido{"Opção desconhecida: " + arg};
            if (arg.rfind("--", 0) != 0) throw UsoInvalido{"Argumento inesperado: \"" + arg + "\""};
            std::string nome = arg.substr(2);
            bool flag = false;
            // The whole name has to match, so "--imprimir=1" is no flag and ends below as an
            // unknown option.
            for (const auto& [n, ajuda] : kSaidas)
                flag = flag || nome == n;
            if (flag) {
                // Flags add up and may be repeated, since a later one does not reset an earlier
                // one.
                pedido.Visualizar = pedido.Visualizar || nome == "visualizar";
                pedido.Imprimir = pedido.Imprimir || nome == "imprimir";
                pedido.Dialogo = pedido.Dialogo || nome == "imprimir-dialogo";
                continue;
            }
            std::string valor;
            // Splits at the first equals sign only, so "--documento=A=1" gives the value "A=1".
            auto igual = nome.find('=');
            const bool comIgual = igual != std::string::npos;
            if (comIgual) {
                valor = nome.substr(igual + 1);
                nome = nome.substr(0, igual);
            }
            // an option is known, or called unknown, before its value is looked for
            bool conhecida = nome == "codigo-barras" || nome == "pdf" || nome == "language";
            for (const auto& o : Opcoes())
                conhecida = conhecida || nome == o.nome;
            if (!conhecida) throw UsoInvalido{"Opção desconhecida: --" + nome};
            // The next argument is taken as the value even if it begins with dashes, and the
            // increment keeps the loop from reading it again as an option.
            if (!comIgual) {
                if (i + 1 >= argc) throw UsoInvalido{"Falta o valor de --" + nome};
                valor = argv[++i];
            }
            // a command line is typed text: bytes that are not UTF-8 would print as "�" on the slip (a file's name
            // is the file system's, whatever its bytes)
            if (nome != "pdf" && ForaDeUtf8(valor) != std::string::npos)
                throw UsoInvalido{"--" + nome + " não é texto UTF-8: \"" + Legivel(valor) +
                                  "\" (confira a codificação do terminal ou do script)"};
            if (nome == "language") {
                const std::string l = rtl::Trim(valor);
                if (l != "1" && l != "2" && l != "3")
                    throw UsoInvalido{"--language aceita 1 (português), 2 (espanhol) ou 3 (inglês), não '" + valor +
                                      "'"};
                // The check above leaves a single character from 1 to 3, so subtracting '0' gives
                // its number.
                pedido.Idioma = l[0] - '0';
                continue;
            }
            // Kept out of the map of values, so that the test for a combination with title fields
            // can simply ask whether the map is empty.
            if (nome == "codigo-barras") {
                codigoBarras = valor;
                temCodigoBarras = true;
                continue;
            }
            if (nome == "pdf") {
                // Trimmed for the test only. The name of the file is kept exactly as typed.
                if (rtl::Trim(valor).empty()) throw UsoInvalido{"Informe o arquivo: --pdf está vazio"};
                pedido.Pdf = valor;
                continue;
            }
            if (!valores.count(nome)) ordem.push_back(nome);
            // The last value wins when an option is repeated: --conta 1 --conta 2 leaves 2.
            valores[nome] = valor;
        }

        // A mode of its own that builds no title: the code is checked, shown with its typed line,
        // and the command ends.
        if (temCodigoBarras) {
            if (!valores.empty() || pedido.Algum())
                throw UsoInvalido{"--codigo-barras não se combina com os campos do título nem com o boleto"};
            if (codigoBarras.size() != 44 || !rtl::IsDigits(codigoBarras))
                throw UsoInvalido{"O código de barras deve ter 44 dígitos: \"" + codigoBarras + "\""};
            TCobCodBar cb;
            cb.Codigo = codigoBarras;
            const char dv = cb.DigitoVerificador();
            // Index 4 is the fifth position, where the code carries its check digit. The digit is
            // worked out again from the whole code and compared, so a typing error is refused
            // instead of getting a typed line.
            if (codigoBarras[4] != dv)
                throw rtl::Exception("O dígito verificador do código de barras está errado: a posição 5 traz " +
                                     codigoBarras.substr(4, 1) + ", o código pede " + std::string(1, dv));
            Linha(out, "Código de barras : ", cb.Codigo);
            Linha(out, "Linha digitável  : ", cb.LinhaDigitavel());
            return 0;
        }
        if (!valores.count("banco")) throw UsoInvalido{"Informe o banco: --banco CODIGO"};
        // a bank of no slip is named as such before anything is asked of the account it would read
        {
            const std::string b = rtl::Trim(valores["banco"]);
            // A short number is brought to the three places used in kBancos. Other text stays as
            // typed, so that the message shows what the user wrote.
            const std::string codigo = b.size() <= 3 && rtl::IsDigits(b) ? AjustarCampo(b, 3) : b;
            if (std::find(std::begin(kBancos), std::end(kBancos), codigo) == std::end(kBancos))
                throw rtl::Exception(rtl::Format("Os boletos para o banco %s não estão disponíveis: banco desconhecido "
                                                 "em --banco (os bancos do boleto: %s)",
                                                 Legivel(codigo), BancosConhecidos()));
        }
        // Only the check matters here and the number is dropped. ContaDe reads the raw text and
        // would take "2" or "x" for registered billing.
        if (auto it = valores.find("registrada"); it != valores.end()) LerRegistrada(it->second);
        if (pedido.Algum() && !saida)
            throw UsoInvalido{"Este programa não gera o boleto (--pdf, --visualizar, --imprimir): use torva-boleto"};
        // Must come before the setters, because the title is filled from the map that this call
        // completes.
        ConferirBeneficiario(valores, copias);
        TTitulo titulo;
        // Only options present in the map are applied, so the other fields keep what the
        // constructor of TTitulo gave them.
        for (const auto& o : Opcoes())
            if (auto it = valores.find(o.nome); it != valores.end()) o.aplicar(titulo, it->second);
        // a payer without a document prints none, not an empty CPF
        if (!valores.count("pagador-documento")) titulo.Sacado.TipoInscricao = tiOutro;

        const auto& conta = titulo.Cedente.ContaBancaria;
        // From here to the digit check everything that can fail is worked out before the first
        // field is written, so an error there leaves no half-finished list in `out`.
        const std::string digito = titulo.CalcularDigitoNossoNumero();
        const Impressos impressos = CamposImpressos(titulo, digito);
        // Built before the missing digits are looked for, so an error from the bar code is
        // reported ahead of one about a printed digit.
        auto cb = titulo.CodigoBarra();
        ExigirDigitosImpressos(titulo, digito, impressos.agenciaCodigo, valores);

        Linha(out, "Banco            : ", conta.Banco.Codigo() + "-" + conta.Banco.Digito() + " " + conta.Banco.Nome());
        Linha(out, "Agência/Código   : ", impressos.agenciaCodigo);
        Linha(out, "Nosso número     : ", impressos.nossoNumero);
        Linha(out, "Carteira         : ", impressos.carteira);
        Linha(out, "Espécie          : ", impressos.especie);
        Linha(out, "Uso do banco     : ", impressos.uso);
        // Shows the plain number with its digit in every case, whereas the line "Nosso número"
        // above follows the bank's format and --imprimir-digito.
        Linha(out, "Nosso número/DV  : ", titulo.NossoNumero + "-" + digito);
        Linha(out, "Código de barras : ", cb->Codigo);
        Linha(out, "Linha digitável  : ", cb->LinhaDigitavel());
        if (pedido.Algum()) {
            // Sends the fields on before the slip is made, so they come ahead of its output and
            // are there even if `saida` throws.
            out.flush();
            saida(titulo, pedido, out);
        }
        return 0;
    } catch (const UsoInvalido& e) {
        err << e.mensagem << "\n";
        err << "Use --help para ver as opções.\n";
        return 2;
    } catch (const std::exception& e) {
        // The texts come from the library, which knows nothing of options, so the field's name is
        // led back to the option typed where it was filled from one.
        err << NaOpcaoDigitada(e.what(), copias, valores) << "\n";
        return 1;
    }
}

} // namespace billing
