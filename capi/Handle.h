// The C handle: one TTarquel component and the message of its last call.
#pragma once

#include "Boundary.h"

struct tarquel_ctx {
    tarquel::TTarquel T{nullptr};
    tarquel::capi::TMessage Msg;
};
