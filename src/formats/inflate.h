// Inflate: the DEFLATE decoder (stored, fixed and dynamic Huffman blocks) for
// the ZIP reader and the PNG reader. Both callers know the exact size of the
// result and the decoder insists on it: 0 is returned only when exactly
// output_size bytes were produced from exactly input_size compressed bytes;
// -1 for anything else (corrupt data, a distance reaching before the start
// of the output, invalid codes, output beyond the stated size, trailing
// bytes, a short stream). The output never leaves its buffer.
// Not re-entrant with itself across threads: the fixed tables are shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The stream must be positioned at the compressed data; it is read in
// 16 KB pieces, never beyond input_size bytes.
int inflate_file_source(FILE* stream, size_t input_size, uint8_t* output, size_t output_size);
int inflate_buffer_source(const uint8_t* input, size_t input_size, uint8_t* output,
                          size_t output_size);
