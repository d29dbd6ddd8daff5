// The database utility routines and the session-parameter hand-over, against a small ERP fixture.
#include "data/U_TORVA.h"
#include "tests/data/ErpFixture.h"

#include "platform/rtl/SysUtils.h"

#include <QBuffer>
#include <QImage>

#include <functional>

using erptest::ErpDatabase;

namespace {

// The ERP stores the company logo as a Windows bitmap.
std::vector<unsigned char> BmpBytes(int w, int h) {
    // The bytes form a complete BMP file, headers included, because QImage writes through a
    // QBuffer into memory. LogotipoEmpresa can therefore decode them with no file on disk. The
    // picture is not square in the test (8 by 6), so a swap of width and height would show.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return {bytes.begin(), bytes.end()};
}

// Three companies cover the states a logo can be in: 1 holds a real bitmap, 2 holds four bytes
// that are no picture, and 3 keeps the column NULL. Code 99 is not inserted and stands for an
// unknown company. The database is a member, so each test gets a fresh one and may drop tables.
class Utilitarios : public ::testing::Test {
protected:
    void SetUp() override {
        // The names are stored in mixed and lower case on purpose: NomeEmpresaPorCodigo must give
        // them in capitals, accented letters included, while BuscaDescricao must return them as
        // stored.
        erp.Exec("INSERT INTO torva_fis__empresa (codigo_empresa, razao_social) VALUES"
                 " (1, 'Frigorífico São João Ltda'), (2, 'carnes do sul'), (3, 'Sem Logo')");
        erp.SetBlob("UPDATE torva_fis__empresa SET logotipo = ?1 WHERE codigo_empresa = 1", BmpBytes(8, 6));
        erp.SetBlob("UPDATE torva_fis__empresa SET logotipo = ?1 WHERE codigo_empresa = 2", {'n', 'o', 'p', 'e'});
    }
    // Calls the routine through plain SQLite, past the engine, so the call leaves no entry in the
    // log. A dot in an engine name such as TORVA_FIS.EMPRESA is written as a double underscore on
    // this side.
    void SetEmpresa(int codigo) { erp.Exec("SELECT torva__pkg_torva__set_empresa(" + std::to_string(codigo) + ")"); }

