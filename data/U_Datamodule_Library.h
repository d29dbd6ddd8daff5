// The library's data module: the connection every query runs on ("Data_Base"), the translation dispatcher
// every form links to, and the grid suite's localizer.
#pragma once

#include "platform/db/DBTables.h"
#include "platform/ui/Component.h"
#include "platform/ui/Translation.h"

#include <memory>
#include <string>

class TDataModule_Library : public ui::TDataModule {
public:
    explicit TDataModule_Library(ui::TComponent* AOwner);
    ~TDataModule_Library() override;
    std::string ClassName() const override { return "TDataModule_Library"; }

    ui::TsiLangDispatcher* siLangDispatcher_Main;
    db::TDatabase* Database1;
    ui::TcxLocalizer* cxLocalizer;

    void DataModuleCreate(ui::TObject* Sender);
    void Database1AfterConnect(ui::TObject* Sender);

    // Makes that company the current one of the database session.
    void SetEmpresa(double codigo_empresa);

    // The parameters Database1 carries until the host's session parameters replace them.
    static rtl::TStringList DesignParams();
    // Where the grid suite's translation file is looked for: beside the host's executable.
    static std::string TranslationFileName();

private:
    std::unique_ptr<db::TDatabase> FDatabase1;
};

extern TDataModule_Library* DataModule_Library;
