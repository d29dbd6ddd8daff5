// Demo data of a meat plant: two companies, their customers, agents, regions and teams, products of several
// lines, slaughter lots, production orders, manifests with drivers, orders, invoices and shipped boxes.
// Everything comes from one seeded generator, so the same options always give the same database.
#include "hostdb/HostDb.h"
#include "hostdb/DemoTarget.h"
#include "hostdb/Schema.h"
#include "hostdb/SqlUtil.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace hostdb {

using detail::DemoTarget;
using detail::Exec;
using detail::RowWriter;
using detail::Stmt;

namespace {

// Deterministic source of the demo values. Each draw advances the one state s_, so adding,
// removing or reordering a draw in GenerateInto changes the values of the draws that follow it,
// even with the same seed.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    // Adds a constant to the state, then mixes a copy of it with shifts and multiplications. The
    // state itself is not touched by the mixing, and unsigned overflow simply wraps.
    std::uint64_t Next() { // splitmix64
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included: Int(1, 6) takes the remainder by 6, which is 0 to 5, and adds 1. hi
    // must not be below lo; with hi = lo - 1 the divisor would be zero.
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    // Int(1, 100) gives 1 to 100, so 0 percent is false for each draw and 100 percent is true; the
    // draw is used up in either case.
    bool Chance(int percent) { return Int(1, 100) <= percent; }
    double Real(double lo, double hi) {
        // The shift keeps the upper 53 bits, as many as a double holds exactly, and the divisor is
        // 2 to the power 53. The fraction therefore runs from 0 up to just below 1.
        return lo + (hi - lo) * (static_cast<double>(Next() >> 11) / 9007199254740992.0);
    }
    // Picks by remainder, so the array must hold at least one element; the reference stays valid
    // as long as the array does.
    template <class T, size_t N> const T& Pick(const std::array<T, N>& a) { return a[Next() % N]; }

private:
    std::uint64_t s_;
};

// Civil calendar <-> day number (days since 1970-01-01).
int DaysFromCivil(int y, int m, int d) {
    // The year is counted from March, so January and February belong to the year before and the
    // leap day comes last, where it shifts no other month.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Day of the March-based year, 0 for 1 March. The term (153 * month + 2) / 5 gives the days
    // before a month: 0 for March, 31 for April, 61 for May.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days; the last constant moves day 0 to 1 January 1970. That
    // date gives year 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 -
    // 719468 is 0.
    return era * 146097 + doe - 719468;
}
void CivilFromDays(int z, int& y, int& m, int& d) {
    // Inverse of DaysFromCivil: shifts the origin back to 1 March of year 0, then splits off the
    // 400-year era, the year within it and the day of that year.
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    // Takes the leap days out before dividing by 365, so that the last day of a leap year does not
    // count as the next year. For day 0, doe is 135080 and the result is (135080 - 92 + 3 - 0) /
    // 365 = 369.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Turns the March-based month back into a calendar month: 0 to 9 become March to December, 10
    // and 11 become January and February. The next step gives those two months their calendar year
    // back.
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}
// Writes a day number and the seconds since midnight as "YYYY-MM-DD HH:MM:SS". secs must stay
// below 86400, because surplus hours do not carry into the day. For four-digit years the fixed
// width makes text order equal to time order, which GenerateInto uses to find the newest invoicing
// day.
std::string IsoDate(int day, int secs = 0) {
    int y, m, d;
    CivilFromDays(day, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, secs / 3600, secs / 60 % 60, secs % 60);
    return buf;
}
bool ParseIsoDay(const std::string& s, int& day) {
    int y, m, d;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31 || y < 1900 ||
        y > 9999)
        return false;
    // The check above lets 30 February through. Converting to a day number and back catches it: 30
    // February 2023 comes back as 2 March, so the comparison fails. day has been written by then,
    // so a caller may use it only when the result is true.
    day = DaysFromCivil(y, m, d);
    int y2, m2, d2;
    CivilFromDays(day, y2, m2, d2);
    return y2 == y && m2 == m && d2 == d;
}

// A small 24-bit Windows bitmap: a coloured band, a disc and three bars, as the company's logo.
std::vector<unsigned char> MakeLogo(unsigned r0, unsigned g0, unsigned b0) {
    // A bitmap row takes a multiple of four bytes, hence the rounding up. Here 120 * 3 = 360 needs
    // no padding, and the size is 54 + 360 * 48 = 17334 bytes; 54 is the 14-byte file header plus
    // the 40-byte info header.
    const int w = 120, h = 48, rowBytes = (w * 3 + 3) & ~3, size = 54 + rowBytes * h;
    std::vector<unsigned char> bmp(size, 0);
    // The format is little-endian, so the low byte goes first whatever the machine's own byte
    // order is.
    auto put16 = [&](int at, unsigned v) { bmp[at] = v & 0xFF, bmp[at + 1] = (v >> 8) & 0xFF; };
    auto put32 = [&](int at, unsigned v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    bmp[0] = 'B', bmp[1] = 'M';
    // File size, offset of the pixels, size of the info header, width and height. A positive
    // height means that the bottom row is stored first, which the loop below relies on.
    put32(2, size), put32(10, 54), put32(14, 40), put32(18, w), put32(22, h);
    // One plane, 24 bits a pixel, the size of the pixel data and the resolution in pixels per
    // metre. The header fields not set here stay zero from the vector's construction, among them
    // the compression field, where zero means uncompressed.
    put16(26, 1), put16(28, 24), put32(34, rowBytes * h), put32(38, 2835), put32(42, 2835);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int top = h - 1 - y; // rows are stored bottom-up
            unsigned r = 255, g = 255, b = 255;
            int dx = x - 24, dy = top - 24;
            // The first matching shape colours the pixel: a disc of radius 18 around (24, 24),
            // then three bars six rows high in half the brightness, then the band in the last four
            // rows, 44 to 47. What matches none stays white.
            if (dx * dx + dy * dy <= 18 * 18) {
                r = r0, g = g0, b = b0;
            } else if (x >= 50 && x < 114 &&
                       ((top >= 10 && top < 16) || (top >= 21 && top < 27) || (top >= 32 && top < 38))) {
                r = r0 / 2, g = g0 / 2, b = b0 / 2;
            } else if (top >= 44) {
                r = r0, g = g0, b = b0;
            }
            unsigned char* px = &bmp[54 + y * rowBytes + x * 3];
            // Pixels of a 24-bit bitmap are stored as blue, green, red.
            px[0] = static_cast<unsigned char>(b), px[1] = static_cast<unsigned char>(g),
            px[2] = static_cast<unsigned char>(r);
        }
    }
    return bmp;
}

