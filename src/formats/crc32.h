// CRC-32 of the ZIP and PNG formats (reflected polynomial 0xEDB88320, initial
// and final value inverted). crc32 continues a CRC over more bytes: start
// with 0 and pass the previous result. A null buffer gives 0.
// "123456789" gives 0xCBF43926.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32(uint32_t crc, const uint8_t* buffer, size_t length);
// The byte-wise table of 256 entries.
const uint32_t* crc32_table();
