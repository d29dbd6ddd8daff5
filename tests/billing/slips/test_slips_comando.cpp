// The boleto command's slip: a PDF that poppler opens, whose bars a bar-code reader decodes to the digits the command
// printed, in each of the four layouts; the preview and the printer reached through the same command; and every slip
// command of the README run as written.
#include "tests/common/Comando.h"
#include "Fixture.h"

#include "../BoletoComando.h"
#include "billing/BoletoCli.h"
#include "billing/BoletoSaida.h"
#include "platform/report/Render.h"
#include "platform/rtl/PendingFiles.h"
#include "platform/rtl/SafeFile.h"
#include "tests/common/PdfReaders.h"
#include "tests/common/ServidorCups.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using boleto_teste::Saida;

Saida Rodar(std::vector<std::string> args) {
    return boleto_teste::Rodar(std::move(args), billing::SaidaDoComando);
}

using testes::SaidaDe;

std::string Pasta() {
    const fs::path p = slips_teste::NaPasta("slips_comando");
    fs::create_directories(p);
    return p.string();
}

const std::vector<std::string> kPagador = {"--pagador",
                                           "Açougue São João Ltda",
                                           "--pagador-documento",
                                           "12.345.678/0001-95",
                                           "--pagador-rua",
                                           "Rua das Flores",
                                           "--pagador-numero",
                                           "12",
                                           "--pagador-cidade",
                                           "Anápolis",
                                           "--pagador-estado",
                                           "GO",
                                           "--pagador-cep",
                                           "75000-123",
                                           "--beneficiario",
                                           "Frigorífico Vale Verde Ltda",
                                           "--vencimento",
                                           "10/01/2027",
                                           "--valor",
                                           "1.234,56"};

} // namespace

