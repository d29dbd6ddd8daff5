// The collection component: its title list, the dispatch of a batch to its bank, the recognition of a return file,
// the banks without files, and the batch report.
#include "RemessaFixture.h"

#include "platform/rtl/PendingFiles.h"
#include "tests/common/SyncProbe.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace remessa_teste;

namespace {

// This runs during static initialization, so the environment is known before the first test
// starts. googletest takes ownership of the pointer and deletes it, and nothing here reads it
// again, hence maybe_unused.
[[maybe_unused]] auto* const ambiente = ::testing::AddGlobalTestEnvironment(new Ambiente);

// A bank class that publishes no file operation.
struct SemArquivos {
    // The factory makes a bare TObject and no RegisterMethod follows, so a lookup of bank 996
    // finds a class but no operation. That is a different refusal from a bank with no class at
    // all, such as 998.
    SemArquivos() {
        rtl::RegisterClass("TBanco996", [] { return std::unique_ptr<rtl::TObject>(new rtl::TObject); });
    }
    // The registry outlives the test, so the entry is taken out again when the guard leaves scope,
    // even if the test returns early.
    ~SemArquivos() { rtl::UnRegisterClass("TBanco996"); }
};

// Columns count from 1, as in the bank layouts: the 19 characters of the return signature fill
// columns 1 to 19 and the bank code goes to 77. The other columns keep what Linha(400) puts there,
// and callers override or cut the result to build bad headers.
std::string Header400(const char* banco) {
    return Linha(400).em(1, "02RETORNO01COBRANCA").em(77, banco);
}

} // namespace

TEST(Cobranca, ListaDeTitulosPossuiSeusTitulos) {
    TTituloList lista;
    TTitulo origem;
    origem.NossoNumero = "1";
    EXPECT_EQ(lista.Add(origem), 0);
    origem.NossoNumero = "2";
    EXPECT_EQ(lista[0].NossoNumero, "1"); // a copy

    // Add copies its argument, while Insert takes over the object itself. The raw pointer p is
    // kept to check identity afterwards; after the insertion the list is p at 0 and the copy
    // numbered "1" at 1.
    auto proprio = std::make_unique<TTitulo>();
    TTitulo* p = proprio.get();
    lista.Insert(0, std::move(proprio));
    EXPECT_EQ(lista.IndexOf(p), 0);
    // The search goes by address, not by content: origem was added, but what the list holds is a
    // copy of it, so its own address is not found.
    EXPECT_EQ(lista.IndexOf(&origem), -1);
    // The first argument asks for the exact class, the second is the index to start from. With
    // false a TTitulo counts as a TObject and index 0 answers; with true it does not. A start of
    // 2, just past the end, gives -1 and does not throw.
    EXPECT_EQ(lista.FindInstanceOf<TTitulo>(true, 1), 1);
    EXPECT_EQ(lista.FindInstanceOf<rtl::TObject>(false), 0);
    EXPECT_EQ(lista.FindInstanceOf<rtl::TObject>(true), -1);
    EXPECT_EQ(lista.FindInstanceOf<TTitulo>(true, 2), -1);

    auto substituto = std::make_unique<TTitulo>();
    substituto->NossoNumero = "3";
    // This replaces the copy at index 1 and leaves p at 0, so the count stays 2 until the removal
    // below.
    lista.SetItem(1, std::move(substituto));
    EXPECT_EQ(lista[1].NossoNumero, "3");
    // Remove returns the index the item had. From here on p is just an address to compare and must
    // not be dereferenced; the second call shows that an absent item gives -1 instead of an error.
    EXPECT_EQ(lista.Remove(p), 0);
    EXPECT_EQ(lista.Remove(p), -1);
    EXPECT_EQ(lista.Count(), 1);

    // One title is left, so 1 is the first index past the end. The message carries the index as
    // given, negative ones included, and Insert uses the same wording.
    EXPECT_EQ(Mensagem([&] { lista.GetItem(1); }), "List index out of bounds (1)");
    EXPECT_EQ(Mensagem([&] { lista.GetItem(-1); }), "List index out of bounds (-1)");
    EXPECT_EQ(Mensagem([&] { lista.Insert(3, std::make_unique<TTitulo>()); }), "List index out of bounds (3)");
}

