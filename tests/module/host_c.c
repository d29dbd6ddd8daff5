/* A host in plain C, without Qt of its own: loads the plug-in and ends in the order given by its second
 * argument, one letter a step: x LibExit, u dlclose. Ends with status 7, its own. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    void (*libExit)(void) = (void (*)(void))dlsym(lib, "LibExit");
    for (const char* s = argv[2]; *s; ++s) {
        if (*s == 'x') libExit();
        if (*s == 'u' && dlclose(lib) != 0) return 1;
    }
    printf("host done\n");
    return 7;
}
