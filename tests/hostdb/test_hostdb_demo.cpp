// The demo-data generator: deterministic, scaled by boxes, refusing what would mix or lose data.
#include "HostDbFixture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include "tests/common/PastaDoTeste.h"

using namespace hostdb::test;

namespace {

// files of the runs, relative names included, go to a folder of the program's own
const auto* const kPasta = ::testing::AddGlobalTestEnvironment(new testes::TrabalhaNaPastaDoTeste);

// FNV-1a over every row of every table, in rowid order.
std::uint64_t Digest(sqlite3* db) {
    std::uint64_t h = 1469598103934665603ull;
    // Captures h by reference, so each call continues from the previous state and the digest
    // depends on the order of the bytes as well as on their values.
    auto mix = [&](const void* p, int n) {
        for (int i = 0; i < n; ++i)
            h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    sqlite3_stmt* tables = nullptr;
    // Sorting by name keeps the digest independent of the order in which tables were created; the
    // filter leaves out SQLite's own bookkeeping tables.
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_schema WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY name",
                       -1, &tables, nullptr);
    while (sqlite3_step(tables) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(tables, 0));
        // With the name mixed in, an empty table still counts, and the same rows under another
        // table name give another digest.
        mix(name.data(), static_cast<int>(name.size()));
        sqlite3_stmt* rows = nullptr;
        // SQL promises no row order without ORDER BY, so rowid pins it. The tables must therefore
        // have a rowid.
        sqlite3_prepare_v2(db, ("SELECT * FROM " + name + " ORDER BY rowid").c_str(), -1, &rows, nullptr);
        while (sqlite3_step(rows) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                // The type is read before sqlite3_column_blob, which may convert the value. Mixing
                // it separates values with equal bytes: integer 1 and text '1' both arrive as the
                // byte "1", but their type codes are 1 and 3.
                int t = sqlite3_column_type(rows, c);
                mix(&t, sizeof t);
                // Numbers come back as their text form. For NULL the pointer is null and the
                // length 0, so mix does not touch it and only the type code enters the digest.
                const void* p = sqlite3_column_blob(rows, c);
                mix(p, sqlite3_column_bytes(rows, c));
            }
        sqlite3_finalize(rows);
    }
    sqlite3_finalize(tables);
    return h;
}

// Builds a new in-memory database on each call, so two calls share nothing but the options and
// equal digests mean the generator repeated itself.
std::uint64_t DigestOf(const hostdb::DemoOptions& opt) {
    Conn db;
    hostdb::InstallRoutines(db, "TORVA");
    hostdb::CreateSchema(db);
    hostdb::GenerateDemoData(db, opt);
    return Digest(db);
}

TEST(DemoData, SameSeedSameDataOtherSeedOtherData) {
    hostdb::DemoOptions opt;
    opt.boxes = 400;
    // Baseline with the default seed and last day; the three comparisons below are made against
    // it.
    const auto a = DigestOf(opt);
    EXPECT_EQ(a, DigestOf(opt));
    opt.seed = 7;
    EXPECT_NE(a, DigestOf(opt));
    // The default seed is restored so that the last day is the only difference from the baseline;
    // with seed 7 still set, the digests could differ without the date having any effect.
    opt.seed = hostdb::DemoOptions{}.seed;
    opt.lastDay = "2027-03-01";
    EXPECT_NE(a, DigestOf(opt));
}

TEST(DemoData, BoxCountFollowsTheScale) {
    // From the smallest possible load to several thousand rows. Each size needs its own database,
    // since a second load into a filled one is refused.
    for (std::int64_t boxes : {1, 37, 2500}) {
        Conn db;
        hostdb::CreateSchema(db);
        hostdb::DemoOptions opt;
        opt.boxes = boxes;
        auto sum = hostdb::GenerateDemoData(db, opt);
        EXPECT_EQ(sum.boxes, boxes);
        // The returned summary and the stored rows are checked separately, so a summary that
        // merely echoes the request is not enough.
        EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM torva_ven__item_pedido_lote"), std::to_string(boxes));
        EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM torva_ven__pedido"), std::to_string(sum.orders));
        // Counts order items that no box row points to. With one box, for instance, zero such
        // items means there can be only one item, the one holding that box.
        EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM torva_ven__item_pedido i WHERE NOT EXISTS (SELECT 1 FROM "
                            "torva_ven__item_pedido_lote l WHERE l.sequencial_item_pedido = i.sequencial_item_pedido)"),
                  "0")
            << "every order item ships at least one box";
    }
}

