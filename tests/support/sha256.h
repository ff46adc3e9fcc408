// SHA-256 of a byte string as 64 lowercase hex digits, for tests that pin
// the bytes of whole files.
#pragma once

#include <string>
#include <string_view>

namespace virn::test {

std::string sha256_hex(std::string_view bytes);

}  // namespace virn::test
