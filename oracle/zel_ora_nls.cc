// oracle/zel_ora_nls.cc
// Mapping of the session's NLS settings.
#include "oracle/zel_ora_nls.h"

#include <cstring>

#include "kernel/foundation/zel_string.h"

namespace {

// Room for one setting with its terminator. readSetting accepts only arrays of exactly this size,
// so a change here reaches the buffers and the size passed to OCI together.
constexpr std::size_t kSettingSize = 100;

struct NameToCodePage {
    const char* name;
    int codePage;
};

// Every name of a UTF-8 character set maps to 1208: read through 437 the
// non-ASCII text of such a database would be corrupted.
constexpr NameToCodePage kCodePages[] = {
    {"US7ASCII", 437},         {"UTF8", 1208},           {"AL32UTF8", 1208},
    {"UTF-8", 1208},           {"WE8ISO8859P1", 819},    {"EE8ISO8859P2", 912},
    {"SE8ISO8859P3", 913},     {"NEE8ISO8859P4", 914},   {"CL8ISO8859P5", 915},
    {"AR8ISO8859P6", 1089},    {"EL8ISO8859P7", 4909},   {"IW8ISO8859P8", 916},
    {"WE8ISO8859P9", 920},     {"WE8ISO8859P15", 923},   {"EE8MSWIN1250", 5346},
    {"CL8MSWIN1251", 5347},    {"WE8MSWIN1252", 5348},   {"EL8MSWIN1253", 5349},
    {"TR8MSWIN1254", 5350},    {"IW8MSWIN1255", 5351},   {"AR8MSWIN1256", 5352},
    {"BLT8MSWIN1257", 5353},   {"VN8MSWIN1258", 5354},   {"JA16EUC", 33722},
    {"JA16SJIS", 943},         {"ZHT16BIG5", 950},       {"ZHT32EUC", 1383},
};

struct TextToText {
    const char* from;
    const char* to;
};

constexpr TextToText kLanguages[] = {
    {"GB", "en"}, {"US", "en"}, {"FRC", "fr"}, {"F", "fr"},   {"D", "de"},
    {"EL", "el"}, {"HU", "hu"}, {"I", "it"},   {"JA", "ja"},  {"RU", "ru"},
    {"E", "es"},  {"ZHS", "zh"}, {"ZHT", "zh"},
};

constexpr TextToText kTerritories[] = {
    {"UNITED KINGDOM", "GB"}, {"AMERICA", "US"},     {"AUSTRALIA", "AU"},
    {"AUSTRIA", "AT"},        {"BELGIUM", "BE"},     {"CANADA", "CA"},
    {"CHINA", "CN"},          {"CIS", "RU"},         {"FRANCE", "FR"},
    {"GERMANY", "DE"},        {"GREECE", "GR"},      {"HUNGARY", "HU"},
    {"IRELAND", "IE"},        {"ITALY", "IT"},       {"JAPAN", "JP"},
    {"NEW ZEALAND", "NZ"},    {"SOUTH AFRICA", "ZA"}, {"SPAIN", "ES"},
    {"SWITZERLAND", "CH"},    {"TAIWAN", "TW"},
};

// N is deduced from the table, so a row can be added without a count to maintain. Whole strings
// are compared: in kLanguages "F" gives "fr", while "f" or "FR" matches no row and gives
// `otherwise`. The result is one of the passed or stored pointers, so nobody frees it.
template <std::size_t N>
const char* lookup(const TextToText (&table)[N], const char* text, const char* otherwise) {
    for (const auto& row : table) {
        if (std::strcmp(row.from, text) == 0) return row.to;
    }
    return otherwise;
}

// The buffer is a reference to the array, not a pointer, so sizeof gives 100. It is emptied first
// so that a call that writes nothing leaves a terminated text, and its last byte is zeroed
// afterwards so that the later strcmp cannot run past the end.
OCIStatus readSetting(const ocictx& handles, uint16_t item, char (&buffer)[kSettingSize]) {
    buffer[0] = '\0';
    OCIStatus status = OCINlsGetInfo(handles.session, handles.err, buffer, sizeof buffer, item);
    buffer[kSettingSize - 1] = '\0';
    return status;
}

}  // namespace

int zelOraCodePageOf(const char* characterSet) {
    for (const auto& row : kCodePages) {
        if (std::strcmp(row.name, characterSet) == 0) return row.codePage;
    }
    return 437;
}

const char* zelOraLanguageOf(const char* language) { return lookup(kLanguages, language, "en"); }

const char* zelOraCountryOf(const char* territory) { return lookup(kTerritories, territory, ""); }

OCIStatus getOracleCodepage(const ocictx& handles, int& codePage) {
    // Set before the OCI call, so the early return on a failure already leaves 437 in the
    // out-argument.
    codePage = 437;
    char name[kSettingSize];
    OCIStatus status = readSetting(handles, OCI_NLS_CHARACTER_SET, name);
    // Success with info counts as a read setting and reaches the caller as plain OCI_SUCCESS.
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) return status;
    codePage = zelOraCodePageOf(name);
    return OCI_SUCCESS;
}

OCIStatus setOracleLocaleAsDefault(const ocictx& handles, ZELLocale*& locale) {
    char language[kSettingSize];
    char territory[kSettingSize];
    OCIStatus status = readSetting(handles, OCI_NLS_LANGUAGE, language);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) return status;
    // Both settings are read before the default locale is touched; a failure here therefore cannot
    // leave the new language paired with the old territory.
    status = readSetting(handles, OCI_NLS_TERRITORY, territory);
    if (status != OCI_SUCCESS && status != OCI_SUCCESS_WITH_INFO) return status;
    ZELString::setDefaultLocale(ZELString(zelOraLanguageOf(language)),
                                ZELString(zelOraCountryOf(territory)));
    // Taken after the new default is set, so the caller gets the address of that locale and not of
    // the previous one.
    locale = &ZELString::getDefaultLocale();
    return OCI_SUCCESS;
}
