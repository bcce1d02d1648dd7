#include "kernel/params/zel_mining_parameters.h"

#include "kernel/foundation/zel_assert.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

char* ZELMiningParameters::pcvWorkingDirectory = nullptr;
char* ZELMiningParameters::pcvTempDirectory = nullptr;
long ZELMiningParameters::pcvTraceLevel = 0;
std::atomic<ZELDataSourceInput*> ZELMiningParameters::pcvDataSourceInput{nullptr};
std::atomic<ZELArray<char*>*> ZELMiningParameters::pcvStatisticsFields{nullptr};

void ZELMiningParameters__initDacc() { zelSetAssertHandler(ZELMsg_AssertHandler); }

void ZELMsg_AssertHandler(const char* expression, const char* fileName, int line) {
    ZELString lineText = ZELString::fromInt(line);
    ZELMsg::getInstance().iexception(-2, static_cast<ZEL_Component>(0), 2184,
                                     fileName != nullptr ? fileName : "", lineText.c_str(),
                                     expression != nullptr ? expression : "", nullptr,
                                     nullptr, nullptr);
}
