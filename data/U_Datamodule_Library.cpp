/*
 * Sets up the named connection "Data_Base", a translation dispatcher and a localizer. Connecting
 * fires Database1AfterConnect, which prepares the database session in three steps: role, NLS
 * settings, current company. SetEmpresa changes the company later through the same helper. Queries
 * here find the connection by its name and not by pointer, so the name given in the constructor
 * and the one given to each query must match.
 */
#include "data/U_Datamodule_Library.h"

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

#include <cstdlib>
#include <filesystem>

TDataModule_Library* DataModule_Library = nullptr;

namespace {

// The database role of the ERP; enabled only on a connection the library opens by itself.
constexpr const char* kRoleSecret = "QWY643971517X5XNK2483QI732243";

// A variable that is set but empty counts as unset. XDG_DATA_HOME=/data gives
// /data/torva/torva.db, HOME=/home/u alone gives /home/u/.local/share/torva/torva.db, and with
// neither the path is relative to the working directory.
std::string DefaultServerName() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        base = ".";
    return base + "/torva/torva.db";
}

// Clears the SQL first, so it takes a new query as well as one that has just run other statements,
// as in Database1AfterConnect.
void ExecutaSetEmpresa(db::TQuery& q, double empresa) {
    q.SQL().Clear();
    q.SQL().Add("BEGIN TORVA.PKG_TORVA.SET_EMPRESA(:empresa); END;");
    q.ParamByName("empresa").SetAsFloat(empresa);
    q.ExecSQL();
}

} // namespace

TDataModule_Library::TDataModule_Library(ui::TComponent* AOwner) : ui::TDataModule(AOwner) {
    SetName("DataModule_Library");

    siLangDispatcher_Main = new ui::TsiLangDispatcher(this);
    siLangDispatcher_Main->SetName("siLangDispatcher_Main");
    siLangDispatcher_Main->LangNames = {"Portuguese", "Spanish", "English"};

    FDatabase1 = std::make_unique<db::TDatabase>();
    // FDatabase1 owns the connection; Database1 is a plain alias of it and must not be deleted.
    Database1 = FDatabase1.get();
    Database1->Name = "Database1";
    Database1->SetSessionName("Default");
    Database1->SetDriverName("ORACLE");
    Database1->SetLoginPrompt(false);
    Database1->SetParams(DesignParams());
    Database1->SetDatabaseName("Data_Base");
    Database1->AfterConnect = [this](rtl::TObject* sender) { Database1AfterConnect(sender); };

    cxLocalizer = new ui::TcxLocalizer(this);
    cxLocalizer->SetName("cxLocalizer");

    OnCreate = [this](ui::TObject* sender) { DataModuleCreate(sender); };
}

TDataModule_Library::~TDataModule_Library() {
    // Releasing the connection never closes a handle the host lent us.
    Database1->AfterConnect = nullptr;
    // The handler above is unhooked first because it captures this; the alias is then cleared
    // before its owner frees the object.
    Database1->Close();
    Database1 = nullptr;
    FDatabase1.reset();
}

rtl::TStringList TDataModule_Library::DesignParams() {
    rtl::TStringList p;
    p.Add("SERVER NAME=" + DefaultServerName());
    p.Add("NET PROTOCOL=TNS");
    p.Add("OPEN MODE=READ/WRITE");
    p.Add("SCHEMA CACHE SIZE=8");
    p.Add("LANGDRIVER=BLLT1PT0");
    p.Add("SQLQRYMODE=SERVER");
    p.Add("SQLPASSTHRU MODE=SHARED AUTOCOMMIT");
    p.Add("SCHEMA CACHE TIME=-1");
    p.Add("MAX ROWS=-1");
    p.Add("BATCH COUNT=200");
    p.Add("ENABLE SCHEMA CACHE=FALSE");
    p.Add("SCHEMA CACHE DIR=");
    p.Add("ENABLE BCD=FALSE");
    p.Add("ENABLE INTEGERS=FALSE");
    p.Add("LIST SYNONYMS=NONE");
    p.Add("ROWSET SIZE=20");
    p.Add("BLOBS TO CACHE=6144");
    p.Add("BLOB SIZE=8192");
    p.Add("USER NAME=TORVA");
    p.Add("PASSWORD=");
    p.Add("DEFAULT COMPANY=1");
    return p;
}

std::string TDataModule_Library::TranslationFileName() {
    return ui::Application->ExeFolder() + "traducaodevexpress.ini";
}

void TDataModule_Library::DataModuleCreate(ui::TObject*) {
    const std::string arquivo = TranslationFileName();
    std::error_code ec;
    // The error_code overload makes a failed check count as "not found" instead of throwing.
    if (!std::filesystem::exists(arquivo, ec)) return; // the grid suite keeps its own texts
    cxLocalizer->LoadFromFile(arquivo);
    cxLocalizer->SetLanguageIndex(1);
    cxLocalizer->SetActive(true);
}

void TDataModule_Library::Database1AfterConnect(ui::TObject* Sender) {
    auto q = std::make_unique<db::TQuery>();
    q->SetDatabaseName("Data_Base");
    // The role comes first, so that the two calls after it run with the role enabled.
    q->SQL().Add(std::string("SET ROLE TORVA_USER IDENTIFIED BY ") + kRoleSecret);
    q->ExecSQL();

    q->SQL().Clear();
    q->SQL().Add("BEGIN TORVA.SET_NLS_PARAMETERS; END;");
    q->ExecSQL();

    double empresa = 1;
    // The company is read from the connection that fired the event, so a changed DEFAULT COMPANY
    // counts from the next connect. Another kind of sender, or a value that is not a number, gives
    // company 1.
    if (auto* database = dynamic_cast<db::TDatabase*>(Sender))
        empresa = rtl::StrToFloatDef(database->Params().Values("DEFAULT COMPANY"), 1);
    ExecutaSetEmpresa(*q, empresa);
}

void TDataModule_Library::SetEmpresa(double codigo_empresa) {
    auto q = std::make_unique<db::TQuery>();
    q->SetDatabaseName("Data_Base");
    ExecutaSetEmpresa(*q, codigo_empresa);
}
