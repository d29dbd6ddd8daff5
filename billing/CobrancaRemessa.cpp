// The collection component, its title list, its report, and the record helpers of the bank files.
#include "billing/CobrancaRemessa.h"

#include "platform/rtl/SafeFile.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace billing {

// ---- title list ----

void TTituloList::ChecarIndice(int Index, bool fim) const {
    if (Index < 0 || Index > Count() || (!fim && Index == Count()))
        throw rtl::Exception(rtl::Format("List index out of bounds (%d)", Index));
}

int TTituloList::Add(const TTitulo& ATitulo) {
    auto copia = std::make_unique<TTitulo>();
    copia->Assign(ATitulo);
    FItems.push_back(std::move(copia));
    return Count() - 1;
}

void TTituloList::Insert(int Index, std::unique_ptr<TTitulo> ATitulo) {
    ChecarIndice(Index, true);
    if (!ATitulo) throw rtl::Exception("Título nulo não pode entrar na lista");
    FItems.insert(FItems.begin() + Index, std::move(ATitulo));
}

void TTituloList::SetItem(int Index, std::unique_ptr<TTitulo> ATitulo) {
    ChecarIndice(Index);
    if (!ATitulo) throw rtl::Exception("Título nulo não pode entrar na lista");
    FItems[static_cast<size_t>(Index)] = std::move(ATitulo);
}

TTitulo& TTituloList::GetItem(int Index) const {
    ChecarIndice(Index);
    return *FItems[static_cast<size_t>(Index)];
}

int TTituloList::IndexOf(const TTitulo* ATitulo) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].get() == ATitulo) return i;
    return -1;
}

int TTituloList::Remove(const TTitulo* ATitulo) {
    const int i = IndexOf(ATitulo);
    if (i >= 0) FItems.erase(FItems.begin() + i);
    return i;
}

void TTituloList::Absorver(TTituloList& outra) {
    if (&outra == this) return;
    FItems.reserve(FItems.size() + outra.FItems.size());
    for (auto& t : outra.FItems)
        FItems.push_back(std::move(t));
    outra.FItems.clear();
}

// ---- component ----

TCobranca::TCobranca(rtl::TObject* AOwner) : FOwner(AOwner) {}

bool TCobranca::GerarRemessa() {
    if (FTitulos.Count() == 0)
        throw rtl::Exception("Não há títulos para gerar arquivo remessa. A coleção de títulos está vazia");
    rtl::TStringList remessa;
    if (TipoMovimento != tmRemessa && TipoMovimento != tmRemessaTeste) TipoMovimento = tmRemessa;
    const std::string codigo = cnab::CodigoBancoTitulo(FTitulos[0]);
    const bool gravar = DespacharBanco<TGerarRemessa>(
        codigo, ops::GerarRemessa, "Processamento de arquivos remessa / retorno para o banco %s não está disponível",
        "A geração de arquivo remessa para o banco %s não está disponível", "", *this, remessa);
    if (gravar) cnab::GravarLinhas(remessa, NomeArquivo);
    return gravar;
}

bool TCobranca::LerRetorno() {
    // The batch in memory stays as it is until a bank reader has read the whole file: a mistyped name, a file that
    // is no return file or a file cut short leave the titles the caller had.
    std::error_code erro;
    if (NomeArquivo.empty() || !std::filesystem::is_regular_file(NomeArquivo, erro))
        throw rtl::Exception(rtl::Format("O arquivo %s não foi localizado", NomeArquivo));
    rtl::TStringList retorno;
    cnab::CarregarLinhas(NomeArquivo, retorno);
    // blank lines after the trailer carry nothing (an editor's final line break)
    auto& linhas = retorno.Items();
    while (!linhas.empty() && linhas.back().empty())
        linhas.pop_back();
    if (retorno.Count() < 3) return false;

    const std::string& primeira = retorno[0];
    std::string codigo;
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
        LayoutArquivo = laOutro;
        throw rtl::Exception(NomeArquivo + " não é um arquivo de retorno de cobrança com layout CNAB240 ou CNAB400");
    }
    TipoMovimento = tmRetorno;

    // the code as the file writes it, not reformatted
    auto* cls = rtl::GetClass("TBanco" + codigo);
    if (!cls)
        throw rtl::Exception(
            rtl::Format("Processamento de arquivos remessa / retorno para o banco %s não está disponível", codigo));
    auto instancia = cls->Create();
    const TLerRetorno* ler = cls->Method<TLerRetorno>(ops::LerRetorno);
    if (!ler || !*ler)
        throw rtl::Exception(rtl::Format("O processamento de arquivo retorno do banco %s não está disponível", codigo));
    // what the bank's reader says: a bank that reads nothing, or a reader that fails, is no success
    return (*ler)(*this, retorno);
}