TEST(ComandoBoletoSlip, PdfDeCadaLeiauteAbreEOCodigoDeBarrasLeOQueOComandoMostrou) {
    ASSERT_FALSE(SaidaDe("command -v zbarimg").empty()) << "zbarimg (zbar-tools) is needed: scripts/setup";
    struct Caso {
        const char* layout;
        std::vector<std::string> args;
    };
    const Caso casos[] = {
        {"TBoleto",
         {"--banco", "341", "--agencia", "1234", "--conta", "56789", "--carteira", "109", "--nosso-numero",
          "12345678"}},
        {"TBoleto104",
         {"--banco", "104", "--agencia", "1234", "--cedente", "123456", "--digito-cedente", "7", "--nosso-numero",
          "14000000000000012", "--carteira", "RG"}},
        {"TBoleto021",
         {"--banco", "021", "--agencia", "1234", "--conta", "67890", "--digito-conta", "1", "--nosso-numero", "98765",
          "--carteira", "1"}},
        {"TBoletoSemRegistro",
         {"--banco", "399", "--agencia", "1234", "--registrada", "0", "--cedente", "7654321", "--nosso-numero",
          "12345678901234", "--data-juliana", "1182"}},
    };
    for (const auto& c : casos) {
        const std::string pdf = Pasta() + "/" + c.layout + ".pdf";
        fs::remove(pdf);
        auto args = c.args;
        args.insert(args.end(), kPagador.begin(), kPagador.end());
        args.insert(args.end(), {"--pdf", pdf});
        auto s = Rodar(args);
        ASSERT_EQ(s.status, 0) << c.layout << ": " << s.err;
        EXPECT_EQ(s.Campo("Boleto em PDF"), pdf + " (" + c.layout + ")");
        const std::string texto = SaidaDe("pdftotext -layout '" + pdf + "' -");
        EXPECT_NE(texto.find(s.Campo("Linha digitável")), std::string::npos) << c.layout << "\n" << texto;
        EXPECT_NE(texto.find("AÇOUGUE SÃO JOÃO LTDA"), std::string::npos) << c.layout << "\n" << texto;
        EXPECT_NE(texto.find("12.345.678/0001-95"), std::string::npos) << c.layout;
        const std::string png = Pasta() + "/" + c.layout;
        SaidaDe("pdftoppm -r 200 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
        EXPECT_EQ(SaidaDe("zbarimg -q --raw '" + png + ".png' 2>/dev/null"), s.Campo("Código de barras") + "\n")
            << c.layout;
    }
}

TEST(ComandoBoletoSlip, VisualizaImprimeEEntradaRuim) {
    int previews = 0, impressoes = 0;
    std::vector<bool> dialogos;
    billing::SetBoletoPreviewHook([&](QDialog& janela) {
        ++previews;
        QMetaObject::invokeMethod(&janela, "reject", Qt::QueuedConnection);
    });
    report::SetPrinterBackend([&](const report::TPageModel& m, const report::TPrintJob& job) {
        ++impressoes;
        EXPECT_GE(m.PageCount(), 1);
        dialogos.push_back(job.ShowPrintDialog);
        return true;
    });
    std::vector<std::string> args = {"--banco", "341", "--agencia", "1234", "--conta", "56789", "--nosso-numero", "1"};
    auto comFlags = args;
    comFlags.insert(comFlags.end(), {"--visualizar", "--imprimir", "--imprimir-dialogo"});
    auto s = Rodar(comFlags);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(impressoes, 2);
    EXPECT_EQ(dialogos, (std::vector<bool>{false, true}));
    billing::SetBoletoPreviewHook({});
    report::SetPrinterBackend({});

    struct Caso {
        std::vector<std::string> extra;
        const char* mensagem;
    };
    const Caso casos[] = {
        {{"--pagador-documento", "123"}, "CPF/CNPJ inválido em --pagador-documento: \"123\" (11 ou 14 dígitos)"},
        {{"--pagador-cep", "7500"}, "CEP inválido em --pagador-cep: \"7500\" (8 dígitos)"},
        {{"--pagador-estado", "Goiás"}, "UF inválida em --pagador-estado"},
        {{"--pdf", ""}, "Informe o arquivo: --pdf está vazio"},
        {{"--pdf", Pasta() + "/nao/existe/boleto.pdf"}, "boleto.pdf"},
    };
    for (const auto& c : casos) {
        auto a = args;
        a.insert(a.end(), c.extra.begin(), c.extra.end());
        auto r = Rodar(a);
        EXPECT_NE(r.status, 0) << c.mensagem;
        EXPECT_NE(r.err.find(c.mensagem), std::string::npos) << r.err;
    }
    // without a slip output the command says where the slip is made
    std::vector<std::string> semSaida = {"boleto", "--banco",        "341", "--agencia", "1",    "--conta",
                                         "5",      "--nosso-numero", "1",   "--pdf",     "x.pdf"};
    std::vector<char*> argv;
    for (auto& a : semSaida)
        argv.push_back(a.data());
    std::ostringstream out, err;
    EXPECT_EQ(billing::RunBoletoCommand(static_cast<int>(argv.size()), argv.data(), out, err), 2);
    EXPECT_NE(err.str().find("use torva-boleto"), std::string::npos) << err.str();

    auto ajuda = Rodar({"--help"});
    for (const char* opcao : {"--pdf", "--visualizar", "--imprimir", "--imprimir-dialogo", "--pagador "})
        EXPECT_NE(ajuda.out.find(opcao), std::string::npos) << opcao;
}

// Names given to the command as a clerk stores them read back as stored (NFC) in poppler, MuPDF and pdf.js: accents
// stored apart from their letters, CJK from a fallback font; right-to-left names with their digits in pdf.js, the
// reader that puts a right-to-left line in reading order (poppler and MuPDF give it in display order).
TEST(ComandoBoletoSlip, NomesLidosComoGuardadosNosTresLeitores) {
    struct Caso {
        std::string Pagador, Beneficiario, PagadorLido, BeneficiarioLido;
        bool DireitaParaEsquerda;
    };
    const Caso casos[] = {
        {"E\xCC\x82nio Ac\xCC\xA7ougue Sa\xCC\x83o", "牛肉 東京 株式会社", "ÊNIO AÇOUGUE SÃO", "牛肉 東京 株式会社", false},
        {"محمد أحمد ١٢٣", "שלום כהן 2000", "محمد أحمد ١٢٣", "שלום כהן 2000", true},
    };
    int n = 0;
    for (const auto& c : casos) {
        const std::string pdf = Pasta() + "/nomes" + std::to_string(++n) + ".pdf";
        fs::remove(pdf);
        auto s = Rodar({"--banco", "341", "--agencia", "1234", "--conta", "56789", "--carteira", "109",
                        "--nosso-numero", "12345678", "--vencimento", "10/01/2027", "--valor", "10,00", "--pagador",
                        c.Pagador, "--beneficiario", c.Beneficiario, "--pdf", pdf});
        ASSERT_EQ(s.status, 0) << s.err;
        for (const auto& leitura : pdfreaders::ReadWithEveryReader(pdf)) {
            ASSERT_EQ(leitura.Status, 0) << leitura.Reader;
            std::string texto = leitura.Text;
            // the direction marks a reader puts around right-to-left text are not part of it
            for (const char* m : {"\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\x8E", "\xE2\x80\x8F"})
                for (size_t at; (at = texto.find(m)) != std::string::npos;)
                    texto.erase(at, 3);
            // no document given: none printed, not an empty CPF
            EXPECT_EQ(texto.find("CPF:"), std::string::npos) << leitura.Reader << ":\n" << texto;
            if (c.DireitaParaEsquerda && leitura.Reader != "pdf.js") continue;
            EXPECT_NE(texto.find(c.PagadorLido), std::string::npos) << leitura.Reader << ":\n" << texto;
            EXPECT_NE(texto.find(c.BeneficiarioLido), std::string::npos) << leitura.Reader << ":\n" << texto;
        }
    }
}

// Every slip command the README shows runs as written (a PDF it names is written into a folder of the test's own),
// its slip prints the account its bar code pays, and its help lists where each bank reads that account.
TEST(ComandoBoletoSlip, ComandosDoReadmeConcordamConsigo) {
    std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in) << SOURCE_DIR;
    std::stringstream texto;
    texto << in.rdbuf();
    const std::string readme = texto.str();
    int comandos = 0, pdfs = 0, ajudas = 0;
    for (size_t i = readme.find('`'); i != std::string::npos; i = readme.find('`', i + 1)) {
        const size_t fim = readme.find('`', i + 1);
        if (fim == std::string::npos) break;
        const std::string trecho = readme.substr(i + 1, fim - i - 1);
        i = fim;
        // words as a shell splits them: blanks and line breaks between, double quotes around one with blanks
        std::vector<std::string> palavras;
        std::string palavra;
        bool aspas = false, tem = false;
        for (char c : trecho) {
            if (c == '"') {
                aspas = !aspas;
                tem = true;
            } else if (!aspas && (c == ' ' || c == '\n')) {
                if (tem) palavras.push_back(palavra);
                palavra.clear();
                tem = false;
            } else {
                palavra += c;
                tem = true;
            }
        }
        if (tem) palavras.push_back(palavra);
        if (palavras.empty() || palavras[0].find("torva-") == std::string::npos) continue;
        auto inicio = palavras[0].find("torva-boleto") != std::string::npos
                          ? palavras.begin()
                          : std::find(palavras.begin(), palavras.end(), "boleto");
        if (inicio == palavras.end()) continue;
        std::vector<std::string> args(inicio + 1, palavras.end());
        if (args == std::vector<std::string>{"--help"}) {
            // the help says which option each bank's bar code reads the beneficiary's account from
            ++ajudas;
            auto s = Rodar(args);
            EXPECT_EQ(s.status, 0);
            EXPECT_NE(s.out.find("A conta do beneficiário que o código de barras leva, e que o boleto imprime, vem de:"),
                      std::string::npos)
                << s.out;
            continue;
        }
        if (args.empty() || args[0].rfind("--banco", 0) != 0) continue;
        ++comandos;
        std::string pdf;
        for (size_t k = 0; k + 1 < args.size(); ++k)
            if (args[k] == "--pdf") {
                pdf = args[k + 1] = Pasta() + "/" + fs::path(args[k + 1]).filename().string();
                fs::remove(pdf);
            }
        auto s = Rodar(args);
        ASSERT_EQ(s.status, 0) << readme.substr(i > 300 ? i - 300 : 0, 300) << "\n" << s.err;
        // the beneficiary's account and digit, as printed after the agency, stand in the bar code's free field
        const std::string impresso = s.Campo("Agência/Código");
        std::string conta;
        for (char c : impresso.substr(impresso.find('/') + 1))
            if (c >= '0' && c <= '9') conta += c;
        ASSERT_GE(conta.size(), 5u) << impresso;
        EXPECT_NE(s.Campo("Código de barras").substr(19).find(conta), std::string::npos)
            << impresso << " / " << s.Campo("Código de barras");
        if (!pdf.empty()) {
            ++pdfs;
            const std::string t = SaidaDe("pdftotext -layout '" + pdf + "' -");
            EXPECT_NE(t.find(impresso), std::string::npos) << t;
            EXPECT_NE(t.find(s.Campo("Linha digitável")), std::string::npos) << t;
        }
    }
    EXPECT_GE(comandos, 2);
    EXPECT_GE(pdfs, 1);
    EXPECT_GE(ajudas, 1);
}

