#pragma once
// The code fields' lookup lists and description look-ups of the shipping report form.
#include <optional>
#include <string>

namespace expedicao {

enum class Lookup { Romaneio, Pedido, Produto, Cliente, Agente, Regiao, Op };

// What the lists read from the form when a button is pressed.
struct EstadoLookup {
    bool modoRegiao = true;
    double empresa = 0;             // CODIGO_EMPRESA of the chosen company
    double regiao = 0;              // nEdit6
    double romaneio = 0;            // nEdit1
    double pedido = 0;              // nEdit2
    double agente = 0;              // nEdit5
    bool visualizarRegioes = false; // Q_Permissao's VISUALIZAR_REGIOES read as a number equals 1
};

struct ArgsPesquisa {
    std::string sql;
    int resultField = 1;
    int defaultField = 1;
    int defaultOperator = 1;
};

ArgsPesquisa ListaLookup(Lookup l, const EstadoLookup& e);

// A description look-up: the label is `vazio` when the code is 0, else the first column of
// SELECT campo FROM tabela WHERE chave = :1 [AND (extra)].
struct Descricao {
    std::string tabela;
    std::string campo;
    std::string chave;
    std::string extra; // empty: none
    std::string vazio;
};

Descricao DescricaoLookup(Lookup l, const EstadoLookup& e);

} // namespace expedicao