// ---- report ----

std::string TextoOcorrencia(TTipoOcorrencia tipo) {
    switch (tipo) {
    case toRemessaRegistrar:
        return "Registrar o título no banco";
    case toRemessaBaixar:
        return "Baixar o título no banco";
    case toRemessaDebitarEmConta:
        return "Debitar em conta";
    case toRemessaConcederAbatimento:
        return "Conceder abatimento";
    case toRemessaCancelarAbatimento:
        return "Cancelar abatimento";
    case toRemessaConcederDesconto:
        return "Conceder desconto";
    case toRemessaCancelarDesconto:
        return "Cancelar desconto";
    case toRemessaAlterarVencimento:
        return "Alterar vencimento";
    case toRemessaProtestar:
        return "Protestar o título";
    case toRemessaCancelarInstrucaoProtesto:
        return "Cancelar instrução de protesto";
    case toRemessaDispensarJuros:
        return "Dispensar juros";
    case toRemessaAlterarNomeEnderecoSacado:
        return "Alterar nome e endereço do sacado";
    case toRemessaOutrasOcorrencias:
        return "Outras ocorrências de remessa";
    case toRetornoRegistroConfirmado:
        return "Registro do título foi confirmado";
    case toRetornoRegistroRecusado:
        return "Registro do título foi recusado";
    case toRetornoComandoRecusado:
        return "Comando recusado";
    case toRetornoLiquidado:
        return "O título foi liquidado";
    case toRetornoBaixado:
        return "O título foi baixado";
    case toRetornoRecebimentoInstrucaoBaixar:
        return "Recebimento de instrução para baixar título";
    case toRetornoBaixaOuLiquidacaoEstornada:
        return "Baixa / liquidação estornada";
    case toRetornoTituloEmSer:
        return "Título em ser";
    case toRetornoRecebimentoInstrucaoConcederAbatimento:
        return "Recebimento de instrução para conceder abatimento";
    case toRetornoAbatimentoConcedido:
        return "Abatimento concedido";
    case toRetornoRecebimentoInstrucaoCancelarAbatimento:
        return "Recebimento de instrução para cancelar abatimento";
    case toRetornoAbatimentoCancelado:
        return "Abatimento cancelado";
    case toRetornoRecebimentoInstrucaoConcederDesconto:
        return "Recebimento de instrução para conceder desconto";
    case toRetornoDescontoConcedido:
        return "Desconto concedido";
    case toRetornoRecebimentoInstrucaoCancelarDesconto:
        return "Recebimento de instrução para cancelar desconto";
    case toRetornoDescontoCancelado:
        return "Desconto cancelado";
    case toRetornoRecebimentoInstrucaoAlterarDados:
        return "Recebimento de instrução para alterar dados";
    case toRetornoDadosAlterados:
        return "Dados alterados";
    case toRetornoRecebimentoInstrucaoAlterarVencimento:
        return "Recebimento de instrução para alterar vencimento";
    case toRetornoVencimentoAlterado:
        return "Vencimento alterado";
    case toRetornoRecebimentoInstrucaoProtestar:
        return "Recebimento de instrução para protestar título";
    case toRetornoProtestado:
        return "Título protestado";
    case toRetornoRecebimentoInstrucaoSustarProtesto:
        return "Recebimento de instrução para sustar protesto";
    case toRetornoProtestoSustado:
        return "Protesto sustado";
    case toRetornoDebitoEmConta:
        return "Debitado em conta";
    case toRetornoRecebimentoInstrucaoAlterarNomeSacado:
        return "Recebimento de instrução para alterar nome do sacado";
    case toRetornoNomeSacadoAlterado:
        return "Nome do sacado alterado";
    case toRetornoRecebimentoInstrucaoAlterarEnderecoSacado:
        return "Recebimento instrução para alterar endereço do sacado";
    case toRetornoEnderecoSacadoAlterado:
        return "Endereço do sacado alterado";
    case toRetornoEncaminhadoACartorio:
        return "Título encaminhado para cartório";
    case toRetornoRetiradoDeCartorio:
        return "Título retirado do cartório";
    case toRetornoRecebimentoInstrucaoDispensarJuros:
        return "Recebimento de instrucão para dispensar juros";
    case toRetornoJurosDispensados:
        return "Juros dispensados";
    case toRetornoManutencaoTituloVencido:
        return "Manutenção de título vencido";
    case toRetornoRecebimentoInstrucaoAlterarTipoCobranca:
        return "Recebimento de instrução para alterar tipo de cobrança";
    case toRetornoTipoCobrancaAlterado:
        return "Tipo de cobrança alterado";
    case toRetornoDespesasProtesto:
        return "Despesas com protesto";
    case toRetornoDespesasSustacaoProtesto:
        return "Despesas com sustação de protesto";
    case toRetornoProtestoOuSustacaoEstornado:
        return "Protesto ou sustação estornado";
    case toRetornoDebitoTarifas:
        return "Débito de tarifas";
    case toRetornoOutrasOcorrencias:
        return "Outra ocorrência de retorno";
    default:
        return "Outra ocorrência não identificada";
    }
}

