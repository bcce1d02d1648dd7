// kernel/foundation/zel_icu_pin.cc
// Keeps ICU loaded once the kernel has loaded it.
//
// The kernel unloads with its library, but ICU keeps caches of its own for
// the process (converter data, open resource bundles, the mapping of the
// message bundle file) that only u_cleanup frees, and u_cleanup is not the
// kernel's to call in a host that may use ICU itself. Were ICU unloaded with
// the kernel, every load of a new build would leave those caches behind;
// pinned, a load finds them again. Pinning only raises ICU's reference count
// (RTLD_NOLOAD | RTLD_NODELETE): nothing is loaded that is not loaded already.
#include <dlfcn.h>

#include <unicode/udat.h>
#include <unicode/utypes.h>

namespace {

// The library that holds `symbol`, made undeletable.
void pinLibraryOf(const void* symbol) {
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return;
    // The handle is dropped on purpose: RTLD_NODELETE keeps the library for
    // the process whatever its reference count.
    (void)dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

struct IcuPin {
    IcuPin() {
        pinLibraryOf(reinterpret_cast<const void*>(&u_errorName));   // common (uc) and its data
        pinLibraryOf(reinterpret_cast<const void*>(&udat_open));     // i18n
    }
} icuPin;

}  // namespace
