// Records every statement the engine executes, with its bound values.
#pragma once

#include "platform/rtl/Variant.h"

#include <functional>
#include <string>
#include <vector>

namespace db {

struct LoggedValue {
    std::string name;
    rtl::Variant value;
};

struct LoggedStatement {
    std::string sql;        // the statement as the caller wrote it (a role secret masked)
    std::string translated; // what ran on the back end (a role secret masked)
    std::vector<LoggedValue> params;
    std::string databaseName;
};

// One process-wide hook; an empty function removes it.
void SetStatementHook(std::function<void(const LoggedStatement&)> hook);

// Recorder for tests: start() installs it as the hook, stop() (or destruction) removes it.
class StatementLog {
public:
    StatementLog() = default;
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    void start();
    void stop();
    void clear() { entries_.clear(); }
    const std::vector<LoggedStatement>& entries() const { return entries_; }

private:
    bool active_ = false;
    std::vector<LoggedStatement> entries_;
};

} // namespace db