// One product line with the ranges its boxes are drawn from. Its position in kLines fixes the ids:
// the line at index i has id i + 1 and its products have the ids i * 6 + 1 to i * 6 + 6.
struct Line {
    int codigo;
    const char* descricao;
    const char* sigla;
    // A value starting with "CC" marks carcass products: they get piece types 3 and 4 in the
    // product table, and their boxes get a row in torva_pcp.quarteio.
    const char* classificacao;
    bool abate; // products come from slaughtered animals
    // Shelf life in days; GenerateInto adds it to the production day to get the expiry date.
    int validade;
    // Lowest and highest weight of a box of this line; GenerateInto draws between them and rounds
    // to three decimals.
    double pesoMin, pesoMax;
    int pecasMin, pecasMax;
    // Exactly six entries are needed: the product ids are computed with a fixed factor of 6, and a
    // shorter list would leave null pointers to be bound as text.
    std::array<const char*, 6> produtos;
};

const std::array<Line, 8> kLines = {{
    {10,
     "Cortes Bovinos Traseiro",
     "BTR",
     "COR",
     true,
     90,
     18,
     30,
     4,
     12,
     {"Picanha Bovina Resfriada", "Alcatra Completa", "Contrafilé em Peça", "Maminha Bovina", "Coxão Mole",
      "Filé Mignon sem Cordão"}},
    {20,
     "Cortes Bovinos Dianteiro",
     "BDI",
     "COR",
     true,
     90,
     18,
     30,
     3,
     10,
     {"Acém sem Osso", "Paleta Bovina", "Peito Bovino", "Cupim Bovino", "Músculo Dianteiro", "Pescoço Bovino"}},
    {30,
     "Quartos e Carcaças",
     "QTO",
     "CCO",
     true,
     30,
     45,
     95,
     1,
     1,
     {"Quarto Traseiro Especial", "Quarto Dianteiro com Acém", "Ponta de Agulha", "Traseiro Serrote",
      "Quarto Traseiro Exportação", "Dianteiro sem Ponta"}},
    {40,
     "Miúdos",
     "MIU",
     "MIU",
     true,
     60,
     10,
     20,
     6,
     20,
     {"Fígado Bovino", "Coração Bovino", "Língua Bovina", "Rabo Bovino", "Bucho Limpo", "Rim Bovino"}},
    {50,
     "Suínos",
     "SUI",
     "COR",
     true,
     120,
     15,
     25,
     4,
     16,
     {"Pernil Suíno com Osso", "Lombo Suíno", "Costela Suína", "Paleta Suína", "Barriga Suína", "Copa Lombo"}},
    {60,
     "Aves",
     "AVE",
     "COR",
     true,
     365,
     15,
     20,
     8,
     24,
     {"Frango Inteiro Congelado", "Coxa e Sobrecoxa", "Peito de Frango", "Asa de Frango", "Filé de Peito",
      "Coração de Frango"}},
    {70,
     "Embutidos",
     "EMB",
     "IND",
     false,
     180,
     8,
     15,
     10,
     40,
     {"Linguiça Toscana", "Salsicha Hot Dog", "Mortadela Tradicional", "Linguiça Calabresa", "Salame Italiano",
      "Presunto Cozido"}},
    {80,
     "Congelados Exportação",
     "EXP",
     "COR",
     true,
     720,
     20,
     28,
     4,
     12,
     {"Picanha Congelada Exportação", "Contrafilé Congelado", "Carne Moída Congelada", "Costela Bovina Congelada",
      "Fraldinha Congelada", "Cupim Congelado"}},
}};

const std::array<const char*, 10> kClientePrefixos = {"Supermercado", "Açougue", "Casa de Carnes", "Distribuidora",
                                                      "Churrascaria", "Mercado", "Comercial",      "Restaurante",
                                                      "Frigorífico",  "Empório"};
const std::array<const char*, 20> kSobrenomes = {
    "Silva", "Santos", "Oliveira", "Souza",  "Pereira", "Lima",    "Carvalho", "Ferreira", "Rodrigues",  "Almeida",
    "Costa", "Gomes",  "Martins",  "Araújo", "Ribeiro", "Barbosa", "Rocha",    "Dias",     "Nascimento", "Conceição"};
const std::array<const char*, 16> kNomes = {"João",   "Maria",  "José",   "Ana",     "Antônio", "Francisca",
                                            "Carlos", "Luíza",  "Paulo",  "Adriana", "Lucas",   "Juliana",
                                            "Márcio", "Simone", "Sérgio", "Letícia"};
const std::array<const char*, 4> kSufixos = {"Ltda", "S.A.", "ME", "EIRELI"};
struct Cidade {
    const char* nome;
    const char* uf;
    // Id of a sales region, 1 to 5, as inserted into torva_fin.regiao_venda; an order may take it
    // over from its customer's city.
    int regiao;
};
const std::array<Cidade, 15> kCidades = {{{"Porto Alegre", "RS", 1},
                                          {"Curitiba", "PR", 1},
                                          {"Florianópolis", "SC", 1},
                                          {"São Paulo", "SP", 2},
                                          {"Campinas", "SP", 2},
                                          {"Belo Horizonte", "MG", 2},
                                          {"Rio de Janeiro", "RJ", 2},
                                          {"Goiânia", "GO", 3},
                                          {"Cuiabá", "MT", 3},
                                          {"Brasília", "DF", 3},
                                          {"Salvador", "BA", 4},
                                          {"Recife", "PE", 4},
                                          {"Fortaleza", "CE", 4},
                                          {"Belém", "PA", 5},
                                          {"Manaus", "AM", 5}}};
