// Connection strings of the PostgreSQL back end: what names a server, the connection itself with the limits the
// driver sets, and a connection string's passwords hidden in a message.
#include "platform/db/engine/Backend.h"

#include <libpq-fe.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

namespace {

void DropNotice(void*, const PGresult*) {}

} // namespace

namespace backend {

// A SERVER NAME is a server exactly when libpq's own parser reads it as one: a text that starts with
// "postgresql://" or "postgres://" and that PQconninfoParse accepts (a URI: "postgresql://" alone is the default
// server), or a text that PQconninfoParse accepts as keyword/value pairs naming at least one keyword (blanks before,
// between and after the pairs are libpq's business, and so is the order of the keywords). Anything else is a database
// file: a path, an empty or blank text, a text libpq refuses ("host=x hots=y", "/data/a=b.db"). A file whose name
// libpq would read as a connection string is named by a path ("./dbname=x"). A text with no '=' and no URI prefix
// cannot be a connection string: it is a file without libpq being loaded, so that a host on the file never maps it.
bool NamesServer(const std::string& s) {
    const bool uri = s.starts_with("postgresql://") || s.starts_with("postgres://");
    if (!uri && s.find('=') == std::string::npos) return false;
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(s.c_str(), &err);
    if (err) PQfreemem(err);
    if (!opts) return false;
    bool named = uri;
    for (PQconninfoOption* o = opts; o->keyword && !named; ++o)
        named = o->val != nullptr;
    PQconninfoFree(opts);
    return named;
}

PGconn* ConnectServer(const std::string& conninfo) {
    // what the connection string and libpq's environment variables leave out: a connection attempt ends after 10
    // seconds, a TCP peer that stops answering is noticed in about half a minute, whether a statement is waiting for
    // its rows (keepalives: 10 s idle, then 3 probes 5 s apart) or sending to it (tcp_user_timeout)
    std::vector<const char*> keys, values;
    if (!std::getenv("PGCONNECT_TIMEOUT")) keys.push_back("connect_timeout"), values.push_back("10");
    for (auto [k, v] : {std::pair{"keepalives_idle", "10"}, std::pair{"keepalives_interval", "5"},
                        std::pair{"keepalives_count", "3"}, std::pair{"tcp_user_timeout", "30000"}})
        keys.push_back(k), values.push_back(v);
    // libpq warns on standard error about a password file it will not read (not a plain file, readable by others):
    // such a file is left out here instead, and the connection fails or not without it
    std::string passfile;
    {
        char* err = nullptr;
        if (PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err)) {
            for (PQconninfoOption* o = opts; o->keyword; ++o)
                if (std::string_view(o->keyword) == "passfile" && o->val) passfile = o->val;
            PQconninfoFree(opts);
        }
        if (err) PQfreemem(err);
    }
    if (passfile.empty()) {
        if (const char* e = std::getenv("PGPASSFILE"); e && *e)
            passfile = e;
        else if (const char* home = std::getenv("HOME"); home && *home)
            passfile = std::string(home) + "/.pgpass";
    }
    struct stat st;
    const bool unread = !passfile.empty() && ::stat(passfile.c_str(), &st) == 0 &&
                        (!S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)));
    keys.push_back("dbname"), values.push_back(conninfo.c_str());
    if (unread) keys.push_back("passfile"), values.push_back("/dev/null/none");
    keys.push_back(nullptr), values.push_back(nullptr);
    PGconn* c = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!c) throw EDatabaseError("Unable to connect to the database server: out of memory");
    PQsetNoticeReceiver(c, DropNotice, nullptr);
    return c;
}

std::string MaskPasswords(const std::string& text) {
    std::string out = text;
    auto blank = [&out](std::size_t from, std::size_t to) {
        for (; from < to && from < out.size(); ++from)
            out[from] = '*';
    };
    auto secret = [](std::string_view key) { return key == "password" || key == "sslpassword"; };
    if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
        // postgresql://user:password@host/...?password=...&sslpassword=...
        const std::size_t start = text.find("://") + 3;
        const std::size_t end = text.find_first_of("/?", start);
        const std::size_t at = text.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at >= start) {
            const std::size_t colon = text.find(':', start);
            if (colon < at) blank(colon + 1, at);
        }
        for (std::size_t p = text.find('?', start); p != std::string::npos; p = text.find('&', p + 1)) {
            const std::size_t eq = text.find('=', p + 1), amp = text.find('&', p + 1);
            if (eq == std::string::npos || eq > amp) continue;
            if (secret(std::string_view(text).substr(p + 1, eq - p - 1))) blank(eq + 1, amp);
        }
        return out;
    }
    // keyword = value pairs, as libpq reads them: blanks around '=', a value quoted with ' (\' and \\ inside) or
    // running to the next blank (\ escaping the character after it)
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && space(text[i]))
            ++i;
        const std::size_t k = i;
        while (i < text.size() && !space(text[i]) && text[i] != '=')
            ++i;
        const std::string_view key = std::string_view(text).substr(k, i - k);
        while (i < text.size() && space(text[i]))
            ++i;
        if (i >= text.size() || text[i] != '=') continue; // a word that is no keyword: the next one may be
        ++i;
        while (i < text.size() && space(text[i]))
            ++i;
        const std::size_t v = i;
        if (i < text.size() && text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\') ++i;
            if (secret(key)) blank(v + 1, i);
            ++i;
        } else {
            for (; i < text.size() && !space(text[i]); ++i)
                if (text[i] == '\\') ++i;
            if (secret(key)) blank(v, i);
        }
    }
    return out;
}

} // namespace backend
} // namespace db
