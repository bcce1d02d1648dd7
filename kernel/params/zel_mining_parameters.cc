#include "kernel/params/zel_mining_parameters.h"

char* ZELMiningParameters::pcvWorkingDirectory = nullptr;
char* ZELMiningParameters::pcvTempDirectory = nullptr;
long ZELMiningParameters::pcvTraceLevel = 0;
