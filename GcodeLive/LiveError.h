#pragma once

#include <stdexcept>
#include <string_view>

namespace stratavue {

// Why a printer's status request failed, beside the failures of the network itself.
class LiveError : public std::runtime_error {
public:
    enum class Code {
        invalidHost,          // the connection's host gives no base URL, or no request URL could be formed
        httpStatus,           // the printer answered with a status code the client does not accept
        malformedResponse,    // the reply body is not the JSON the client expects
        firmwareDisconnected, // the printer's host answers, but its firmware is not connected to it
    };

    static LiveError invalidHost() { return LiveError(Code::invalidHost, 0); }
    static LiveError httpStatus(int statusCode) { return LiveError(Code::httpStatus, statusCode); }
    static LiveError malformedResponse() { return LiveError(Code::malformedResponse, 0); }
    static LiveError firmwareDisconnected() { return LiveError(Code::firmwareDisconnected, 0); }

    Code code() const { return code_; }
    // The HTTP status code of an httpStatus error; 0 for the other codes.
    int statusCode() const { return statusCode_; }
    // The case name ("httpStatus"), also the key of the failure's text.
    std::string_view codeName() const { return codeName(code_); }
    static std::string_view codeName(Code code);

    bool operator==(const LiveError& other) const { return code_ == other.code_ && statusCode_ == other.statusCode_; }

private:
    LiveError(Code code, int statusCode);

    Code code_;
    int statusCode_;
};

} // namespace stratavue
