// The framework's exception classes.
#pragma once

#include <Tarquel/Export.h>

#include <exception>
#include <string>
#include <utility>

namespace framework {

/// Base of every exception the framework and its components raise. The
/// message text is kept exactly as given; what() returns it unchanged.
class TARQUEL_API Exception : public std::exception {
public:
    explicit Exception(std::string Msg) : FMessage(std::move(Msg)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

/// A text could not be converted to a value.
class TARQUEL_API EConvertError : public Exception {
public:
    using Exception::Exception;
};

/// The runtime's input/output failure: the message is the operating
/// system's text for `ErrorCode` (an errno value).
class TARQUEL_API EInOutError : public Exception {
public:
    EInOutError(std::string Msg, int Code) : Exception(std::move(Msg)), FErrorCode(Code) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

} // namespace framework
