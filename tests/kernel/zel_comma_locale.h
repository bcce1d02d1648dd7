// tests/kernel/zel_comma_locale.h
// Switches the calling thread (only, through uselocale) to a locale whose
// decimal mark is a comma: an installed one, else the one that the build
// compiled from the system's locale sources into ZEL_TEST_LOCALE_DIR. active()
// is false when neither exists; tests then skip.
#ifndef ZEL_TEST_COMMA_LOCALE_H
#define ZEL_TEST_COMMA_LOCALE_H

#include <locale.h>
#include <cstdlib>
#include <filesystem>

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
#ifdef ZEL_TEST_LOCALE_DIR
        if (!std::filesystem::exists(ZEL_TEST_LOCALE_DIR "/de_DE.UTF-8/LC_NUMERIC")) return nullptr;
        locale_t l = nullptr;
        {
#if defined(__SANITIZE_ADDRESS__)
            __lsan::ScopedDisabler keptByTheCLibrary;   // glibc keeps the parsed LOCPATH
#endif
            ::setenv("LOCPATH", ZEL_TEST_LOCALE_DIR, 1);
            l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
            ::unsetenv("LOCPATH");
        }
        return l;
#else
        return nullptr;
#endif
    }

    locale_t loc = nullptr;
    locale_t previous = nullptr;
};

#endif