namespace {

std::string Valor(Currency v) {
    return rtl::FormatFloat("#,##0.00", v.AsDouble());
}

bool Vazio(std::string_view s) {
    return rtl::Trim(s).empty();
}

void LinhasPessoa(rtl::TStringList& r, const TPessoa& p, const TCedente* cedente) {
    switch (p.TipoInscricao) {
    case tiPessoaFisica:
        r.Add(" Nome / CPF      : " + p.Nome + " / " +
              AplicarMascara("!###\\.###\\.###\\-##;0; ", cnab::Inscricao(p.NumeroCPFCGC)));
        break;
    case tiPessoaJuridica:
        r.Add(" Nome / CNPJ     : " + p.Nome + " / " +
              AplicarMascara("!##\\.###\\.###\\/####\\-##;0; ", cnab::Inscricao(p.NumeroCPFCGC)));
        break;
    default:
        r.Add(" Nome / Inscrição: " + p.Nome + " / " + p.NumeroCPFCGC);
        break;
    }
    // the postal code has eight digits: the mask keeps all of them
    const auto& e = p.Endereco;
    if (!Vazio(e.Rua + e.Numero + e.Complemento + e.Bairro + e.Cidade + e.Estado() + e.CEP()))
        r.Add(" Endereço        : " + e.Rua + " " + e.Numero + " " + e.Complemento + " - " + e.Bairro + " - " +
              e.Cidade + " - " + e.Estado() + " - " + AplicarMascara("#####\\-###;0; ", e.CEP()));
    const auto& c = p.ContaBancaria;
    if (!Vazio(c.Banco.Codigo()))
        r.Add(" Banco/Ag./Conta : " + c.Banco.Codigo() + "-" + c.Banco.Digito() + " - " + c.Banco.Nome() + " / " +
              rtl::Trim(c.CodigoAgencia) + " / " + rtl::Trim(c.NumeroConta) + "-" + rtl::Trim(c.DigitoConta));
    if (cedente && !Vazio(cedente->CodigoCedente + cedente->DigitoCodigoCedente))
        r.Add(" Código cedente  : " + rtl::Trim(cedente->CodigoCedente) + "-" +
              rtl::Trim(cedente->DigitoCodigoCedente));
}

} // namespace

