#pragma once
// A folder of the benchmark's own under the system's temporary folder, for the files its runs write (PDFs,
// scripts): made at first use, removed with everything in it by RemovePastaTemporaria() at the end.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench_common {

inline const std::filesystem::path& PastaTemporaria() {
    static const std::filesystem::path pasta = [] {
        std::string modelo = (std::filesystem::temp_directory_path() / "torva_bench.XXXXXX").string();
        if (!mkdtemp(modelo.data())) throw std::runtime_error("cannot make a temporary folder");
        return std::filesystem::path(modelo);
    }();
    return pasta;
}

// A file of that folder.
inline std::string NaPastaTemporaria(const std::string& nome) {
    return (PastaTemporaria() / nome).string();
}

inline void RemovePastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(PastaTemporaria(), ec);
}

} // namespace bench_common
