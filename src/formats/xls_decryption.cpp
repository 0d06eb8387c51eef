/*
 * Builds an object that decrypts workbook record bodies in place, if one fixed password fits the
 * workbook. open_with_default_password reads the method and version from the FILEPASS body and
 * hands the same BodyFields cursor to one of three routines, which take the remaining fields in
 * file order. Each derives key material from the password and tests it against the check values in
 * the record. A mismatch gives a null decryptor, while a short or unsupported record throws. The
 * decryptors work out which key bytes apply from the record's stream position, so the caller must
 * pass true positions.
 */
#include "formats/xls_decryption.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "config.h"
#include "formats/gsf_library.h"
#include "formats/rc4_cipher.h"
#include "formats/spreadsheet_source.h"

namespace vellumor::xls {

namespace {

// Excel encrypts "password to modify" workbooks with this password and supplies it itself when
// it opens them; it is published in Microsoft's file format documentation, not a secret.
constexpr std::string_view kDefaultPassword = config::XLS_DEFAULT_PASSWORD;

constexpr std::uint64_t kRc4BlockSize = 1024;

// Records that stay in plain text in an encrypted workbook stream.
bool is_plain_record(std::uint16_t type) {
  switch (type) {
    case 0x0809:  // BOF
    case 0x002F:  // FILEPASS
    case 0x0194:  // USREXCL
    case 0x0195:  // FILELOCK
    case 0x00E1:  // INTERFACEHDR
    case 0x0196:  // RRDINFO
    case 0x0138:  // RRDHEAD
      return true;
    default:
      return false;
  }
}

// BOUNDSHEET keeps the stream position of its sheet in plain text.
std::size_t plain_prefix(std::uint16_t type) { return type == 0x0085 ? 4 : 0; }

// Gives each byte a zero high byte, which is correct UTF-16 only for ASCII: "AB" becomes 41 00 42
// 00. No terminator is added, so the hashes cover the characters alone.
std::vector<std::uint8_t> utf16le(std::string_view ascii) {
  std::vector<std::uint8_t> bytes;
  for (const char c : ascii) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

// glib's digests, from the library the compound file was opened with.
std::vector<std::uint8_t> digest(GChecksumType type, std::initializer_list<std::span<const std::uint8_t>> parts) {
  const formats::GsfLibrary& glib = formats::gsf_library();
  const std::unique_ptr<GChecksum, decltype(glib.checksum_free)> checksum(glib.checksum_new(type), glib.checksum_free);
  // The parts go into one checksum in turn, so the result is the hash of their concatenation and
  // their order matters.
  for (const auto part : parts) glib.checksum_update(checksum.get(), part.data(), static_cast<gssize>(part.size()));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(glib.checksum_type_get_length(type)));
  gsize length = out.size();
  glib.checksum_get_digest(checksum.get(), out.data(), &length);
  out.resize(length);
  return out;
}

std::array<std::uint8_t, 4> little_endian(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// RC4 keyed afresh for every 1,024 bytes of the workbook stream, counted from the stream's start
// (record headers and plain records included).
class BlockRc4Decryptor final : public RecordDecryptor {
 public:
  using KeyForBlock = std::vector<std::uint8_t> (*)(const std::vector<std::uint8_t>& secret, std::uint32_t block);

  BlockRc4Decryptor(std::vector<std::uint8_t> secret, KeyForBlock key_for_block)
      : secret_(std::move(secret)), key_for_block_(key_for_block) {}

  // Works through the body in pieces that each lie in one 1,024-byte block. A 100-byte body at
  // position 1,000 takes 24 bytes with the key of block 0 and 76 with that of block 1.
  void decrypt(std::uint16_t type, std::uint64_t body_offset, std::span<std::uint8_t> body) override {
    if (is_plain_record(type)) return;
    std::array<std::uint8_t, 4> kept{};
    // The plain prefix is saved, run through the cipher with the rest so that the key stream stays
    // in step, and put back at the end. The minimum covers a body shorter than the prefix.
    const std::size_t keep = std::min(plain_prefix(type), body.size());
    std::copy_n(body.begin(), keep, kept.begin());
    std::uint64_t position = body_offset;
    std::size_t done = 0;
    while (done < body.size()) {
      const std::uint64_t block = position / kRc4BlockSize;
      // RC4 runs only forward, so a new key is set up on first use, in another block, and when the
      // position goes back within the same block.
      if (!cipher_ || block != block_ || position < position_) {
        cipher_.emplace(key_for_block_(secret_, static_cast<std::uint32_t>(block)));
        block_ = block;
        position_ = block * kRc4BlockSize;
      }
      // Headers and plain records use up key stream too, so the gap since the last decrypted byte
      // is skipped. At position 5,000 a fresh cipher for block 4 starts at 4,096 and skips 904
      // bytes.
      cipher_->skip(static_cast<std::size_t>(position - position_));
      const auto count =
          static_cast<std::size_t>(std::min<std::uint64_t>(body.size() - done, (block + 1) * kRc4BlockSize - position));
      cipher_->apply(body.subspan(done, count));
      done += count;
      position += count;
      position_ = position;
    }
    std::copy_n(kept.begin(), keep, body.begin());
  }

 private:
  std::vector<std::uint8_t> secret_;
  KeyForBlock key_for_block_;
  std::optional<Rc4Cipher> cipher_;
  // block_ and position_ describe cipher_ and mean nothing until it holds a value: block_ is the
  // block it was keyed for, position_ the stream position its next key byte belongs to.
  std::uint64_t block_ = 0;
  std::uint64_t position_ = 0;
};

// RC4 with MD5 keys (Office 97/2000 compatible encryption): the secret is the 5-byte truncated hash.
std::vector<std::uint8_t> rc4_block_key(const std::vector<std::uint8_t>& secret, std::uint32_t block) {
  return digest(G_CHECKSUM_MD5, {secret, little_endian(block)});
}

// RC4 CryptoAPI keys (SHA-1); a 40-bit key is padded to 128 bits with zeros, as CryptoAPI does.
template <std::size_t KeyBytes>
std::vector<std::uint8_t> cryptoapi_block_key(const std::vector<std::uint8_t>& secret, std::uint32_t block) {
  std::vector<std::uint8_t> key = digest(G_CHECKSUM_SHA1, {secret, little_endian(block)});
  // The digest must be cut before it is padded: going straight to 16 bytes would leave digest
  // bytes 5 to 15 in a 40-bit key.
  key.resize(KeyBytes);
  if (KeyBytes == 5) key.resize(16, 0);
  return key;
}

// A forward-only cursor over a record body. Each read passes through take, so a short record ends
// in an exception rather than a read past the end. The returned spans point into the body and live
// no longer than it does.
class BodyFields {
 public:
  explicit BodyFields(std::span<const std::uint8_t> body) : body_(body) {}
  std::span<const std::uint8_t> take(std::size_t count) {
    // at_ never passes the size, so this subtraction cannot wrap, even for a length taken from the
    // file.
    if (body_.size() - at_ < count) {
      throw SpreadsheetError("file is password-protected (encrypted workbook; its encryption record is damaged)");
    }
    const auto part = body_.subspan(at_, count);
    at_ += count;
    return part;
  }
  std::uint16_t u16() { return read_u16(take(2).data()); }
  std::uint32_t u32() { return read_u32(take(4).data()); }

 private:
  std::span<const std::uint8_t> body_;
  std::size_t at_ = 0;
};

// Tests a key without knowing the password: the decrypted verifier must hash to the decrypted
// hash. The two form one RC4 run, so the same cipher must take the verifier first and the hash
// straight after it.
bool verifier_matches(Rc4Cipher cipher, std::span<const std::uint8_t> encrypted_verifier,
                      std::span<const std::uint8_t> encrypted_hash, GChecksumType hash_type) {
  std::vector<std::uint8_t> verifier(encrypted_verifier.begin(), encrypted_verifier.end());
  std::vector<std::uint8_t> hash(encrypted_hash.begin(), encrypted_hash.end());
  cipher.apply(verifier);
  cipher.apply(hash);
  const std::vector<std::uint8_t> expected = digest(hash_type, {verifier});
  return hash.size() >= expected.size() && std::equal(expected.begin(), expected.end(), hash.begin());
}

Decryption standard_rc4(BodyFields& fields) {
  const auto salt = fields.take(16);
  const auto encrypted_verifier = fields.take(16);
  const auto encrypted_hash = fields.take(16);
  const std::vector<std::uint8_t> password_hash = digest(G_CHECKSUM_MD5, {utf16le(kDefaultPassword)});
  std::vector<std::uint8_t> stretched;
  // Five bytes of password hash and the 16-byte salt, 16 times over, make 336 bytes; their MD5,
  // cut to 5 bytes, is the secret behind each block key.
  for (int round = 0; round < 16; ++round) {
    stretched.insert(stretched.end(), password_hash.begin(), password_hash.begin() + 5);
    stretched.insert(stretched.end(), salt.begin(), salt.end());
  }
  std::vector<std::uint8_t> secret = digest(G_CHECKSUM_MD5, {stretched});
  secret.resize(5);
  Decryption decryption{nullptr, "RC4"};
  // The check values use the key of block 0. The decryptor makes its own cipher, so this test
  // takes nothing from its key stream.
  if (verifier_matches(Rc4Cipher(rc4_block_key(secret, 0)), encrypted_verifier, encrypted_hash, G_CHECKSUM_MD5)) {
    decryption.decryptor = std::make_unique<BlockRc4Decryptor>(std::move(secret), rc4_block_key);
  }
  return decryption;
}

Decryption cryptoapi_rc4(BodyFields& fields) {
  fields.u32();  // flags, repeated inside the header
  const std::uint32_t header_size = fields.u32();
  // The header gets a cursor of its own, so whatever it holds after the five fields read here is
  // passed over and fields continues right behind it.
  BodyFields header(fields.take(header_size));
  header.u32();  // flags
  header.u32();  // size extra
  const std::uint32_t algorithm = header.u32();
  const std::uint32_t hash_algorithm = header.u32();
  const std::uint32_t key_bits = header.u32();
  if ((algorithm != 0 && algorithm != 0x6801) || (hash_algorithm != 0 && hash_algorithm != 0x8004)) {
    throw SpreadsheetError("file is password-protected (encrypted workbook with an unsupported cipher)");
  }
  const std::uint32_t salt_size = fields.u32();
  if (salt_size != 16) throw SpreadsheetError("file is password-protected (encrypted workbook; damaged salt)");
  const auto salt = fields.take(16);
  const auto encrypted_verifier = fields.take(16);
  fields.u32();  // verifier hash size
  const auto encrypted_hash = fields.take(20);
  // The salt comes before the password and the hash is taken once. All 20 bytes stay in the
  // secret; the cut to the key size happens per block.
  std::vector<std::uint8_t> secret = digest(G_CHECKSUM_SHA1, {salt, utf16le(kDefaultPassword)});
  Decryption decryption{nullptr, "RC4 CryptoAPI"};
  BlockRc4Decryptor::KeyForBlock key_for_block = nullptr;
  if (key_bits == 0 || key_bits == 40) {
    key_for_block = cryptoapi_block_key<5>;
  } else if (key_bits == 128) {
    key_for_block = cryptoapi_block_key<16>;
  } else {
    throw SpreadsheetError("file is password-protected (encrypted workbook with an unsupported key size)");
  }
  if (verifier_matches(Rc4Cipher(key_for_block(secret, 0)), encrypted_verifier, encrypted_hash, G_CHECKSUM_SHA1)) {
    decryption.decryptor = std::make_unique<BlockRc4Decryptor>(std::move(secret), key_for_block);
  }
  return decryption;
}

// XOR obfuscation, method 1 (Excel 5 to 2003): each byte of a record body is XORed with the
// 16-byte array at its stream position's index and rotated.
class XorDecryptor final : public RecordDecryptor {
 public:
  explicit XorDecryptor(const std::array<std::uint8_t, 16>& array) : array_(array) {}

  // No state is carried between records, so they can come in any order. A 4-byte body at position
  // 20 starts at index 24 % 16 = 8 and ends at 11.
  void decrypt(std::uint16_t type, std::uint64_t body_offset, std::span<std::uint8_t> body) override {
    if (is_plain_record(type)) return;
    // The array index starts at the stream position just past the body.
    std::size_t index = static_cast<std::size_t>((body_offset + body.size()) % 16);
    for (std::size_t i = 0; i < body.size(); ++i, index = (index + 1) % 16) {
      // The index moves on over the plain bytes as well, so the first encrypted byte of a
      // BOUNDSHEET body uses the start index plus 4, modulo 16.
      if (i < plain_prefix(type)) continue;
      const auto value = static_cast<std::uint8_t>(body[i] ^ array_[index]);
      body[i] = static_cast<std::uint8_t>((value >> 5) | (value << 3));
    }
  }

 private:
  std::array<std::uint8_t, 16> array_;
};

Decryption xor_obfuscation(BodyFields& fields) {
  const std::uint16_t key = fields.u16();
  const std::uint16_t verifier = fields.u16();
  const XorPasswordKey derived = xor_password_key(kDefaultPassword);
  Decryption decryption{nullptr, "XOR obfuscation"};
  if (derived.key == key && derived.verifier == verifier) {
    decryption.decryptor = std::make_unique<XorDecryptor>(derived.obfuscation_array);
  }
  return decryption;
}

constexpr std::array<std::uint16_t, 15> kInitialCode = {0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E,
                                                        0x1872, 0xE139, 0xD40F, 0x84F9, 0x280C, 0xA96A, 0x4EC3};

// Each row of seven doubles its predecessor in GF(2^16) with the feedback 0x1021.
constexpr std::array<std::uint16_t, 105> kXorMatrix = {
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF,
    0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40,
    0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A,
    0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0,
    0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10,
    0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC,
    0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4};

constexpr std::array<std::uint8_t, 15> kPad = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80,
                                               0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00};

std::uint8_t xor_ror(std::uint8_t a, std::uint8_t b) {
  const auto value = static_cast<std::uint8_t>(a ^ b);
  return static_cast<std::uint8_t>((value >> 1) | (value << 7));
}

}  // namespace

// Derives the key first because its two bytes mask the array; the verifier is independent of it.
// Characters after the 15th are ignored, and an empty password returns zeros before kInitialCode
// is indexed with length - 1.
XorPasswordKey xor_password_key(std::string_view password) {
  XorPasswordKey result;
  const std::string_view chars = password.substr(0, 15);
  const std::size_t length = chars.size();
  if (length == 0) return result;

  std::uint16_t key = kInitialCode[length - 1];
  // The walk goes backwards, seven elements per character, so the last character uses the last
  // seven elements whatever the length. Fifteen characters use all 105.
  std::size_t element = kXorMatrix.size() - 1;
  for (std::size_t i = length; i-- > 0;) {
    auto c = static_cast<std::uint8_t>(chars[i]);
    for (int bit = 0; bit < 7; ++bit, --element) {
      // Testing 0x40 and shifting left visits bits 6 down to 0; bit 7 has no influence on the key.
      if ((c & 0x40) != 0) key = static_cast<std::uint16_t>(key ^ kXorMatrix[element]);
      c = static_cast<std::uint8_t>(c << 1);
    }
  }
  result.key = key;

  std::uint16_t verifier = 0;
  // Rotates the low 15 bits left by one, bit 14 returning as bit 0, then XORs the byte in: 0x4001
  // turns into 0x0003 before the XOR.
  auto mix = [&verifier](std::uint8_t byte) {
    const std::uint16_t carry = (verifier & 0x4000) != 0 ? 1 : 0;
    verifier = static_cast<std::uint16_t>((carry | ((verifier << 1) & 0x7FFF)) ^ byte);
  };
  for (std::size_t i = length; i-- > 0;) mix(static_cast<std::uint8_t>(chars[i]));
  mix(static_cast<std::uint8_t>(length));
  result.verifier = static_cast<std::uint16_t>(verifier ^ 0xCE4B);

  auto& array = result.obfuscation_array;
  array = {0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80, 0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00, 0x00};
  const auto high = static_cast<std::uint8_t>(key >> 8);
  const auto low = static_cast<std::uint8_t>(key & 0xFF);
  std::size_t index = length;
  // Odd places take the high key byte, even places the low one. For length 3, place 3 gets the
  // first pad byte and place 2 the third character, which leaves an even count for the loop in
  // pairs.
  if (index % 2 == 1) {
    array[index] = xor_ror(kPad[0], high);
    --index;
    array[index] = xor_ror(static_cast<std::uint8_t>(chars[length - 1]), low);
  }
  while (index > 0) {
    --index;
    array[index] = xor_ror(static_cast<std::uint8_t>(chars[index]), high);
    --index;
    array[index] = xor_ror(static_cast<std::uint8_t>(chars[index]), low);
  }
  // The free places at the end take the pad bytes, counted down from 15 - length.
  int place = 15;
  // For length 3, kPad[12] and kPad[11] go to places 15 and 14, and the last round puts kPad[2]
  // and kPad[1] at 5 and 4. Length 15 leaves nothing to fill.
  for (int pad = 15 - static_cast<int>(length); pad > 0; pad -= 2, place -= 2) {
    array[static_cast<std::size_t>(place)] = xor_ror(kPad[static_cast<std::size_t>(pad)], high);
    array[static_cast<std::size_t>(place - 1)] = xor_ror(kPad[static_cast<std::size_t>(pad - 1)], low);
  }
  return result;
}

Decryption open_with_default_password(std::span<const std::uint8_t> filepass_body, bool biff8) {
  BodyFields fields(filepass_body);
  if (!biff8) return xor_obfuscation(fields);
  const std::uint16_t method = fields.u16();
  if (method == 0) return xor_obfuscation(fields);
  if (method != 1) throw SpreadsheetError("file is password-protected (encrypted workbook of an unknown kind)");
  const std::uint16_t major = fields.u16();
  const std::uint16_t minor = fields.u16();
  // The version pair tells two RC4 layouts apart: after 1.1 the salt follows at once, while 2.2 to
  // 4.2 continue with flags and a header of stated size.
  if (major == 1 && minor == 1) return standard_rc4(fields);
  if (major >= 2 && major <= 4 && minor == 2) return cryptoapi_rc4(fields);
  throw SpreadsheetError("file is password-protected (encrypted workbook of an unknown kind)");
}

}  // namespace vellumor::xls
