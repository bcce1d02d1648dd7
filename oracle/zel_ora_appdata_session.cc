// oracle/zel_ora_appdata_session.cc
// The application-data procedures that act on the session and the agent
// process: memoryFree and passEnvironment.
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_system_variables.h"
#include "oracle/zel_ora_appdata.h"
#include "oracle/zel_ora_call_messages.h"
#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_errors.h"
#include "oracle/zel_ora_nls.h"

namespace {

// Destroys a session's scoring object, and stores trace settings passed as text. The destroy path
// finds the object through the OCI handles, starts messaging with it and ends messaging last. The
// settings path runs in two passes, one that checks and collects the pieces and one that stores
// them, so a refused piece leaves the system variables untouched. The two paths share no state
// here.
constexpr std::string_view kTraceVariable = "ZEL_MX_TRACE";
constexpr std::string_view kTraceLevelVariable = "ZEL_MX_TRACELEVEL";

// Whether a SQL caller may give the variable this value: only the system's
// own trace switches, never a path, and nothing of the agent process.
bool allowed(std::string_view name, std::string_view value) {
    if (name == kTraceVariable) return value.empty() || value == "DEFAULT";
    if (name == kTraceLevelVariable) {
        // The size test comes first, so value[0] is read only when there is one character; "3"
        // passes, "10" and "5" do not.
        return value.empty() || (value.size() == 1 && value[0] >= '0' && value[0] <= '4');
    }
    return false;
}

}  // namespace

void zelOraMemoryFree(OCIExtProcContext* context) {
    const char* sqlName = ZEL_APPDATA_MEMORY_FREE;
    ocictx handles;
    if (isError(context, handles, getOCIHandles(context, handles), sqlName)) return;
    ContextObject* object = nullptr;
    bool foreign = false;
    if (isError(context, handles, getSessionContextPointer(handles, object, foreign), sqlName)) return;
    // Tested before the null check, so a foreign context gets its own error and not the one for
    // having nothing to free.
    if (foreign) {
        zelOraRaiseForeignContext(context);
        return;
    }
    if (object == nullptr) {
        raiseSQLException(context, "20500", ZEL_ORA_NOTHING_TO_FREE_TEXT);
        return;
    }
    int codePage = 437;
    ZELLocale* locale = nullptr;
    if (isError(context, handles, getOracleCodepage(handles, codePage), sqlName) ||
        isError(context, handles, setOracleLocaleAsDefault(handles, locale), sqlName)) {
        return;
    }
    // A start that does not give 0 ends the call before the destroy, so the object stays with the
    // session.
    if (initializeErrorAndTrace(sqlName, *object, codePage, locale) != 0) {
        raiseSQLException(context, *object);
        return;
    }
    // The object's engines go with the release function it recorded, that
    // of the library that made it.
    (void)destroyContextObject(context, handles, sqlName);
    // Runs whatever the destroy returned, as its status is dropped.
    ZELMsg::exit();
}

void zelOraPassEnvironment(OCIExtProcContext* context, const char* name, int nameLength,
                           OCIInd nameInd, const char* value, int valueLength, OCIInd valueInd) {
    if (nameInd == -1 || name == nullptr || nameLength <= 0) return;
    // A NULL value counts as length 0, so the text becomes "NAME=", an empty setting that
    // allowed() accepts for both variables.
    const std::size_t valueSize =
        valueInd == -1 || value == nullptr || valueLength <= 0 ? 0
                                                               : static_cast<std::size_t>(valueLength);
    std::string text(name, static_cast<std::size_t>(nameLength));
    text += '=';
    text.append(value == nullptr ? "" : value, valueSize);

    // Every piece is checked before anything is set.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string_view rest = text;
    // The value may carry further settings: the name ZEL_MX_TRACE with the value "DEFAULT", a TAB
    // and "ZEL_MX_TRACELEVEL=3" gives two pieces. Empty pieces, as from two TABs in a row, are
    // skipped.
    while (true) {
        const std::size_t tab = rest.find('\t');
        const std::string_view piece = rest.substr(0, tab);
        if (!piece.empty()) {
            // Splits at the first equals sign. A piece without one is refused, and the error then
            // names the whole piece.
            const std::size_t equals = piece.find('=');
            const std::string_view variable = piece.substr(0, equals);
            const std::string_view setting =
                equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
            if (equals == std::string_view::npos || !allowed(variable, setting)) {
                ocictx handles;
                if (isError(context, handles, getOCIHandles(context, handles),
                            ZEL_APPDATA_PASS_ENVIRONMENT)) {
                    return;
                }
                ZELOraCallMessages messages(context, handles, ZEL_APPDATA_PASS_ENVIRONMENT);
                messages.raise(ZEL_ORA_VARIABLE_REFUSED, std::string(variable).c_str());
                return;
            }
            settings.emplace_back(variable, setting);
        }
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    for (const auto& [variable, setting] : settings) {
        zelSetSystemVariable(variable.c_str(), setting.c_str());
    }
}
