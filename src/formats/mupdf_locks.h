#pragma once
// The locks every MuPDF context of ours is given.
//
// Our contexts share no store, fonts or caches, and each serves one thread at a time, so what
// MuPDF guards with its locks inside a context needs none. MuPDF also keeps state for the whole
// process, under FZ_LOCK_FREETYPE, which is why it asks that every context in use at once share
// its lock callbacks: while it decodes a JPEG 2000 picture, the context that OpenJPEG allocates
// through (OpenJPEG passes none, so MuPDF's opj_lock keeps it in a global), and likewise for
// harfbuzz (fz_hb_lock). With OpenJPEG linked in, as in the command's own build, two page
// workers decoding at once allocated through each other's context, or through none once the
// other had finished, and the reader crashed.
//
// FZ_LOCK_FREETYPE otherwise guards one context's FreeType state, and MuPDF takes it for every
// character of a page's text (fz_advance_glyph): made one lock for all contexts, it had the page
// workers of a text-only PDF of 1,200 pages take it 1.7 million times each, and queue for each
// other again. So only the lock calls that open one of those two sections take the process-wide
// lock; they are told apart by where they return to, learnt once by calling opj_lock and
// fz_hb_lock on a context of our own. Should MuPDF ever call the lock otherwise, so that nothing
// is learnt, every FZ_LOCK_FREETYPE section takes the process-wide lock.

#include <mupdf/fitz.h>

namespace vellumor::formats {

// The lock callbacks for a new context. The first call also builds the tables that MuPDF fills
// on first use without a lock (AES, and the spreading of 1-bit pixels into bytes), before a
// second thread may ask for them.
fz_locks_context mupdf_locks();

}  // namespace vellumor::formats