std::unique_ptr<rtl::TStringList> TCobranca::GerarRelatorio() const {
    auto r = std::make_unique<rtl::TStringList>();
    const std::string igual(80, '='), traco(80, '-');
    r->Add(igual);
    r->Add("");
    r->Add("Nome do arquivo  : " + NomeArquivo);
    r->Add("Número do arquivo: " + rtl::IntToStr(NumeroArquivo));
    r->Add("Data do arquivo  : " + rtl::DateTimeToStr(DataArquivo));
    switch (LayoutArquivo) {
    case laCNAB240:
        r->Add("Layout do arquivo: CNAB240");
        break;
    case laCNAB400:
        r->Add("Layout do arquivo: CNAB400");
        break;
    default:
        r->Add("Layout do arquivo: Outro");
        break;
    }
    switch (TipoMovimento) {
    case tmRemessa:
        r->Add("Tipo de movimento: Remessa");
        break;
    case tmRetorno:
        r->Add("Tipo de movimento: Retorno");
        break;
    case tmRemessaTeste:
        r->Add("Tipo de movimento: Remessa - Teste");
        break;
    case tmRetornoTeste:
        r->Add("Tipo de movimento: Retorno - Teste");
        break;
    default:
        r->Add("Tipo de movimento: Outro");
        break;
    }
    r->Add("");
    r->Add(igual);

    const Currency zero;
    auto data = [&](const char* rotulo, TDateTime d) {
        if (d != 0) r->Add(rotulo + rtl::DateToStr(d));
    };
    for (int i = 0; i < FTitulos.Count(); ++i) {
        const TTitulo& t = FTitulos[i];
        r->Add("");
        r->Add("Tipo ocorrência  : " + TextoOcorrencia(t.TipoOcorrencia));
        if (!Vazio(t.MotivoRejeicaoComando)) r->Add("Motivo rejeição  : " + t.MotivoRejeicaoComando);
        if (!Vazio(t.SeuNumero)) r->Add("Seu número       : " + t.SeuNumero);
        if (!Vazio(t.NossoNumero)) {
            if (t.Cedente.ContaBancaria.ImprimirDigitoBoleto == 1)
                r->Add("Nosso número     : " + t.NossoNumero + "-" + t.CalcularDigitoNossoNumero());
            else
                r->Add("Nosso número     : " + t.NossoNumero);
        }
        if (!Vazio(t.Carteira)) r->Add("Carteira         : " + t.Carteira);
        if (!Vazio(t.NumeroDocumento)) r->Add("Número documento : " + t.NumeroDocumento);
        data("Data documento   : ", t.DataDocumento);
        data("Data vencimento  : ", t.DataVencimento);
        data("Data ocorrência  : ", t.DataOcorrencia);
        data("Data crédito     : ", t.DataCredito);
        r->Add("Valor documento  : " + Valor(t.ValorDocumento));
        if (t.ValorDespesaCobranca > zero) r->Add("Despesa cobrança : " + Valor(t.ValorDespesaCobranca));
        data("Abatimento até   : ", t.DataAbatimento);
        if (t.ValorAbatimento > zero) r->Add("Valor abatimento : " + Valor(t.ValorAbatimento));
        if (t.ValorDesconto > zero) {
            if (t.DataDesconto != 0) {
                r->Add("Desconto até     : " + rtl::DateToStr(t.DataDesconto));
                r->Add("Vr. desconto/dia : " + Valor(t.ValorDesconto));
            } else {
                r->Add("Valor desconto   : " + Valor(t.ValorDesconto));
            }
        }
        if (t.ValorMoraJuros > zero) {
            if (t.DataMoraJuros != 0) {
                r->Add("Juros a partir de: " + rtl::DateToStr(t.DataMoraJuros));
                r->Add("Valor juros/dia  : " + Valor(t.ValorMoraJuros));
            } else {
                r->Add("Valor mora/juros : " + Valor(t.ValorMoraJuros));
            }
        }
        if (t.ValorOutrosCreditos > zero) r->Add("Outros acréscimos: " + Valor(t.ValorOutrosCreditos));
        if (t.ValorIOF > zero) r->Add("Valor IOF        : " + Valor(t.ValorIOF));
        if (t.DataCredito != 0)
            r->Add("Valor do crédito : " +
                   Valor(t.ValorDocumento - t.ValorDespesaCobranca - t.ValorAbatimento - t.ValorDesconto +
                         t.ValorMoraJuros + t.ValorOutrosCreditos - t.ValorOutrasDespesas));
        data("Protestar em     : ", t.DataProtesto);
        data("Baixar em        : ", t.DataBaixa);
        r->Add("CEDENTE");
        LinhasPessoa(*r, t.Cedente, &t.Cedente);
        r->Add("SACADO");
        LinhasPessoa(*r, t.Sacado, nullptr);
        const std::string instrucoes = t.Instrucoes().Text();
        if (!instrucoes.empty()) {
            r->Add("<INSTRUÇÕES>     :");
            r->Add(instrucoes);
        }
        r->Add("");
        r->Add(traco);
    }
    return r;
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
    size_t ini = 0, fim = s.size();
    while (ini < fim && static_cast<unsigned char>(s[ini]) <= ' ')
        ++ini;
    while (fim > ini && static_cast<unsigned char>(s[fim - 1]) <= ' ')
        --fim;
    return s.substr(ini, fim - ini);
}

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
            if (quantos < n) digitos[quantos] = c;
            ++quantos;
        } else if (c != '.' && c != '/' && c != '-' && c != ' ') {
            return false;
        }
    }
    return true;
}

