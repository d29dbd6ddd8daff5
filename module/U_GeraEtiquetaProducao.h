// Production-label unit. Of it the library keeps only the critical section it creates when it loads; no
// operation of the library enters it.
#pragma once

#include <mutex>

// A critical section padded to 128 bytes, so that two of them never share a cache line.
class alignas(128) TFixCriticalSection {
public:
    void Enter() { FSection.lock(); }
    void Leave() { FSection.unlock(); }
    bool TryEnter() { return FSection.try_lock(); }

private:
    std::mutex FSection;
};
static_assert(sizeof(TFixCriticalSection) == 128);

// Created when the unit initializes; never freed.
extern TFixCriticalSection* SecaoEtiquetaProducao;