const std::array<const char*, 8> kObservacoes = {"Entregar pela manhã, doca 3.",
                                                 "Cliente exige temperatura abaixo de 4 °C na recepção.",
                                                 "Paletizar por produto e identificar os lotes.",
                                                 "  Agendar descarga com o comprador (Sr. Antônio).",
                                                 "Não aceitar devolução sem laudo.",
                                                 "Pedido urgente: prioridade na expedição.",
                                                 "Conferir lacre na chegada; nota fiscal junto à carga.",
                                                 "Carga mista resfriado/congelado, separar por câmara."};
const std::array<const char*, 6> kPlacaLetras = {"IQA", "IXB", "MKT", "AZR", "QHF", "RJC"};

// Writes the fixed rows that the generated ones refer to by id. It makes no draw, so these rows
// are the same for each seed and changes here leave the random sequence alone; of the options,
// withLogo alone has an effect.
void InsertReferenceData(DemoTarget& out, Rng& rng, const DemoOptions& opt) {
    {
        auto stRows = out.Table("torva_fis.empresa", 8);
        auto& st = *stRows;
        // Both logos are built before the first row is bound and outlive both Run calls, so their
        // bytes are there when a row is written, whether BindBlob copies them or keeps the
        // pointer.
        auto logo1 = MakeLogo(170, 30, 40), logo2 = MakeLogo(20, 90, 60);
        st.Bind(1, kEmpresaRegiao).Bind(2, "Frigorífico Vale do Taquari Ltda").Bind(3, "Vale do Taquari");
        st.Bind(4, "92.754.738/0001-62").Bind(5, "Lajeado").Bind(6, "RS").Bind(7, 1234);
        // Both branches bind the parameter, since the same row writer serves both companies and a
        // value left from the row before must not carry over. The optional columns further down
        // follow the same pattern.
        opt.withLogo ? st.BindBlob(8, logo1.data(), static_cast<int>(logo1.size())) : st.BindNull(8);
        st.Run();
        st.Bind(1, kEmpresaEquipe).Bind(2, "Frigorífico Serra Gaúcha S.A.").Bind(3, "Serra Gaúcha");
        st.Bind(4, "04.218.113/0001-07").Bind(5, "Caxias do Sul").Bind(6, "RS").Bind(7, 987);
        opt.withLogo ? st.BindBlob(8, logo2.data(), static_cast<int>(logo2.size())) : st.BindNull(8);
        st.Run();
    }
    // Names in braces are table names that the target replaces with those of its database. Later
    // draws depend on the ids here: regions 1 to 5 and teams 1 to 4 must exist for the orders. The
    // error patterns come in several wordings with one text, because the databases report the same
    // failure differently.
    out.Exec("INSERT INTO {torva_ven.parametros} VALUES (1,'R',0),(2,'E',1);"
              "INSERT INTO {torva_fin.regiao_venda} VALUES (1,'Sul'),(2,'Sudeste'),(3,'Centro-Oeste'),(4,'Nordeste'),"
              "(5,'Norte');"
              "INSERT INTO {torva_ven.equipe_venda} VALUES (1,'Equipe Varejo',NULL),(2,'Equipe Atacado',NULL),"
              "(3,'Equipe Exportação',NULL),(4,'Equipe Food Service',NULL);"
             // users: the ERP user sees everything, a region user, a team user, a user without employee row
              "INSERT INTO {torva_rh.funcionario} VALUES (1,'Administrador do Sistema','TORVA',1,'Analista',1),"
              "(2,'Paulo Ricardo Menezes','VENDAS_SUL',0,'Gerente Comercial',1),"
              "(3,'Juliana Castro Lemos','EQUIPE_A',0,'Supervisora de Vendas',2);"
              "INSERT INTO {torva.usuario_empresa} VALUES ('TORVA',1),('TORVA',2),('VENDAS_SUL',1),('EQUIPE_A',2),"
              "('CONSULTA',1);"
              "INSERT INTO {torva_fin.regiao_usuario} VALUES (1,'VENDAS_SUL'),(2,'VENDAS_SUL');"
              "INSERT INTO {torva_ven.equipe_venda_usuario} VALUES (1,'TORVA'),(2,'TORVA'),(3,'TORVA'),(4,'TORVA'),"
              "(1,'EQUIPE_A');"
              "INSERT INTO {torva.erro_mensagem} VALUES"
              "(10,'%ORA-00001%','Registro já cadastrado.'),"
              "(11,'%UNIQUE constraint failed%','Registro já cadastrado.'),"
              "(20,'%ORA-02292%','O registro possui dependentes e não pode ser excluído.'),"
              "(21,'%FOREIGN KEY constraint failed%','O registro possui dependentes e não pode ser excluído.'),"
              "(30,'%ORA-01400%','Campo obrigatório não informado.'),"
              "(31,'%NOT NULL constraint failed%','Campo obrigatório não informado.'),"
              "(40,'%ORA-01979%','Senha de acesso ao banco de dados inválida. Contate o administrador.'),"
              "(50,'%ORA-00942%','Tabela ou visão inexistente no banco de dados.'),"
              "(51,'%no such table%','Tabela ou visão inexistente no banco de dados.'),"
              "(60,'%database is locked%','Registro em uso por outro usuário. Tente novamente.'),"
              "(61,'%canceling statement due to lock timeout%','Registro em uso por outro usuário. Tente novamente.'),"
              "(70,'%ORA-01843%','Data inválida.'),"
              "(80,'%ORA-01722%','Número inválido.');");
    {
        auto stRows = out.Table("torva_ven.linha", 4);
        auto& st = *stRows;
        auto spRows = out.Table("torva_ven.produto", 7);
        auto& sp = *spRows;
        // Runs through all lines without restarting, which makes product ids 1 to 48. GenerateInto
        // does not look them up but computes them from the line index, so this numbering and that
        // formula must change together.
        int seqProd = 0;
        for (size_t i = 0; i < kLines.size(); ++i) {
            const auto& l = kLines[i];
            // The line's row is written before its products, which refer to it by i + 1.
            st.Bind(1, static_cast<int>(i + 1)).Bind(2, l.codigo).Bind(3, l.descricao).Bind(4, l.sigla).Run();
            for (size_t k = 0; k < l.produtos.size(); ++k) {
                ++seqProd;
                // Of the lines above, just the "CCO" one passes this test. Its products at
                // positions 0, 2 and 4 get type 4 and those at 1, 3 and 5 type 3, so reordering
                // that list changes the types; products of other lines get 1.
                int tipoPeca = l.classificacao[0] == 'C' && l.classificacao[1] == 'C'
                                   ? (k % 2 == 0 ? 4 : 3) // traseiros are piece type 4
                                   : 1;
                sp.Bind(1, seqProd).Bind(2, 1000 + l.codigo * 10 + static_cast<int>(k) + 1).Bind(3, l.produtos[k]);
                sp.Bind(4, static_cast<int>(i + 1)).Bind(5, tipoPeca).Bind(6, l.classificacao).Bind(7, l.validade);
                sp.Run();
            }
        }
    }
    {
        auto spRows = out.Table("torva_pcp.prateleira", 3);
        auto& sp = *spRows;
        auto siRows = out.Table("torva_pcp.item_prateleira", 4);
        auto& si = *siRows;
        // Four corridors with five shelves make 20 shelves, and 4 levels of 6 positions make 24
        // places on each: ids 1 to 480. The boxes draw their storage place from exactly that
        // range.
        int idItem = 0, idPrat = 0;
        for (char corredor : std::string("ABCD"))
            for (int n = 1; n <= 5; ++n) {
                ++idPrat;
                sp.Bind(1, idPrat).Bind(2, std::string(1, corredor)).Bind(3, n).Run();
                for (int nivel = 1; nivel <= 4; ++nivel)
                    for (int pos = 1; pos <= 6; ++pos)
                        si.Bind(1, ++idItem).Bind(2, idPrat).Bind(3, nivel).Bind(4, pos).Run();
            }
    }
    (void)rng;
}

} // namespace

