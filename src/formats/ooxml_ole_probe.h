#pragma once
// Office saves a password-protected .docx/.xlsx/.pptx not as a zip but as an OLE compound file
// holding an "EncryptedPackage" stream; legacy .doc/.xls/.ppt files are OLE files too. Telling
// them apart lets the user read "file is password-protected" instead of "not a zip".

#include <filesystem>
#include <string_view>

namespace vellumor::formats {

// The first bytes are the OLE compound file signature.
bool is_ole_signature(std::string_view first_bytes);

// The OLE file names an "EncryptedPackage" stream in its directory. The directory entries store
// names in UTF-16LE; the file is scanned for that name rather than parsed, which is enough to
// tell the two kinds apart and cannot be led astray into reading past the file.
bool ole_file_is_encrypted_package(const std::filesystem::path& path);

}  // namespace vellumor::formats
