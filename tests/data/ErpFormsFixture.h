// Forms over the demo plant in an in-memory ERP database: the data is made once per suite; every test gets scripted
// message boxes and collects the exceptions the application reports.
#pragma once

#include "hostdb/HostDb.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Services.h"
#include "tests/data/ErpFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace erptest {

class DemoFormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ui::EnsureQApplication();
        erp = new ErpDatabase();
        hostdb::DemoOptions o;
        o.boxes = 40;
        o.withLogo = false;
        hostdb::GenerateDemoData(erp->Sqlite(), o);
    }
    static void TearDownTestSuite() {
        delete erp;
        erp = nullptr;
    }
    void SetUp() override {
        msgs = std::make_unique<ui::ScriptedMessageService>();
        ui::Application->OnException = [this](ui::TObject*, const std::exception& e) { erros.push_back(e.what()); };
    }
    void TearDown() override {
        ui::SetModalHook({});
        ui::Application->OnException = nullptr;
        msgs.reset();
    }

    inline static ErpDatabase* erp = nullptr;
    std::unique_ptr<ui::ScriptedMessageService> msgs;
    std::vector<std::string> erros; // what the application reported
};

} // namespace erptest