namespace detail {

// Checks the options and returns the last day as a day number. It writes nothing, so a caller can
// use it before touching the database. The upper limit also keeps the box sequence within the nine
// digits of the box number.
int CheckDemoOptions(const DemoOptions& opt) {
    if (opt.boxes < 1 || opt.boxes > 10'000'000)
        throw HostDbError("demo data: boxes must lie between 1 and 10000000, not " + std::to_string(opt.boxes));
    int lastDay;
    if (!ParseIsoDay(opt.lastDay, lastDay))
        throw HostDbError("demo data: last day is not a date YYYY-MM-DD: " + opt.lastDay);
    return lastDay;
}

// Fills the tables through the target, parents before children: reference rows, customers, agents
// and drivers, slaughter lots, production orders, then manifests with their orders and boxes. Rows
// refer to earlier ones through computed ids or the vectors kept here, not through queries. Both
// the ids and the sequence of draws therefore depend on this order.
DemoSummary GenerateInto(DemoTarget& out, const DemoOptions& opt) {
    const int lastDay = CheckDemoOptions(opt);
    {
        Rng rng(opt.seed);
        DemoSummary sum;
        InsertReferenceData(out, rng, opt);
        sum.companies = 2;
        const std::int64_t n = opt.boxes;
        // The period has 181 days with both ends counted, the same 181 as in the formula for a
        // manifest's day.
        const int firstDay = lastDay - 180;

        // customers, agents, drivers
        const int nClientes = static_cast<int>(std::clamp<std::int64_t>(n / 250, 12, 5000));
        // The master data grows with the number of boxes between a lower and an upper limit.
        // 100000 boxes give 400 customers, 20 agents and 10 drivers; 1000 boxes fall to the
        // minimums of 12, 6 and 5.
        const int nAgentes = static_cast<int>(std::clamp<std::int64_t>(n / 5000, 6, 60));
        const int nMotoristas = static_cast<int>(std::clamp<std::int64_t>(n / 10000, 5, 40));
        // Home region by customer number. Customers count from 1, hence the extra element; orders
        // look it up with the customer id less 1000.
        std::vector<int> regiaoCliente(nClientes + 1);
        {
            auto stRows = out.Table("torva_fin.cliente", 5);
            auto& st = *stRows;
            char buf[160];
            for (int c = 1; c <= nClientes; ++c) {
                const auto& cid = rng.Pick(kCidades);
                regiaoCliente[c] = cid.regiao;
                std::snprintf(buf, sizeof buf, "%s %s %s %s", rng.Pick(kClientePrefixos), rng.Pick(kSobrenomes),
                              rng.Pick(kSobrenomes), rng.Pick(kSufixos));
                char cnpj[24];
                std::snprintf(cnpj, sizeof cnpj, "%02d.%03d.%03d/0001-%02d", rng.Int(10, 99), rng.Int(0, 999),
                              rng.Int(0, 999), rng.Int(0, 99));
                // Ids are an offset plus the counter: customers from 1001, agents from 101,
                // drivers from 501. The drivers share their table with the employees 1 to 3 of the
                // reference data, which the offset keeps clear of.
                st.Bind(1, 1000 + c).Bind(2, buf).Bind(3, cnpj).Bind(4, cid.nome).Bind(5, cid.uf).Run();
            }
            auto srRows = out.Table("torva_fin.representante", 2);
            auto& sr = *srRows;
            for (int a = 1; a <= nAgentes; ++a) {
                std::snprintf(buf, sizeof buf, "%s %s Representações Comerciais %s", rng.Pick(kNomes),
                              rng.Pick(kSobrenomes), rng.Pick(kSufixos));
                sr.Bind(1, 100 + a).Bind(2, buf).Run();
            }
            auto sfRows = out.Table("torva_rh.funcionario", 6);
            auto& sf = *sfRows;
            for (int m = 1; m <= nMotoristas; ++m) {
                std::snprintf(buf, sizeof buf, "%s %s %s", rng.Pick(kNomes), rng.Pick(kSobrenomes),
                              rng.Pick(kSobrenomes));
                // Every third driver belongs to company 2, the others to company 1. The third and
                // fourth columns, filled for the employees of the reference data, stay null for
                // drivers.
                sf.Bind(1, 500 + m).Bind(2, buf).BindNull(3).BindNull(4).Bind(5, "Motorista").Bind(6, m % 3 == 0 ? 2 : 1);
                sf.Run();
            }
        }
        sum.customers = nClientes;

        // slaughter lots: one a working day per company, with carcass registers
        struct Lote {
            int id;
            int day;
            // The lot's 20 animals have consecutive ids from this one on, so a register of the lot
            // can be drawn without a query.
            int firstRegistro;
        };
        // Indexed by company number 1 or 2; element 0 stays empty. Each list is in ascending day
        // order because the loop below runs forward, and the binary search in loteFor needs that.
        std::vector<Lote> lotes[3];
        {
            auto slRows = out.Table("torva_pec.lote_abate", 6);
            auto& sl = *slRows;
            auto srRows = out.Table("torva_pec.registro_abate", 5);
            auto& sr = *srRows;
            int idLote = 0, idReg = 0;
            for (int emp = 1; emp <= 2; ++emp) {
                int numero = 0;
                // Starts 30 days before the period: a box is produced up to 20 days before its
                // manifest and its lot lies up to 2 days before that, so the earliest day asked
                // for is firstDay - 22.
                for (int day = firstDay - 30; day <= lastDay; ++day) {
                    // Day 3 was the first Sunday after day 0, and 3 + 4 = 7. The remainder is zero
                    // for Sundays before 1970 as well, so negative day numbers need no special
                    // case.
                    if ((day + 4) % 7 == 0) // no slaughter on Sundays (1970-01-01 was a Thursday)
                        continue;
                    ++idLote;
                    std::string dt = IsoDate(day);
                    char prod[96];
                    std::snprintf(prod, sizeof prod, "Fazenda %s - %s %s", rng.Pick(kSobrenomes), rng.Pick(kNomes),
                                  rng.Pick(kSobrenomes));
                    // The lot number starts again for each company, 100001 for company 1 and
                    // 200001 for company 2, while the id runs on across both.
                    sl.Bind(1, idLote).Bind(2, emp).Bind(3, emp * 100000 + (++numero)).Bind(4, dt);
                    sl.Bind(5, rng.Chance(70) ? 1 : 0).Bind(6, prod).Run();
                    // idReg still holds the last id of the lot before, so idReg + 1 is the first
                    // register written below: 1 for the first lot, 21 for the second.
                    lotes[emp].push_back({idLote, day, idReg + 1});
                    for (int r = 1; r <= 20; ++r)
                        sr.Bind(1, ++idReg)
                            .Bind(2, idLote)
                            .Bind(3, r)
                            .Bind(4, dt)
                            .Bind(5, std::round(rng.Real(220, 340) * 10) / 10)
                            .Run();
                }
            }
            sum.slaughterLots = idLote;
        }
        // For a Sunday this gives Saturday's lot. The reference points into lotes, which must not
        // grow any more once it is in use; its callers keep a pointer to it.
        auto loteFor = [&](int emp, int day) -> const Lote& {
            // the latest lot on or before day
            const auto& v = lotes[emp];
            // Entries before lo are not needed any more and those from hi on are later than the
            // day. The search ends with lo on the last lot not later than it, or on the first lot
            // if the day precedes them all. The list must not be empty.
            size_t lo = 0, hi = v.size();
            while (hi - lo > 1) {
                size_t mid = (lo + hi) / 2;
                (v[mid].day <= day ? lo : hi) = mid;
            }
            return v[lo];
        };

        // production orders: one a week per company, one item per product of the meat lines
        const int nProdutos = static_cast<int>(kLines.size() * 6);
        // By company and week: the id of the order's first item and, in opDay, the day the order
        // starts. Together they lead from a production day and a product to the matching item.
        std::vector<int> opFirstItem[3];
        std::vector<int> opDay[3];
        {
            auto stRows = out.Table("torva_pcp.tabela_pcp", 4);
            auto& st = *stRows;
            auto siRows = out.Table("torva_pcp.item_tabela_pcp", 5);
            auto& si = *siRows;
            int idOp = 0, idItem = 0;
            char desc[80], rast[40];
            for (int emp = 1; emp <= 2; ++emp) {
                // The first order starts 28 days before the period, ahead of the earliest
                // production day, which is 20 days before it. The fixed step of 7 days lets a box
                // find its week by division.
                for (int day = firstDay - 28, semana = 1; day <= lastDay; day += 7, ++semana) {
                    ++idOp;
                    std::snprintf(desc, sizeof desc, "OP %05d - Desossa e embalagem, semana %d", idOp, semana);
                    st.Bind(1, idOp).Bind(2, emp).Bind(3, desc).Bind(4, IsoDate(day, 6 * 3600)).Run();
                    // Taken before the items are written. As these follow in product order without
                    // gaps, the item of product p has the id first + p - 1: in the second order,
                    // which starts at 49, product 13 is item 61.
                    opFirstItem[emp].push_back(idItem + 1);
                    opDay[emp].push_back(day);
                    for (int p = 1; p <= nProdutos; ++p) {
                        ++idItem;
                        si.Bind(1, idItem).Bind(2, idOp).Bind(3, p);
                        if (rng.Chance(50)) {
                            std::snprintf(rast, sizeof rast, "BR%02d%06d%04d", emp, idOp, p);
                            si.Bind(4, rast);
                        } else {
                            si.BindNull(4);
                        }
                        si.Bind(5, IsoDate(day - 1)).Run();
                    }
                }
            }
        }

        // manifests, orders, items, boxes and lot entries
        auto sRomRows = out.Table("torva_ven.romaneio", 8);
        // The writers of all these tables stay open together because their rows are produced
        // nested. Each parent row is run before its children, so a reference finds its row already
        // there.
        auto& sRom = *sRomRows;
        auto sPedRows = out.Table("torva_ven.pedido", 10);
        auto& sPed = *sPedRows;
        auto sItpRows = out.Table("torva_ven.item_pedido", 5);
        auto& sItp = *sItpRows;
        auto sIplRows = out.Table("torva_ven.item_pedido_lote", 8);
        auto& sIpl = *sIplRows;
        auto sLeRows = out.Table("torva_pcp.lote_entrada", 16);
        auto& sLe = *sLeRows;
        auto sQRows = out.Table("torva_pcp.quarteio", 4);
        auto& sQ = *sQRows;
        auto sNfRows = out.Table("torva_mat.nota_saida", 6);
        auto& sNf = *sNfRows;

        // Ids of the rows, each raised just before its row is written. boxes does double duty: it
        // is the id of the shipped box and the count that ends the loops.
        std::int64_t boxes = 0, idRom = 0, idPed = 0, idItp = 0, idLe = 0, idQ = 0, idNf = 0;
        // Last invoice number by company, so the first invoices are 45001 and 12001. The
        // accounting errors at the end name 45001 and 45002 for company 1 and must follow a change
        // here.
        int notaNumero[3] = {0, 45000, 12000};
        std::string ultimoFaturamento; // newest invoicing day, empty while none
        const int sifParceiro = 4567;
        char buf[96];
        // small databases get more, smaller orders so every list has some rows
        const int maxCaixas = static_cast<int>(std::clamp<std::int64_t>(n / 100, 2, 16));
        // With 100 boxes an order has up to 5 sister orders' worth of room on its manifest and an
        // item up to 2 boxes; from 1600 boxes on both limits are at their maximum, 12 orders and
        // 16 boxes.
        const int maxPedidos = static_cast<int>(std::clamp<std::int64_t>(n / 20, 2, 12));
        // Ends with exactly n boxes: the inner loops test the count too, and the last item is cut
        // to what is left. It cannot stall, because a manifest has at least one order, an order at
        // least one item and an item at least one box.
        while (boxes < n) {
            // a manifest: one company, one day, one region, a driver and a truck
            ++idRom;
            // The first two manifests go to companies 1 and 2 without a draw, so both have data as
            // soon as there are two manifests; from the third on, chance decides.
            const int emp = idRom <= 2 ? static_cast<int>(idRom) : rng.Chance(65) ? kEmpresaRegiao : kEmpresaEquipe;
            // 7919 leaves 136 when divided by 181, and the two share no factor, so 181 manifests
            // in a row fall on 181 different days. Manifests 1, 2 and 3 land on days 136, 91 and
            // 46 of the period: their dates do not rise with the id.
            const int day = firstDay + static_cast<int>((idRom * 7919) % 181); // spread over the period
            const int regiao = rng.Int(1, 5);
            const bool carregado = rng.Chance(92); // plate and seal filled
            sRom.Bind(1, idRom).Bind(2, emp).Bind(3, IsoDate(day, rng.Int(5, 20) * 3600));
            if (carregado) {
                // Three letters, a digit, a letter from A to J and two digits, such as IQA4C07.
                std::snprintf(buf, sizeof buf, "%s%d%c%02d", rng.Pick(kPlacaLetras), rng.Int(0, 9),
                              static_cast<char>('A' + rng.Int(0, 9)), rng.Int(0, 99));
                sRom.Bind(4, buf);
                std::snprintf(buf, sizeof buf, "LC%07d", rng.Int(1, 9999999));
                sRom.Bind(5, buf);
            } else {
                sRom.BindNull(4).BindNull(5);
            }
            if (rng.Chance(25)) {
                std::snprintf(buf, sizeof buf, "MSKU%07d", rng.Int(0, 9999999));
                sRom.Bind(6, buf);
            } else {
                sRom.BindNull(6);
            }
            // The manifest is written before its orders, which refer to idRom. The driver comes
            // from the ids 501 upwards, whatever company he belongs to.
            sRom.Bind(7, 500 + rng.Int(1, nMotoristas)).Bind(8, regiao).Run();

            const int nPedidos = rng.Int(1, maxPedidos);
            for (int p = 0; p < nPedidos && boxes < n; ++p) {
                ++idPed;
                const int cliente = 1000 + rng.Int(1, nClientes);
                const bool noRomaneio = !rng.Chance(4);
                // An order without a manifest is not invoiced. The second draw is then skipped, so
                // the number of draws for an order depends on the first result.
                const bool faturado = noRomaneio && rng.Chance(90);
                sPed.Bind(1, idPed).Bind(2, emp);
                noRomaneio ? sPed.Bind(3, idRom) : sPed.BindNull(3);
                // Ordered one to six days before the manifest's day, between 08:00 and 17:59.
                sPed.Bind(4, IsoDate(day - rng.Int(1, 6), rng.Int(8, 17) * 3600 + rng.Int(0, 59) * 60));
                if (faturado) {
                    std::string fat = IsoDate(day);
                    // Manifests do not come in date order, so the newest day has to be searched
                    // for. Comparing the texts is enough, as IsoDate writes them in a fixed width.
                    if (fat > ultimoFaturamento) ultimoFaturamento = fat;
                    sPed.Bind(5, fat);
                } else {
                    sPed.BindNull(5);
                }
                sPed.Bind(6, cliente).Bind(7, 100 + rng.Int(1, nAgentes));
                // An order mostly follows its manifest's region; in 15 percent of the cases it
                // takes the region of the customer's city, which may differ.
                sPed.Bind(8, rng.Chance(85) ? regiao : regiaoCliente[cliente - 1000]).Bind(9, rng.Int(1, 4));
                rng.Chance(40) ? sPed.Bind(10, rng.Pick(kObservacoes)) : sPed.BindNull(10);
                sPed.Run();
                if (faturado) {
                    ++idNf;
                    // Invoice numbers run by company, the ids across both. The invoice carries the
                    // same day as the order's invoicing column.
                    sNf.Bind(1, idNf).Bind(2, ++notaNumero[emp]).Bind(3, "1").Bind(4, idPed).Bind(5, emp);
                    sNf.Bind(6, IsoDate(day)).Run();
                }

                const int nItens = rng.Int(1, 6);
                for (int it = 0; it < nItens && boxes < n; ++it) {
                    ++idItp;
                    const int li = rng.Int(0, static_cast<int>(kLines.size()) - 1);
                    const Line& line = kLines[li];
                    // Same numbering as in InsertReferenceData: index 2, the third line, gives
                    // products 13 to 18.
                    const int prodPed = li * 6 + rng.Int(1, 6);
                    // Cuts the draw to what is still missing: with n = 1000 and 997 boxes written,
                    // a draw of 8 becomes 3. The item stores the cut number, so it agrees with the
                    // boxes written below.
                    const int nCaixas = static_cast<int>(std::min<std::int64_t>(rng.Int(1, maxCaixas), n - boxes));
                    sItp.Bind(1, idItp).Bind(2, idPed).Bind(3, prodPed).Bind(4, nCaixas);
                    sItp.Bind(5, std::round(rng.Real(12, 85) * 100) / 100).Run();
                    for (int c = 0; c < nCaixas; ++c) {
                        ++boxes;
                        // shipped product: now and then another product of the same line
                        const int prodExp = rng.Chance(6) ? li * 6 + rng.Int(1, 6) : prodPed;
                        // One to twenty days before shipping. The lots and production orders above
                        // start early enough to cover this range.
                        const int prodDay = day - rng.Int(1, 20);
                        const double peso = std::round(rng.Real(line.pesoMin, line.pesoMax) * 1000) / 1000;
                        // box number: company, production day YYMMDD, sequence, factory unit (20 characters)
                        int py, pm, pd;
                        CivilFromDays(prodDay, py, pm, pd);
                        // Two digits for the company, six for the day, nine for the sequence and
                        // three for the unit. Box 3 of company 1 starts with 01, has 000000003
                        // after the day and ends in 102, as 3 divides by 3; box 4 ends in 101. The
                        // sequence keeps the numbers distinct.
                        std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%09lld%s", emp, py % 100, pm, pd,
                                      static_cast<long long>(boxes % 1000000000),
                                      emp == 1 ? (boxes % 3 == 0 ? "102" : "101") : "201");
                        const char* caixa = buf;
                        sIpl.Bind(1, boxes).Bind(2, idItp).Bind(3, prodExp).Bind(4, caixa).Bind(5, peso).Bind(6, 1);
                        sIpl.Bind(7, IsoDate(day, rng.Int(6 * 3600, 22 * 3600)));
                        // The range is that of the 480 storage places written by
                        // InsertReferenceData.
                        rng.Chance(30) ? sIpl.Bind(8, rng.Int(1, 480)) : sIpl.BindNull(8);
                        sIpl.Run();

                        // The shipped box is already written and counted here; just its production
                        // side is left out. idLe is not raised, so the entry ids stay without gaps
                        // but fall behind the box ids.
                        if (rng.Chance(1)) continue; // a box without production lot entry
                        ++idLe;
                        const bool externa = rng.Chance(10); // lot entry of origin E carries its own weight
                        sLe.Bind(1, idLe).Bind(2, boxes).Bind(3, prodExp);
                        // production-order item of the box's week
                        if (rng.Chance(40)) {
                            const auto& days = opDay[emp];
                            // Whole weeks since the company's first production order. A box made
                            // 20 days before the period is 8 days after that order and gets week
                            // 1. The two limits keep the index inside the list for days outside
                            // it.
                            size_t w = static_cast<size_t>(std::max(0, (prodDay - days.front()) / 7));
                            w = std::min(w, days.size() - 1);
                            // Uses the product actually shipped, not the one ordered, so that the
                            // item agrees with the product of this lot entry.
                            sLe.Bind(4, opFirstItem[emp][w] + prodExp - 1);
                        } else {
                            sLe.BindNull(4);
                        }
                        // Slaughter lies one or two days before production, or earlier if that day
                        // is a Sunday. Lines without slaughter get no lot, and the columns that
                        // depend on it further down become null.
                        const Lote* lote = line.abate ? &loteFor(emp, prodDay - rng.Int(1, 2)) : nullptr;
                        lote ? sLe.Bind(5, lote->id) : sLe.BindNull(5);
                        sLe.Bind(6, externa ? "E" : "P");
                        // An entry of origin E weighs half a percent less than the shipped box,
                        // again with three decimals: 20 becomes 19.9. Otherwise both weights are
                        // equal.
                        sLe.Bind(7, externa ? std::round(peso * 995) / 1000 : peso);
                        rng.Chance(30) ? sLe.Bind(8, std::round((line.pesoMin + line.pesoMax) / 2)) : sLe.BindNull(8);
                        sLe.Bind(9, std::round(rng.Real(0.6, 1.6) * 1000) / 1000);
                        sLe.Bind(10, rng.Int(line.pecasMin, line.pecasMax));
                        const std::string prod = IsoDate(prodDay, rng.Int(5 * 3600, 17 * 3600));
                        sLe.Bind(11, prod);
                        rng.Chance(80) ? sLe.Bind(12, IsoDate(prodDay + rng.Int(0, 1))) : sLe.BindNull(12);
                        sLe.Bind(13, IsoDate(prodDay));
                        sLe.Bind(14, IsoDate(prodDay + line.validade));
                        lote ? sLe.Bind(15, IsoDate(lote->day)) : sLe.BindNull(15);
                        if (lote && rng.Chance(50))
                            sLe.Bind(16, rng.Chance(80) ? (emp == 1 ? 1234 : 987) : sifParceiro);
                        else
                            sLe.BindNull(16);
                        sLe.Run();
                        if (line.classificacao[0] == 'C' && line.classificacao[1] == 'C' && lote) {
                            // Ties the carcass piece to one of the 20 registers of its own lot: a
                            // lot whose first register is 21 gives 21 to 40. This is why the
                            // branch needs a lot.
                            sQ.Bind(1, ++idQ).Bind(2, idLe).Bind(3, lote->firstRegistro + rng.Int(0, 19));
                            sQ.Bind(4, prodExp).Run();
                        }
                    }
                }
            }
        }
        // Equal to opt.boxes here, as the loops end on that count.
        sum.boxes = boxes;
        sum.orders = idPed;
        sum.manifests = idRom;

        // pending errors of the online accounting, listed after a CTB_ONLINE failure, dated on the last invoicing
        {
            auto errosRows = out.Table("torva_fis.contabilizacao_erro", 8);
            auto& erros = *errosRows;
            // Binds the newest invoicing day, or null if no order was invoiced, and returns the
            // writer so that the remaining columns can be chained to it.
            auto dated = [&](int i) -> RowWriter& {
                return ultimoFaturamento.empty() ? erros.BindNull(i) : erros.Bind(i, ultimoFaturamento);
            };
            // Two fixed rows for company 1. Product 1101 in the first message is the first product
            // of the first line in kLines.
            erros.Bind(1, 1).Bind(2, 1);
            dated(3).Bind(4, 45001).Bind(5, "NFS").Bind(6, "45001-1");
            erros.Bind(7, "Conta contábil não cadastrada para o CFOP 5101 do produto 1101.").Bind(8, 1).Run();
            erros.Bind(1, 2).Bind(2, 1);
            dated(3).Bind(4, 45002).Bind(5, "NFS").Bind(6, "45002-1");
            erros.Bind(7, "Centro de custo obrigatório para a conta 3.1.01.001.").Bind(8, 1).Run();
        }
        return sum;
    }
}

