// torva-host: its command line, and whole runs of the program against the built plug-in.
#include "host/HostOptions.h"

#include <gtest/gtest.h>

#include "hostdb/HostDb.h"
#include "tests/hostdb/PgFixture.h"
#include "tests/common/Comando.h"
#include "tests/common/UserLocale.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sqlite3.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>
#include "tests/common/PastaDoTeste.h"

namespace {

// files of the runs, relative names included, go to a folder of the program's own
const auto* const kPasta = ::testing::AddGlobalTestEnvironment(new testes::TrabalhaNaPastaDoTeste);

using testes::Roda;

bool Parse(std::vector<std::string> args, host::Options& o, std::string& erro) {
    args.insert(args.begin(), "torva-host");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return host::ParseOptions(static_cast<int>(args.size()), argv.data(), o, erro);
}

TEST(HostOptions, ValoresEPadroes) {
    host::Options o;
    std::string erro;
    ASSERT_TRUE(Parse({}, o, erro)) << erro;
    EXPECT_EQ(o.database, host::DefaultDatabasePath());
    EXPECT_EQ(o.user, "TORVA");
    EXPECT_TRUE(o.modal);
    EXPECT_EQ(host::SessionRows(o),
              (std::vector<std::pair<std::string, std::string>>{{"LANGUAGE", "1"}, {"DEFAULT COMPANY", "1"}}));

    ASSERT_TRUE(Parse({"--db", "/tmp/x.db", "--user", "VENDAS_SUL", "--language", "3", "--company", "2", "--non-modal",
                       "--param", "SQLPASSTHRU MODE=SHARED AUTOCOMMIT", "--param", "X=", "--close-after", "1.5"},
                      o, erro))
        << erro;
    EXPECT_EQ(o.database, "/tmp/x.db");
    EXPECT_EQ(o.user, "VENDAS_SUL");
    EXPECT_FALSE(o.modal);
    EXPECT_EQ(o.closeAfterMs, 1500);
    EXPECT_TRUE(o.pdf.empty());
    EXPECT_EQ(host::SessionRows(o),
              (std::vector<std::pair<std::string, std::string>>{
                  {"LANGUAGE", "3"}, {"DEFAULT COMPANY", "2"}, {"SQLPASSTHRU MODE", "SHARED AUTOCOMMIT"}, {"X", ""}}));
}

TEST(HostOptions, ServidorSemSenhaAVista) {
    struct Caso {
        std::string db;     // --db as typed
        std::string oculto; // what the process's arguments show afterwards
    } casos[] = {
        {"host=/tmp dbname=plant user=TORVA password=Segredo-9431", "host=/tmp dbname=plant user=TORVA password=************"},
        {"password = 'Seg redo\\'x' dbname=p", "password = '***********' dbname=p"},
        {"postgresql://TORVA:Segredo@db.local:5432/plant", "postgresql://TORVA:*******@db.local:5432/plant"},
        {"postgresql://db.local/plant?user=TORVA&password=Segredo&sslmode=off",
         "postgresql://db.local/plant?user=TORVA&password=*******&sslmode=off"},
        {"postgresql://db.local/plant", "postgresql://db.local/plant"},
        {"/dados/password=x.db", "/dados/password=x.db"}, // a file keeps its name
    };
    for (const auto& c : casos) {
        host::Options o;
        std::string erro;
        ASSERT_TRUE(Parse({"--db", c.db}, o, erro)) << erro;
        EXPECT_EQ(o.database, c.db);
        EXPECT_EQ(o.server, c.db[0] != '/') << c.db;
        EXPECT_EQ(host::DatabaseName(o).find("Segredo"), std::string::npos) << host::DatabaseName(o);
        std::string arg = c.db;
        std::vector<char*> argv = {const_cast<char*>("torva-host"), const_cast<char*>("--db"), arg.data()};
        host::HidePasswords(3, argv.data());
        EXPECT_EQ(arg, c.oculto);
    }
}

TEST(HostOptions, PdfPassaPelosParametrosDaSessao) {
    host::Options o;
    std::string erro;
    ASSERT_TRUE(Parse({"--pdf", "/tmp/r.pdf", "--report", "tipo=sintetico", "--report", "linhas=1, 2"}, o, erro));
    auto linhas = host::SessionRows(o);
    ASSERT_EQ(linhas.size(), 4u);
    EXPECT_EQ(linhas[2], (std::pair<std::string, std::string>{"PDF FILE", "/tmp/r.pdf"}));
    EXPECT_EQ(linhas[3], (std::pair<std::string, std::string>{"PDF OPTIONS", "tipo=sintetico;linhas=1, 2"}));
}

TEST(HostOptions, Erros) {
    struct Caso {
        std::vector<std::string> args;
        const char* mensagem;
    };
    for (const Caso& c : std::vector<Caso>{
             {{"--language", "4"}, "--language aceita 1 (português), 2 (espanhol) ou 3 (inglês), não '4'"},
             {{"--language"}, "a opção --language precisa de um valor"},
             {{"--company", "x"}, "--company aceita"},
             {{"--company", "0"}, "--company aceita"},
             {{"--company", "99999999999999999999"},
              "--company aceita o código de uma empresa (um número inteiro positivo), não '99999999999999999999'"},
             {{"--company", "1234567890123456"}, "--company aceita"},
             {{"--company", " 5"}, "--company aceita"},
             {{"--param", "SEMIGUAL"}, "--param aceita NOME=VALOR"},
             {{"--param", "=v"}, "--param aceita NOME=VALOR"},
             {{"--param", "PDF FILE=/tmp/outro.pdf"}, "--param não define PDF FILE: o torva-host o define (use --pdf)"},
             {{"--param", " pdf options =x"}, "--param não define PDF OPTIONS"},
             {{"--param", "LANGUAGE=3"}, "(use --language)"},
             {{"--param", "Default Company=2"}, "(use --company)"},
             {{"--close-after", "-1"}, "--close-after aceita"},
             {{"--db", ""}, "--db precisa"},
             {{"--report", "semigual"}, "--report aceita NOME=VALOR"},
             {{"--report", "a=1;b=2"}, "--report aceita NOME=VALOR"},
             {{"--report", "rastreabilidade=2"}, "--report: Valor inválido na opção rastreabilidade: 2 (use 0 ou 1)"},
             {{"--report", "producao=01/06/0626-01/01/2026"}, "o ano está a mais de 100 anos"},
             {{"--report", "cor=azul"}, "--report: Opção desconhecida: cor"},
             // a period that ends before it starts is a bad command line, not a run that prints nothing
             {{"--report", "producao=31/12/2026-01/06/2026"},
              "--report: período invertido na opção producao: 31/12/2026-01/06/2026 (o início vem depois do fim)"},
             {{"--language", "3", "--report", "movimento=02/01/2026 10:00-02/01/2026 09:59"},
              "--report: reversed period in option movimento"},
             {{"--modal", "--bogus"}, "opção desconhecida '--bogus'"},
             // the language chosen, wherever --language stands
             {{"--bogus", "--language", "3"}, "unknown option '--bogus'"},
             {{"--language", "2", "--report", "observacao=talvez"},
              "--report: Valor no válido en la opción observacao: talvez (use 0 o 1)"},
             {{"--language", "3", "--param", "PDF FILE=x"},
              "--param does not set PDF FILE: torva-host sets it (use --pdf)"},
         }) {
        host::Options o;
        std::string erro;
        EXPECT_FALSE(Parse(c.args, o, erro)) << c.args[0];
        EXPECT_NE(erro.find(c.mensagem), std::string::npos) << erro;
    }
    // the form's own name of a filter is a filter too
    host::Options o;
    std::string erro;
    EXPECT_TRUE(Parse({"--report", "embalagem=01/01/2026-02/01/2026", "--report", "Ordem de Produção=5"}, o, erro))
        << erro;
}

// ---- whole runs ----

const std::string kHost = TORVA_HOST;
const std::string kSemTela = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
const std::string kOffscreen = "env QT_QPA_PLATFORM=offscreen ";

std::string Scalar(const std::string& arquivo, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(arquivo.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

TEST(HostRun, AjudaEErrosClaros) {
    std::string saida;
    EXPECT_EQ(Roda(kHost + " --help", saida), 0);
    for (const char* opcao : {"--db", "--user", "--language", "--param", "--modal", "--non-modal", "--help"})
        EXPECT_NE(saida.find(opcao), std::string::npos) << opcao;

    saida.clear();
    EXPECT_EQ(Roda(kHost + " --language 9", saida), 2);
    EXPECT_NE(saida.find("--language aceita 1"), std::string::npos) << saida;

    // the program's own texts in the language chosen, Portuguese by default
    const std::pair<const char*, const char*> idiomas[] = {{"", "não é possível carregar o plug-in"},
                                                           {" --language 2", "no se puede cargar el plug-in"},
                                                           {" --language 3", "cannot load the plug-in"}};
    for (const auto& [idioma, mensagem] : idiomas) {
        saida.clear();
        EXPECT_EQ(
            Roda(kOffscreen + kHost + idioma + " --db host_sem_lib.db --create-demo --library ./nao-existe.so", saida),
            1);
        EXPECT_NE(saida.find(mensagem), std::string::npos) << saida;
    }
    const std::pair<const char*, const char*> ajudas[] = {{"", "Uso: torva-host"},
                                                          {" --language 2", "Uso: torva-host [opciones]"},
                                                          {" --language 3", "Usage: torva-host"}};
    for (const auto& [idioma, inicio] : ajudas) {
        saida.clear();
        EXPECT_EQ(Roda(kHost + idioma + " --help", saida), 0);
        EXPECT_TRUE(saida.starts_with(inicio)) << saida;
    }

    saida.clear();
    EXPECT_EQ(Roda(kOffscreen + kHost + " --db /proc/nao/existe.db --create-demo", saida), 1);
    EXPECT_NE(saida.find("não é possível criar o banco de dados"), std::string::npos) << saida;

    // A display that nobody serves: a plain message instead of Qt's abort, and nothing created.
    saida.clear();
    EXPECT_EQ(Roda("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9537 " + kHost + " --db host_sem_x.db", saida),
              1);
    EXPECT_NE(saida.find("não é possível abrir uma janela: nenhuma tela pôde ser alcançada (DISPLAY=:9537)"),
              std::string::npos)
        << saida;
    EXPECT_FALSE(std::filesystem::exists("host_sem_x.db"));
}

TEST(HostRun, BoletoPeloHost) {
    std::string saida;
    EXPECT_EQ(Roda(kHost + " boleto --codigo-barras 00193373700000001000500940144816060680935031", saida), 0);
    EXPECT_NE(saida.find("00190.50095 40144.816069 06809.350314 3 37370000000100"), std::string::npos) << saida;

    saida.clear();
    EXPECT_EQ(Roda(kHost + " boleto --banco 341 --agencia 0057 --conta 12345 --carteira 110 --nosso-numero 12345678"
                           " --vencimento 10/01/2027 --valor 150,00",
                   saida),
              0);
    EXPECT_NE(saida.find("12345678-8"), std::string::npos) << saida;

    saida.clear();
    EXPECT_NE(Roda(kHost + " boleto --banco 999 --nosso-numero 1", saida), 0);
    EXPECT_FALSE(saida.empty());

    // the slip itself, written by the same command as torva-boleto's
    const std::string pdf = std::filesystem::absolute("host_boleto.pdf").string();
    std::filesystem::remove(pdf);
    saida.clear();
    EXPECT_EQ(Roda(kHost + " boleto --banco 104 --agencia 1234 --cedente 123456 --digito-cedente 7 --carteira RG"
                           " --nosso-numero 14000000000000012 --vencimento 10/01/2027 --valor 850,00"
                           " --pagador 'Ac\xCC\xA7ougue Sa\xCC\x83o Joa\xCC\x83o' --pdf '" + pdf + "'",
                   saida),
              0)
        << saida;
    EXPECT_NE(saida.find("Boleto em PDF    : " + pdf + " (TBoleto104)"), std::string::npos) << saida;
    std::string texto;
    EXPECT_EQ(Roda("pdftotext -raw '" + pdf + "' -", texto), 0);
    const size_t linha = saida.find("Linha digitável");
    ASSERT_NE(linha, std::string::npos) << saida;
    const std::string digitavel = saida.substr(saida.find(": ", linha) + 2, saida.find('\n', linha) - saida.find(": ", linha) - 2);
    EXPECT_NE(texto.find(digitavel), std::string::npos) << digitavel << "\n" << texto;
    EXPECT_NE(texto.find("AÇOUGUE SÃO JOÃO"), std::string::npos) << texto;
    // and a slip option it cannot carry out is refused before anything is written
    saida.clear();
    EXPECT_EQ(Roda(kSemTela + kHost + " boleto --banco 341 --agencia 1234 --conta 56789 --nosso-numero 1 --visualizar",
                   saida),
              1)
        << saida;
    EXPECT_NE(saida.find("--visualizar precisa de uma tela"), std::string::npos) << saida;
    // a display named but not answering is no display either
    saida.clear();
    EXPECT_EQ(Roda("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:64999 " + kHost +
                       " boleto --banco 341 --agencia 1234 --conta 56789 --nosso-numero 1 --imprimir-dialogo",
                   saida),
              1)
        << saida;
    EXPECT_NE(saida.find("--imprimir-dialogo precisa de uma tela"), std::string::npos) << saida;
}

// Every example of the help runs as printed, in each language: the slip's as it stands, the report's on a demo
// database of the test's own (a window closed again at once); a reversed period ends as a bad command line.
TEST(HostRun, ExemplosDaAjudaRodamComoImpressos) {
    int exemplos = 0;
    for (int idioma : {1, 2, 3}) {
        std::vector<std::string> linhas;
        std::istringstream in(host::HelpText(idioma));
        for (std::string l; std::getline(in, l);)
            linhas.push_back(l);
        for (size_t i = 0; i < linhas.size(); ++i) {
            if (linhas[i].rfind("  torva-host", 0) != 0) continue;
            std::string comando = linhas[i];
            // a line that ends with a backslash goes on in the next
            while (comando.find_last_not_of(' ') != std::string::npos && comando[comando.find_last_not_of(' ')] == '\\' &&
                   i + 1 < linhas.size()) {
                comando.erase(comando.find_last_not_of(' '));
                const std::string& seguinte = linhas[++i];
                comando += " " + seguinte.substr(std::min(seguinte.find_first_not_of(' '), seguinte.size()));
            }
            // the description stands after a wide gap
            comando = comando.substr(2);
            if (const auto gap = comando.find("   "); gap != std::string::npos) comando.erase(gap);
            std::string args = comando.substr(std::string("torva-host").size());
            for (size_t d; (d = args.find("  ")) != std::string::npos;)
                args.erase(d, 1);
            std::string saida;
            if (args.find(" boleto ") == 0) {
                EXPECT_EQ(Roda(kHost + args, saida), 0) << comando << "\n" << saida;
            } else {
                const std::string extra = std::string(" --db help_exemplos.db --create-demo") +
                                          (args.find("--pdf") == std::string::npos ? " --close-after 0.2" : "");
                EXPECT_EQ(Roda(kOffscreen + kHost + args + extra, saida), 0) << comando << "\n" << saida;
            }
            ++exemplos;
        }
    }
    EXPECT_EQ(exemplos, 12);
    std::string saida;
    EXPECT_EQ(Roda(kSemTela + kHost + " --db help_exemplos.db --pdf invertido.pdf --report producao=31/12/2026-01/06/2026",
                   saida),
              2)
        << saida;
    EXPECT_FALSE(std::filesystem::exists("invertido.pdf"));
}

TEST(HostRun, SemTelaGeraOPdf) {
    const std::string pdf = std::filesystem::absolute("host_sem_tela.pdf").string();
    std::filesystem::remove(pdf);
    std::string saida;
    EXPECT_EQ(Roda(kSemTela + kHost + " --db host_pdf.db --create-demo --pdf " + pdf +
                       " --report tipo=sintetico --report producao=01/01/2000-31/12/2030",
                   saida),
              0)
        << saida;
    EXPECT_EQ(saida.find("sem tela"), std::string::npos) << saida; // --pdf asked for what happens anyway
    EXPECT_NE(saida.find("relatório gravado em " + pdf), std::string::npos) << saida;
    std::ifstream in(pdf, std::ios::binary);
    std::string cabeca(5, '\0');
    in.read(cabeca.data(), 5);
    EXPECT_EQ(cabeca, "%PDF-");

    // No display and no --pdf: the program says where the report goes.
    const std::string padrao = std::filesystem::absolute("expedicao.pdf").string();
    saida.clear();
    EXPECT_EQ(Roda(kSemTela + kHost + " --db host_pdf.db --report producao=01/01/2000-31/12/2030", saida), 0) << saida;
    EXPECT_NE(saida.find("sem tela (DISPLAY não está definida); o relatório é gravado em um arquivo PDF."),
              std::string::npos)
        << saida;
    std::filesystem::remove(padrao);

    // A filter the report does not know: a bad command line, and the file of the earlier run stays as it was.
    const auto escrito = std::filesystem::last_write_time(pdf);
    saida.clear();
    EXPECT_EQ(Roda(kSemTela + kHost + " --db host_pdf.db --pdf " + pdf + " --report cor=azul", saida), 2) << saida;
    EXPECT_NE(saida.find("cor"), std::string::npos) << saida;
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(std::filesystem::last_write_time(pdf), escrito);
}

// The report's text as pdftotext lays it out, without the line that carries the time it was made.
std::vector<std::string> TextoDoPdf(const std::string& pdf) {
    std::string texto;
    EXPECT_EQ(Roda("pdftotext -layout '" + pdf + "' -", texto), 0);
    std::vector<std::string> linhas;
    std::istringstream in(texto);
    for (std::string l; std::getline(in, l);)
        if (l.find("Página") == std::string::npos) linhas.push_back(l);
    return linhas;
}

// The same plant on a file and on a server gives the same report, page for page and line for line: rows the
// statement's ORDER BY leaves tied come in the order of their groups on both. The program runs in the plants' locale
// (decimal comma) on one side and in C on the other, in turn: every total keeps its decimals on both back ends.
TEST(HostRun, OMesmoRelatorioNoArquivoENoServidor) {
    if (!hostdb::test::TestServer()) GTEST_SKIP() << "TORVA_TEST_PG names no server (scripts/pg-server start)";
    bool plantas = false;
    {
        const testes::ProcessLocale sonda(testes::kLocaleDasPlantas);
        plantas = sonda.Installed();
        if (!plantas) std::fprintf(stderr, "%s: both runs in C\n", sonda.Missing().c_str());
    }
    auto emLocale = [&](bool nasPlantas) {
        const std::string l = nasPlantas && plantas ? testes::kLocaleDasPlantas : "C.UTF-8";
        return "env LANG=" + l + " LC_ALL=" + l + " ";
    };
    bool servidorNasPlantas = true;
    hostdb::DemoOptions o;
    const std::string arquivo = std::filesystem::absolute("host_arquivo_servidor.db").string();
    std::filesystem::remove(arquivo);
    hostdb::CreateDemoDatabase(arquivo, o);
    hostdb::test::PgDatabase servidor;
    hostdb::CreateDemoOnServer(servidor.Admin(), o);
    // the program logs in as the ERP user, whose password comes from the environment
    const std::string noServidor = "env PGPASSWORD=" + hostdb::DemoPassword(hostdb::kUserErp) + " ";
    const std::string casos[] = {
        "--report tipo=sintetico --report producao=01/01/2000-31/12/2030",
        "--report tipo=analitico --report producao=01/01/2000-31/12/2030 --report observacao=1",
        "--report tipo=sintetico --report pedido=3 --report quebra=pedido --report rastreabilidade=1",
        "--report tipo=analitico --report cliente=1012",
        "--report tipo=sintetico --report produto=1101",
        "--report tipo=analitico --report agente=101 --report empresa=1",
        "--report tipo=analitico --report empresa=2 --report etiqueta=01/06/2026-31/10/2026",
        "--report tipo=sintetico --report 'movimento=01/06/2026 00:00-31/10/2026 12:00' --report linhas=10,20",
        "--report tipo=analitico --report regiao=3 --report faturamento=01/06/2026-31/10/2026",
    };
    for (const auto& filtros : casos) {
        SCOPED_TRACE(filtros);
        const std::string a = std::filesystem::absolute("host_no_arquivo.pdf").string(),
                          b = std::filesystem::absolute("host_no_servidor.pdf").string();
        std::string saida;
        ASSERT_EQ(Roda(emLocale(!servidorNasPlantas) + kSemTela + kHost + " --db " + arquivo + " --pdf " + a + " " +
                           filtros,
                       saida),
                  0)
            << saida;
        ASSERT_EQ(Roda(emLocale(servidorNasPlantas) + noServidor + kSemTela + kHost + " --db '" + servidor.Admin() +
                           "' --pdf " + b + " " + filtros,
                       saida),
                  0)
            << saida;
        servidorNasPlantas = !servidorNasPlantas;
        auto la = TextoDoPdf(a);
        EXPECT_GT(la.size(), 30u);
        EXPECT_EQ(la, TextoDoPdf(b));
        std::filesystem::remove(a);
        std::filesystem::remove(b);
    }
    std::filesystem::remove(arquivo);
}

// Several desktops on one server at once, each its own process: two windows open on the report form (its company
// list, permissions and session rows), two PDF runs, and a writer of session-parameter rows inserting and deleting
// all the while. Nobody waits for "database is locked", every program ends well, and each PDF reads as the same
// report run alone.
TEST(HostRun, VariasMesasNoMesmoServidor) {
    if (!hostdb::test::TestServer()) GTEST_SKIP() << "TORVA_TEST_PG names no server (scripts/pg-server start)";
    hostdb::test::PgDatabase servidor;
    hostdb::DemoOptions o;
    o.boxes = 2000;
    hostdb::CreateDemoOnServer(servidor.Admin(), o);
    const std::string noServidor = "env PGPASSWORD=" + hostdb::DemoPassword(hostdb::kUserErp) + " ";
    const std::string banco = " --db '" + servidor.Admin() + "'";
    const std::string relatorios[] = {
        "--report tipo=analitico --report producao=01/01/2000-31/12/2030 --report observacao=1",
        "--report tipo=sintetico --report producao=01/01/2000-31/12/2030 --report quebra=pedido",
    };
    auto pdf = [](int i, const char* quando) {
        return std::filesystem::absolute("host_mesa_" + std::to_string(i) + "_" + quando + ".pdf").string();
    };
    // each report alone first
    std::vector<std::string> sozinho[2];
    for (int i = 0; i < 2; ++i) {
        std::string saida;
        ASSERT_EQ(Roda(noServidor + kSemTela + kHost + banco + " --pdf " + pdf(i, "so") + " " + relatorios[i], saida),
                  0)
            << saida;
        sozinho[i] = TextoDoPdf(pdf(i, "so"));
        ASSERT_GT(sozinho[i].size(), 30u);
    }

    struct Programa {
        std::string comando, saida;
        int status = -1;
    };
    std::vector<Programa> programas;
    for (int i = 0; i < 2; ++i)
        programas.push_back({noServidor + kOffscreen + kHost + banco + " --non-modal --close-after 3", ""});
    for (int i = 0; i < 2; ++i)
        programas.push_back(
            {noServidor + kSemTela + kHost + banco + " --pdf " + pdf(i, "junto") + " " + relatorios[i], ""});
    std::atomic<std::size_t> terminados{0};
    std::vector<std::thread> rodando;
    for (auto& p : programas)
        rodando.emplace_back([&p, &terminados] {
            p.status = Roda(p.comando, p.saida);
            ++terminados;
        });

    // the writer: another desktop's session rows, written and deleted while the others work
    auto escritor = servidor.Connect(servidor.As(hostdb::kUserErp, hostdb::DemoPassword(hostdb::kUserErp)));
    hostdb::test::PgValue(escritor.get(), std::string("SELECT public.set_role('torva_user', '") +
                                              hostdb::kRoleSecret + "')");
    int escritas = 0;
    std::string falhaDoEscritor;
    for (int i = 0; i < 100000 && terminados < programas.size() && falhaDoEscritor.empty(); ++i) {
        const std::string nome = "'*BDE*MESA" + std::to_string(i) + "'";
        for (const std::string& sql : {"INSERT INTO torva.torva_session (name, c_value, n_value) VALUES (" + nome +
                                           ", 'x', " + std::to_string(i) + ")",
                                       "DELETE FROM torva.torva_session WHERE name = " + nome}) {
            hostdb::test::PgCell c = hostdb::test::PgQuery1(escritor.get(), sql);
            if (!c.ok) falhaDoEscritor = sql + ": " + c.error;
        }
        ++escritas;
    }
    for (auto& t : rodando)
        t.join();
    EXPECT_EQ(falhaDoEscritor, "");
    EXPECT_GT(escritas, 0);
    EXPECT_EQ(hostdb::test::PgValue(escritor.get(), "SELECT COUNT(*) FROM torva.torva_session"), "0");
    for (auto& p : programas) {
        EXPECT_EQ(p.status, 0) << p.comando << "\n" << p.saida;
        EXPECT_EQ(p.saida.find("locked"), std::string::npos) << p.saida;
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(TextoDoPdf(pdf(i, "junto")), sozinho[i]) << relatorios[i];
        std::filesystem::remove(pdf(i, "so"));
        std::filesystem::remove(pdf(i, "junto"));
    }
}

// What a program shows of its arguments (/proc/PID/cmdline) once its session is on the server: it runs in the
// background until the server shows a session named by application_name, and is ended after.
std::string ArgumentosNoServidor(const std::string& comando, const hostdb::test::PgDatabase& servidor,
                                 const std::string& aplicacao) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", ("exec " + comando + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto c = servidor.Connect(servidor.Admin());
    std::string visto;
    for (int i = 0; i < 600 && visto.empty(); ++i) {
        if (hostdb::test::PgValue(c.get(), "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = '" +
                                               aplicacao + "'") != "0") {
            std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
            std::stringstream ss;
            ss << in.rdbuf();
            visto = ss.str();
            std::replace(visto.begin(), visto.end(), '\0', ' ');
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return visto;
}

// A server is named as libpq reads a connection string (keywords in any order, connect_timeout first included); the
// ERP user logs in with its own password (PGPASSWORD here), never the one the string carries for the administrator;
// a password on the command line is gone from the process's arguments once the program works on the server, for
// torva-host and torva-demo-db alike.
TEST(HostRun, OServidorComoOLibpqOLeESemSenhaNosArgumentos) {
    if (!hostdb::test::TestServer()) GTEST_SKIP() << "TORVA_TEST_PG names no server (scripts/pg-server start)";
    hostdb::test::PgDatabase servidor;
    hostdb::DemoOptions o;
    o.boxes = 300;
    hostdb::CreateDemoOnServer(servidor.Admin(), o);
    const std::string noServidor = "env PGPASSWORD=" + hostdb::DemoPassword(hostdb::kUserErp) + " ";
    const std::string pdf = std::filesystem::absolute("host_servidor_libpq.pdf").string();
    const std::string banco = "connect_timeout=5 " + servidor.Admin() + " password=Segredo-9431";
    std::string saida;
    ASSERT_EQ(Roda(noServidor + kSemTela + kHost + " --db '" + banco + "' --pdf " + pdf +
                       " --report producao=01/01/2000-31/12/2030",
                   saida),
              0)
        << saida;
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(saida.find("Segredo"), std::string::npos) << saida;
    std::filesystem::remove(pdf);

    const std::string host = ArgumentosNoServidor(noServidor + kOffscreen + kHost + " --db '" + banco +
                                                      " application_name=argumentos_host' --non-modal",
                                                  servidor, "argumentos_host");
    EXPECT_NE(host.find("--db"), std::string::npos) << "the program was seen on the server";
    EXPECT_EQ(host.find("Segredo"), std::string::npos) << host;

    hostdb::test::PgDatabase outro;
    const std::string demo =
        ArgumentosNoServidor(std::string(TORVA_DEMO_DB) + " '" + outro.Admin() +
                                 " password=Segredo-9431 application_name=argumentos_demo' --boxes 20000",
                             outro, "argumentos_demo");
    EXPECT_NE(demo.find("--boxes"), std::string::npos) << "the program was seen on the server";
    EXPECT_EQ(demo.find("Segredo"), std::string::npos) << demo;
}

// The PDF is written whole or not at all: a device or a file system that cannot take it fails the run with the
// system's reason, the previous file stays, and nothing else is left beside it.
TEST(HostRun, PdfQueNaoCabeFalhaComOMotivoEGuardaOAnterior) {
    const std::string opcoes = " --report tipo=analitico --report producao=01/01/2000-31/12/2030";
    std::string saida;
    EXPECT_EQ(Roda(kSemTela + kHost + " --db host_pdf.db --create-demo --pdf /dev/full" + opcoes, saida), 1) << saida;
    EXPECT_NE(saida.find("No space left on device"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("relatório gravado"), std::string::npos) << saida;

    const std::filesystem::path pasta = std::filesystem::absolute("host_pdf_cheio");
    umount2(pasta.c_str(), MNT_DETACH); // left mounted by an interrupted run
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    if (mount("tmpfs", pasta.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "cannot mount a small tmpfs here";
    struct Desmonta {
        std::filesystem::path p;
        ~Desmonta() { umount2(p.c_str(), MNT_DETACH); }
    } desmonta{pasta};
    const std::filesystem::path pdf = pasta / "relatorio.pdf";
    std::ofstream(pdf) << "relatório anterior";
    saida.clear();
    EXPECT_EQ(Roda(kSemTela + kHost + " --db host_pdf.db --pdf " + pdf.string() + opcoes, saida), 1) << saida;
    EXPECT_NE(saida.find("No space left on device"), std::string::npos) << saida;
    std::ifstream in(pdf);
    std::string conteudo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(conteudo, "relatório anterior");
    std::vector<std::string> arquivos;
    for (const auto& e : std::filesystem::directory_iterator(pasta))
        arquivos.push_back(e.path().filename().string());
    EXPECT_EQ(arquivos, std::vector<std::string>{"relatorio.pdf"});
}

TEST(HostRun, ErroDoPlugInChegaAoUsuario) {
    std::string saida;
    EXPECT_EQ(Roda(kOffscreen + kHost + " --db host_fake.db --create-demo --library " + FAKE_PLUGIN, saida), 1);
    EXPECT_NE(saida.find("ORA-12541: TNS:no listener"), std::string::npos) << saida;
    EXPECT_EQ(saida.find("fake: Ex_F_RExpedicaoV2"), std::string::npos) << saida; // stops at the failure
    EXPECT_NE(saida.find("fake: LibExit"), std::string::npos) << saida;           // and still releases
}

TEST(HostRun, AbreORelatorioEDescarrega) {
    const std::string arquivo = "host_demo.db";
    std::filesystem::remove(arquivo);
    for (const char* modo : {"--non-modal", "--modal"}) {
        std::string saida;
        EXPECT_EQ(Roda(kOffscreen + kHost + " --db " + arquivo + " --create-demo --language 3 --param EXTRA=1 " + modo +
                           " --close-after 0.3",
                       saida),
                  0)
            << modo << "\n"
            << saida;
        EXPECT_EQ(saida.find("dxFinalize"), std::string::npos) << saida;
    }
    EXPECT_EQ(Scalar(arquivo, "SELECT count(*) FROM torva_fis__empresa"), "2");         // created with demo data once
    EXPECT_EQ(Scalar(arquivo, "SELECT count(*) FROM torva__torva_session_dados"), "0"); // rows consumed
}

// The command line refuses instead of guessing: a named database that is not there, a company the user may not
// work with, a date in another form. A normal run says only what it did, also with an unreachable display.
TEST(HostRun, RecusaEmVezDeAdivinhar) {
    const std::string pdf = std::filesystem::absolute("host_recusa.pdf").string();
    std::filesystem::remove(pdf);
    std::filesystem::remove_all("host_sem_pasta");
    std::string saida;
    EXPECT_EQ(Roda(kOffscreen + kHost + " --db host_sem_pasta/torva.db --pdf " + pdf, saida), 1);
    EXPECT_NE(saida.find("o banco de dados host_sem_pasta/torva.db não existe"), std::string::npos) << saida;
    EXPECT_FALSE(std::filesystem::exists("host_sem_pasta"));

    const std::string base = " --db host_empresas.db --create-demo --pdf " + pdf;
    struct Caso {
        std::string args;
        const char* mensagem;
        int status;
    };
    for (const Caso& c : std::vector<Caso>{
             {" --company 99", "a empresa 99 não existe em host_empresas.db (usuário TORVA)", 1},
             {" --language 3 --company 99", "company 99 does not exist in host_empresas.db (user TORVA)", 1},
             {" --user VENDAS_SUL --company 2", "o usuário VENDAS_SUL não pode trabalhar com a empresa 2", 1},
             {" --report producao=2026-01-01",
              "Período inválido na opção producao: 2026-01-01 (use dd/mm/aaaa-dd/mm/aaaa)", 2},
             {" --report producao=01/06/0626-31/12/2026",
              "Data inválida na opção producao: 01/06/0626 (o ano está a mais de 100 anos da data de hoje)", 2},
             {" --report rastreabilidade=2", "rastreabilidade: 2 (use 0 ou 1)", 2},
             {" --param \"PDF FILE=/tmp/outro.pdf\"", "--param não define PDF FILE", 2},
         }) {
        saida.clear();
        EXPECT_EQ(Roda(kOffscreen + kHost + base + c.args, saida), c.status) << c.args;
        EXPECT_NE(saida.find(c.mensagem), std::string::npos) << saida;
        EXPECT_FALSE(std::filesystem::exists(pdf)) << c.args;
    }

    // --pdf needs no display, and nothing but the result reaches the user (no warning of Qt's either)
    saida.clear();
    EXPECT_EQ(Roda("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_RUNTIME_DIR DISPLAY=:9537 " + kHost + base +
                       " --user VENDAS_SUL --report producao=01/01/2000-31/12/2030",
                   saida),
              0);
    EXPECT_EQ(saida, "torva-host: relatório gravado em " + pdf + "\n");

    saida.clear();
    EXPECT_EQ(Roda(kHost + " --help", saida), 0);
    for (const char* filtro :
         {"tipo=",       "quebra=",   "empresa=", "rastreabilidade=", "observacao=", "romaneio=",
          "pedido=",     "cliente=",  "produto=", "agente=",          "regiao=",     "op=",
          "linhas=",     "caixa=",    "unidade=", "producao=",        "etiqueta",    "movimento=DD/MM/AAAA HH:MM",
          "faturamento", "embalagem="})
        EXPECT_NE(saida.find(filtro), std::string::npos) << filtro;
}

// Signals belong to the program: one it was started with ignored stays ignored and the run writes the whole
// report; otherwise the signal ends the run with its usual status, the previous file stays and no temporary file
// is left, the plug-in's included.
TEST(HostRun, SinalNoMeioDoRelatorio) {
    const std::filesystem::path pasta = std::filesystem::absolute("host_sinais");
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    const std::string banco = (pasta / "torva.db").string();
    hostdb::DemoOptions demo;
    demo.boxes = 3000; // a run long enough to be caught in the middle
    hostdb::CreateDemoDatabase(banco, demo);
    const std::filesystem::path pdf = pasta / "relatorio.pdf";
    // the report's temporary files: beside it, named after it
    auto temporarios = [&] {
        std::vector<std::string> nomes;
        for (const auto& e : std::filesystem::directory_iterator(pasta)) {
            const std::string nome = e.path().filename().string();
            if (nome != "relatorio.pdf" && nome.find("relatorio.pdf") != std::string::npos) nomes.push_back(nome);
        }
        return nomes;
    };
    // the report being written: its temporary file beside it, or a file with no name yet in its folder that the run
    // holds open (what the system shows as "FOLDER/#INODE (deleted)")
    auto escrevendo = [&](pid_t filho) {
        if (!temporarios().empty()) return true;
        const std::string fds = "/proc/" + std::to_string(filho) + "/fd", semNome = pasta.string() + "/#";
        DIR* d = opendir(fds.c_str());
        bool achou = false;
        while (const dirent* e = d ? readdir(d) : nullptr) {
            char alvo[4096];
            const ssize_t n = readlinkat(dirfd(d), e->d_name, alvo, sizeof alvo);
            if (n > 0 && std::string_view(alvo, size_t(n)).starts_with(semNome)) achou = true;
        }
        if (d) closedir(d);
        return achou;
    };

    struct Caso {
        int sinal;
        bool ignorado;
    };
    for (const Caso& c :
         {Caso{SIGHUP, true}, Caso{SIGINT, true}, Caso{SIGINT, false}, Caso{SIGTERM, false}, Caso{SIGHUP, false}}) {
        SCOPED_TRACE(std::string(strsignal(c.sinal)) + (c.ignorado ? ", ignored" : ""));
        std::ofstream(pdf) << "relatório anterior";
        const std::string log = (pasta / "saida.txt").string();
        const pid_t filho = fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            if (c.ignorado) signal(c.sinal, SIG_IGN);
            freopen(log.c_str(), "w", stdout);
            dup2(STDOUT_FILENO, STDERR_FILENO);
            execl(kHost.c_str(), kHost.c_str(), "--db", banco.c_str(), "--pdf", pdf.c_str(), "--report",
                  "tipo=analitico", "--report", "producao=01/01/2000-31/12/2030", static_cast<char*>(nullptr));
            _exit(127);
        }
        // the signal goes once the report's file is being written
        int status = 0;
        bool enviado = false, terminou = false;
        while (!enviado && !terminou) {
            enviado = escrevendo(filho);
            if (enviado)
                kill(filho, c.sinal);
            else if (waitpid(filho, &status, WNOHANG) == filho)
                terminou = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!terminou) {
            ASSERT_EQ(waitpid(filho, &status, 0), filho);
        }
        std::ifstream in(log);
        const std::string saida((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(enviado) << "the run ended before its file was seen being written\n" << saida;

        std::ifstream arquivo(pdf, std::ios::binary);
        const std::string conteudo((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
        if (c.ignorado) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << saida;
            EXPECT_TRUE(conteudo.starts_with("%PDF-") &&
                        conteudo.find("%%EOF", conteudo.size() - 8) != std::string::npos);
            EXPECT_EQ(saida.find("interrompido"), std::string::npos) << saida;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sinal) << status << "\n" << saida;
            EXPECT_EQ(conteudo, "relatório anterior");
            EXPECT_NE(saida.find("Relatório interrompido: nenhum arquivo PDF foi gravado."), std::string::npos)
                << saida;
        }
        EXPECT_EQ(temporarios(), std::vector<std::string>{});
    }
}

} // namespace
