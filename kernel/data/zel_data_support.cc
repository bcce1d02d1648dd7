// kernel/data/zel_data_support.cc
#include "kernel/data/zel_data_support.h"

#include "kernel/foundation/zel_msg.h"

short zelDataReport(short severity, long number, const char* arg1, const char* arg2,
                    const char* arg3, const char* arg4) {
    return ZELMsg::exception(severity, ZEL_DATA_ACCESS_API, number, arg1, arg2, arg3, arg4);
}

short zelDataRefuse(long fieldMessage, const char* fieldName, long number, const char* arg1,
                    const char* arg2) {
    if (fieldName != nullptr) zelDataReport(-2, fieldMessage, fieldName);
    return zelDataReport(-2, number, arg1, arg2);
}