namespace {

// Writes rows of one table through a single prepared INSERT, which lives as long as the object and
// is used again for each row. The Bind methods pass the value on and return the writer itself, so
// calls can be chained up to Run.
class SqliteRows final : public RowWriter {
public:
    SqliteRows(sqlite3* db, const char* table, int columns) : st_(db, Insert(table, columns)) {}
    RowWriter& Bind(int i, std::int64_t v) override { return st_.Bind(i, v), *this; }
    RowWriter& Bind(int i, double v) override { return st_.Bind(i, v), *this; }
    RowWriter& Bind(int i, std::string_view v) override { return st_.Bind(i, v), *this; }
    RowWriter& BindBlob(int i, const void* p, int n) override { return st_.BindBlob(i, p, n), *this; }
    RowWriter& BindNull(int i) override { return st_.BindNull(i), *this; }
    void Run() override { st_.Run(); }

private:
    // Builds the INSERT with numbered parameters, for three columns "VALUES (?1,?2,?3)", so that
    // Bind(i, ...) fills column i. No column names are given: the count must match the table and
    // the indexes its column order. It is static because the constructor calls it before st_
    // exists.
    static std::string Insert(const char* table, int columns) {
        std::string sql = "INSERT INTO " + ObjectName(table, Dialect::Sqlite) + " VALUES (";
        for (int i = 1; i <= columns; ++i)
            sql += (i > 1 ? ",?" : "?") + std::to_string(i);
        return sql + ")";
    }
    Stmt st_;
};

// Connects the generator to a SQLite connection. It borrows the connection and does not close it,
// so the connection must outlive the target and the row writers it hands out.
class SqliteTarget final : public DemoTarget {
public:
    explicit SqliteTarget(sqlite3* db) : db_(db) {}
    std::unique_ptr<RowWriter> Table(const char* name, int columns) override {
        return std::make_unique<SqliteRows>(db_, name, columns);
    }
    // Replaces the names in braces, then runs the statements. The detail:: prefix is needed, since
    // a plain Exec would find this method itself.
    void Exec(const std::string& sql) override { detail::Exec(db_, WithNames(sql, Dialect::Sqlite).c_str()); }

private:
    sqlite3* db_;
};

} // namespace
} // namespace detail