std::string Identificacao(const TTitulo* t) {
    return t ? rtl::Format(" (Nosso número: %s / Seu número: %s)", t->NossoNumero, t->SeuNumero) : std::string();
}

} // namespace

TRegistro::TRegistro(int tamanho, const TTitulo* titulo)
    : FLinha(static_cast<size_t>(tamanho), ' '), FTamanho(tamanho), FTitulo(titulo) {}

void TRegistro::ForaDoLugar(int posicao, int largura) const {
    throw std::logic_error(
        rtl::Format("campo na posição %d (largura %d) fora do lugar: o registro vai até %d", posicao, largura, FPos));
}

void TRegistro::LarguraErrada(int posicao, int largura, std::string_view valor) const {
    throw std::logic_error(
        rtl::Format("campo na posição %d: \"%s\" não tem %d caracteres", posicao, std::string(valor), largura));
}

void TRegistro::Texto(char* destino, int largura, std::string_view texto, bool esquerda) {
    const size_t w = static_cast<size_t>(largura);
    // trimmed by bytes: blanks and control characters are ASCII, and a multi-byte sequence never holds them
    const std::string_view t = Aparado(texto);
    std::memset(destino, ' ', w);
    if (SoAscii(t)) {
        const size_t n = std::min(t.size(), w);
        const char* origem = esquerda ? t.data() : t.data() + (t.size() - n);
        char* alvo = esquerda ? destino : destino + (w - n);
        for (size_t i = 0; i < n; ++i)
            alvo[i] = kAscii.c[static_cast<unsigned char>(origem[i])];
        return;
    }
    // Portuguese text: ASCII and two-byte Latin letters, one character each once cleaned
    char limpo[512];
    size_t n = 0;
    bool geral = false;
    for (size_t i = 0; i < t.size() && !geral; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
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
        const std::string ajustado = AjustarCampo(texto, largura, esquerda, ' ');
        std::memcpy(destino, ajustado.data(), w);
        return;
    }
    const size_t k = std::min(n, w);
    std::memcpy(esquerda ? destino : destino + (w - k), esquerda ? limpo : limpo + (n - k), k);
}