// A slip takes its name in the temporary folder only once it is written whole, and stays a pending file until every
// step of the call is done: a program's Ctrl+C handler (here called while the slip is shown) takes it away. No empty
// file stands for the name meanwhile. Where the file system has unnamed files the folder is never read, however many
// slips it holds; where slips are written through named temporaries, those that killed processes left are removed.
TEST(ComandoBoletoSlip, BoletoSoGanhaNomeInteiroEFicaPendenteAteOFim) {
    billing::Initialize();
    const std::string pasta = Pasta() + "/tmp_reserva";
    for (const bool semNome : {true, false}) {
        SCOPED_TRACE(semNome ? "unnamed" : "named");
        rtl::internal::AllowUnnamedFiles(semNome);
        fs::remove_all(pasta);
        fs::create_directories(pasta);
        setenv("TMPDIR", pasta.c_str(), 1);
        // a finished slip of another call, and what a process killed while it wrote a slip left
        const std::string pronto = "Tit555666120120261029.pdf";
        const std::string largado = ".Tit777888120120261032.pdf.999999999.abcdEFGH.tmp";
        std::ofstream(pasta + "/" + pronto) << "%PDF-1.7";
        std::ofstream(pasta + "/" + largado) << "%PDF-1.7";
        billing::TTitulo t;
        slips_teste::PrepararTitulo(t, "341");
        std::vector<std::string> vistos;
        uintmax_t tamanho = 0;
        billing::SetBoletoPreviewHook([&](QDialog& janela) {
            for (const auto& e : fs::directory_iterator(pasta)) {
                vistos.push_back(e.path().filename().string());
                if (vistos.back().starts_with("Tit12345678")) tamanho = e.file_size();
            }
            rtl::RemovePendingFiles();
            QMetaObject::invokeMethod(&janela, "reject", Qt::QueuedConnection);
        });
        rtl::TStringList instrucoes;
        const int leituras = rtl::internal::FolderSweeps();
        billing::GerarPDF(t, "V", "A", instrucoes);
        billing::SetBoletoPreviewHook({});
        EXPECT_EQ(rtl::internal::FolderSweeps() - leituras, semNome ? 0 : 1);
        // the slip, whole, beside what was there, untouched
        std::set<std::string> outros;
        std::string boleto;
        for (const auto& v : vistos)
            if (v.starts_with("Tit12345678"))
                boleto = v;
            else
                outros.insert(v);
        EXPECT_FALSE(boleto.empty()) << ::testing::PrintToString(vistos);
        EXPECT_GT(tamanho, 1000u) << "the slip has its name only once it is whole";
        const std::set<std::string> restam = semNome ? std::set<std::string>{pronto, largado}
                                                     : std::set<std::string>{pronto};
        EXPECT_EQ(outros, restam);
        std::set<std::string> agora;
        for (const auto& e : fs::directory_iterator(pasta))
            agora.insert(e.path().filename().string());
        EXPECT_EQ(agora, restam) << "the pending slip was left behind";

        // a slip made to the end is no longer pending
        const std::string outro = billing::GerarPDF(t, "X", "A", instrucoes);
        rtl::RemovePendingFiles();
        EXPECT_TRUE(fs::exists(outro));
    }
    rtl::internal::AllowUnnamedFiles(true);
    unsetenv("TMPDIR");
}

