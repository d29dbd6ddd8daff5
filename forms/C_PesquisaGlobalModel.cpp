#include "forms/C_PesquisaGlobalModel.h"

#include "forms/C_PesquisaGlobal5Model.h"
#include "platform/rtl/SysUtils.h"

namespace pesquisa {
namespace {

// Copy on 0-based positions: a negative or overlong count is clamped.
std::string Trecho(const std::string& s, std::ptrdiff_t inicio, std::ptrdiff_t quantos) {
    if (inicio < 0) inicio = 0;
    if (inicio >= static_cast<std::ptrdiff_t>(s.size()) || quantos <= 0) return "";
    return s.substr(static_cast<size_t>(inicio), static_cast<size_t>(quantos));
}

std::string SemQuebraFinal(const std::string& s) {
    return s.size() >= 2 ? s.substr(0, s.size() - 2) : std::string();
}

} // namespace

std::string ValorWordSearch(const std::string& texto, ModoBusca modo) {
    // upper-cased as the database upper-cases the column, accented letters included
    const std::string v = rtl::Trim(rtl::AnsiUpperCase(texto));
    switch (modo) {
    case ModoBusca::IniciadoPor:
        return v + "%";
    case ModoBusca::FinalizadoPor:
        return "%" + v;
    case ModoBusca::Conteudo:
        break;
    }
    return "%" + v + "%";
}

std::string OrdenaPorTitulo(const std::string& texto, const std::string& campo) {
    const std::string minusc = rtl::LowerCase(texto);
    const size_t w = minusc.find("where");
    // an "order by" before the first "where" belongs to a subquery of the head; the statement's own ordering is
    // looked for after the condition, so the condition is never taken for part of the ordering and lost
    const size_t o = minusc.find("order by", w == std::string::npos ? 0 : w);
    const auto pw = static_cast<std::ptrdiff_t>(w), po = static_cast<std::ptrdiff_t>(o);

    std::string cabeca = texto, condicao, ordem;
    if (w != std::string::npos && o == std::string::npos) {
        cabeca = texto.substr(0, w);
        condicao = SemQuebraFinal(Trecho(texto, pw + 6, static_cast<std::ptrdiff_t>(texto.size())));
    } else if (w == std::string::npos && o != std::string::npos) {
        cabeca = texto.substr(0, o);
        ordem = SemQuebraFinal(Trecho(texto, po + 9, static_cast<std::ptrdiff_t>(texto.size())));
    } else if (w != std::string::npos) {
        cabeca = texto.substr(0, w);
        condicao = Trecho(texto, pw + 6, po - (pw + 6));
        ordem = SemQuebraFinal(Trecho(texto, po + 9, static_cast<std::ptrdiff_t>(texto.size())));
    }

    // the head's trailing blanks and line breaks go, so repeated clicks do not pile them up
    std::string novo = rtl::TrimRight(cabeca);
    condicao = rtl::Trim(condicao);
    if (!condicao.empty()) novo += " where " + condicao;

    const std::string nome = Identificador(campo);
    const bool jaAscendente = texto.find(" order by " + nome + " ASC /* ORDER ASC */") != std::string::npos;
    const std::string direcao = jaAscendente ? " DESC /* ORDER DESC */" : " ASC /* ORDER ASC */";
    // an ordering that is just the clicked column, unadorned, is dropped
    if (ordem != nome) novo += " order by " + nome + direcao;
    return novo;
}

std::vector<std::string> MontaSqlReport(const std::string& sql) {
    return {"SELECT T.*  FROM (", sql, ") T ", kMarcaWhere, kMarcaOrderBy};
}

std::string LinhaSituacao(const std::string& campo, bool ativos, bool inativos) {
    if (ativos && !inativos) return " AND " + campo + " = 1 ";
    if (inativos && !ativos) return " AND " + campo + " = 0 ";
    return "";
}

std::string CampoAtivo(const std::string& nomeCampoAtivo, const std::string& sql,
                       const std::vector<std::string>& campos) {
    if (!nomeCampoAtivo.empty()) return nomeCampoAtivo;
    if (rtl::AnsiUpperCase(sql).find("ATIVO") == std::string::npos) return "";
    for (const auto& c : campos)
        if (rtl::AnsiUpperCase(c) == "ATIVO") return "ATIVO";
    return "";
}

ColunasReport MapeiaColunas(const std::vector<std::string>& campos, bool multiplaSelecao,
                            const std::string& nomeCampoAtivo, int defaultField) {
    ColunasReport r;
    const int total = static_cast<int>(campos.size());
    for (int i = 0; i < total; ++i) {
        const std::string up = rtl::AnsiUpperCase(campos[i]);
        if (!nomeCampoAtivo.empty() && up == nomeCampoAtivo) r.indiceAtivo = i;
        if (multiplaSelecao && up == "SEL") r.indiceSel = i;
        // column i feeds view column i with the selection column, i + 1 without; the situation view column
        // is kept for the situation field, and columns past the ninth data column have no place
        const int v = multiplaSelecao ? i : i + 1;
        if (v < kColunaAtivo) r.vista[static_cast<size_t>(v)] = campos[i];
    }
    if (r.indiceAtivo >= 0) r.vista[kColunaAtivo] = campos[static_cast<size_t>(r.indiceAtivo)];

    std::vector<std::string> lista;
    int selNaLista = -1;
    for (int i = 0; i < total; ++i) {
        if (i == r.indiceAtivo) continue;
        if (i == r.indiceSel) selNaLista = static_cast<int>(lista.size());
        lista.push_back(campos[static_cast<size_t>(i)]);
    }
    r.nomes = static_cast<int>(lista.size());

    r.visivel[0] = multiplaSelecao;
    const int ultimo = multiplaSelecao ? r.nomes - 1 : r.nomes;
    for (int v = 1; v < kColunaAtivo; ++v)
        r.visivel[static_cast<size_t>(v)] = v <= ultimo && !r.vista[static_cast<size_t>(v)].empty();
    r.visivel[kColunaAtivo] = false;
    r.larguraAutomatica = r.nomes <= 3;

    if (selNaLista >= 0) lista.erase(lista.begin() + selNaLista);
    r.lista = std::move(lista);
    const int sel = defaultField - 1;
    r.selecionado = sel >= 0 && sel < static_cast<int>(r.lista.size()) ? sel : -1;
    return r;
}

} // namespace pesquisa