    ErpDatabase erp;
    db::StatementLog log;
};

TEST_F(Utilitarios, NomeEmpresaPorCodigo) {
    struct Caso {
        double codigo;
        std::string nome;
        bool consulta;
    };
    // Codes 0 and -1 are answered with "<Todas>" without asking the database. Code 99 does send
    // the query, finds no row and gives an empty name, so "unknown" and "all companies" stay
    // distinct.
    for (const Caso& c :
         {Caso{0, "<Todas>", false}, Caso{-1, "<Todas>", false}, Caso{1, "FRIGORÍFICO SÃO JOÃO LTDA", true},
          Caso{2, "CARNES DO SUL", true}, Caso{99, "", true}}) {
        // The log is emptied for each case so that the count of 1 or 0 below belongs to this call
        // alone.
        log.clear();
        log.start();
        EXPECT_EQ(NomeEmpresaPorCodigo(c.codigo), c.nome) << c.codigo;
        log.stop();
        ASSERT_EQ(log.entries().size(), c.consulta ? 1u : 0u) << c.codigo;
        if (c.consulta) {
            const auto& e = log.entries()[0];
            EXPECT_EQ(rtl::TrimRight(e.sql),
                      "select RAZAO_SOCIAL NOME from TORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa");
            ASSERT_EQ(e.params.size(), 1u);
            // The code travels as a double from the parameter to the bound value; 1 is bound as
            // the float 1.0, not as an integer or a text.
            EXPECT_EQ(e.params[0].value.type(), rtl::Variant::Type::Float);
            EXPECT_EQ(e.params[0].value.AsFloat(), c.codigo);
        }
    }
}

TEST_F(Utilitarios, BuscaDescricao) {
    log.start();
    // Empty condition: one line, the number bound as the text "2".
    rtl::Variant v = BuscaDescricao("TORVA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", 2);
    EXPECT_EQ(v.AsString(), "carnes do sul");
    // Several tables and a condition that joins them: a second line "AND (...)"; the column keeps its type.
    rtl::Variant n = BuscaDescricao("TORVA_FIS.EMPRESA E, TORVA_FIS.EMPRESA F", "F.CODIGO_EMPRESA", "E.CODIGO_EMPRESA",
                                    "F.CODIGO_EMPRESA = E.CODIGO_EMPRESA + 1", 1);
    // E is the row with code 1 and the condition picks the F row with code 1 + 1 = 2. The result
    // is the float 2.0, not the text "2", although the key itself was bound as text.
    EXPECT_EQ(n.type(), rtl::Variant::Type::Float);
    EXPECT_EQ(n.AsFloat(), 2.0);
    // No row: Null, not an empty text. A Null key binds an empty text.
    EXPECT_TRUE(BuscaDescricao("TORVA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", 12).IsNull());
    EXPECT_TRUE(BuscaDescricao("TORVA_FIS.EMPRESA", "RAZAO_SOCIAL", "CODIGO_EMPRESA", "", rtl::Variant()).IsNull());
    log.stop();

    // The entries follow the four calls above in order: the plain lookup, the join, the missing
    // code 12 and the Null key. The assertion stops the test before the indexing below could run
    // past the end.
    ASSERT_EQ(log.entries().size(), 4u);
    // A single line shows that an empty condition adds nothing to the statement, not even an empty
    // "AND ()".
    EXPECT_EQ(rtl::TStringList(log.entries()[0].sql).Count(), 1);
    EXPECT_EQ(rtl::TrimRight(log.entries()[0].sql),
              "SELECT RAZAO_SOCIAL FROM TORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :1");
    EXPECT_EQ(log.entries()[0].params[0].value.type(), rtl::Variant::Type::String);
    EXPECT_EQ(log.entries()[0].params[0].value.AsString(), "2");
    rtl::TStringList duas(log.entries()[1].sql);
    ASSERT_EQ(duas.Count(), 2);
    EXPECT_EQ(duas[1], "AND (F.CODIGO_EMPRESA = E.CODIGO_EMPRESA + 1)");
    EXPECT_EQ(log.entries()[2].params[0].value.AsString(), "12");
    EXPECT_TRUE(log.entries()[3].params[0].value.AsString().empty());
}

TEST_F(Utilitarios, BuscaDescricaoPropagaErroDoBanco) {
    // A missing row gives Null, but a missing table must raise. A caller can thus tell "nothing
    // found" from a failed query.
    EXPECT_THROW(BuscaDescricao("TORVA_FIS.NAO_EXISTE", "X", "Y", "", 1), db::EDatabaseError);
}

TEST_F(Utilitarios, EmpresaAtualUsuarioEDataServidor) {
    EXPECT_EQ(EmpresaAtual().AsInteger(), 0); // no current company yet: a null company reads as 0
    EXPECT_EQ(EmpresaAtual().type(), rtl::Variant::Type::Integer);
    SetEmpresa(2);
    EXPECT_EQ(EmpresaAtual().AsInteger(), 2);
    EXPECT_EQ(UsuarioBanco(), "TORVA");

    const rtl::TDateTime agora = rtl::EncodeDateTime(2026, 12, 10, 14, 30, 15, 0);
    db::SetServerClock([agora] { return agora; });
    // A TDateTime counts days, so 1.0 / 86400 is one second and the tolerance is half of that. It
    // absorbs rounding on the way through the database, yet an error of a whole second still
    // fails.
    EXPECT_NEAR(DataServidor(), agora, 1.0 / 86400 / 2);
    // The clock is set for the engine as a whole, not for this database, so it is put back before
    // another test reads the time.
    db::SetServerClock({});
}

TEST_F(Utilitarios, CadaRotinaEnviaSeuTextoUmaVez) {
    SetEmpresa(1);
    struct Caso {
        const char* rotina;
        // The wrapper drops the routine's result, which lets functions with different return types
        // share one table.
        std::function<void()> chama;
        std::vector<std::string> linhas;
    };
    const Caso casos[] = {
        {"LogotipoEmpresa",
         [] { LogotipoEmpresa(); },
         {"SELECT LOGOTIPO FROM TORVA_FIS.EMPRESA", " WHERE CODIGO_EMPRESA = TORVA.PKG_TORVA.GET_EMPRESA"}},
        {"UsuarioBanco", [] { UsuarioBanco(); }, {"select user \"USER\" from dual"}},
        {"EmpresaAtual", [] { EmpresaAtual(); }, {"select TORVA.PKG_TORVA.Get_Empresa EMPRESA from dual"}},
        {"DataServidor", [] { DataServidor(); }, {"SELECT SYSDATE \"Data\" FROM DUAL"}},
    };
    for (const Caso& c : casos) {
        log.clear();
        log.start();
        c.chama();
        log.stop();
        ASSERT_EQ(log.entries().size(), 1u) << c.rotina;
        // The statement is split into lines so that its layout is checked too, including the blank
        // before WHERE in the logo query.
        rtl::TStringList linhas(log.entries()[0].sql);
        ASSERT_EQ(linhas.Count(), static_cast<int>(c.linhas.size())) << c.rotina;
        for (int i = 0; i < linhas.Count(); ++i)
            EXPECT_EQ(linhas[i], c.linhas[i]) << c.rotina;
        // No routine here binds a value: the logo query lets the server function supply the
        // current company inside the SQL.
        EXPECT_TRUE(log.entries()[0].params.empty()) << c.rotina;
    }
}

TEST_F(Utilitarios, LogotipoEmpresa) {
    SetEmpresa(1);
    auto logo = LogotipoEmpresa();
    // The result may hold no picture, so this must stop the test before the size is read through
    // it.
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->width(), 8);
    EXPECT_EQ(logo->height(), 6);
    SetEmpresa(2); // content that is no picture
    EXPECT_FALSE(LogotipoEmpresa());
    SetEmpresa(3); // no logo
    EXPECT_FALSE(LogotipoEmpresa());
    SetEmpresa(99); // no company
    EXPECT_FALSE(LogotipoEmpresa());
    // This step has to come last, since the checks above read the same table.
    erp.Exec("DROP TABLE torva_fis__empresa"); // database error: still no exception
    EXPECT_FALSE(LogotipoEmpresa());
}

