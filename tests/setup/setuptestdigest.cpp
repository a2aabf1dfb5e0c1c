// The test programs link the installer's library without a packed payload: an all-zero digest that no archive has.
#include "setup/payloaddigest.h"

extern const char kPayloadDigestRecord[] =
    "GLIM-PAYLOAD-SHA256:0000000000000000000000000000000000000000000000000000000000000000";
