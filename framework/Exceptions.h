// The framework's exception classes.
#pragma once

#include <framework/Export.h>

#include <exception>
#include <string>
#include <utility>

namespace framework {

/// Base of every exception the framework and its components raise. The
/// message text is kept exactly as given; what() returns it unchanged.
class FRAMEWORK_API Exception : public std::exception {
public:
    explicit Exception(std::string Msg, int SystemError = 0) : FMessage(std::move(Msg)), FSystemError(SystemError) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }
    /// The errno value of the failed system call behind this exception, 0
    /// when there is none; never part of the message.
    int SystemError() const noexcept { return FSystemError; }

private:
    std::string FMessage;
    int FSystemError;
};

/// A text could not be converted to a value.
class FRAMEWORK_API EConvertError : public Exception {
public:
    using Exception::Exception;
};

/// The runtime's input/output failure: the message is the operating
/// system's text for `ErrorCode` (an errno value).
class FRAMEWORK_API EInOutError : public Exception {
public:
    EInOutError(std::string Msg, int Code) : Exception(std::move(Msg), Code), FErrorCode(Code) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

} // namespace framework
