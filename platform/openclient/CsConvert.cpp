// Conversion of values between the server datatypes. Not available yet:
// cs_convert fails as OpenClientInt.h describes.
#include "Libcs.h"
#include "OpenClientInt.h"

extern "C" CS_RETCODE cs_convert(CS_CONTEXT*, const CS_DATAFMT*, const CS_VOID*,
                                 CS_DATAFMT*, CS_VOID*, CS_INT* outlen) {
  if (outlen) *outlen = 0;
  OC_FAULT_POINT("cs_convert");
  return CS_FAIL;
}
