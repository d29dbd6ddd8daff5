// Baseline for the load benchmark: a shared library that links the same Qt libraries and does nothing.
#include <QWidget>

extern "C" __attribute__((visibility("default"))) int EmptyQtProbe() {
    return sizeof(QWidget) > 0;
}
