#pragma once
// Workbooks with a FILEPASS record are encrypted. Excel encrypts a workbook that is protected only
// against changes with a fixed, published password and opens it without asking; such a workbook
// is decrypted here (RC4, RC4 CryptoAPI or XOR obfuscation). Any other password means the
// workbook cannot be read.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "formats/biff_record_reader.h"

namespace vellumor::xls {

struct Decryption {
  // Null when the workbook needs a password other than Excel's default one.
  std::unique_ptr<RecordDecryptor> decryptor;
  std::string method;  // "RC4", "RC4 CryptoAPI" or "XOR obfuscation"
};

// Reads a FILEPASS record's body (BIFF8 or BIFF5) and tries Excel's default password on it.
// Throws SpreadsheetError for a record too short for its method or an unknown method.
Decryption open_with_default_password(std::span<const std::uint8_t> filepass_body, bool biff8);

// The obfuscation key and password verifier that Office's XOR method derives from a password;
// exposed so that tests can build fixtures.
struct XorPasswordKey {
  std::uint16_t key = 0;
  std::uint16_t verifier = 0;
  std::array<std::uint8_t, 16> obfuscation_array{};
};
XorPasswordKey xor_password_key(std::string_view password);

}  // namespace vellumor::xls