TRegistro& TRegistro::A(int posicao, int largura, std::string_view texto) {
    Texto(Reservar(posicao, largura), largura, texto, true);
    return *this;
}

TRegistro& TRegistro::A(int posicao, int largura, std::initializer_list<std::string_view> partes) {
    char junto[512];
    size_t n = 0;
    bool primeira = true;
    for (auto p : partes) {
        if (n + p.size() + 1 > sizeof junto) {
            // a text too long for the buffer: joined on the heap
            std::string longo;
            bool inicio = true;
            for (auto q : partes) {
                if (!inicio) longo += ' ';
                longo += q;
                inicio = false;
            }
            return A(posicao, largura, std::string_view(longo));
        }
        if (!primeira) junto[n++] = ' ';
        std::memcpy(junto + n, p.data(), p.size());
        n += p.size();
        primeira = false;
    }
    return A(posicao, largura, std::string_view(junto, n));
}

TRegistro& TRegistro::ADireita(int posicao, int largura, std::string_view texto) {
    Texto(Reservar(posicao, largura), largura, texto, false);
    return *this;
}

void TRegistro::SoDigitos(std::string_view valor, std::string_view nomeCampo) const {
    throw rtl::Exception(rtl::Format("O campo %s só aceita dígitos: \"%s\"%s", std::string(nomeCampo),
                                     std::string(valor), Identificacao(FTitulo)));
}

void TRegistro::Digitos(char* destino, int largura, std::string_view digitos, std::string_view original,
                        std::string_view nomeCampo) {
    const size_t w = static_cast<size_t>(largura);
    if (digitos.size() > w) {
        const std::string_view cortado = digitos.substr(0, digitos.size() - w);
        if (cortado.find_first_not_of('0') != std::string_view::npos)
            throw rtl::Exception(rtl::Format("O campo %s (\"%s\") não cabe em %d posições", std::string(nomeCampo),
                                             std::string(original), largura));
        std::memcpy(destino, digitos.data() + (digitos.size() - w), w);
        return;
    }
    std::memset(destino, '0', w - digitos.size());
    std::memcpy(destino + (w - digitos.size()), digitos.data(), digitos.size());
}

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
    char* destino = Reservar(posicao, largura);
    char buf[24];
    const auto fim = std::to_chars(buf, buf + sizeof buf, numero).ptr;
    const std::string_view digitos(buf, static_cast<size_t>(fim - buf));
    Digitos(destino, largura, digitos, digitos, nomeCampo);
    return *this;
}

TRegistro& TRegistro::Inscricao(int posicao, int largura, std::string_view numero, std::string_view nomeCampo) {
    char* destino = Reservar(posicao, largura);
    char digitos[64];
    size_t n;
    if (!DigitosSemPontuacao(numero, digitos, sizeof digitos, n)) SoDigitos(numero, nomeCampo);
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
    if (n > 8)
        throw rtl::Exception(rtl::Format("O campo %s tem mais de 8 dígitos: \"%s\"%s", std::string(nomeCampo),
                                         std::string(cep), Identificacao(FTitulo)));
    Digitos(destino, 8, std::string_view(digitos, n), cep, nomeCampo);
    return *this;
}

TRegistro& TRegistro::Valor(int posicao, int largura, Currency valor, std::string_view nomeCampo) {
    const int64_t centavos = valor.Cents();
    char buf[24];
    const auto fim = std::to_chars(buf, buf + sizeof buf, centavos < 0 ? -centavos : centavos).ptr;
    const int n = static_cast<int>(fim - buf);
    if (centavos < 0 || n > largura)
        throw rtl::Exception(rtl::Format("O valor %s (%s) não cabe no campo de %d dígitos do arquivo",
                                         rtl::FormatFloat("#,##0.00", valor.AsDouble()), std::string(nomeCampo),
                                         largura));
    char* destino = Reservar(posicao, largura);
    std::memset(destino, '0', static_cast<size_t>(largura - n));
    std::memcpy(destino + (largura - n), buf, static_cast<size_t>(n));
    return *this;
}