TEST(Cobranca, RemessaDespachadaAoBancoDoPrimeiroTitulo) {
    SemArquivos semArquivos;
    struct Caso {
        const char* banco;
        const char* mensagem;
    };
    // Three kinds of refusal. Codes 41 and empty have no class and are shown padded to three
    // digits, 041 and 000. Bank 996 has a class without the operation. Banks 001 and 212 refuse by
    // themselves and add their name; the name of 212 begins with a blank, hence the two spaces
    // after the hyphen.
    const Caso casos[] = {
        {"41", "Processamento de arquivos remessa / retorno para o banco 041 não está disponível"},
        {"", "Processamento de arquivos remessa / retorno para o banco 000 não está disponível"},
        {"996", "A geração de arquivo remessa para o banco 996 não está disponível"},
        {"001", "Geração de arquivo remessa não está disponível para o banco 001 - Banco do Brasil SA"},
        {"212", "Geração de arquivo remessa não está disponível para o banco 212 -  Banco Original S/A"},
    };
    for (const auto& caso : casos) {
        TCobranca cob;
        cob.NomeArquivo = Arquivo("remessa_recusada.txt");
        // Starting from a return movement makes the later check meaningful: GerarRemessa must
        // switch the direction to tmRemessa, and it does so even when the bank then refuses.
        cob.TipoMovimento = tmRetornoTeste;
        TTitulo t;
        Preencher(t, caso.banco);
        cob.Titulos().Add(t);
        TTitulo de341; // only the first title chooses the bank
        Preencher(de341, "341");
        cob.Titulos().Add(de341);
        EXPECT_EQ(Mensagem([&] { cob.GerarRemessa(); }), caso.mensagem) << caso.banco;
        EXPECT_EQ(cob.TipoMovimento, tmRemessa);
        // A refusal has to come before the output is opened, or an empty file would be left that
        // looks like a remittance.
        EXPECT_FALSE(std::filesystem::exists(cob.NomeArquivo));
    }

    TCobranca vazio;
    vazio.NomeArquivo = Arquivo("remessa_vazia.txt");
    EXPECT_EQ(Mensagem([&] { vazio.GerarRemessa(); }),
              "Não há títulos para gerar arquivo remessa. A coleção de títulos está vazia");
    EXPECT_FALSE(std::filesystem::exists(vazio.NomeArquivo));

    // a test remittance stays a test remittance
    TCobranca teste;
    teste.NomeArquivo = Arquivo("remessa_teste.txt");
    teste.TipoMovimento = tmRemessaTeste;
    TTitulo t;
    Preencher(t, "341");
    teste.Titulos().Add(t);
    EXPECT_TRUE(teste.GerarRemessa());
    EXPECT_EQ(teste.TipoMovimento, tmRemessaTeste);

    // The same batch was just written successfully, so the empty name is the sole cause of this
    // error.
    teste.NomeArquivo = "";
    EXPECT_EQ(Mensagem([&] { teste.GerarRemessa(); }), "Informe o nome do arquivo remessa");
}

