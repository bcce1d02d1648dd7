// tests/kernel/zel_comma_locale.h
// Switches the calling thread (only, through uselocale) to a locale whose
// decimal mark is a comma: an installed one, else one compiled from the
// system's locale sources into a temporary directory. active() is false when
// neither is possible; tests then skip.
#ifndef ZEL_TEST_COMMA_LOCALE_H
#define ZEL_TEST_COMMA_LOCALE_H

#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

class ThreadCommaLocale {
public:
    ThreadCommaLocale() : loc(open()) {
        if (loc) previous = uselocale(loc);
    }
    ~ThreadCommaLocale() {
        if (loc) {
            uselocale(previous);
            freelocale(loc);
        }
    }
    ThreadCommaLocale(const ThreadCommaLocale&) = delete;
    ThreadCommaLocale& operator=(const ThreadCommaLocale&) = delete;
    bool active() const { return loc != nullptr; }

private:
    static locale_t open() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                                 "fr_FR", "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8"}) {
            if (locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr))) return l;
        }
        if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return nullptr;
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::temp_directory_path(ec) /
                                    ("zel-comma-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir, ec);
        std::string command =
            "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        locale_t l = nullptr;
        if (std::system(command.c_str()) == 0) {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler keptByTheCLibrary;   // glibc keeps the parsed LOCPATH
#endif
            ::setenv("LOCPATH", dir.c_str(), 1);
            l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
            ::unsetenv("LOCPATH");
        }
        std::filesystem::remove_all(dir, ec);
        return l;
    }

    locale_t loc = nullptr;
    locale_t previous = nullptr;
};

#endif