TEST(DemoData, RefusesBadOptionsAndASecondLoadWithoutTouchingData) {
    Conn db;
    hostdb::CreateSchema(db);
    // Zero, a negative number and one above the accepted maximum; the braces set only the box
    // count and leave the other options at their defaults.
    for (auto bad : {hostdb::DemoOptions{0}, hostdb::DemoOptions{-5}, hostdb::DemoOptions{20'000'000}}) {
        EXPECT_THROW(hostdb::GenerateDemoData(db, bad), hostdb::HostDbError) << bad.boxes;
    }
    // A day that February lacks, another date notation, an empty text and a thirteenth month: the
    // text must have the right form and also name a real day.
    for (const char* day : {"2026-02-30", "12/11/2026", "", "2026-13-01"}) {
        hostdb::DemoOptions opt;
        opt.lastDay = day;
        EXPECT_THROW(hostdb::GenerateDemoData(db, opt), hostdb::HostDbError) << day;
    }
    // After seven refused calls on this same database no company row exists, and the valid load
    // that follows still finds it usable.
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM torva_fis__empresa"), "0");
    hostdb::GenerateDemoData(db, {});
    // The digest covers all table contents, so it also reveals a changed value that row counts
    // would miss.
    const auto before = Digest(db);
    EXPECT_THROW(hostdb::GenerateDemoData(db, {}), hostdb::HostDbError);
    EXPECT_EQ(Digest(db), before);
}

TEST(DemoData, CreateDemoDatabaseRefusesAnExistingFile) {
    const std::string path = "hostdb_demo_existing.db";
    { std::ofstream(path) << "stored data"; }
    // The stream above lives in its own block, so the text is flushed and the file closed before
    // the call finds it.
    EXPECT_THROW(hostdb::CreateDemoDatabase(path, {}), hostdb::HostDbError);
    // Reads the file back to show that the refusal came before anything was truncated or written.
    // One getline is enough because the text has no line break.
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "stored data");

    const std::string fresh = "hostdb_demo_fresh.db";
    // Clears a leftover of an earlier run, which would otherwise be refused like the file above;
    // removing a missing file is not an error.
    std::filesystem::remove(fresh);
    auto sum = hostdb::CreateDemoDatabase(fresh, {});
    EXPECT_EQ(sum.companies, 2);
    // A second connection reads the result, so the data must really be in the file. The 200 boxes
    // expected below are the default of the options.
    Conn db(fresh);
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM torva_ven__item_pedido_lote"), "200");
    EXPECT_NE(Value(db, "SELECT COUNT(*) FROM sqlite_schema WHERE type='index' AND name LIKE 'torva_pcp__%'"), "0");
}

