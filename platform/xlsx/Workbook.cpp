#include "platform/xlsx/Workbook.h"

#include "platform/rtl/PendingFiles.h"
#include "platform/rtl/SafeFile.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace xlsx {

namespace {
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
constexpr double kDefaultWidth = 8.43;

// Writes the sheets with the spreadsheet library into `scratch`; what went wrong, or "" when nothing did.
std::string Assemble(const std::string& scratch, const std::vector<std::unique_ptr<TWorksheet>>& sheets) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(scratch.c_str(), &options);
    if (!wb) return "erro ao criar o arquivo";
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    std::string error;
    for (auto& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet->Name().c_str());
        if (!ws) {
            error = "nome de planilha inválido \"" + sheet->Name() + "\"";
            break;
        }
        for (auto& [col, width] : sheet->ColumnWidths())
            worksheet_set_column(ws, col, col, width, nullptr);
        for (auto& [key, value] : sheet->Cells()) {
            lxw_row_t row = key.first;
            lxw_col_t col = key.second;
            lxw_error e = LXW_NO_ERROR;
            if (auto* d = std::get_if<double>(&value))
                e = worksheet_write_number(ws, row, col, *d, nullptr);
            else if (auto* i = std::get_if<std::int64_t>(&value))
                e = worksheet_write_number(ws, row, col, static_cast<double>(*i), nullptr);
            else if (auto* dt = std::get_if<TDateCell>(&value))
                e = worksheet_write_number(ws, row, col, dt->Value, dateFormat);
            else if (auto* s = std::get_if<std::string>(&value))
                e = s->empty() ? worksheet_write_blank(ws, row, col, nullptr)
                               : worksheet_write_string(ws, row, col, s->c_str(), nullptr);
            if (e != LXW_NO_ERROR) {
                error = rtl::Format("%s (planilha %s, coluna %d, linha %d)", lxw_strerror(e), sheet->Name(), int(col),
                                    int(row));
                break;
            }
        }
        if (!error.empty()) break;
    }
    errno = 0;
    lxw_error closed = workbook_close(wb);
    // the library names its own step only; the system's reason (a full disk) is the one the user can act on
    if (error.empty() && closed != LXW_NO_ERROR)
        error = errno ? std::string(lxw_strerror(closed)) + ": " + rtl::SystemErrorText(errno) : lxw_strerror(closed);
    return error;
}

} // namespace

void TWorksheet::set(int col, int row, TCellValue v) {
    if (col < 0 || row < 0 || col >= kMaxCols || row >= kMaxRows)
        throw EXlsxError(rtl::Format("Célula fora dos limites da planilha: coluna %d, linha %d", col, row));
    cells_[{row, col}] = std::move(v);
}

const TCellValue* TWorksheet::Cell(int col, int row) const {
    auto it = cells_.find({row, col});
    return it == cells_.end() ? nullptr : &it->second;
}

int TWorksheet::RowCount() const {
    return cells_.empty() ? 0 : cells_.rbegin()->first.first + 1;
}

int TWorksheet::ColumnCount() const {
    int n = 0;
    for (auto& [key, v] : cells_)
        n = std::max(n, key.second + 1);
    return n;
}

double TWorksheet::ColumnWidth(int col) const {
    auto it = widths_.find(col);
    return it == widths_.end() ? kDefaultWidth : it->second;
}

TWorkbook::TWorkbook() {
    Clear();
}

TWorksheet& TWorkbook::Sheet(int index) {
    if (index < 0 || index >= SheetCount()) throw EXlsxError(rtl::Format("Planilha %d não existe", index));
    return *sheets_[index];
}

TWorksheet& TWorkbook::Add() {
    // The next "SheetN" not in use.
    for (int n = SheetCount() + 1;; ++n) {
        std::string name = "Sheet" + std::to_string(n);
        bool used =
            std::any_of(sheets_.begin(), sheets_.end(), [&](auto& s) { return rtl::AnsiSameText(s->Name(), name); });
        if (!used) {
            sheets_.push_back(std::make_unique<TWorksheet>(name));
            return *sheets_.back();
        }
    }
}

void TWorkbook::Clear() {
    sheets_.clear();
    sheets_.push_back(std::make_unique<TWorksheet>("Sheet1"));
}

void TWorkbook::SaveToFile(const std::string& fileName) {
    auto fail = [&](const std::string& why) {
        return EXlsxError("Não foi possível gravar a planilha " + fileName + ": " + why);
    };
    if (fileName.empty()) throw EXlsxError("Não foi possível gravar a planilha: nome do arquivo não informado");
    // Check the sheet names before anything touches the file.
    for (size_t i = 0; i < sheets_.size(); ++i) {
        const std::string& name = sheets_[i]->Name();
        if (name.empty() || rtl::Utf8Length(name) > 31 || name.find_first_of("[]:*?/\\") != std::string::npos)
            throw fail("nome de planilha inválido \"" + name + "\"");
        for (size_t j = 0; j < i; ++j)
            if (rtl::AnsiSameText(sheets_[j]->Name(), name)) throw fail("nome de planilha repetido \"" + name + "\"");
    }
    // The spreadsheet library writes by name and reports failures without their reason: it writes a scratch file of
    // its own, and the finished workbook is copied to the target whole or not at all (SafeFile.h), so a full disk or
    // a device that takes nothing is reported with the system's reason and the previous file stays.
    std::string scratch;
    try {
        scratch = rtl::TemporaryFolder() + "planilha-XXXXXX";
    } catch (const rtl::Exception& e) {
        throw fail(e.Message());
    }
    const int scratchFd = mkstemp(scratch.data());
    if (scratchFd < 0)
        throw fail("não foi possível criar o arquivo temporário " + scratch + ": " + rtl::SystemErrorText(errno));
    ::close(scratchFd);
    rtl::TPendingFile pending(scratch);
    struct TRemove {
        const std::string& path;
        ~TRemove() { std::remove(path.c_str()); }
    } removeScratch{scratch};
    const std::string error = Assemble(scratch, sheets_);
    if (!error.empty()) throw fail(error);
    std::ifstream in(scratch, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    if (!in) throw fail("não foi possível ler o arquivo temporário " + scratch);
    try {
        rtl::TSafeFile out(fileName);
        out.Write(content.view());
        out.Commit();
    } catch (const rtl::Exception& e) {
        throw EXlsxError(e.what());
    }
    FileName = fileName;
}

} // namespace xlsx
