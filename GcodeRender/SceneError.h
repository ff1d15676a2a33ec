#pragma once

#include <stdexcept>
#include <string_view>

namespace stratavue {

// Why a scene mesh could not be made.
class SceneError : public std::runtime_error {
public:
    enum class Code {
        meshTooLarge, // the mesh would need indices beyond 32 bits
    };

    explicit SceneError(Code code);

    Code code() const { return code_; }
    std::string_view codeName() const;

private:
    Code code_;
};

} // namespace stratavue