// The plant's data holds every case the shipping report distinguishes.
TEST(DemoData, CoversTheCasesOfTheShippingReport) {
    Conn db;
    hostdb::InstallRoutines(db, "TORVA");
    hostdb::CreateSchema(db);
    hostdb::DemoOptions opt;
    opt.boxes = 3000;
    hostdb::GenerateDemoData(db, opt);
    // Each query must give something other than 0. Most are plain counts; those with a comparison
    // give 1 or 0, so two distinct companies turn "COUNT(DISTINCT codigo_empresa) = 2" into 1.
    const char* present[] = {
        "SELECT COUNT(DISTINCT codigo_empresa) = 2 FROM torva_ven__pedido",
        "SELECT COUNT(*) FROM torva_ven__parametros WHERE filtro_digitacao_pedido = 'R'",
        "SELECT COUNT(*) FROM torva_ven__parametros WHERE filtro_digitacao_pedido <> 'R'",
        "SELECT COUNT(*) FROM torva_ven__parametros WHERE exibe_prod_expedicao = 1",
        // users: all-seeing, region, team, and one without employee row
        "SELECT COUNT(*) FROM torva_rh__funcionario WHERE username = 'TORVA' AND visualizar_regioes = 1",
        "SELECT COUNT(*) FROM torva_fin__regiao_usuario WHERE usuario = 'VENDAS_SUL'",
        "SELECT COUNT(*) FROM torva_ven__equipe_venda_usuario WHERE username = 'EQUIPE_A'",
        "SELECT COUNT(*) = 0 FROM torva_rh__funcionario WHERE username = 'CONSULTA'",
        "SELECT COUNT(*) FROM torva__usuario_empresa WHERE username = 'CONSULTA'",
        // manifests with and without plate and seal, orders without manifest, invoiced and not
        "SELECT COUNT(*) FROM torva_ven__romaneio WHERE placa_veiculo IS NULL",
        "SELECT COUNT(*) FROM torva_ven__romaneio WHERE numero_container IS NOT NULL",
        "SELECT COUNT(*) FROM torva_ven__pedido WHERE sequencial_romaneio IS NULL",
        "SELECT COUNT(*) FROM torva_ven__pedido WHERE data_faturamento IS NULL",
        "SELECT COUNT(*) FROM torva_mat__nota_saida",
        "SELECT COUNT(*) FROM torva_ven__pedido WHERE observacao LIKE ' %'",
        // boxes: without lot entry, shipped product differing from the ordered one, on shelves, piece type 4
        "SELECT COUNT(*) FROM torva_ven__item_pedido_lote l WHERE NOT EXISTS "
        "(SELECT 1 FROM torva_pcp__lote_entrada e WHERE e.id_item_pedido_lote = l.id_item_pedido_lote)",
        "SELECT COUNT(*) FROM torva_ven__item_pedido_lote l JOIN torva_ven__item_pedido i USING "
        "(sequencial_item_pedido) WHERE l.sequencial_produto <> i.sequencial_produto",
        "SELECT COUNT(*) FROM torva_ven__item_pedido_lote WHERE id_item_prateleira IS NOT NULL",
        "SELECT COUNT(*) FROM torva_ven__item_pedido_lote l JOIN torva_ven__produto p USING (sequencial_produto) "
        "WHERE p.tipo_peca = 4",
        // lot entries: origin E, standard weight, with and without inspection number, tracked and untracked lots
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada WHERE origem = 'E' AND peso IS NOT NULL",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada WHERE peso_padrao_real IS NOT NULL",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada WHERE data_abate IS NOT NULL AND codigo_sif IS NULL",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada WHERE codigo_sif IS NOT NULL",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada WHERE data_abate IS NULL",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada WHERE data_impressa IS NULL",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada e JOIN torva_pec__lote_abate a USING (id_lote_abate) "
        "WHERE a.rastreado = 1",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada e JOIN torva_pec__lote_abate a USING (id_lote_abate) "
        "WHERE a.rastreado = 0",
        "SELECT COUNT(*) FROM torva_pcp__quarteio q JOIN torva_ven__produto p USING (sequencial_produto) "
        "WHERE p.tipo_classificacao = 'CCO'",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada e JOIN torva_pcp__item_tabela_pcp i USING "
        "(id_item_tabela_pcp) WHERE i.rastreabilidade IS NOT NULL",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada e JOIN torva_pcp__item_tabela_pcp i USING "
        "(id_item_tabela_pcp) WHERE i.rastreabilidade IS NULL",
        "SELECT COUNT(*) FROM torva_ven__v_lote_abate_romaneio",
        "SELECT COUNT(*) FROM torva_fis__contabilizacao_erro WHERE pendente = 1",
    };
    // A query that fails to run gives "<null>", which also differs from "0", but Value reports
    // that failure itself, so a misspelt column cannot pass as a present case.
    for (const char* sql : present)
        EXPECT_NE(Value(db, sql), "0") << sql;

    // Checks the shape, not the calendar: "2026-11-12 08:30:00" matches, "2026-11-12" without a
    // time does not, yet month 19 would. A NULL date makes the condition NULL and is not counted.
    const char* iso = "'[0-9][0-9][0-9][0-9]-[0-1][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9]'";
    // The reverse of the list above: each query counts rows or groups that break a rule, so the
    // result must be 0. In the grouped ones, a box number used twice forms one group with COUNT(*)
    // > 1 and gives 1.
    const std::string absent[] = {
        std::string("SELECT COUNT(*) FROM torva_ven__item_pedido_lote WHERE NOT data_movimentacao GLOB ") + iso,
        std::string("SELECT COUNT(*) FROM torva_pcp__lote_entrada WHERE NOT data_validade GLOB ") + iso,
        std::string("SELECT COUNT(*) FROM torva_ven__pedido WHERE NOT data_emissao GLOB ") + iso,
        "SELECT COUNT(*) FROM torva_ven__item_pedido_lote WHERE length(numero_caixa) <> 20",
        "SELECT COUNT(*) FROM torva_pcp__lote_entrada WHERE data_validade <= data_producao",
        "SELECT COUNT(*) FROM (SELECT numero_caixa FROM torva_ven__item_pedido_lote GROUP BY 1 HAVING COUNT(*) > 1)",
        "SELECT COUNT(*) FROM (SELECT sequencial_pedido FROM torva_mat__nota_saida GROUP BY 1 HAVING COUNT(*) > 1)",
        // a manifest's orders belong to its company
        "SELECT COUNT(*) FROM torva_ven__pedido p JOIN torva_ven__romaneio r USING (sequencial_romaneio) "
        "WHERE p.codigo_empresa <> r.codigo_empresa",
    };
    for (const auto& sql : absent)
        EXPECT_EQ(Value(db, sql), "0") << sql;

    // the logo is a Windows bitmap whose header matches its size
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT logotipo FROM torva_fis__empresa", -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // The pointer belongs to the statement and holds only until the next step or the finalize,
        // so all checks on a logo stay within its pass.
        auto p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
        int n = sqlite3_column_bytes(st, 0);
        // A bitmap's file header takes 14 bytes and its info header 40, so pixels start at 54 at
        // the earliest. This check must come first and be fatal: a NULL or short logo has no bytes
        // to index below.
        ASSERT_GT(n, 54);
        EXPECT_EQ(p[0], 'B');
        EXPECT_EQ(p[1], 'M');
        // The file size is stored with the lowest byte first. Bytes 36 10 00 00 in hex give 0x36 +
        // 0x10 * 256 = 54 + 4096 = 4150, which must equal the blob's length.
        EXPECT_EQ(p[2] | p[3] << 8 | p[4] << 16 | p[5] << 24, n);
        EXPECT_EQ(p[28], 24); // bits per pixel
    }
    sqlite3_finalize(st);
}

} // namespace

