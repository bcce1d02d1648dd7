// A family's NBX binding: the NBX layer is its own, the OCI stand-in is not.
#include "udf/zel_binding.h"
#include "platform/oci/oci_extproc.h"