// --imprimir through a printing system of the test's own: a job the queue takes is named by its queue and number, a
// queue that refuses jobs (or no default printer, or no printing system at all) fails the command with the reason
// in the command's language and leaves no job, and nothing of Qt's own reaches the output.
TEST(ComandoBoletoSlip, ImpressaoSoQuandoAFilaAceita) {
    testes::ServidorCups cups;
    if (!cups.Ativo()) GTEST_SKIP() << "no CUPS scheduler of the test's own could start: " << cups.Erro();
    const std::string boleto = std::string(" QT_QPA_PLATFORM=offscreen ") + TORVA_BOLETO +
                               " --banco 341 --agencia 1234 --conta 56789 --nosso-numero 1 --imprimir";
    auto roda = [&](const std::string& ambiente, const std::string& idioma, std::string& saida) {
        saida.clear();
        return testes::Roda(ambiente + boleto + idioma, saida);
    };
    std::string saida;
    EXPECT_EQ(roda(cups.Ambiente(), "", saida), 1);
    EXPECT_NE(saida.find("Não há impressora padrão. Nada foi impresso."), std::string::npos) << saida;
    EXPECT_EQ(roda("env CUPS_SERVER=" + Pasta() + "/sem-cups.sock", "", saida), 1);
    EXPECT_NE(saida.find("O sistema de impressão (CUPS) não responde"), std::string::npos) << saida;

    ASSERT_TRUE(cups.Fila("aceita", true) && cups.Fila("recusa", false)) << cups.Log();
    ASSERT_TRUE(cups.Padrao("aceita"));
    EXPECT_EQ(roda(cups.Ambiente(), "", saida), 0) << saida;
    const size_t linha = saida.find("Boleto impresso  : fila aceita, trabalho ");
    ASSERT_NE(linha, std::string::npos) << saida;
    const std::string trabalho = saida.substr(linha + 41, saida.find('\n', linha) - linha - 41);
    EXPECT_NE(cups.Trabalhos("aceita").find("aceita-" + trabalho + " "), std::string::npos)
        << trabalho << "\n" << cups.Trabalhos("aceita");
    EXPECT_EQ(roda(cups.Ambiente(), " --language 3", saida), 0) << saida;
    EXPECT_NE(saida.find("Slip printed     : queue aceita, job "), std::string::npos) << saida;

    ASSERT_TRUE(cups.Padrao("recusa"));
    const std::pair<const char*, const char*> recusas[] = {
        {"", "A impressora recusa recusou a impressão: a fila não está aceitando trabalhos. Nada foi impresso."},
        {" --language 2",
         "La impresora recusa rechazó la impresión: su cola no acepta trabajos. No se imprimió nada."},
        {" --language 3", "Printer recusa refused the print: its queue is not accepting jobs. Nothing was printed."}};
    for (const auto& [idioma, mensagem] : recusas) {
        EXPECT_EQ(roda(cups.Ambiente(), idioma, saida), 1) << saida;
        EXPECT_EQ(saida.find("Boleto impres"), std::string::npos) << saida;
        EXPECT_NE(saida.find(mensagem), std::string::npos) << saida;
    }
    EXPECT_EQ(cups.Trabalhos("recusa"), "");
    for (const char* qt : {"QPainter", "QPrint", "qt.", "QStandardPaths"})
        EXPECT_EQ(saida.find(qt), std::string::npos) << saida;
}