namespace {

// Day, month and year of a date; a batch repeats its few dates, so the last ones are remembered.
void DiaMesAno(TDateTime data, int& a, int& m, int& d) {
    struct Lembrada {
        TDateTime data = -1;
        int a = 0, m = 0, d = 0;
    };
    thread_local std::array<Lembrada, 64> lembradas;
    Lembrada& l = lembradas[static_cast<size_t>(static_cast<int64_t>(data)) % lembradas.size()];
    if (l.data != data) {
        rtl::DecodeDate(data, l.a, l.m, l.d);
        l.data = data;
    }
    a = l.a;
    m = l.m;
    d = l.d;
}

char* Dois(char* p, int v) {
    p[0] = static_cast<char>('0' + v / 10 % 10);
    p[1] = static_cast<char>('0' + v % 10);
    return p + 2;
}

} // namespace

// An unset date (0) is written as zeros: the date 0 stands for is no date of any title.
TRegistro& TRegistro::Data6(int posicao, TDateTime data) {
    if (data == 0) return Zeros(posicao, 6);
    char* p = Reservar(posicao, 6);
    int a, m, d;
    DiaMesAno(data, a, m, d);
    Dois(Dois(Dois(p, d), m), a % 100);
    return *this;
}

TRegistro& TRegistro::Data8(int posicao, TDateTime data) {
    if (data == 0) return Zeros(posicao, 8);
    int a, m, d;
    DiaMesAno(data, a, m, d);
    if (a < 1 || a > 9999)
        throw rtl::Exception(rtl::Format("Data fora do intervalo do arquivo: %s", rtl::DateToStr(data)));
    char* p = Reservar(posicao, 8);
    Dois(Dois(Dois(Dois(p, d), m), a / 100), a % 100);
    return *this;
}

TRegistro& TRegistro::Hora6(int posicao, TDateTime data) {
    char* p = Reservar(posicao, 6);
    int h, n, s, z;
    rtl::DecodeTime(data, h, n, s, z);
    Dois(Dois(Dois(p, h), n), s);
    return *this;
}

std::string TRegistro::Linha() && {
    if (FPos != FTamanho)
        throw std::logic_error(rtl::Format("registro com %d caracteres, esperados %d", FPos, FTamanho));
    return std::move(FLinha);
}

// ---- reading ----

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

TLinhaRetorno::TLinhaRetorno(const std::string& linha, int numero) : FLinha(linha), FNumero(numero) {
    if (Ascii(linha)) {
        FTamanho = static_cast<int>(linha.size());
        return;
    }
    for (size_t i = 0; i < linha.size();) {
        FInicios.push_back(i);
        const size_t n = SequenciaUtf8(linha, i);
        i += n == 0 ? 1 : n;
    }
    FTamanho = static_cast<int>(FInicios.size());
    FInicios.push_back(linha.size());
}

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
    throw rtl::EConvertError(rtl::Format("Linha %d do arquivo, posições %d a %d: \"%s\" não é %s", FNumero, posicao,
                                         posicao + largura - 1, Campo(posicao, largura), tipo));
}

int64_t TLinhaRetorno::Inteiro(int posicao, int largura) const {
    const std::string s = rtl::Trim(Campo(posicao, largura));
    if (!rtl::IsDigits(s) || s.size() > 18) Invalido(posicao, largura, "um número válido");
    return std::stoll(s);
}

Currency TLinhaRetorno::Valor(int posicao, int largura) const {
    const std::string s = rtl::Trim(Campo(posicao, largura));
    if (!rtl::IsDigits(s) || s.size() > 16) Invalido(posicao, largura, "um valor válido");
    return Currency::FromUnits(std::stoll(s) * 100);
}