namespace {

// The slaughter-lot view: one row per shipped box that came from a slaughter lot, with the order's filter columns
// and the product as the company shows it (shipped product where exibe_prod_expedicao is 1).
TEST(DemoData, SlaughterLotViewFollowsTheBoxes) {
    // Checks the row count first, then the content of the rows. The closing query only has to
    // prepare and reach its first step, which shows that SQLite accepts the window functions over
    // grouped rows; its values are not compared.
    Conn db;
    hostdb::InstallRoutines(db, "TORVA");
    hostdb::CreateSchema(db);
    hostdb::DemoOptions opt;
    opt.boxes = 1500;
    hostdb::GenerateDemoData(db, opt);
    // Equal counts rule out a box lost or repeated by the view's joins. Lot entries lacking either
    // the slaughter lot or the box are left out on the right side.
    EXPECT_EQ(Value(db, "SELECT COUNT(*) FROM torva_ven__v_lote_abate_romaneio"),
              Value(db, "SELECT COUNT(*) FROM torva_pcp__lote_entrada WHERE id_lote_abate IS NOT NULL "
                        "AND id_item_pedido_lote IS NOT NULL"));
    // Each query counts view rows that disagree with the base tables, joined by box number, which
    // has to be unique for this. IS NOT is used where NULL may occur: it treats two NULLs as equal
    // and NULL against a value as different, while <> would give NULL and hide the row.
    const char* mismatches[] = {
        // product: shipped for company 2, ordered for company 1
        "SELECT COUNT(*) FROM torva_ven__v_lote_abate_romaneio v "
        "JOIN torva_ven__item_pedido_lote l ON l.numero_caixa = v.numero_caixa "
        "JOIN torva_ven__item_pedido i ON i.sequencial_item_pedido = l.sequencial_item_pedido "
        "JOIN torva_ven__produto p ON p.sequencial_produto = "
        "  CASE WHEN v.codigo_empresa = 2 THEN l.sequencial_produto ELSE i.sequencial_produto END "
        "WHERE p.codigo_produto <> v.codigo_produto",
        // lot number, slaughter date and validity come from the box's own lot entry
        "SELECT COUNT(*) FROM torva_ven__v_lote_abate_romaneio v "
        "JOIN torva_ven__item_pedido_lote l ON l.numero_caixa = v.numero_caixa "
        "JOIN torva_pcp__lote_entrada e ON e.id_item_pedido_lote = l.id_item_pedido_lote "
        "JOIN torva_pec__lote_abate a ON a.id_lote_abate = e.id_lote_abate "
        "WHERE a.numero_lote <> v.numero_lote OR e.data_abate IS NOT v.data_abate_lote_entrada "
        "   OR e.data_validade IS NOT v.data_validade OR e.origem IS NOT v.origem",
    };
    // The inner joins see only rows that find their partners, so a row missing from the view goes
    // unnoticed here; the count comparison above covers that.
    for (const char* sql : mismatches)
        EXPECT_EQ(Value(db, sql), "0") << sql;
    // the summary's shape: lots of one manifest with the validity range over the whole result
    EXPECT_TRUE(Query1(db, "SELECT v.data_impressa, v.data_abate_lote_entrada, v.numero_lote, v.origem, "
                           "MIN(v.data_validade) OVER (), MAX(v.data_validade) OVER () "
                           "FROM torva_ven__v_lote_abate_romaneio v WHERE v.sequencial_romaneio = 1 "
                           "GROUP BY 1, 2, 3, 4, v.data_validade ORDER BY v.numero_lote")
                    .ok);
}

} // namespace