// --language changes the command's messages and Qt's dialogs, never the slip: a Brazilian bank's document keeps the
// captions of the banks' form in Portuguese, the same in every language.
TEST(ComandoBoletoSlip, BoletoEmPortuguesEmQualquerIdioma) {
    std::string antes;
    for (const char* idioma : {"1", "2", "3"}) {
        SCOPED_TRACE(idioma);
        const std::string pdf = Pasta() + "/idioma-" + idioma + ".pdf";
        fs::remove(pdf);
        auto s = Rodar({"--banco", "341", "--agencia", "1234", "--conta", "56789", "--nosso-numero", "1", "--language",
                        idioma, "--pdf", pdf});
        ASSERT_EQ(s.status, 0) << s.err;
        const std::string texto = SaidaDe("pdftotext -layout '" + pdf + "' -");
        for (const char* rotulo : {"Beneficiário", "Pagador", "Nosso Número", "Vencimento", "Recibo do Pagador"})
            EXPECT_NE(texto.find(rotulo), std::string::npos) << rotulo << "\n" << texto;
        if (antes.empty()) antes = texto;
        EXPECT_EQ(texto, antes);
    }
}

// --imprimir-dialogo shows Qt's print dialog in the command's --language; Esc there prints nothing, and the command
// says so in the same language.
TEST(ComandoBoletoSlip, CaixaDeImpressaoNoIdiomaDoComando) {
    struct Caso {
        const char* idioma;
        const char* botao; // a button of Qt's own dialog
        const char* cancelada;
    };
    const Caso casos[] = {{"1", "Propriedades", "Impressão cancelada"},
                          {"2", "Propiedades", "Impresión cancelada"},
                          {"3", "Properties", "Printing cancelled"}};
    report::EnsureGuiApplication(); // the timer below needs the application the command uses
    // the host's message handler: nothing of the print's reaches it, and it is back in place afterwards
    static std::vector<std::string> doHospedeiro;
    const QtMessageHandler hospedeiro = [](QtMsgType, const QMessageLogContext&, const QString& m) {
        doHospedeiro.push_back(m.toStdString());
    };
    const QtMessageHandler anterior = qInstallMessageHandler(hospedeiro);
    for (const auto& c : casos) {
        std::string botoes;
        auto* t = new QTimer;
        t->setInterval(20);
        QObject::connect(t, &QTimer::timeout, [t, &botoes] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) {
                    for (auto* b : d->findChildren<QAbstractButton*>())
                        botoes += b->text().remove('&').toStdString() + "|";
                    t->stop();
                    t->deleteLater();
                    QTest::keyClick(d, Qt::Key_Escape);
                    return;
                }
        });
        t->start();
        auto s = Rodar({"--banco", "341", "--agencia", "1234", "--conta", "56789", "--nosso-numero", "1",
                        "--imprimir-dialogo", "--language", c.idioma});
        EXPECT_EQ(s.status, 0) << s.err;
        EXPECT_NE(botoes.find(c.botao), std::string::npos) << c.idioma << ": " << botoes;
        EXPECT_NE(s.out.find(c.cancelada), std::string::npos) << s.out;
    }
    EXPECT_EQ(qInstallMessageHandler(anterior), hospedeiro);
    EXPECT_EQ(doHospedeiro, std::vector<std::string>{});
    auto s = Rodar({"--banco", "341", "--language", "4"});
    EXPECT_EQ(s.status, 2);
    EXPECT_NE(s.err.find("--language aceita 1 (português), 2 (espanhol) ou 3 (inglês), não '4'"), std::string::npos)
        << s.err;
}