namespace {

bool SemData(std::string_view s) {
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
    std::ifstream in(arquivo, std::ios::binary);
    if (!in) throw rtl::Exception(rtl::Format("O arquivo %s não pode ser lido", arquivo));
    std::stringstream ss;
    ss << in.rdbuf();
    std::string texto = ss.str();
    if (texto.rfind("\xEF\xBB\xBF", 0) == 0) texto.erase(0, 3);
    if (!Ascii(texto) && !Utf8Valido(texto)) texto = Latin1ParaUtf8(texto);
    linhas.SetText(texto);
}

void GravarLinhas(const rtl::TStringList& linhas, const std::string& arquivo) {
    if (rtl::Trim(arquivo).empty()) throw rtl::Exception("Informe o nome do arquivo remessa");
    // whole or nothing: the old file stays until the new one is complete
    rtl::TSafeFile saida(arquivo);
    for (const auto& l : linhas) {
        saida.Write(l);
        saida.Write("\r\n", 2);
    }
    saida.Commit();
}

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

// ---------------------------------------------------------------------------------------------------------------
// Banks without files

namespace {

struct BancoSemArquivo {
    const char* codigo;
    const char* nome;
};

// They refuse both operations with their code and name.
constexpr BancoSemArquivo kRecusam[] = {{"001", "Banco do Brasil SA"},
                                        {"004", "BANCO DO NORDESTE"},
                                        {"275", "Banco Real S.A."},
                                        {"356", "Banco Real ABN AMRO"},
                                        {"033", "Santander"},
                                        {"453", "BANCO RURAL"},
                                        {"422", "Banco Safra"},
                                        {"399", "HSBC"},
                                        {"479", "Bank Boston"},
                                        {"409", "UNIBANCO"},
                                        {"347", "SUDAMERIS"},
                                        {"745", "CITIBANK"},
                                        {"246", "ABC do Brasil"},
                                        {"212", " Banco Original S/A"},
                                        {"643", "Banco Pine S/A"},
                                        {"021", "BANESTES"},
                                        {"604", "BANCO INDUSTRIAL DO BRASIL"}};

template <size_t I> bool RemessaIndisponivel(TCobranca&, rtl::TStringList&) {
    throw rtl::Exception(rtl::Format("Geração de arquivo remessa não está disponível para o banco %s - %s",
                                     kRecusam[I].codigo, kRecusam[I].nome));
}

template <size_t I> bool RetornoIndisponivel(TCobranca&, rtl::TStringList&) {
    throw rtl::Exception(rtl::Format("Processamento de arquivo retorno não está disponível para o banco %s - %s",
                                     kRecusam[I].codigo, kRecusam[I].nome));
}

// They produce and read nothing.
bool NadaAGerar(TCobranca&, rtl::TStringList&) {
    return false;
}

constexpr const char* kSemArquivo[] = {"707", "237", "748", "756", "224", "329", "457", "094"};

template <size_t... I> void RegistrarRecusas(std::index_sequence<I...>) {
    auto registrar = [](const BancoSemArquivo& b, TGerarRemessa gerar, TLerRetorno ler) {
        if (auto* cls = rtl::GetClass(NomeClasseBanco(b.codigo))) {
            cls->RegisterMethod(ops::GerarRemessa, gerar);
            cls->RegisterMethod(ops::LerRetorno, ler);
        }
    };
    (registrar(kRecusam[I], &RemessaIndisponivel<I>, &RetornoIndisponivel<I>), ...);
}

} // namespace

void RegistrarArquivosBancos() {
    RegistrarRecusas(std::make_index_sequence<std::size(kRecusam)>());
    for (const char* codigo : kSemArquivo)
        if (auto* cls = rtl::GetClass(NomeClasseBanco(codigo))) {
            cls->RegisterMethod(ops::GerarRemessa, TGerarRemessa(&NadaAGerar));
            cls->RegisterMethod(ops::LerRetorno, TLerRetorno(&NadaAGerar));
        }
}

} // namespace billing
