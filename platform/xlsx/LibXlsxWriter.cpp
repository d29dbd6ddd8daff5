// The spreadsheet library, loaded when a workbook is first written. Only the spreadsheet export uses it, and it
// brings the compression and cryptography libraries under it: the plug-in's load, and a PDF run, no longer map them.
//
// Each function the workbook calls is defined here, hidden, and forwards to the library's own; the library is
// loaded once, at the first call, and stays loaded.
#pragma GCC visibility push(hidden)
#include <xlsxwriter.h>
#pragma GCC visibility pop

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace {

#define TORVA_XLSX_FUNCTIONS(X)                                                                                        \
    X(format_set_num_format) X(workbook_add_format) X(workbook_add_worksheet) X(workbook_close) X(workbook_new_opt)     \
    X(worksheet_set_column) X(worksheet_write_blank) X(worksheet_write_number) X(worksheet_write_string)

struct Api {
#define TORVA_XLSX_SLOT(name) decltype(&::name) name;
    TORVA_XLSX_FUNCTIONS(TORVA_XLSX_SLOT)
#undef TORVA_XLSX_SLOT
};

Api Load() {
    void* lib = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("Não foi possível carregar a biblioteca de planilhas libxlsxwriter.so.4: ") +
                                 (why ? why : "não encontrada"));
    }
    Api api{};
#define TORVA_XLSX_BIND(name)                                                                                          \
    api.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                                                \
    if (!api.name) throw std::runtime_error("Falta à biblioteca de planilhas libxlsxwriter.so.4 a função " #name);
    TORVA_XLSX_FUNCTIONS(TORVA_XLSX_BIND)
#undef TORVA_XLSX_BIND
    return api;
}

// Loaded by the first call from any thread; a failed load is tried again at the next call.
const Api& Xlsx() {
    static const Api api = Load();
    return api;
}

} // namespace

extern "C" {

void format_set_num_format(lxw_format* format, const char* num_format) {
    Xlsx().format_set_num_format(format, num_format);
}
lxw_format* workbook_add_format(lxw_workbook* workbook) {
    return Xlsx().workbook_add_format(workbook);
}
lxw_worksheet* workbook_add_worksheet(lxw_workbook* workbook, const char* sheetname) {
    return Xlsx().workbook_add_worksheet(workbook, sheetname);
}
lxw_error workbook_close(lxw_workbook* workbook) {
    return Xlsx().workbook_close(workbook);
}
lxw_workbook* workbook_new_opt(const char* filename, lxw_workbook_options* options) {
    return Xlsx().workbook_new_opt(filename, options);
}
lxw_error worksheet_set_column(lxw_worksheet* worksheet, lxw_col_t first_col, lxw_col_t last_col, double width,
                               lxw_format* format) {
    return Xlsx().worksheet_set_column(worksheet, first_col, last_col, width, format);
}
lxw_error worksheet_write_blank(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, lxw_format* format) {
    return Xlsx().worksheet_write_blank(worksheet, row, col, format);
}
lxw_error worksheet_write_number(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, double number,
                                 lxw_format* format) {
    return Xlsx().worksheet_write_number(worksheet, row, col, number, format);
}
lxw_error worksheet_write_string(lxw_worksheet* worksheet, lxw_row_t row, lxw_col_t col, const char* string,
                                 lxw_format* format) {
    return Xlsx().worksheet_write_string(worksheet, row, col, string, format);
}

} // extern "C"