// Fills a database whose tables exist but hold no company yet. Either all the demo rows remain or,
// after a failure, none.
DemoSummary GenerateDemoData(sqlite3* db, const DemoOptions& opt) {
    if (!db) throw HostDbError("GenerateDemoData: no connection");
    // Checked before the savepoint although GenerateInto checks again, so that bad options are
    // refused before anything has started in the database.
    detail::CheckDemoOptions(opt);
    {
        // The ids are fixed and start at 1, so they would collide with existing rows. The block
        // ends the life of the query before the savepoint is opened.
        Stmt chk(db, "SELECT COUNT(*) FROM torva_fis__empresa");
        if (chk.Step() && chk.Int(0) > 0) throw HostDbError("GenerateDemoData: the database already holds companies");
    }
    // A savepoint works inside the transaction that CreateDemoDatabase has open, where a second
    // BEGIN would fail, and starts a transaction of its own when there is none.
    Exec(db, "SAVEPOINT hostdb_demo");
    try {
        detail::SqliteTarget target(db);
        DemoSummary sum = detail::GenerateInto(target, opt);
        // The row writers were destroyed when GenerateInto returned, so no INSERT is still open.
        // Inside an outer transaction the rows become permanent with its COMMIT, not here.
        Exec(db, "RELEASE hostdb_demo");
        return sum;
    } catch (...) {
        // ROLLBACK TO undoes the rows but leaves the savepoint open, hence the RELEASE after it.
        // The plain SQLite call does not throw, so the first error is the one the caller gets.
        sqlite3_exec(db, "ROLLBACK TO hostdb_demo; RELEASE hostdb_demo", nullptr, nullptr, nullptr);
        throw;
    }
}

