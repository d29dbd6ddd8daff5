// The process's locale as a host leaves it. A Qt host calls setlocale(LC_ALL, "") at start with the desktop's LANG
// (pt_BR.UTF-8 at the plants, whose decimal point is a comma), and every conversion through the C library then
// follows it. A guard sets a locale for the code within it and gives the one before back at its end.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace testes {

// The plants' desktops.
inline constexpr const char* kLocaleDasPlantas = "pt_BR.UTF-8";

class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) : name_(name) {
        const char* was = std::setlocale(LC_ALL, nullptr);
        previous_ = was ? was : "C";
        installed_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;

    bool Installed() const { return installed_; }
    std::string Missing() const {
        return std::string("the locale ") + name_ + " is not installed (scripts/setup generates it)";
    }

private:
    const char* name_;
    std::string previous_;
    bool installed_ = false;
};

} // namespace testes

// Skips the test when the guard's locale is not installed.
#define SKIP_WITHOUT_LOCALE(guard)                                                                                    \
    if (!(guard).Installed()) GTEST_SKIP() << (guard).Missing()
