// Exception classes raised by the TTarquel component.
#pragma once

#include "../framework/Exceptions.h"

namespace tarquel {

using framework::EConvertError;
using framework::EInOutError;
using framework::Exception;

/// Key or IV missing or of a bad length; CBC-MAC asked for outside CBC.
class EKeyError : public Exception {
public:
    using Exception::Exception;
};

/// A file could not be opened, created or written.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

/// Input data that cannot be a ciphertext of this component.
class EInputError : public Exception {
public:
    using Exception::Exception;
};

} // namespace tarquel
