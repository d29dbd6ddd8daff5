#include "billing/BoletoCli.h"

#include "billing/BillingInit.h"
#include "billing/Cobranca.h"

#include <functional>
#include <map>
#include <ostream>

namespace billing {

namespace {

struct UsoInvalido {
    std::string mensagem;
};

TDateTime LerData(const std::string& opcao, const std::string& valor) {
    if (valor.empty()) return 0;
    TDateTime d;
    if (!rtl::TryStrToDate(valor, d) && !rtl::TryIsoToDateTime(valor, d))
        throw UsoInvalido{"Data inválida em --" + opcao + ": \"" + valor + "\" (use dd/mm/aaaa)"};
    return d;
}

// Accepts "1.234,56", "1234,56" and "1234.56".
double LerValor(const std::string& opcao, const std::string& valor) {
    std::string v = valor;
    if (v.find(',') != std::string::npos)
        v = rtl::StringReplace(v, ".", "");
    else
        v = rtl::StringReplace(v, ".", ",");
    double d;
    if (!rtl::TryStrToFloat(v, d)) throw UsoInvalido{"Valor inválido em --" + opcao + ": \"" + valor + "\""};
    return d;
}

int LerInteiro(const std::string& opcao, const std::string& valor) {
    int i;
    if (!rtl::TryStrToInt(valor, i)) throw UsoInvalido{"Número inválido em --" + opcao + ": \"" + valor + "\""};
    return i;
}

TEspecieDocumento LerEspecie(const std::string& valor) {
    if (auto o = EnumOrdinal(TEspecieDocumentoNames, valor)) return static_cast<TEspecieDocumento>(*o);
    if (auto o = EnumOrdinal(TEspecieDocumentoNames, "ed" + valor)) return static_cast<TEspecieDocumento>(*o);
    throw UsoInvalido{"Espécie de documento desconhecida: \"" + valor + "\" (por exemplo DuplicataMercantil)"};
}

using Setter = std::function<void(TTitulo&, const std::string&)>;

struct Opcao {
    const char* nome;
    const char* ajuda;
    Setter aplicar;
};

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
         [](TTitulo& t, const std::string& v) { t.CobrancaRegistrada = LerInteiro("registrada", v); }},
        {"data-juliana", "data juliana (DDDA) da cobrança sem registro do banco 399",
         [](TTitulo& t, const std::string& v) { t.DataJuliana = v; }},
    };
    return opcoes;
}

void Ajuda(std::ostream& out) {
    out << "Uso: boleto --banco CODIGO --agencia A --conta C --nosso-numero N [opções]\n"
           "     boleto --codigo-barras CODIGO44\n"
           "Preenche um título e mostra os campos impressos do banco, o nosso número com o dígito,\n"
           "o código de barras e a linha digitável.\n\nOpções:\n";
    for (const auto& o : Opcoes()) {
        std::string nome = std::string("--") + o.nome + " V";
        out << "  " << nome << std::string(nome.size() < 28 ? 28 - nome.size() : 1, ' ') << o.ajuda << "\n";
    }
    out << "  --codigo-barras CODIGO44      mostra a linha digitável de um código de barras\n"
           "  --help                       esta ajuda\n";
}

void Linha(std::ostream& out, const char* rotulo, const std::string& valor) {
    out << rotulo << valor << "\n";
}

} // namespace

int RunBoletoCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
    Initialize();
    try {
        std::map<std::string, std::string> valores;
        std::vector<std::string> ordem;
        std::string codigoBarras;
        bool temCodigoBarras = false;
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--help" || arg == "-h") {
                Ajuda(out);
                return 0;
            }
            if (arg.size() > 1 && arg[0] == '-' && arg.rfind("--", 0) != 0)
                throw UsoInvalido{"Opção desconhecida: " + arg};
            if (arg.rfind("--", 0) != 0) throw UsoInvalido{"Argumento inesperado: \"" + arg + "\""};
            std::string nome = arg.substr(2);
            std::string valor;
            auto igual = nome.find('=');
            const bool comIgual = igual != std::string::npos;
            if (comIgual) {
                valor = nome.substr(igual + 1);
                nome = nome.substr(0, igual);
            }
            // an option is known, or called unknown, before its value is looked for
            bool conhecida = nome == "codigo-barras";
            for (const auto& o : Opcoes())
                conhecida = conhecida || nome == o.nome;
            if (!conhecida) throw UsoInvalido{"Opção desconhecida: --" + nome};
            if (!comIgual) {
                if (i + 1 >= argc) throw UsoInvalido{"Falta o valor de --" + nome};
                valor = argv[++i];
            }
            if (nome == "codigo-barras") {
                codigoBarras = valor;
                temCodigoBarras = true;
                continue;
            }
            if (!valores.count(nome)) ordem.push_back(nome);
            valores[nome] = valor;
        }

        if (temCodigoBarras) {
            if (!valores.empty()) throw UsoInvalido{"--codigo-barras não se combina com os campos do título"};
            if (codigoBarras.size() != 44 || !rtl::IsDigits(codigoBarras))
                throw UsoInvalido{"O código de barras deve ter 44 dígitos: \"" + codigoBarras + "\""};
            TCobCodBar cb;
            cb.Codigo = codigoBarras;
            const char dv = cb.DigitoVerificador();
            if (codigoBarras[4] != dv)
                throw rtl::Exception("O dígito verificador do código de barras está errado: a posição 5 traz " +
                                     codigoBarras.substr(4, 1) + ", o código pede " + std::string(1, dv));
            Linha(out, "Código de barras : ", cb.Codigo);
            Linha(out, "Linha digitável  : ", cb.LinhaDigitavel());
            return 0;
        }
        if (!valores.count("banco")) throw UsoInvalido{"Informe o banco: --banco CODIGO"};
        // without them the bar code would be zeros where the bank reads the title; the beneficiary's account is
        // its account number, or the beneficiary code or agreement that some banks read instead. A value typed as
        // zeros was given, and is named as invalid.
        auto informado = [&](const char* nome) {
            auto it = valores.find(nome);
            return it != valores.end() && rtl::Trim(it->second).find_first_not_of('0') != std::string::npos;
        };
        auto invalido = [&](const char* nome, const char* rotulo, const char* genero) {
            return UsoInvalido{rtl::Format("%s %s inválid%s: --%s", rotulo, valores[nome], genero, nome)};
        };
        if (!informado("agencia")) {
            if (valores.count("agencia")) throw invalido("agencia", "Agência", "a");
            throw UsoInvalido{"Informe a agência: --agencia"};
        }
        if (!informado("conta") && !informado("cedente") && !informado("convenio")) {
            if (valores.count("conta")) throw invalido("conta", "Conta", "a");
            if (valores.count("cedente")) throw invalido("cedente", "Código do cedente", "o");
            if (valores.count("convenio")) throw invalido("convenio", "Convênio", "o");
            throw UsoInvalido{"Informe a conta: --conta (ou --cedente, --convenio)"};
        }
        if (!informado("nosso-numero")) {
            if (valores.count("nosso-numero")) throw invalido("nosso-numero", "Nosso número", "o");
            throw UsoInvalido{"Informe o nosso número: --nosso-numero"};
        }

        TTitulo titulo;
        for (const auto& o : Opcoes())
            if (auto it = valores.find(o.nome); it != valores.end()) o.aplicar(titulo, it->second);

        const auto& conta = titulo.Cedente.ContaBancaria;
        const std::string digito = titulo.CalcularDigitoNossoNumero();
        std::string agenciaCodigo = conta.Banco.Codigo() == "399"
                                        ? titulo.Cedente.CodigoCedente
                                        : conta.CodigoAgencia + "/" + titulo.Cedente.CodigoCedente;
        std::string nossoNumero =
            conta.ImprimirDigitoBoleto == 1 ? titulo.NossoNumero + "-" + digito : titulo.NossoNumero;
        std::string carteira = titulo.Carteira;
        std::string especie;
        std::string uso;
        FormatarBoletoDoBanco(titulo, agenciaCodigo, nossoNumero, carteira, especie, uso);
        auto cb = titulo.CodigoBarra();

        Linha(out, "Banco            : ", conta.Banco.Codigo() + "-" + conta.Banco.Digito() + " " + conta.Banco.Nome());
        Linha(out, "Agência/Código   : ", agenciaCodigo);
        Linha(out, "Nosso número     : ", nossoNumero);
        Linha(out, "Carteira         : ", carteira);
        Linha(out, "Espécie          : ", especie);
        Linha(out, "Uso do banco     : ", uso);
        Linha(out, "Nosso número/DV  : ", titulo.NossoNumero + "-" + digito);
        Linha(out, "Código de barras : ", cb->Codigo);
        Linha(out, "Linha digitável  : ", cb->LinhaDigitavel());
        return 0;
    } catch (const UsoInvalido& e) {
        err << e.mensagem << "\n";
        err << "Use --help para ver as opções.\n";
        return 2;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

} // namespace billing
