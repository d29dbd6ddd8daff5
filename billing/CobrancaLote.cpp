// The batch: the owning title list and the component, and the banks that write and read no files.
#include "billing/CobrancaRemessa.h"

namespace billing {

// ---- title list ----

void TTituloList::ChecarIndice(int Index, bool fim) const {
    // fim also admits Index == Count(), the place after the last title, which is valid for
    // inserting but not for reading or replacing.
    if (Index < 0 || Index > Count() || (!fim && Index == Count()))
        throw rtl::Exception(rtl::Format("List index out of bounds (%d)", Index));
}

// The list owns a new title filled by Assign; the caller keeps its own object. Returns the index
// of the copy.
int TTituloList::Add(const TTitulo& ATitulo) {
    auto copia = std::make_unique<TTitulo>();
    copia->Assign(ATitulo);
    FItems.push_back(std::move(copia));
    return Count() - 1;
}

// Takes over the title itself, without copying. If a check throws, the title is destroyed along
// with the parameter.
void TTituloList::Insert(int Index, std::unique_ptr<TTitulo> ATitulo) {
    ChecarIndice(Index, true);
    // Null is kept out here and in SetItem because GetItem dereferences the entry without testing
    // it.
    if (!ATitulo) throw rtl::Exception("Título nulo não pode entrar na lista");
    FItems.insert(FItems.begin() + Index, std::move(ATitulo));
}

void TTituloList::SetItem(int Index, std::unique_ptr<TTitulo> ATitulo) {
    ChecarIndice(Index);
    if (!ATitulo) throw rtl::Exception("Título nulo não pode entrar na lista");
    // The title that was at this index is destroyed, so references to it obtained from GetItem end
    // here.
    FItems[static_cast<size_t>(Index)] = std::move(ATitulo);
}

// The title stays owned by the list. The entries are pointers, so adding or inserting others does
// not move it in memory.
TTitulo& TTituloList::GetItem(int Index) const {
    ChecarIndice(Index);
    return *FItems[static_cast<size_t>(Index)];
}

// Compares addresses, not contents: a title passed to Add is not found, since the list holds a
// copy of it.
int TTituloList::IndexOf(const TTitulo* ATitulo) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)].get() == ATitulo) return i;
    return -1;
}

// Destroys the title, leaving ATitulo dangling when it was found. Returns the index it had, or -1
// with the list unchanged.
int TTituloList::Remove(const TTitulo* ATitulo) {
    const int i = IndexOf(ATitulo);
    if (i >= 0) FItems.erase(FItems.begin() + i);
    return i;
}

void TTituloList::Absorver(TTituloList& outra) {
    // Absorbing itself would append to the vector while the loop walks over it.
    if (&outra == this) return;
    // Room is made before the first move, so a failed allocation leaves both lists as they were.
    FItems.reserve(FItems.size() + outra.FItems.size());
    for (auto& t : outra.FItems)
        FItems.push_back(std::move(t));
    // The moved entries are null by now; clearing removes them and leaves outra empty but usable.
    outra.FItems.clear();
}

// ---- component ----

TCobranca::TCobranca(rtl::TObject* AOwner) : FOwner(AOwner) {}

// ---------------------------------------------------------------------------------------------------------------
// Banks without files

namespace {

// codigo serves twice: it leads to the bank's class when registering and appears in the refusal
// message.
struct BancoSemArquivo {
    const char* codigo;
    const char* nome;
};

// They refuse both operations with their code and name.
constexpr BancoSemArquivo kRecusam[] = {{"001", "Banco do Brasil SA"},
                                        {"004", "BANCO DO NORDESTE"},
                                        {"275", "Banco Real S.A."},
                                        {"356", "Banco Real ABN AMRO"},
                                        {"033", "Santander"},
                                        {"453", "BANCO RURAL"},
                                        {"422", "Banco Safra"},
                                        {"399", "HSBC"},
                                        {"479", "Bank Boston"},
                                        {"409", "UNIBANCO"},
                                        {"347", "SUDAMERIS"},
                                        {"745", "CITIBANK"},
                                        {"246", "ABC do Brasil"},
                                        {"212", " Banco Original S/A"},
                                        {"643", "Banco Pine S/A"},
                                        {"021", "BANESTES"},
                                        {"604", "BANCO INDUSTRIAL DO BRASIL"}};

// The registered function receives just the component and the text list, so the table row is fixed
// by the template index, one function per bank.
template <size_t I> bool RemessaIndisponivel(TCobranca&, rtl::TStringList&) {
    throw rtl::Exception(rtl::Format("Geração de arquivo remessa não está disponível para o banco %s - %s",
                                     kRecusam[I].codigo, kRecusam[I].nome));
}

template <size_t I> bool RetornoIndisponivel(TCobranca&, rtl::TStringList&) {
    throw rtl::Exception(rtl::Format("Processamento de arquivo retorno não está disponível para o banco %s - %s",
                                     kRecusam[I].codigo, kRecusam[I].nome));
}

// They produce and read nothing.
bool NadaAGerar(TCobranca&, rtl::TStringList&) {
    // Leaves the list untouched. It serves both operations, which share the same parameters and
    // result.
    return false;
}

constexpr const char* kSemArquivo[] = {"707", "237", "748", "756", "224", "329", "457", "094"};

template <size_t... I> void RegistrarRecusas(std::index_sequence<I...>) {
    auto registrar = [](const BancoSemArquivo& b, TGerarRemessa gerar, TLerRetorno ler) {
        // A bank whose class is not found is skipped without an error.
        if (auto* cls = rtl::GetClass(NomeClasseBanco(b.codigo))) {
            cls->RegisterMethod(ops::GerarRemessa, gerar);
            cls->RegisterMethod(ops::LerRetorno, ler);
        }
    };
    (registrar(kRecusam[I], &RemessaIndisponivel<I>, &RetornoIndisponivel<I>), ...);
}

} // namespace

void RegistrarArquivosBancos() {
    // The sequence takes its length from the table, so a row added to kRecusam gets its two
    // functions without further changes.
    RegistrarRecusas(std::make_index_sequence<std::size(kRecusam)>());
    for (const char* codigo : kSemArquivo)
        if (auto* cls = rtl::GetClass(NomeClasseBanco(codigo))) {
            cls->RegisterMethod(ops::GerarRemessa, TGerarRemessa(&NadaAGerar));
            cls->RegisterMethod(ops::LerRetorno, TLerRetorno(&NadaAGerar));
        }
}

} // namespace billing
