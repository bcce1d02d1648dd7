// oracle/zel_ora_nls.h
// The session's character set, language and territory as the kernel's code
// page and the thread's default locale. Names are compared exactly and
// case-sensitively.
//
// Character sets and their code pages: US7ASCII 437; UTF8, AL32UTF8 and
// UTF-8 1208; WE8ISO8859P1 819; EE8ISO8859P2 912; SE8ISO8859P3 913;
// NEE8ISO8859P4 914; CL8ISO8859P5 915; AR8ISO8859P6 1089; EL8ISO8859P7 4909;
// IW8ISO8859P8 916; WE8ISO8859P9 920; WE8ISO8859P15 923; EE8MSWIN1250 5346;
// CL8MSWIN1251 5347; WE8MSWIN1252 5348; EL8MSWIN1253 5349; TR8MSWIN1254 5350;
// IW8MSWIN1255 5351; AR8MSWIN1256 5352; BLT8MSWIN1257 5353; VN8MSWIN1258 5354;
// JA16EUC 33722; JA16SJIS 943; ZHT16BIG5 950; ZHT32EUC 1383. Any other 437.
#ifndef ZEL_ORA_NLS_H
#define ZEL_ORA_NLS_H

#include "oracle/zel_ora_context.h"
#include "platform/oci/oci_extproc.h"

class ZELLocale;

// The code page of a character set name (437 for an unknown one).
int zelOraCodePageOf(const char* characterSet);
// The language ("en" for an unknown text) and country ("" for an unknown
// territory) of the session's texts.
const char* zelOraLanguageOf(const char* language);
const char* zelOraCountryOf(const char* territory);

// 0 and the session's code page, or the failed OCI status (not raised) with
// code page 437.
OCIStatus getOracleCodepage(const ocictx& handles, int& codePage);
// Makes the session's language and territory the calling thread's default
// locale and hands it out: 0, or the failed OCI status (not raised; the
// locale is left as it was, and so is the out-argument).
OCIStatus setOracleLocaleAsDefault(const ocictx& handles, ZELLocale*& locale);

#endif
