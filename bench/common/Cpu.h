#pragma once
// CPU time beside wall time: the work a run does (every thread, user and system), which a busy machine inflates
// little, where the wall time says mostly how many cores were free. For this process (RUSAGE_SELF), for the child
// processes it ran and waited for (RUSAGE_CHILDREN: a command through the shell counts with the shell and what it
// ran), and for a PostgreSQL server on this machine (its postmaster, every process under it and those it reaped).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Intercalado.h"

namespace bench_common {

enum class Quem { Processo, Filhos };

inline double CpuMs(Quem q) {
    rusage u{};
    getrusage(q == Quem::Processo ? RUSAGE_SELF : RUSAGE_CHILDREN, &u);
    return (static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_stime.tv_sec)) * 1e3 +
           (static_cast<double>(u.ru_utime.tv_usec) + static_cast<double>(u.ru_stime.tv_usec)) / 1e3;
}

// A step of a round: its wall time and its CPU time, in milliseconds.
struct Medida {
    double ms = 0, cpuMs = 0;
};

template <class Fn> Medida Mede(Quem q, Fn&& fn) {
    const double cpu = CpuMs(q);
    const auto t = std::chrono::steady_clock::now();
    fn();
    Medida m;
    m.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    m.cpuMs = CpuMs(q) - cpu;
    return m;
}

// The wall and the CPU times of the rounds of one step.
struct Medidas {
    std::vector<double> ms, cpuMs;
    void Anota(const Medida& m) {
        ms.push_back(m.ms);
        cpuMs.push_back(m.cpuMs);
    }
    double MedianaMs() const { return Mediana(ms); }
    double MedianaCpu() const { return Mediana(cpuMs); }
};

// A step's median wall and CPU times, as the counters NAME_ms and cpu_NAME_ms.
inline void RelataTempos(benchmark::State& state, const std::string& nome, const Medidas& m) {
    state.counters[nome + "_ms"] = m.MedianaMs();
    state.counters["cpu_" + nome + "_ms"] = m.MedianaCpu();
}

// The ratio of two steps' medians, wall and CPU, as the counters NAME and cpu_NAME; the median of the rounds' own
// CPU ratios as cpu_NAME_paired.
inline void RelataRazao(benchmark::State& state, const std::string& nome, const Medidas& medido, const Medidas& base) {
    state.counters[nome] = RazaoDasMedianas(medido.ms, base.ms);
    state.counters["cpu_" + nome] = RazaoDasMedianas(medido.cpuMs, base.cpuMs);
    state.counters["cpu_" + nome + "_paired"] = MedianaDasRazoes(medido.cpuMs, base.cpuMs);
}

// The load average of the machine over the last minute, five and fifteen minutes, as "1.23 4.56 7.89".
inline std::string Carga() {
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) != 3) return "?";
    std::string out;
    for (double v : l) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
        out += (out.empty() ? "" : " ") + std::string(buf, r.ptr);
    }
    return out;
}
inline double Carga1() {
    double l = 0;
    return getloadavg(&l, 1) == 1 ? l : -1;
}

// The load average beside the benchmark's counters and on the standard error, at the end of a benchmark's rounds.
inline void RelataCarga(benchmark::State& state) {
    state.counters["load1"] = Carga1();
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
    std::fprintf(stderr, "# %ld boxes: load average %s on %u cores\n", static_cast<long>(state.range(0)),
                 Carga().c_str(), std::thread::hardware_concurrency());
}

// ---------------------------------------------------------------------------------------------------------------
// A PostgreSQL server on this machine: the CPU of the postmaster and of every process under it, live or reaped.

namespace cpu_detail {

struct Stat {
    long ppid = 0;
    double ticks = 0;      // utime + stime
    double filhosTicks = 0; // cutime + cstime: children reaped
};

inline bool LeStat(long pid, Stat& s) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    if (!std::getline(f, linha)) return false;
    const size_t fim = linha.rfind(')'); // the command may hold spaces
    if (fim == std::string::npos) return false;
    std::istringstream in(linha.substr(fim + 2));
    std::string campo;
    // state(3) ppid(4) ... utime(14) stime(15) cutime(16) cstime(17)
    double v[16] = {};
    for (int i = 3; i <= 17 && (in >> campo); ++i) {
        long long n = 0;
        if (i >= 4) std::from_chars(campo.data(), campo.data() + campo.size(), n);
        if (i >= 4) v[i - 4] = static_cast<double>(n);
    }
    s.ppid = static_cast<long>(v[0]);
    s.ticks = v[10] + v[11];
    s.filhosTicks = v[12] + v[13];
    return true;
}

} // namespace cpu_detail

class CpuDoServidor {
public:
    // `backend`: the process of a session of the server (pg_backend_pid()); no figure when it is not on this
    // machine.
    explicit CpuDoServidor(long backend) {
        cpu_detail::Stat s;
        if (backend > 0 && cpu_detail::LeStat(backend, s) && s.ppid > 1) postmaster_ = s.ppid;
    }
    bool Local() const { return postmaster_ > 0; }

    // The postmaster's processes now.
    std::set<long> Filhos() const {
        std::set<long> out;
        if (DIR* d = opendir("/proc")) {
            while (dirent* e = readdir(d)) {
                const long pid = std::atol(e->d_name);
                cpu_detail::Stat s;
                if (pid > 0 && cpu_detail::LeStat(pid, s) && s.ppid == postmaster_) out.insert(pid);
            }
            closedir(d);
        }
        return out;
    }

    // The server's CPU so far, in milliseconds. After a client of its own has ended, `antes` (the processes before
    // it started) lets the sessions that ended with it be reaped first, so their time is counted once.
    double Ms(const std::set<long>* antes = nullptr) const {
        if (!Local()) return 0;
        if (antes)
            for (int i = 0; i < 200; ++i) {
                bool novo = false;
                for (long pid : Filhos())
                    novo = novo || !antes->count(pid);
                if (!novo) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        cpu_detail::Stat pm;
        if (!cpu_detail::LeStat(postmaster_, pm)) return 0;
        double ticks = pm.ticks + pm.filhosTicks;
        for (long pid : Filhos()) {
            cpu_detail::Stat s;
            if (cpu_detail::LeStat(pid, s)) ticks += s.ticks;
        }
        return ticks * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    long postmaster_ = 0;
};

} // namespace bench_common