TEST(SubstituiTexto, Casos) {
    struct Caso {
        const char* texto;
        const char* procurado;
        const char* novo;
        const char* esperado;
    };
    // The search resumes behind each replacement. In "aaa" the match at 0 becomes X and one "a" is
    // left, giving "Xa". Were "abab" searched again after its own insertion, the third case would
    // not end. An empty search text returns the input unchanged.
    for (const Caso& c : {
             Caso{"abcabc", "bc", "X", "aXaX"},
             Caso{"aaa", "aa", "X", "Xa"},           // no overlap
             Caso{"abab", "ab", "abab", "abababab"}, // replacement not searched again
             Caso{"Abc", "a", "X", "Abc"},           // case-sensitive
             Caso{"abc", "", "X", "abc"},
             Caso{"", "a", "X", ""},
             Caso{"/*DETALHES*/ x /*DETALHES*/", "/*DETALHES*/", "", " x "},
         })
        EXPECT_EQ(SubstituiTexto(c.texto, c.procurado, c.novo), c.esperado) << c.texto << " / " << c.procurado;
}

TEST(SubstituiNoSQL, TrocaLinhaALinha) {
    db::TQuery q;
    q.SQL().Add("select 1 x");
    q.SQL().Add("/* Clausula WHERE */");
    q.SQL().Add("from dual /* Clausula");
    q.SQL().Add("WHERE */");
    // Each line is searched by itself. The second line holds the whole marker and is replaced; the
    // marker split over the last two lines stays, because neither line contains all of it.
    SubstituiNoSQL(q, "/* Clausula WHERE */", "where 1 = 1");
    SubstituiNoSQL(q, "/* Clausula\r\nWHERE */", "nunca"); // a text spanning two lines is never found
    ASSERT_EQ(q.SQL().Count(), 4);
    EXPECT_EQ(q.SQL()[0], "select 1 x");
    EXPECT_EQ(q.SQL()[1], "where 1 = 1");
    EXPECT_EQ(q.SQL()[2], "from dual /* Clausula");
    EXPECT_EQ(q.SQL()[3], "WHERE */");
}

// The rows are written to torva__torva_session, a view over the table torva__torva_session_dados.
// The failure test uses both layers: a trigger on the table blocks the delete, and dropping the
// view breaks the select while the rows survive.
class ParametrosSessao : public ::testing::Test {
protected:
    void Linha(const std::string& nome, const std::string& valor, int ordem) {
        erp.Exec("INSERT INTO torva__torva_session (name, c_value, n_value) VALUES ('" + nome + "', '" + valor + "', " +
                 std::to_string(ordem) + ")");
    }
    ErpDatabase erp;
    db::StatementLog log;
};