// The 17 banks that refuse files name themselves; the 8 that have none produce and read nothing.
TEST(Cobranca, BancosSemArquivos) {
    const std::pair<const char*, const char*> recusam[] = {{"001", "Banco do Brasil SA"},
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
    // Each code is tried in both directions with the same component: first the generation, then
    // the reading of a file whose header names that bank.
    for (const auto& [codigo, nome] : recusam) {
        TCobranca cob;
        cob.NomeArquivo = Arquivo("remessa_banco.txt");
        TTitulo t;
        Preencher(t, codigo);
        cob.Titulos().Add(t);
        EXPECT_EQ(Mensagem([&] { cob.GerarRemessa(); }),
                  rtl::Format("Geração de arquivo remessa não está disponível para o banco %s - %s", codigo, nome));
        cob.NomeArquivo = Arquivo("retorno_banco.txt");
        // Three lines are the least LerRetorno accepts before it turns to the bank. With two, the
        // message about a file without titles would come first and the bank's own refusal would
        // not be reached.
        GravarBytes(cob.NomeArquivo, Juntar({Header400(codigo), Linha(400), Linha(400)}));
        EXPECT_EQ(
            Mensagem([&] { cob.LerRetorno(); }),
            rtl::Format("Processamento de arquivo retorno não está disponível para o banco %s - %s", codigo, nome));
    }
    // For these banks the answer is a plain false with no exception, so a caller that ignores the
    // result would not notice that no file was written.
    for (const char* codigo : {"707", "237", "748", "756", "224", "329", "457", "094"}) {
        TCobranca cob;
        cob.NomeArquivo = Arquivo("remessa_banco.txt");
        TTitulo t;
        Preencher(t, codigo);
        cob.Titulos().Add(t);
        EXPECT_FALSE(cob.GerarRemessa()) << codigo;
        EXPECT_FALSE(std::filesystem::exists(cob.NomeArquivo)) << codigo;
        cob.NomeArquivo = Arquivo("retorno_banco.txt");
        GravarBytes(cob.NomeArquivo, Juntar({Header400(codigo), Linha(400), Linha(400)}));
        EXPECT_FALSE(cob.LerRetorno()) << codigo; // nothing was read
        // The title added for the remittance is still there: a reading that yields nothing does
        // not empty the batch.
        EXPECT_EQ(cob.Titulos().Count(), 1) << codigo;
    }
}

TEST(Cobranca, RetornoReconhecidoPelaPrimeiraLinha) {
    SemArquivos semArquivos;
    const std::string nome = Arquivo("retorno_reconhecido.txt");
    struct Caso {
        const char* caso;
        std::vector<std::string> linhas;
        const char* mensagem;
    };
    const std::string resto = Linha(400);
    // The cases follow the order of recognition. The first line must have exactly 240 or 400
    // characters, then carry the return mark of its layout (a 2 in column 143, or 02RETORNO at the
    // start), then name a bank that has a class and a reader. The code is used as it stands, so
    // "34 " is neither trimmed nor padded. The last case passes the layout check and is refused
    // with a message that names no layout.
    const Caso casos[] = {
        {"399 caracteres",
         {std::string(Header400("341")).substr(0, 399), resto, resto},
         " não é um arquivo de retorno de cobrança com layout CNAB240 ou CNAB400"},
        {"401 caracteres",
         {Header400("341") + " ", resto, resto},
         " não é um arquivo de retorno de cobrança com layout CNAB240 ou CNAB400"},
        {"CNAB240 sem o 2",
         {Linha(240).em(1, "104").em(143, "1"), resto, resto},
         " não é um arquivo de retorno de cobrança com layout CNAB240"},
        {"CNAB400 de remessa",
         {Linha(400).em(1, "01REMESSA01COBRANCA").em(77, "341"), resto, resto},
         " não é um arquivo de retorno de cobrança com layout CNAB400"},
        {"banco sem classe",
         {Header400("998"), resto, resto},
         "Processamento de arquivos remessa / retorno para o banco 998 não está disponível"},
        {"código como está no arquivo",
         {Header400("34 "), resto, resto},
         "Processamento de arquivos remessa / retorno para o banco 34  não está disponível"},
        {"banco sem leitor",
         {Header400("996"), resto, resto},
         "O processamento de arquivo retorno do banco 996 não está disponível"},
        {"CNAB240 de 341",
         {Linha(240).em(1, "341").em(143, "2"), resto, resto},
         " não é um arquivo de retorno de cobrança"},
    };
    for (const auto& caso : casos) {
        // a file refused leaves what the component had: no layout or direction of a file that was not read
        TCobranca cob;
        cob.NomeArquivo = nome;
        // Layout, direction, number and date are given values that a 400-character return would
        // not leave alone, so a field assigned too early, before the file is accepted, shows up in
        // the checks below.
        cob.LayoutArquivo = laCNAB240;
        cob.TipoMovimento = tmRemessa;
        cob.NumeroArquivo = 7;
        cob.DataArquivo = D(2026, 3, 1);
        GravarBytes(nome, Juntar(caso.linhas));
        std::string esperado = caso.mensagem;
        // A leading blank in the table marks a message that starts with the file's name, which is
        // known only at run time.
        if (esperado[0] == ' ') esperado = nome + esperado;
        EXPECT_EQ(Mensagem([&] { cob.LerRetorno(); }), esperado) << caso.caso;
        EXPECT_EQ(cob.LayoutArquivo, laCNAB240) << caso.caso;
        EXPECT_EQ(cob.TipoMovimento, tmRemessa) << caso.caso;
        EXPECT_EQ(cob.NumeroArquivo, 7) << caso.caso;
        EXPECT_EQ(cob.DataArquivo, D(2026, 3, 1)) << caso.caso;
    }

    TCobranca cob;
    TTitulo t;
    cob.Titulos().Add(t);
    cob.NomeArquivo = Arquivo("nao_existe.txt");
    EXPECT_EQ(Mensagem([&] { cob.LerRetorno(); }), "O arquivo nao_existe.txt não foi localizado");

    // fewer than three lines: nothing to read, and a message says so
    cob.NomeArquivo = nome;
    // The header is a valid CNAB400 one, so a component that stored the layout before counting the
    // lines would fail the last check.
    cob.LayoutArquivo = laCNAB240;
    GravarBytes(nome, Juntar({Header400("341"), Linha(400)}));
    EXPECT_EQ(Mensagem([&] { cob.LerRetorno(); }),
              "O retorno " + nome + " não traz títulos: tem só o header e o trailer");
    EXPECT_EQ(cob.LayoutArquivo, laCNAB240);
}

// The component answers what the bank's reader answers: a bank that reads nothing, or a reader that reports a
// failure, is no success.
TEST(Cobranca, LerRetornoDevolveOResultadoDoLeitor) {
    // The registered reader returns false without touching the component or the lines. The table
    // of operations is keyed by name, so the lambda is wrapped in TLerRetorno to give it the type
    // the caller looks up.
    rtl::RegisterClass("TBanco995", [] {
        return std::unique_ptr<rtl::TObject>(new rtl::TObject);
    }).RegisterMethod(ops::LerRetorno, TLerRetorno([](TCobranca&, rtl::TStringList&) { return false; }));
    const std::string nome = Arquivo("retorno_resultado.txt");
    for (const char* banco : {"995", "237", "756"}) {
        TCobranca cob;
        cob.NomeArquivo = nome;
        // The last line is a type 9 trailer, so the file is complete and the false can be traced
        // to the reader's answer, not to a truncated file.
        GravarBytes(nome, Juntar({Header400(banco), Linha(400), Linha(400).em(1, "9")}));
        EXPECT_FALSE(cob.LerRetorno()) << banco;
    }
    // The registration is undone by hand, after the loop; the EXPECT checks do not leave the test,
    // so a failed bank still lets control get here.
    rtl::UnRegisterClass("TBanco995");
}

// The batch in memory is kept until a return file has been read whole: a mistyped name, a file too short, a file
// of another kind or one cut short leave the titles the caller had.
TEST(Cobranca, LoteMantidoAteORetornoSerLidoPorInteiro) {
    const std::string nome = Arquivo("retorno_lote_mantido.txt");
    const std::string detalhe = Linha(400).em(1, "1");
    struct Caso {
        const char* caso;
        // Null means that the lines are written to the shared file and read from there. A name
        // means that nothing is written, so the path stays missing.
        const char* arquivo;
        std::vector<std::string> linhas;
        const char* mensagem; // " ...": after the file's name; "@ ...": after "O retorno " and the name
    };
    const Caso casos[] = {
        {"nome errado", "nao_existe_retorno.txt", {}, "O arquivo nao_existe_retorno.txt não foi localizado"},
        {"duas linhas",
         nullptr,
         {Header400("341"), Linha(400).em(1, "9")},
         "@ não traz títulos: tem só o header e o trailer"},
        {"vazio", nullptr, {}, "@ está vazio"},
        {"só o header", nullptr, {Header400("341")}, "@ não traz títulos: tem só uma linha"},
        {"linha em branco",
         nullptr,
         {Header400("341"), "", detalhe, Linha(400).em(1, "9")},
         "Linha 2 do retorno está em branco: um registro de retorno tem 240 ou 400 caracteres"},
        {"outro tamanho",
         nullptr,
         {std::string(300, ' '), detalhe, detalhe},
         " não é um arquivo de retorno de cobrança com layout CNAB240 ou CNAB400"},
        {"remessa",
         nullptr,
         {Linha(400).em(1, "01REMESSA01COBRANCA"), detalhe, detalhe},
         " não é um arquivo de retorno de cobrança com layout CNAB400"},
        {"banco sem classe",
         nullptr,
         {Header400("998"), detalhe, detalhe},
         "Processamento de arquivos remessa / retorno para o banco 998 não está disponível"},
        {"cortado",
         nullptr,
         {Linha(400).em(1, "02RETORNO01COBRANCA").em(77, "341").em(95, "150326").em(109, "1"), detalhe, detalhe},
         "Linha 3 do retorno: o arquivo termina sem o registro trailer (tipo 9); o arquivo está incompleto"},
    };
    for (const auto& caso : casos) {
        TCobranca cob;
        TTitulo t;
        t.NossoNumero = "antigo";
        cob.Titulos().Add(t);
        cob.NomeArquivo = caso.arquivo ? caso.arquivo : nome;
        if (!caso.arquivo) GravarBytes(nome, Juntar(caso.linhas));
        std::string esperado = caso.mensagem;
        if (!esperado.empty() && esperado[0] == ' ') esperado = nome + esperado;
        // For example "@ está vazio" loses its first character and becomes "O retorno ", the
        // file's name and " está vazio".
        if (!esperado.empty() && esperado[0] == '@') esperado = "O retorno " + nome + esperado.substr(1);
        EXPECT_EQ(Mensagem([&] { cob.LerRetorno(); }), esperado) << caso.caso;
        // ASSERT rather than EXPECT, because the next line indexes item 0 and would throw on an
        // emptied list.
        ASSERT_EQ(cob.Titulos().Count(), 1) << caso.caso;
        EXPECT_EQ(cob.Titulos()[0].NossoNumero, "antigo") << caso.caso;
    }
}

// The remittance replaces the file a link points at (the link stays), keeps the file's permissions, never touches
// a file that merely has a temporary-looking name, and a failure carries the system's reason.
TEST(Cobranca, RemessaGravadaPeloLinkComAsPermissoesDoArquivo) {
    namespace fs = std::filesystem;
    // Leftovers of an aborted run are removed first, since the test counts the entries of this
    // folder at the end.
    const fs::path pasta = fs::absolute("remessa_link");
    fs::remove_all(pasta);
    fs::create_directory(pasta);
    GravarBytes(pasta / "real.rem", "remessa de ontem\r\n");
    // Mode 0640, set with replace so that no bit from the umask survives. The comparison after the
    // remittance is exact, so both a lost and an added permission fail it.
    fs::permissions(pasta / "real.rem", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    // The target is relative and resolves against the folder of the link, not the working
    // directory. A writer that follows the link has to do the same to find real.rem.
    fs::create_symlink("real.rem", pasta / "banco.rem");
    for (const char* n : {"banco.rem.tmp", "real.rem.tmp"})
        GravarBytes(pasta / n, "arquivo do usuário");

    TCobranca cob;
    TTitulo t;
    Preencher(t, "341");
    cob.Titulos().Add(t);
    cob.NomeArquivo = pasta / "banco.rem";
    ASSERT_TRUE(cob.GerarRemessa());
    EXPECT_TRUE(fs::is_symlink(pasta / "banco.rem"));
    // One title makes three records of 400 characters plus a two-byte line end: 3 x 402 = 1206
    // bytes. Reading real.rem directly shows that the data went to the target and did not replace
    // the link.
    EXPECT_EQ(LerBytes(pasta / "real.rem").size(), 3u * 402u);
    EXPECT_EQ(fs::status(pasta / "real.rem").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const char* n : {"banco.rem.tmp", "real.rem.tmp"})
        EXPECT_EQ(LerBytes(pasta / n), "arquivo do usuário") << n;
    // The four entries are the real file, the link and the two user files; a fifth would be a
    // temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 4);

    // On Linux each write to this device fails with ENOSPC, which gives the "no space" reason
    // without filling a disk.
    cob.NomeArquivo = "/dev/full";
    EXPECT_EQ(Mensagem([&] { cob.GerarRemessa(); }),
              "Não foi possível gravar o arquivo /dev/full: No space left on device");

    // a folder the user may not write into (run as an unprivileged user: the superuser may write anywhere)
    const std::string negado = "/tmp/remessa_negada_" + std::to_string(getpid());
    // The process id keeps parallel runs apart.
    fs::remove_all(negado);
    fs::create_directory(negado);
    // Nobody has write permission, the owner included, so the test holds for an ordinary user who
    // owns the folder. Read and search stay open to others, so that the child can still reach the
    // folder after changing its user.
    fs::permissions(negado,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    cob.NomeArquivo = negado + "/banco.rem";
    // The statement runs in a child process, so giving up root does not affect the tests that
    // follow. The group is changed before the user, because after setuid the process may no longer
    // change its group. Exit code 3 means that the change failed, 1 a wrong message and 0 the
    // expected one; _Exit ends the child without running the parent's cleanup.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
            std::_Exit(Mensagem([&] { cob.GerarRemessa(); }) ==
                               "Não foi possível gravar o arquivo " + cob.NomeArquivo + ": Permission denied"
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
    fs::remove_all(negado);
}

// A remittance that meets a full disk, or whose data the disk fails to keep, or that is interrupted by Ctrl+C
// while it is written, leaves yesterday's file as it was and no temporary file beside it.
TEST(Cobranca, RemessaQueNaoChegaAoDiscoDeixaOArquivoAnterior) {
    namespace fs = std::filesystem;
    const fs::path pasta = fs::absolute("remessa_interrompida");
    fs::remove_all(pasta);
    fs::create_directory(pasta);
    const std::string ontem = "remessa de ontem\r\n";
    GravarBytes(pasta / "banco.rem", ontem);
    TCobranca cob;
    cob.NomeArquivo = pasta / "banco.rem";
    // Fifty titles at one 402-byte record each come to at least 20,100 bytes, well past the
    // 4096-byte limit used below, so the write breaks off in the middle.
    for (int i = 0; i < 50; ++i) {
        TTitulo t;
        Preencher(t, "341");
        cob.Titulos().Add(t);
    }
    // Run in the parent after each failure. It works for the child processes too, since they share
    // the file system though not the memory.
    auto soOntem = [&] {
        EXPECT_EQ(LerBytes(pasta / "banco.rem"), ontem);
        EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 1);
    };

    // A lowered hard limit cannot be raised again without privilege, so it is set in a child.
    // SIGXFSZ must be ignored, as its default action kills the process; once ignored, the write
    // returns EFBIG, whose text the message has to carry.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limite;
            limite.rlim_cur = limite.rlim_max = 4096; // the disk is full after 4 KiB
            setrlimit(RLIMIT_FSIZE, &limite);
            std::_Exit(Mensagem([&] { cob.GerarRemessa(); }) ==
                               "Não foi possível gravar o arquivo " + cob.NomeArquivo + ": File too large"
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
    soOntem();

    // Here the writing itself works and the sync reports the error. The old file may be replaced
    // only after a successful sync, otherwise it would be lost in exchange for data that may not
    // be on the disk.
    syncprobe::FailSync(EIO);
    EXPECT_EQ(Mensagem([&] { cob.GerarRemessa(); }),
              "Não foi possível gravar o arquivo " + cob.NomeArquivo + ": Input/output error");
    // The failure is switched off before the next part, whose child inherits the probe's state and
    // needs the sync to reach the signal.
    syncprobe::FailSync(0);
    soOntem();

    // the host removes the pending files when Ctrl+C arrives; the signal comes while the file is being synced
    EXPECT_EXIT(
        {
            signal(SIGINT, [](int) {
                // The cleanup comes first, because the re-raised signal ends the process.
                // Restoring the default action and raising again makes the child die of SIGINT
                // itself, which KilledBySignal requires; if the signal did not arrive, the child
                // would exit with 0 and fail the check.
                rtl::RemovePendingFiles();
                signal(SIGINT, SIG_DFL);
                raise(SIGINT);
            });
            syncprobe::RaiseAtSync(SIGINT);
            cob.GerarRemessa();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    soOntem();
    fs::remove_all(pasta);
}

// Layout and movement are not set at first, so the lines CNAB400 and Retorno also pin the
// component's defaults. Items 5 and 6 of the report are those two lines.
TEST(Cobranca, RelatorioDeLoteVazioSoTemOArquivo) {
    TCobranca cob;
    cob.NomeArquivo = "/tmp/x.rem";
    cob.NumeroArquivo = 12;
    cob.DataArquivo = rtl::EncodeDateTime(2026, 3, 1, 14, 30, 5);
    const auto r = cob.Relatorio();
    const std::vector<std::string> esperado = {std::string(80, '='),
                                               "",
                                               "Nome do arquivo  : /tmp/x.rem",
                                               "Número do arquivo: 12",
                                               "Data do arquivo  : 01/03/2026 14:30:05",
                                               "Layout do arquivo: CNAB400",
                                               "Tipo de movimento: Retorno",
                                               "",
                                               std::string(80, '=')};
    EXPECT_EQ(r->Items(), esperado);
    cob.LayoutArquivo = laOutro;
    cob.TipoMovimento = tmRemessaTeste;
    EXPECT_EQ((*cob.GerarRelatorio())[5], "Layout do arquivo: Outro");
    EXPECT_EQ((*cob.GerarRelatorio())[6], "Tipo de movimento: Remessa - Teste");
}

TEST(Cobranca, RelatorioDeUmTitulo) {
    TCobranca cob;
    TTitulo t;
    Preencher(t, "341");
    t.TipoOcorrencia = toRetornoLiquidado;
    // A reason made of blanks counts as none: the expected report has no line for it.
    t.MotivoRejeicaoComando = "  ";
    t.DataCredito = D(2026, 3, 16);
    // The credit line is derived: 1234.50 - 2.50 (collection) - 10.00 (discount) + 1.00 (interest)
    // - 0.50 (other expenses) = 1222.50. The other expenses have no line of their own and show up
    // only in this result.
    t.ValorDocumento = Currency(1234.5);
    t.ValorDespesaCobranca = Currency(2.5);
    t.ValorDesconto = Currency(10);
    t.ValorMoraJuros = Currency(1);
    t.DataMoraJuros = D(2026, 3, 11);
    t.ValorOutrasDespesas = Currency(0.5);
    t.DataProtesto = D(2026, 3, 20);
    t.Cedente.ContaBancaria.ImprimirDigitoBoleto = 1;
    t.Cedente.DigitoCodigoCedente = "1";
    // typed with their punctuation: the masks get the digits
    t.Cedente.NumeroCPFCGC = "12.345.678/0001-95";
    t.Sacado.NumeroCPFCGC = "123.456.789-09";
    // The empty complement still takes its place in the joined address, which is why two blanks
    // follow "Rua das Flores 12".
    t.Sacado.Endereco.Complemento = "";
    t.Instrucoes().Add("Não receber após o vencimento");
    cob.Titulos().Add(t);
    // A nearly empty title shows which lines are optional. The document value stays, as 0,00,
    // while empty numbers, dates and charges are left out; the payer's free-form inscription is
    // printed without a mask, and the assignor's empty one prints just the mask.
    TTitulo outro;
    outro.TipoOcorrencia = toRetornoCustasEdital;
    outro.Sacado.TipoInscricao = tiOutro;
    outro.Sacado.NumeroCPFCGC = "ISENTO";
    cob.Titulos().Add(outro);

    const auto r = cob.GerarRelatorio();
    const std::vector<std::string> esperado = {
        "",
        "Tipo ocorrência  : O título foi liquidado",
        "Seu número       : NF-1001",
        "Nosso número     : 1234567-" + t.CalcularDigitoNossoNumero(),
        "Carteira         : 109",
        "Número documento : 1001",
        "Data documento   : 10/02/2026",
        "Data vencimento  : 10/03/2026",
        "Data crédito     : 16/03/2026",
        "Valor documento  : 1.234,50",
        "Despesa cobrança : 2,50",
        "Valor desconto   : 10,00",
        "Juros a partir de: 11/03/2026",
        "Valor juros/dia  : 1,00",
        "Valor do crédito : 1.222,50",
        "Protestar em     : 20/03/2026",
        "CEDENTE",
        " Nome / CNPJ     : Indústria Ltda / 12.345.678/0001-95",
        " Banco/Ag./Conta : 341-7 - Banco Itaú S.A. / 0123 / 45678-9",
        " Código cedente  : 45678-1",
        "SACADO",
        " Nome / CPF      : José da Silva / 123.456.789-09",
        " Endereço        : Rua das Flores 12  - Centro - São Paulo - SP - 01310-100",
        "<INSTRUÇÕES>     :",
        "Não receber após o vencimento\r\n",
        "",
        std::string(80, '-'),
        "",
        "Tipo ocorrência  : Outra ocorrência não identificada",
        "Valor documento  : 0,00",
        "CEDENTE",
        " Nome / CPF      :  /    .   .   -  ",
        "SACADO",
        " Nome / Inscrição:  / ISENTO",
        "",
        std::string(80, '-'),
    };
    // The first nine lines are the file heading seen in the empty report, and the titles start at
    // index 9. ASSERT stops a short report here, before the loop indexes past its end.
    ASSERT_EQ(r->Count(), 9 + static_cast<int>(esperado.size()));
    for (size_t i = 0; i < esperado.size(); ++i)
        EXPECT_EQ((*r)[9 + static_cast<int>(i)], esperado[i]) << "linha " << 10 + i;
}

// The loop at the end casts 0 to 70 to the event type, so an event added with a higher value is
// covered only after the bound is raised.
TEST(Cobranca, TextosDasOcorrencias) {
    EXPECT_EQ(TextoOcorrencia(toRemessaRegistrar), "Registrar o título no banco");
    EXPECT_EQ(TextoOcorrencia(toRemessaAlterarNumeroControle), "Outra ocorrência não identificada");
    EXPECT_EQ(TextoOcorrencia(toRetornoRecebimentoInstrucaoDispensarJuros),
              "Recebimento de instrucão para dispensar juros");
    EXPECT_EQ(TextoOcorrencia(toRetornoRecebimentoInstrucaoAlterarEnderecoSacado),
              "Recebimento instrução para alterar endereço do sacado");
    EXPECT_EQ(TextoOcorrencia(toRetornoOutrasOcorrencias), "Outra ocorrência de retorno");
    EXPECT_EQ(TextoOcorrencia(toRetornoAcertoDepositaria), "Outra ocorrência não identificada");
    // every event has a text of its own or the unidentified one, never an empty line
    for (int i = 0; i < 71; ++i)
        EXPECT_FALSE(TextoOcorrencia(static_cast<TTipoOcorrencia>(i)).empty()) << i;
}

// Text fields of a record are cleaned exactly as AjustarCampo cleans (the record writes them in place).
TEST(Registro, TextoComoAjustarCampo) {
    // The samples mix empty and blank text, accented letters in both cases, symbols without a
    // plain equivalent, no-break spaces at the edges, characters of two and three bytes,
    // punctuation, and a text far longer than the widest field.
    const std::string textos[] = {"",
                                  "   ",
                                  "São João",
                                  "  Açougue Irmãos Ñandú  ",
                                  "Ação ÀÁÂÃÄ àáâãä ÇçÈÉÊËèéêë ÌÍÎÏìíîï ÑñÒÓÔÕÖòóôõö ÙÚÛÜùúûü",
                                  "Nº 12 ª µ ÿ ß ÷ × Å Æ Ð Ø Ý Þ ¿ « »",
                                  "\xC2\xA0sem quebra\xC2\xA0",
                                  "tab\tno meio\x01e fim\n",
                                  "Euro € e ✓",
                                  "abc?def`~'\"!@#$%^&*()_-+=|/\\{}[]:;,.<>",
                                  std::string(600, 'x') + "ção"};
    for (const auto& t : textos)
        for (int largura : {1, 5, 12, 40}) {
            // The record is exactly as wide as its field, so the finished line is the field alone
            // and can be compared whole. Linha is called on a moved record, which is not used
            // again; a fresh one is built for the right-aligned variant.
            cnab::TRegistro esquerda(largura);
            esquerda.A(1, largura, t, "texto");
            EXPECT_EQ(std::move(esquerda).Linha(), AjustarCampo(t, largura, true, ' ')) << t << " / " << largura;
            cnab::TRegistro direita(largura);
            direita.ADireita(1, largura, t, "texto");
            EXPECT_EQ(std::move(direita).Linha(), AjustarCampo(t, largura, false, ' ')) << t << " / " << largura;
        }
    // bytes that are not UTF-8 stand for no letter: refused, named by the field, never written as blanks
    for (bool esquerda : {true, false}) {
        // \xC3 opens a two-byte character but a blank follows, and \xE9 has no continuation
        // either. The message quotes the whole text, not the 12 columns that would fit, with the
        // bad bytes in hexadecimal so that they can be found.
        cnab::TRegistro r(12);
        const std::string soltos = "bytes soltos \xC3 e \xE9 fim";
        EXPECT_EQ(Mensagem([&] { esquerda ? r.A(1, 12, soltos, "texto") : r.ADireita(1, 12, soltos, "texto"); }),
                  "O campo texto tem bytes que não são texto UTF-8: \"bytes soltos \\xC3 e \\xE9 fim\"");
    }
}

// Fields joined from parts, and numbers typed with punctuation, also when they are longer than usual.
TEST(Registro, PartesEInscricoesLongas) {
    const std::string longa(700, 'r');
    // The fields fill the 60 columns without a gap: 1-20, 21-30, 31-44, 45-52 and 53-60.
    cnab::TRegistro r(60);
    // Parts are joined with one blank each, an empty part included, so "Rua", "" and "ap 3" give
    // "RUA  AP 3". The long part is cut at the field's 10 columns, and the inscription keeps its
    // 14 digits without punctuation.
    r.A(1, 20, {"Rua", "", "ap 3"}, "endereço")
        .A(21, 10, {longa, "x"}, "endereço")
        .Inscricao(31, 14, "12.345.678/0001-95", "CNPJ");
    // Leading zeros beyond the width are dropped: 100 zeros and 1234-5 become 00012345 in 8
    // columns.
    r.Inscricao(45, 8, std::string(100, '0') + "1234-5", "número").CEP(53, "01.310-100", "CEP");
    EXPECT_EQ(std::move(r).Linha(), "RUA  AP 3           RRRRRRRRRR123456780001950001234501310100");
    cnab::TRegistro longo(8);
    // With a 9 in front the same length is significant, and the number is refused, since cutting
    // it would write a different number.
    EXPECT_THROW(longo.Inscricao(1, 8, "9" + std::string(100, '0'), "número"), rtl::Exception);
}