DemoSummary CreateDemoDatabase(const std::string& path, const DemoOptions& opt) {
    std::error_code ec;
    // An empty file is accepted and filled. If the size cannot be read, file_size returns its
    // largest value, so such a path is refused as well.
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0)
        throw HostDbError("CreateDemoDatabase: " + path + " already exists");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails; it holds the message and
        // has to be closed, so the text is copied first. The pointer is null when there was no
        // memory for it, and closing null does nothing.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw HostDbError("CreateDemoDatabase: " + path + ": " + msg);
    }
    struct Closer {
        sqlite3* db;
        // Closes the connection on each way out of the function, after the COMMIT on success. The
        // failure path closes it earlier and sets the pointer to null, which makes this call do
        // nothing.
        ~Closer() { sqlite3_close_v2(db); }
    } closer{db};
    // Bulk load in one transaction; the indexes come after the data.
    Exec(db, "PRAGMA cache_size = -262144");
    // Covers tables, rows and indexes together, since SQLite can roll back the creation of tables
    // too. GenerateDemoData nests its savepoint in it.
    Exec(db, "BEGIN");
    try {
        detail::CreateTables(db);
        DemoSummary sum = GenerateDemoData(db, opt);
        // Building an index once over the finished rows costs less than updating it at each
        // insert.
        detail::CreateIndexes(db);
        Exec(db, "COMMIT");
        return sum;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The connection is closed before the file is removed, so that SQLite no longer holds it.
        // Clearing closer.db then prevents a second close during the rethrow.
        sqlite3_close_v2(db);
        closer.db = nullptr;
        // Removes the incomplete file, so a later attempt does not stop at the check for an
        // existing one. The error code form does not throw, which leaves the original exception to
        // be passed on.
        std::filesystem::remove(path, ec);
        throw;
    }
}

} // namespace hostdb