TEST_F(ParametrosSessao, LeEmOrdemEApaga) {
    // This row goes in first with order 2 and the next one with order 1, so the expected text
    // proves sorting by n_value and not by insertion.
    Linha("*BDE*SQLPASSTHRU MODE", "SHARED AUTOCOMMIT", 2);
    Linha("*BDE*LANGUAGE", "2", 1);
    // The marker also stands at the end of this name, and the expected "X=y" shows that it is
    // removed there as well as at the start.
    Linha("*BDE*X*BDE*", "y", 3);
    Linha("*BDE*VAZIO", "", 4);
    Linha("OUTRO*BDE*Z", "fica", 5); // the marker must start the name
    Linha("*bde*W", "fica", 6);      // and is case-sensitive

    log.start();
    std::string texto;
    LeParametrosSessao(texto);
    log.stop();

    EXPECT_EQ(texto, "LANGUAGE=2\r\nSQLPASSTHRU MODE=SHARED AUTOCOMMIT\r\nX=y\r\nVAZIO=\r\n");
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(rtl::TrimRight(log.entries()[0].sql),
              "select * from torva.torva_session where name like '*BDE*%' order by n_value");
    EXPECT_EQ(rtl::TrimRight(log.entries()[1].sql), "delete torva.torva_session where name like '*BDE*%'");
    // The two rows left show that the delete takes no more than the select did. SQLite's LIKE
    // ignores ASCII case by default, so the surviving "*bde*W" also shows that the statement does
    // not run with that default.
    EXPECT_EQ(
        erp.Scalar("SELECT group_concat(name, '|') FROM (SELECT name FROM torva__torva_session ORDER BY n_value)"),
        "OUTRO*BDE*Z|*bde*W");

    // Nothing left: an empty text, and the delete still runs.
    log.clear();
    log.start();
    LeParametrosSessao(texto);
    log.stop();
    // The variable still held four lines from the first call; the empty result shows that the
    // routine replaces its argument and does not append to it.
    EXPECT_EQ(texto, "");
    EXPECT_EQ(log.entries().size(), 2u);
}

TEST_F(ParametrosSessao, FalhasPropagamSemApagarAntesDeLer) {
    Linha("*BDE*LANGUAGE", "2", 1);
    // the delete fails: the lines were built already, the rows stay
    erp.Exec("CREATE TRIGGER trava BEFORE DELETE ON torva__torva_session_dados "
             "BEGIN SELECT RAISE(ABORT, 'ORA-00054: resource busy'); END");
    // The word "antes" marks the variable as untouched, which makes it visible whether a failing
    // call has already written its result.
    std::string texto = "antes";
    EXPECT_THROW(LeParametrosSessao(texto), db::EDatabaseError);
    // The text is handed over before the delete is sent, so the caller has it even though the call
    // throws. The row is still there too, and a later call would read it again.
    EXPECT_EQ(texto, "LANGUAGE=2\r\n");
    EXPECT_EQ(erp.Scalar("SELECT COUNT(*) FROM torva__torva_session"), "1");
    erp.Exec("DROP TRIGGER trava");

    // the select fails: nothing deleted, no delete sent
    erp.Exec("DROP VIEW torva__torva_session");
    log.start();
    texto = "antes";
    EXPECT_THROW(LeParametrosSessao(texto), db::EDatabaseError);
    log.stop();
    EXPECT_EQ(texto, "antes");
    // The count goes to the underlying table because the view has just been dropped.
    EXPECT_EQ(erp.Scalar("SELECT COUNT(*) FROM torva__torva_session_dados"), "1");
    for (const auto& e : log.entries())
        EXPECT_EQ(e.sql.find("delete"), std::string::npos);
}

TEST_F(ParametrosSessao, ValorComQuebraDeLinhaDivideALinha) {
    erp.Exec("INSERT INTO torva__torva_session (name, c_value, n_value) VALUES ('*BDE*A', 'um' || char(13) || "
             "char(10) || 'B=dois', 1)");
    std::string texto;
    LeParametrosSessao(texto);
    // The text is plain name=value lines, so "um", CR LF, "B=dois" reads back as two entries. A
    // line break inside a value therefore creates a parameter of its own.
    rtl::TStringList linhas(texto);
    ASSERT_EQ(linhas.Count(), 2);
    EXPECT_EQ(linhas.Values("A"), "um");
    EXPECT_EQ(linhas.Values("B"), "dois");
}

} // namespace
