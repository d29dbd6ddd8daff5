#pragma once
// The floor of a run to a PDF file on one core: besides the bare statement, what no writer of those pages can leave
// out. The streams of a PDF the run wrote (its pages, read back and inflated) deflated again with libdeflate at
// its fastest level, written to a file of the temporary folder and synced, on this thread; the floor's figure is
// the bare statement's time plus this one.
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench_common {

class PisoPdf {
public:
    // The streams of the file `pdf`, inflated (pictures left out); throws when it cannot be read.
    explicit PisoPdf(const std::string& pdf) {
        std::ifstream f(pdf, std::ios::binary);
        const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (s.empty()) throw std::runtime_error("cannot read " + pdf);
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        const std::string marca = ">>\nstream\n";
        for (size_t at = s.find(marca); at != std::string::npos; at = s.find(marca, at + 1)) {
            const size_t obj = s.rfind(" obj\n", at);
            if (obj == std::string::npos) continue;
            const std::string dict = s.substr(obj, at - obj);
            const size_t l = dict.find("/Length ");
            if (l == std::string::npos || dict.find("/DCTDecode") != std::string::npos) continue;
            const size_t n = std::stoul(dict.substr(l + 8));
            const std::string_view dados(s.data() + at + marca.size(), std::min(n, s.size() - at - marca.size()));
            if (dict.find("/FlateDecode") == std::string::npos) {
                bytes_ += dados.size();
                streams_.emplace_back(dados);
            } else {
                std::string out(dados.size() * 4 + 4096, '\0');
                for (;;) {
                    size_t got = 0;
                    const auto r = libdeflate_zlib_decompress(d, dados.data(), dados.size(), out.data(), out.size(), &got);
                    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) {
                        out.resize(out.size() * 2);
                        continue;
                    }
                    if (r != LIBDEFLATE_SUCCESS) {
                        libdeflate_free_decompressor(d);
                        throw std::runtime_error("a stream of " + pdf + " does not inflate");
                    }
                    out.resize(got);
                    break;
                }
                bytes_ += out.size();
                streams_.push_back(std::move(out));
            }
        }
        libdeflate_free_decompressor(d);
    }

    size_t Streams() const { return streams_.size(); }
    size_t Bytes() const { return bytes_; }

    // Deflates every stream at level 1, as the run's pages are, writes them to `arquivo`, syncs and removes it.
    void Escreve(const std::string& arquivo) const {
        libdeflate_compressor* c = libdeflate_alloc_compressor(1);
        const int fd = ::open(arquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (!c || fd < 0) throw std::runtime_error("cannot write " + arquivo);
        std::vector<char> out;
        for (const std::string& s : streams_) { // a stream a write, as the run writes a page at a time
            out.resize(libdeflate_zlib_compress_bound(c, s.size()));
            const size_t n = libdeflate_zlib_compress(c, s.data(), s.size(), out.data(), out.size());
            for (size_t done = 0; done < n;) {
                const ssize_t w = ::write(fd, out.data() + done, n - done);
                if (w <= 0) throw std::runtime_error("cannot write " + arquivo);
                done += static_cast<size_t>(w);
            }
        }
        ::fsync(fd);
        ::close(fd);
        ::unlink(arquivo.c_str());
        libdeflate_free_compressor(c);
    }

private:
    std::vector<std::string> streams_;
    size_t bytes_ = 0;
};

} // namespace bench_common
