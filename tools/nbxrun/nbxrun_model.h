// tools/nbxrun/nbxrun_model.h
// What nbxrun tells a user of an imported model.
#ifndef NBXRUN_MODEL_H
#define NBXRUN_MODEL_H

#include <string>
#include <vector>

#include "platform/nbx/nbx_udf.h"

// The input fields of the stored model behind the locator: the names of the
// MiningField elements of its model's MiningSchema whose usageType is
// "active" or absent, in document order (UTF-8). Empty when the locator
// holds no stored model or its text has no such fields.
std::vector<std::string> nbxRunModelInputFields(sqludf_locator model);

#endif
