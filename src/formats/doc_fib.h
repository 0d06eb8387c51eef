#pragma once
// The file information block at the start of the WordDocument stream: which Word wrote the file,
// whether it is encrypted or fast-saved, how long the main text is and where the tables that
// describe it lie.

#include <cstdint>

#include "formats/doc_bytes.h"

namespace vellumor::formats::doc {

// Where a structure lies in the table stream (Word 6/95: the WordDocument stream) and how long it is.
struct FcLcb {
  std::uint32_t fc = 0;
  std::uint32_t lcb = 0;
};

struct Fib {
  std::uint16_t nfib = 0;
  // False for Word 6.0/95: 8-bit text only, one-byte sprms, the tables inside WordDocument.
  bool word97 = true;
  bool complex = false;   // fast-saved
  bool table_1 = false;   // the tables are in 1Table rather than 0Table
  std::uint16_t lid = 0x0409;
  std::uint32_t fc_min = 0;     // Word 6/95: where the text starts when there is no piece table
  std::uint32_t ccp_text = 0;   // characters of the main text
  // The stories after the main text, in this order, each that many characters long. Word 97 and
  // later only; a length past 2^31 is read as 0.
  std::uint32_t ccp_footnotes = 0;
  std::uint32_t ccp_headers = 0;
  std::uint32_t ccp_comments = 0;
  std::uint32_t ccp_endnotes = 0;
  FcLcb style_sheet;
  FcLcb paragraph_bins;   // PlcfBtePapx
  FcLcb character_bins;   // PlcfBteChpx
  FcLcb pieces;           // Clx
  FcLcb drawings;         // OfficeArtContent (DggInfo)
  FcLcb shape_anchors;    // PlcSpaMom
  // Word 97 and later only.
  FcLcb footnote_references;  // PlcffndRef
  FcLcb footnote_texts;       // PlcffndTxt
  FcLcb comment_references;   // PlcfandRef
  FcLcb comment_texts;        // PlcfandTxt
  FcLcb comment_owners;       // GrpXstAtnOwners
  FcLcb endnote_references;   // PlcfendRef
  FcLcb endnote_texts;        // PlcfendTxt
  FcLcb headers;              // PlcfHdd
  FcLcb lists;                // PlfLst
  FcLcb list_overrides;       // PlfLfo
};

// Throws DocError: not a Word file, encrypted, or a version this reader does not read.
Fib read_fib(const Bytes& word_document);

// The Windows code page of a language id, for the 8-bit text of Word 6/95.
std::uint16_t code_page_of_language(std::uint16_t lid);

// A Word file older than Word 6 is no compound file: its first bytes name its version. Empty
// when the bytes start with no such mark.
const char* early_word_version(const std::uint8_t* bytes, std::size_t size);

}  // namespace vellumor::formats::doc
