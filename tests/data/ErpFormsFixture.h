// Forms over the demo plant, once on an in-memory ERP database and once on a database of its own on the test server
// (the server's instance skips when TORVA_TEST_PG names none): the plant is made once per back end; every test gets
// scripted message boxes and collects the exceptions the application reports.
#pragma once

#include "hostdb/HostDb.h"
#include "platform/db/DBTables.h"
#include "tests/hostdb/PgFixture.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Services.h"
#include "tests/data/ErpFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace erptest {

struct PlantBackend {
    const char* name;
    bool server;
};
inline std::ostream& operator<<(std::ostream& os, const PlantBackend& b) {
    return os << b.name;
}
inline const PlantBackend kPlantBackends[] = {{"Embedded", false}, {"Server", true}};

// The demo plant on the test server, open in the engine as Data_Base: the ERP user's login with the ERP's role set,
// as the data module leaves it.
class ServerPlant {
public:
    explicit ServerPlant(const hostdb::DemoOptions& options) {
        hostdb::CreateDemoOnServer(server_.Admin(), options);
        database_.SetDatabaseName("Data_Base");
        database_.SetParamsText("SERVER NAME=" + server_.As(hostdb::kUserErp, hostdb::DemoPassword(hostdb::kUserErp)) +
                                "\r\nUSER NAME=" + hostdb::kUserErp + "\r\n");
        database_.Open();
        db::TQuery role;
        role.SetDatabaseName("Data_Base");
        role.SetSQLText(std::string("SET ROLE TORVA_USER IDENTIFIED BY ") + hostdb::kRoleSecret);
        role.ExecSQL();
    }

private:
    hostdb::test::PgDatabase server_; // dropped after the session has closed
    db::TDatabase database_;
};

class DemoFormsTest : public ::testing::TestWithParam<PlantBackend> {
protected:
    void SetUp() override {
        ui::EnsureQApplication();
        if (GetParam().server && !hostdb::test::TestServer()) GTEST_SKIP() << "no PostgreSQL test server (TORVA_TEST_PG)";
        // one plant open at a time: both go by the name Data_Base
        if (!plant || plantOnServer != GetParam().server) {
            plant.reset();
            hostdb::DemoOptions o;
            o.boxes = 40;
            o.withLogo = false;
            if (GetParam().server) {
                plant = std::make_shared<ServerPlant>(o);
            } else {
                auto erp = std::make_shared<ErpDatabase>();
                hostdb::GenerateDemoData(erp->Sqlite(), o);
                plant = erp;
            }
            plantOnServer = GetParam().server;
        }
        msgs = std::make_unique<ui::ScriptedMessageService>();
        ui::Application->OnException = [this](ui::TObject*, const std::exception& e) { erros.push_back(e.what()); };
    }
    void TearDown() override {
        ui::SetModalHook({});
        if (ui::Application) ui::Application->OnException = nullptr;
        msgs.reset();
    }
    static void TearDownTestSuite() { plant.reset(); }

    inline static std::shared_ptr<void> plant;
    inline static bool plantOnServer = false;
    std::unique_ptr<ui::ScriptedMessageService> msgs;
    std::vector<std::string> erros; // what the application reported
};

// The suite once per back end.
#define ERP_PLANT_BACKENDS(Suite)                                                                                     \
    INSTANTIATE_TEST_SUITE_P(Plant, Suite, ::testing::ValuesIn(::erptest::kPlantBackends),                          \
                             [](const ::testing::TestParamInfo<::erptest::PlantBackend>& i) {                      \
                                 return std::string(i.param.name);                                                 \
                             })

} // namespace erptest
