// Runs the boleto command in process and keeps what it printed.
#pragma once

#include "billing/BoletoCli.h"

#include <sstream>
#include <string>
#include <vector>

namespace boleto_teste {

struct Saida {
    int status;
    std::string out;
    std::string err;
    // Value of the line that starts with the label.
    std::string Campo(const std::string& rotulo) const {
        std::istringstream in(out);
        for (std::string linha; std::getline(in, linha);)
            if (linha.rfind(rotulo, 0) == 0) return linha.substr(linha.find(": ") + 2);
        return "(ausente)";
    }
};

inline Saida Rodar(std::vector<std::string> args, const billing::TSaidaSlip& saida = {}) {
    args.insert(args.begin(), "boleto");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    std::ostringstream out, err;
    int status = billing::RunBoletoCommand(static_cast<int>(argv.size()), argv.data(), out, err, saida);
    return {status, out.str(), err.str()};
}

} // namespace boleto_teste
