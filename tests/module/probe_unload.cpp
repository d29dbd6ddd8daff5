// Loads and unloads the plug-in in a process without a Qt application of its own.
// Usage: probe_unload LIBRARY libexit|no-libexit|exit-loaded
//   exit-loaded: the process has its own Qt application and ends with the plug-in still loaded.
#include <QApplication>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    if (std::strcmp(argv[2], "exit-loaded") == 0) {
        QApplication app(argc, argv);
        if (!dlopen(argv[1], RTLD_NOW | RTLD_LOCAL)) return 1;
        std::printf("leaving\n");
        std::fflush(stdout);
        return 0; // the application goes first, the plug-in's unload runs at exit
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::printf("dlopen: %s\n", dlerror());
        return 1;
    }
    std::printf("qt-application=%d\n", QCoreApplication::instance() ? 1 : 0);
    std::fflush(stdout);
    if (std::strcmp(argv[2], "libexit") == 0) {
        auto libExit = reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"));
        if (!libExit) return 1;
        libExit();
    }
    if (dlclose(lib) != 0) return 1;
    std::printf("unloaded\n");
    return 0;
}
